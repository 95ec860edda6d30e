// Software, catalogue and firmware updates against the sample vendor site: the download page for
// a new version, and the firmware image checked (checksum, Ed25519 signature, model, battery)
// before the device is asked for and programmed.
#include "devices/update.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>

#include "catalogue_support.h"
#include "common/sha256.h"

namespace {

using wbtest::readFile;
using wbtest::writeFile;

struct RecordingShell final : wb::ShellLauncher {
    bool execute(const std::string &p) override {
        started.push_back(p);
        return result;
    }
    std::vector<std::string> started;
    bool result = true;
};

struct RecordingHost final : wb::UpdateHost {
    bool deviceConnected() override { return connected; }
    void disconnectDevice() override { calls.push_back("disconnect"); }
    void closeDirectAccessPort() override { calls.push_back("close port"); }
    bool d2xxBound() override { return bound; }
    void releaseD2xx() override { calls.push_back("release d2xx"); }
    void endProgram() override { calls.push_back("end"); }
    int batteryLevel() override { return battery; }
    wb::FirmwareRun programFirmware(const std::string &image, std::array<uint8_t, 2> version) override {
        programmed.push_back(image);
        versions.push_back(version);
        wb::FirmwareRun r;
        if (!runs.empty()) {
            r = runs.front();
            runs.erase(runs.begin());
        } else {
            r.ok = true;
        }
        return r;
    }
    bool connected = false, bound = false;
    int battery = 80;
    std::vector<std::string> calls, programmed;
    std::vector<std::array<uint8_t, 2>> versions;
    std::vector<wb::FirmwareRun> runs;  // results of the next programming runs (then success)
};

class UpdateTest : public ::testing::Test {
protected:
    UpdateTest() {
        env.services.vendorBaseUrl = site.baseUrl();
        env.services.downloadPageUrl = site.baseUrl() + "/download/linux.html";
        env.services.firmwareKey = tools::firmwarePublicKey(site.options());
    }
    std::string k10Image() const { return readFile(site.file("/download/firmware/KORVEX_K10_V1.3.hex")); }

    bool logged(const std::string &line) const {
        return std::find(env.log.begin(), env.log.end(), line) != env.log.end();
    }
    const wbtest::Shown *shownWithTitle(const std::string &title) const {
        for (const auto &s : env.messages.shown)
            if (s.title == title) return &s;
        return nullptr;
    }

    wbtest::ProgramEnv env;
    wbtest::SampleServer site;
    RecordingShell shell;
    RecordingHost host;
    wb::Updater updater{env.services, env.downloader, shell, host};
};

TEST(SoftwareUpdateCheck, ComparesTheServerVersionWithTheProgramVersion) {
    struct Case {
        const char *server;
        int result;
    } cases[] = {{"V2.26", 1}, {"V2.3", 1}, {"V2.25", 0}, {"V2.24", 0}, {"V10.0", 0}};
    for (const auto &c : cases) {
        tools::SampleSiteOptions o;
        o.serverProgramVersion = c.server;
        wbtest::SampleServer site(o);
        wbtest::ProgramEnv env;
        env.services.vendorBaseUrl = site.baseUrl();
        RecordingShell shell;
        RecordingHost host;
        wb::Updater updater(env.services, env.downloader, shell, host);
        EXPECT_EQ(updater.softwareUpdateCheck(), c.result) << c.server;
        EXPECT_EQ(updater.newestVersion(), c.server);
        EXPECT_EQ(readFile(env.path("Temp/KORVEX_updi.dat")), readFile(site.file("/KORVEX/KORVEX_updi.dat")));
        EXPECT_EQ(env.window.calls.front(), "open Download:|" + env.path("Temp/") + "|hidden");
    }
}

TEST_F(UpdateTest, FailedReadsCompareWhatIsInMemory) {
    ASSERT_EQ(updater.softwareUpdateCheck(), 1);
    writeFile(site.file("/KORVEX/KORVEX_updi.dat"), "KORVEX #X9\r\n");
    EXPECT_EQ(updater.softwareUpdateCheck(), 1);
    EXPECT_EQ(env.log.back(), "# Datei Fehlerhaft " + env.path("Temp/KORVEX_updi.dat"));
    env.services.vendorBaseUrl = wbtest::unreachableBaseUrl();
    EXPECT_EQ(updater.softwareUpdateCheck(), 1);
    EXPECT_EQ(updater.newestVersion(), "V2.26");
}

TEST_F(UpdateTest, CatalogueCheck) {
    auto localIndex = [&](int32_t date) {
        writeFile(env.path("PSD/KSQ_index.dat"),
                  "KSQ #V2.25#" + std::to_string(date) + "\r\n" + std::string(9, '\0'));
    };
    EXPECT_EQ(updater.catalogueUpdateCheck(), 0);  // no local index
    localIndex(1767225600);
    env.log.clear();
    EXPECT_EQ(updater.catalogueUpdateCheck(), 1);
    EXPECT_EQ(env.log, (std::vector<std::string>{
                           "> CheckKSQ_Update", "* Letzte Aktualisierung: 01.01.2026 - 00:00.00",
                           "* Server KSQ Daten: 02.11.2026 - 10:00.00", "* Neue KSQ Daten vorhanden"}));
    localIndex(1793613600);
    EXPECT_EQ(updater.catalogueUpdateCheck(), 0);
    env.services.vendorBaseUrl = wbtest::unreachableBaseUrl();
    localIndex(5);
    EXPECT_EQ(updater.catalogueUpdateCheck(), 0);
}

TEST_F(UpdateTest, FirmwareCheckOffersTheNewerVersion) {
    updater.softwareUpdateCheck();                                 // brings Temp/KORVEX_updi.dat
    EXPECT_EQ(updater.firmwareCheck("KORVEX K10", "1.2-1.0"), 0);  // declined
    ASSERT_EQ(env.messages.shown.size(), 1u);
    EXPECT_EQ(env.messages.shown[0].title, "Firmwware Update verfügbar");
    EXPECT_EQ(env.messages.shown[0].text,
              "Für KORVEX K10 ist ein Update von 1.2-1.0 auf V1.3 verfügbar\nUpdate durchführen?");
    EXPECT_EQ(env.messages.shown[0].icon, wb::MsgIcon::Question);
    env.messages.shown.clear();
    EXPECT_EQ(updater.firmwareCheck("KORVEX K10", "1.3-1.0"), 0);
    EXPECT_EQ(updater.firmwareCheck("KORVEX K40D", "0.1-1.0"), 0);
    EXPECT_TRUE(env.messages.shown.empty());
    updater.firmwareCheckFromMenu("KORVEX K20", "2.1-1.0");
    ASSERT_EQ(env.messages.shown.size(), 1u);
    EXPECT_EQ(env.messages.shown[0].title, "Firmware Prüfung:");
    EXPECT_EQ(env.messages.shown[0].text,
              "Zur Zeit ist kein Update verfügbar.\nIhr KORVEX K20 ist auf den neuesten Stand.");
}

TEST_F(UpdateTest, FirmwareUpdateVerifiesAsksProgramsAndKeepsTheImage) {
    updater.softwareUpdateCheck();
    env.messages.answers = {true, true};
    env.log.clear();
    EXPECT_EQ(updater.firmwareCheck("KORVEX K10", "1.2-1.0"), 1);
    ASSERT_EQ(env.messages.shown.size(), 3u);
    EXPECT_EQ(env.messages.shown[1].title, "Firmwware Update KORVEX K10");
    EXPECT_EQ(
        env.messages.shown[1].text,
        "Die Firmware von KORVEX K10 wird von 1.2-1.0 auf V1.3 aktualisiert.\nTrennen Sie das Gerät während "
        "des Updates nicht vom Computer und schalten Sie es nicht aus!\nUpdate durchführen?");
    EXPECT_EQ(env.messages.shown[2].title, "Firmware Update:");
    EXPECT_EQ(host.programmed, std::vector<std::string>{k10Image()});
    EXPECT_EQ(host.versions, (std::vector<std::array<uint8_t, 2>>{{1, 3}}));
    EXPECT_TRUE(host.calls.empty());  // the program goes on
    // The verified image is kept for a device found in its bootloader later.
    EXPECT_EQ(readFile(env.path("Firmware/KORVEX_K10.hex")), k10Image());
    std::string version, image;
    EXPECT_TRUE(updater.lastVerifiedFirmware("KORVEX K10", version, image));
    EXPECT_EQ(version, "V1.3");
    EXPECT_EQ(image, k10Image());
    EXPECT_EQ(env.log, (std::vector<std::string>{"> Download Firmware V1.3 für KORVEX K10",
                                                 "* Signatur der Firmware V1.3 für KORVEX K10 OK",
                                                 "> Firmware Update KORVEX K10 1.2-1.0 auf V1.3",
                                                 "* Firmware Update auf V1.3 durchgeführt"}));
    // A kept image that was changed on disk is no longer offered.
    writeFile(env.path("Firmware/KORVEX_K10.hex"), k10Image() + ":00000001FF\r\n");
    EXPECT_FALSE(updater.lastVerifiedFirmware("KORVEX K10", version, image));
}

TEST_F(UpdateTest, FirmwareIsRefusedUnlessImageSignatureModelAndBatteryAreRight) {
    const std::string dir = "/download/firmware/";
    const std::string k10 = site.file(dir + "KORVEX_K10_V1.3.hex"),
                      k20 = site.file(dir + "KORVEX_K20_V2.1.hex");
    const std::string goodImage = readFile(k10), goodSig = readFile(k10 + ".sig"),
                      goodSum = readFile(k10 + ".sha256");
    struct Case {
        const char *what;
        std::function<void()> prepare;
        std::string text;  // part of the message
    };
    const Case cases[] = {
        {"image changed, checksum made to fit",
         [&] {
             writeFile(k10, goodImage + ":00000001FF\r\n");
             writeFile(k10 + ".sha256", tools::checksumFileBytes(readFile(k10), "KORVEX_K10_V1.3.hex"));
         },
         "Die Signatur der Firmware ist ungültig"},
        {"damaged in transfer", [&] { writeFile(k10, goodImage.substr(0, goodImage.size() - 20)); },
         "beim Download beschädigt"},
        {"empty signature", [&] { writeFile(k10 + ".sig", ""); }, "Die Signatur der Firmware fehlt"},
        {"no signature", [&] { std::filesystem::remove(k10 + ".sig"); }, "Die Signatur der Firmware fehlt"},
        {"signature of another file", [&] { writeFile(k10 + ".sig", readFile(k20 + ".sig")); },
         "Die Signatur der Firmware ist ungültig"},
        {"image of another model",
         [&] {
             // The K20's image with its own signature, published under the K10's name.
             for (const char *ext : {"", ".sig"}) writeFile(k10 + ext, readFile(k20 + ext));
             writeFile(k10 + ".sha256", tools::checksumFileBytes(readFile(k20), "KORVEX_K10_V1.3.hex"));
             auto o = site.options();
             o.firmware[0] = "KORVEX K10#V2.1#KORVEX_K10_V1.3.hex";
             writeFile(site.file("/KORVEX/KORVEX_updi.dat"), tools::updateInfoBytes(o));
         },
         "Die Firmware ist für KORVEX K20 bestimmt, nicht für KORVEX K10"},
        {"image of another model with its own version",
         [&] {
             // As above, but the update info still offers V1.3: the K20's line names its version.
             for (const char *ext : {"", ".sig"}) writeFile(k10 + ext, readFile(k20 + ext));
             writeFile(k10 + ".sha256", tools::checksumFileBytes(readFile(k20), "KORVEX_K10_V1.3.hex"));
         },
         "Die Firmware ist für KORVEX K20 bestimmt, nicht für KORVEX K10"},
        {"no vendor key", [&] { env.services.firmwareKey.clear(); }, "kein Schlüssel des Herstellers"},
        {"key of another vendor",
         [&] {
             tools::SampleSiteOptions other;
             other.seed = 77;
             env.services.firmwareKey = tools::firmwarePublicKey(other);
         },
         "Die Signatur der Firmware ist ungültig"},
        {"low battery", [&] { host.battery = 29; }, "nur zu 29 % geladen"},
        {"battery not readable", [&] { host.battery = -1; }, "Akkustand von KORVEX K10 konnte nicht gelesen"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(k10, goodImage);
        writeFile(k10 + ".sig", goodSig);
        writeFile(k10 + ".sha256", goodSum);
        writeFile(site.file("/KORVEX/KORVEX_updi.dat"), tools::updateInfoBytes(site.options()));
        env.services.firmwareKey = tools::firmwarePublicKey(site.options());
        host.battery = 80;
        env.messages.shown.clear();
        env.messages.answers = {true};
        c.prepare();
        updater.softwareUpdateCheck();
        updater.firmwareUpdate("KORVEX K10", "1.2-1.0");
        EXPECT_TRUE(host.programmed.empty());
        ASSERT_EQ(env.messages.shown.size(), 1u);  // no question: refused before it
        EXPECT_EQ(env.messages.shown[0].title, "Update abgebrochen!");
        EXPECT_NE(env.messages.shown[0].text.find(c.text), std::string::npos) << env.messages.shown[0].text;
        EXPECT_FALSE(std::filesystem::exists(env.path("Firmware/KORVEX_K10.hex")));
    }
}

TEST_F(UpdateTest, FirmwareThatCannotBeKeptIsNotProgrammed) {
    // Where the verified image cannot be kept (here a file stands where its folder belongs; a full
    // disk is the same), a broken run could not be recovered later: the device is left alone.
    writeFile(env.path("Firmware"), "x");
    env.messages.answers = {true};
    updater.softwareUpdateCheck();
    updater.firmwareUpdate("KORVEX K10", "1.2-1.0");
    EXPECT_TRUE(host.programmed.empty());
    ASSERT_EQ(env.messages.shown.size(), 2u);
    EXPECT_EQ(env.messages.shown[1].title, "Update abgebrochen!");
    EXPECT_NE(env.messages.shown[1].text.find("kann nicht im Datenverzeichnis gespeichert werden"),
              std::string::npos);
    EXPECT_TRUE(logged("# Firmware Update: Firmware konnte nicht aufbewahrt werden"));
    EXPECT_EQ(readFile(env.path("Firmware")), "x");
}

TEST_F(UpdateTest, ImageBeyondTheDownloadLimitIsReportedOnce) {
    // The download reports its limit itself; no second message blames the server.
    std::vector<std::string> notified;
    env.downloader.setNotify(
        [&](const std::string &title, const std::string &text) { notified.push_back(title + "|" + text); });
    wb::DownloadLimits limits;
    limits.maxUpdateSize = 100;
    env.downloader.setLimits(limits);
    updater.softwareUpdateCheck();
    updater.firmwareUpdate("KORVEX K10", "1.2-1.0");
    EXPECT_TRUE(host.programmed.empty());
    EXPECT_TRUE(env.messages.shown.empty());
    ASSERT_EQ(notified.size(), 1u);
    EXPECT_NE(notified[0].find("KORVEX_K10_V1.3.hex wurde abgebrochen: Die Datei ist größer"),
              std::string::npos)
        << notified[0];
    EXPECT_FALSE(std::filesystem::exists(env.path("Firmware/KORVEX_K10.hex")));
}

TEST_F(UpdateTest, FailedProgrammingInTheBootloaderAsksToTryAgain) {
    wb::FirmwareRun failed;
    failed.error = "Zeitüberschreitung beim warten auf Antwort.";
    failed.inBootloader = true;
    host.runs = {failed, failed};
    // Yes to the update, Yes to the first retry, No to the second.
    env.messages.answers = {true, true, false};
    updater.firmwareUpdate("KORVEX K10", "1.2-1.0");
    EXPECT_EQ(host.programmed.size(), 2u);
    ASSERT_EQ(env.messages.shown.size(), 4u);
    EXPECT_EQ(env.messages.shown[1].title, "Firmware Update fehlgeschlagen");
    EXPECT_NE(env.messages.shown[1].text.find("noch im Bootloader"), std::string::npos);
    EXPECT_TRUE(env.messages.shown[2].question);
    EXPECT_NE(env.messages.shown[3].text.find("Das Gerät bleibt im Bootloader"), std::string::npos);
    EXPECT_TRUE(logged("* Gerät bleibt im Bootloader"));

    // Found in its bootloader later: the kept image is offered and programmed.
    env.messages.shown.clear();
    env.messages.answers = {true};
    EXPECT_EQ(updater.recoverBootloader("KORVEX K10"), 1);
    EXPECT_EQ(host.programmed.size(), 3u);
    EXPECT_EQ(host.programmed.back(), k10Image());
    EXPECT_EQ(env.messages.shown[0].title, "Gerät im Bootloader");
    EXPECT_NE(env.messages.shown[0].text.find("zuletzt geprüfte Firmware V1.3"), std::string::npos);
    // No kept image for another model: said so, nothing programmed.
    env.messages.shown.clear();
    EXPECT_EQ(updater.recoverBootloader("KORVEX K30"), 0);
    EXPECT_EQ(host.programmed.size(), 3u);
    EXPECT_NE(env.messages.shown.at(0).text.find("keine geprüfte Firmware"), std::string::npos);
}

TEST_F(UpdateTest, FirmwareUpdateForOtherDevices) {
    env.messages.answers = {true};
    updater.softwareUpdateCheck();
    site.server().clearRequests();
    updater.firmwareUpdate("KORVEX K30");  // no image for it on the server
    ASSERT_EQ(env.messages.shown.size(), 1u);
    EXPECT_EQ(env.messages.shown[0].title, "Firmware Update:");
    EXPECT_EQ(env.messages.shown[0].text, "Kein Update für KORVEX K30 verfügbar!");
    EXPECT_EQ(env.messages.shown[0].icon, wb::MsgIcon::Information);
    // Declined after the checks: nothing programmed.
    env.messages.shown.clear();
    env.messages.answers = {false};
    updater.firmwareUpdate("KORVEX K10");
    EXPECT_EQ(env.messages.shown.size(), 1u);
    EXPECT_TRUE(host.programmed.empty());
}

TEST_F(UpdateTest, SoftwareUpdateOpensTheDownloadPage) {
    updater.softwareUpdateCheck();
    EXPECT_EQ(updater.softwareUpdate(), 0);
    EXPECT_EQ(shell.started, std::vector<std::string>{site.baseUrl() + "/download/linux.html"});
    EXPECT_TRUE(host.calls.empty());
    ASSERT_EQ(env.messages.shown.size(), 1u);
    EXPECT_NE(env.messages.shown[0].text.find("Die neue Version V2.26 finden Sie auf der Download-Seite"),
              std::string::npos);
    // Nothing was downloaded to be started.
    EXPECT_FALSE(std::filesystem::exists(env.path("Temp/SetupKORVEX.exe")));
    shell.result = false;
    EXPECT_EQ(updater.softwareUpdate(), 2);
    EXPECT_EQ(env.log.back(), "# Download-Seite konnte nicht geöffnet werden!");
}

TEST_F(UpdateTest, ReportOfTheResult) {
    uint8_t news = 1;
    updater.reportSoftwareUpdateResult(0, news);
    EXPECT_EQ(news, 1);
    EXPECT_TRUE(env.messages.shown.empty());
    updater.reportSoftwareUpdateResult(1, news);
    EXPECT_EQ(news, 0);
    EXPECT_EQ(env.messages.shown.back().title, "Update fehlgeschlagen!");
    EXPECT_EQ(env.messages.shown.back().text,
              "Der Server ist im Moment nicht erreichbar!\nPrüfen Sie Ihre Internetverbindung, oder\n"
              "versuchen Sie es zu einem späteren Zeitpunkt noch einmal.");
    news = 1;
    updater.reportSoftwareUpdateResult(2, news);
    EXPECT_EQ(news, 0);
    EXPECT_EQ(env.messages.shown.back().title, "Fehler!");
    EXPECT_EQ(env.messages.shown.back().text,
              "Die Download-Seite\n" + env.services.downloadPageUrl +
                  "\nkonnte nicht geöffnet werden.\nEs wurde kein Update durchgeführt!");
}

TEST_F(UpdateTest, ManualCheck) {
    uint8_t news = 0;
    // Newer; the user agrees but the NF-wave window's save question is cancelled.
    env.messages.answers = {true};
    site.server().clearRequests();
    updater.manualSoftwareCheck([] { return false; }, news);
    EXPECT_EQ(env.messages.shown[0].title, "KORVEX Software update V2.25 auf V2.26?");
    EXPECT_EQ(site.server().requests().size(), 2u);  // only the update info file
    // Nothing newer.
    writeFile(site.file("/KORVEX/KORVEX_updi.dat"), "KORVEX #V2.25\r\nx\r\n" + std::string(6, '\0'));
    env.messages.shown.clear();
    updater.manualSoftwareCheck({}, news);
    ASSERT_EQ(env.messages.shown.size(), 1u);
    EXPECT_EQ(env.messages.shown[0].title, "KORVEX Software V2.25:");
    EXPECT_EQ(env.messages.shown[0].text,
              "Es ist zur Zeit kein Update verfügbar\nIhre KORVEX Software ist auf dem neuesten Stand");
}

}  // namespace
