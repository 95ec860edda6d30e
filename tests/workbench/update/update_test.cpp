// Software, catalogue and firmware updates against the sample vendor site, with the checksum gate
// in front of every downloaded program.
#include "devices/update.h"

#include <gtest/gtest.h>

#include "../catalogue/catalogue_support.h"
#include "common/sha256.h"

namespace {

using wbtest::readFile;
using wbtest::writeFile;

// Stands in for the system's program launcher. The path is recorded even when result is false, so
// an entry in started means an attempt, not a success.
struct RecordingShell final : wb::ShellLauncher {
    bool execute(const std::string &p) override {
        started.push_back(p);
        return result;
    }
    std::vector<std::string> started;
    bool result = true;
};

// Collects the shutdown steps in one list, so tests can check their order as well as their
// presence. The connected and bound flags are fixed answers: disconnecting or releasing does not
// change them.
struct RecordingHost final : wb::UpdateHost {
    bool deviceConnected() override { return connected; }
    void disconnectDevice() override { calls.push_back("disconnect"); }
    void closeDirectAccessPort() override { calls.push_back("close port"); }
    bool d2xxBound() override { return bound; }
    void releaseD2xx() override { calls.push_back("release d2xx"); }
    void endProgram() override { calls.push_back("end"); }
    bool connected = false, bound = false;
    std::vector<std::string> calls;
};

class UpdateTest : public ::testing::Test {
protected:
    // The base address is set after the updater exists; tests change it later in the same way to
    // simulate a server that cannot be reached.
    UpdateTest() { env.services.vendorBaseUrl = site.baseUrl(); }

    bool logged(const std::string &line) const {
        return std::find(env.log.begin(), env.log.end(), line) != env.log.end();
    }
    // Returns a pointer into the list of shown messages, or null if no title matches, so use it
    // before that list changes.
    const wbtest::Shown *shownWithTitle(const std::string &title) const {
        for (const auto &s : env.messages.shown)
            if (s.title == title) return &s;
        return nullptr;
    }

    wbtest::ProgramEnv env;
    wbtest::SampleServer site;
    RecordingShell shell;
    RecordingHost host;
    // Declared last because it is built from the members above, which must be constructed before
    // it and destroyed after it.
    wb::Updater updater{env.services, env.downloader, shell, host};
};

TEST(SoftwareUpdateCheck, ComparesTheServerVersionWithTheProgramVersion) {
    struct Case {
        const char *server;
        // The expected results agree with a character-by-character comparison against V2.25.
        // "V2.3" counts as newer because '3' is greater than '2' at the fourth character, while
        // "V10.0" counts as older because '1' is less than '2' at the second.
        int result;
    } cases[] = {{"V2.26", 1}, {"V2.3", 1}, {"V2.25", 0}, {"V2.24", 0}, {"V10.0", 0}};
    for (const auto &c : cases) {
        tools::SampleSiteOptions o;
        o.serverProgramVersion = c.server;
        // Each case has its own server, environment and updater, so no version read by an earlier
        // case can influence the next one.
        wbtest::SampleServer site(o);
        wbtest::ProgramEnv env;
        env.services.vendorBaseUrl = site.baseUrl();
        RecordingShell shell;
        RecordingHost host;
        wb::Updater updater(env.services, env.downloader, shell, host);
        EXPECT_EQ(updater.softwareUpdateCheck(), c.result) << c.server;
        // The server's version is remembered even when it is not newer.
        EXPECT_EQ(updater.newestVersion(), c.server);
        EXPECT_EQ(readFile(env.path("Temp/KORVEX_updi.dat")), readFile(site.file("/KORVEX/KORVEX_updi.dat")));
        EXPECT_EQ(env.window.calls.front(), "open Download:|" + env.path("Temp/") + "|hidden");
    }
}

// The first check loads V2.26 into memory. A damaged file and then an unreachable server both
// leave that value in place, so the later checks still answer 1.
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
    // Writes a local index whose header carries the given date, followed by nine zero bytes. The
    // count constructor is needed because a plain literal would end at its first zero.
    auto localIndex = [&](int32_t date) {
        writeFile(env.path("PSD/KSQ_index.dat"),
                  "KSQ #V2.25#" + std::to_string(date) + "\r\n" + std::string(9, '\0'));
    };
    EXPECT_EQ(updater.catalogueUpdateCheck(), 0);  // no local index
    localIndex(1767225600);
    // Cleared so that the exact comparison below sees the lines of this check only.
    env.log.clear();
    EXPECT_EQ(updater.catalogueUpdateCheck(), 1);
    EXPECT_EQ(env.log, (std::vector<std::string>{
                           "> CheckKSQ_Update", "* Letzte Aktualisierung: 01.01.2026 - 00:00.00",
                           "* Server KSQ Daten: 02.11.2026 - 10:00.00", "* Neue KSQ Daten vorhanden"}));
    // This is 02.11.2026 10:00, the same moment as the server's catalogue, so equal dates do not
    // count as an update.
    localIndex(1793613600);
    EXPECT_EQ(updater.catalogueUpdateCheck(), 0);
    env.services.vendorBaseUrl = wbtest::unreachableBaseUrl();
    // A local date this old would lose against the server's, so the 0 below comes from the failed
    // read and not from the comparison. Unlike the software check, this one does not fall back on
    // an earlier answer.
    localIndex(5);
    EXPECT_EQ(updater.catalogueUpdateCheck(), 0);
}

TEST_F(UpdateTest, FirmwareCheckOffersTheNewerVersion) {
    updater.softwareUpdateCheck();                                 // brings Temp/KORVEX_updi.dat
    // No answer is scripted, which counts as a refusal. In "1.2-1.0" the part before the hyphen is
    // what the offer compares with V1.3.
    EXPECT_EQ(updater.firmwareCheck("KORVEX K10", "1.2-1.0"), 0);  // declined
    ASSERT_EQ(env.messages.shown.size(), 1u);
    EXPECT_EQ(env.messages.shown[0].title, "Firmwware Update verfügbar");
    EXPECT_EQ(env.messages.shown[0].text,
              "Für KORVEX K10 ist ein Update von 1.2-1.0 auf V1.3 verfügbar\nUpdate durchführen?");
    EXPECT_EQ(env.messages.shown[0].icon, wb::MsgIcon::Question);
    env.messages.shown.clear();
    // 1.3 equals the published version, so no question appears; the K40D gets none either, even at
    // 0.1.
    EXPECT_EQ(updater.firmwareCheck("KORVEX K10", "1.3-1.0"), 0);
    EXPECT_EQ(updater.firmwareCheck("KORVEX K40D", "0.1-1.0"), 0);
    EXPECT_TRUE(env.messages.shown.empty());
    // The menu variant also reports that nothing is new, where firmwareCheck stays silent.
    updater.firmwareCheckFromMenu("KORVEX K20", "2.1-1.0");
    ASSERT_EQ(env.messages.shown.size(), 1u);
    EXPECT_EQ(env.messages.shown[0].title, "Firmware Prüfung:");
    EXPECT_EQ(env.messages.shown[0].text,
              "Zur Zeit ist kein Update verfügbar.\nIhr KORVEX K20 ist auf den neuesten Stand.");
}

TEST_F(UpdateTest, FirmwareUpdateOfTheK10StartsTheVerifiedProgramAndEnds) {
    updater.softwareUpdateCheck();
    host.bound = true;
    // Two agreements are needed: one for the offer, one for ending the program.
    env.messages.answers = {true, true};
    env.log.clear();
    EXPECT_EQ(updater.firmwareCheck("KORVEX K10", "1.2-1.0"), 1);
    EXPECT_EQ(env.messages.shown[1].title, "Firmwware Update KORVEX K10");
    EXPECT_EQ(env.messages.shown[1].text,
              "Für das Update wird das KORVEX Programm beendet!\nUpdate durchführen?");
    std::string program = env.path("DevUpdateKORVEXK10.exe");
    EXPECT_EQ(readFile(program), readFile(site.file("/download/DevUpdateKORVEXK10.exe")));
    // The updater program is started from the program directory, not from Temp.
    EXPECT_EQ(shell.started, std::vector<std::string>{program});
    // The order matters: the device is disconnected and the port closed before the driver is
    // released, and the program ends last. The disconnect is called although connected is false
    // here.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"disconnect", "close port", "release d2xx", "end"}));
    EXPECT_EQ(env.log, (std::vector<std::string>{"* Prüfsumme von DevUpdateKORVEXK10.exe OK",
                                                 "> Disconnect Device", "> Close USB Libary", "> END <"}));
}

TEST_F(UpdateTest, FirmwareUpdateRefusesATamperedProgram) {
    // Only the program is replaced, so the checksum published beside it no longer matches.
    writeFile(site.file("/download/DevUpdateKORVEXK10.exe"), "#!/bin/sh\nrm -rf ~\n");
    // One answer is enough, because firmwareUpdate is called directly and skips the offer that
    // firmwareCheck makes first.
    env.messages.answers = {true};
    updater.firmwareUpdate("KORVEX K10");
    EXPECT_TRUE(shell.started.empty());
    // With no host call made, the refused update leaves the running program and its connections as
    // they were.
    EXPECT_TRUE(host.calls.empty());
    // The three messages are the question, the checksum error and the notice that the update was
    // cancelled.
    ASSERT_EQ(env.messages.shown.size(), 3u);
    EXPECT_EQ(env.messages.shown[1].text,
              "Die Prüfsumme von DevUpdateKORVEXK10.exe stimmt nicht mit der auf dem Server veröffentlichten "
              "überein.\nDie Datei ist beschädigt oder nicht echt und wird nicht gestartet!");
    EXPECT_EQ(env.messages.shown[2].title, "Update abgebrochen!");
    EXPECT_EQ(env.messages.shown[2].text, "Update Datei nicht gefunden, oder fehlerhaft");
}

TEST_F(UpdateTest, FirmwareUpdateForOtherDevices) {
    // The single answer is used up by the K30 question, so the K10 question further down counts as
    // declined.
    env.messages.answers = {true};
    site.server().clearRequests();
    updater.firmwareUpdate("KORVEX K30");
    ASSERT_EQ(env.messages.shown.size(), 2u);
    EXPECT_EQ(env.messages.shown[1].title, "Firmware Update:");
    EXPECT_EQ(env.messages.shown[1].text, "Kein Update für KORVEX K30 verfügbar!");
    EXPECT_EQ(env.messages.shown[1].icon, wb::MsgIcon::Information);
    // A device without an update is turned away before anything is requested from the server.
    EXPECT_TRUE(site.server().requests().empty());
    // Declined: nothing at all.
    env.messages.shown.clear();
    updater.firmwareUpdate("KORVEX K10");
    EXPECT_EQ(env.messages.shown.size(), 1u);
    EXPECT_TRUE(site.server().requests().empty());
}

TEST_F(UpdateTest, SoftwareUpdateWithRestart) {
    host.connected = true;
    host.bound = true;
    env.messages.answers = {true};
    EXPECT_EQ(updater.softwareUpdate(), 0);
    std::string installer = env.path("Temp/SetupKORVEX.exe");
    EXPECT_EQ(readFile(installer), readFile(site.file("/download/SetupKORVEX.exe")));
    EXPECT_EQ(shell.started, std::vector<std::string>{installer});
    // Unlike the firmware update, this path makes no disconnect call, even with connected set to
    // true.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"close port", "release d2xx", "end"}));
    ASSERT_EQ(env.messages.shown.size(), 1u);
    EXPECT_EQ(env.messages.shown[0].title, "Frage?");
    EXPECT_EQ(env.messages.shown[0].text, "KORVEX beenden, damit die Änderungen wirksam werden?");
    // The checksum line appears twice: once after the download, and again after the start is
    // announced but before the port is closed and the program ended.
    EXPECT_EQ(env.log,
              (std::vector<std::string>{
                  "> Download Update nach " + env.path("Temp/"), "> Check download File", "* Download OK",
                  "* Prüfsumme von SetupKORVEX.exe OK", "> Starte Setup und Beende Programm",
                  "* Prüfsumme von SetupKORVEX.exe OK", "> Trenne USB Verbindung zum Gerät",
                  "> Schließe USB Libary", "> Beende Programm"}));
}

// With no scripted answer the quit question is declined. The installer is still started and the
// result is still 0, but the host is not asked to close anything.
TEST_F(UpdateTest, SoftwareUpdateWithoutRestart) {
    EXPECT_EQ(updater.softwareUpdate(), 0);
    EXPECT_EQ(shell.started.size(), 1u);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(logged("> Starte Setup ohne Programmneustart"));
}

TEST_F(UpdateTest, InstallerIsStartedOnlyWithAMatchingPublishedChecksum) {
    std::string setup = readFile(site.file("/download/SetupKORVEX.exe"));
    // Taken from the untouched installer, so the row that appends to the file must fail against
    // it.
    std::string digest = common::sha256Hex(setup);
    std::string upper = digest;
    // The cast is needed because toupper is undefined for negative char values.
    for (auto &c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        const char *what;
        std::string installer;  // what the server holds
        std::string checksum;   // "" = no checksum file
        int result;
        const char *message;  // start of the checksum message, "" = none
    } cases[] = {
        {"sha256sum line", setup, digest + "  SetupKORVEX.exe\n", 0, ""},
        {"binary mark, upper case, CR LF", setup, upper + " *SetupKORVEX.exe\r\n", 0, ""},
        {"digest alone", setup, digest, 0, ""},
        {"tampered installer", setup + "echo evil\n", digest + "  SetupKORVEX.exe\n", 2, "Die Prüfsumme von"},
        {"no checksum file", setup, "", 2,
         "Für SetupKORVEX.exe wurde auf dem Server keine gültige Prüfsumme"},
        {"checksum of another file", setup, digest + "  Other.exe\n", 2, "Für SetupKORVEX.exe wurde"},
        {"malformed checksum", setup, "not a checksum\n", 2, "Für SetupKORVEX.exe wurde"},
        {"short digest", setup, digest.substr(0, 63) + "\n", 2, "Für SetupKORVEX.exe wurde"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(site.file("/download/SetupKORVEX.exe"), c.installer);
        // Removes the checksum left by the previous row, which the "no checksum file" row depends
        // on. Removing a file that is already absent is not an error.
        std::filesystem::remove(site.file("/download/SetupKORVEX.exe.sha256"));
        if (!c.checksum.empty()) writeFile(site.file("/download/SetupKORVEX.exe.sha256"), c.checksum);
        env.messages.shown.clear();
        shell.started.clear();
        EXPECT_EQ(updater.softwareUpdate(), c.result);
        // Accepted rows also show the quit question, so their messages are not checked.
        if (c.result == 0) {
            EXPECT_EQ(shell.started.size(), 1u);
            continue;
        }
        EXPECT_TRUE(shell.started.empty());
        ASSERT_EQ(env.messages.shown.size(), 1u);  // the user is not asked to quit first
        EXPECT_EQ(env.messages.shown[0].title, "Fehler!");
        // rfind with position 0 matches only at the start, so the table needs just the beginning
        // of each message.
        EXPECT_EQ(env.messages.shown[0].text.rfind(c.message, 0), 0u) << env.messages.shown[0].text;
        EXPECT_EQ(env.messages.shown[0].icon, wb::MsgIcon::Error);
    }
}

TEST_F(UpdateTest, EmptyOrMissingInstaller) {
    writeFile(site.file("/download/SetupKORVEX.exe"), "");
    // An empty download counts as failed and gives 1, the same result as an unreachable server.
    EXPECT_EQ(updater.softwareUpdate(), 1);
    EXPECT_EQ(env.log.back(), "# Download fehlgeschlagen!");
    EXPECT_TRUE(shell.started.empty());
    // Missing on the server: the error page is no installer.
    std::filesystem::remove(site.file("/download/SetupKORVEX.exe"));
    // The error page is saved like any other file, so the download itself is logged as OK. It is
    // the checksum that stops it, hence 2 and not 1.
    EXPECT_EQ(updater.softwareUpdate(), 2);
    EXPECT_TRUE(logged("* Download OK"));
    EXPECT_TRUE(shell.started.empty());
    // Unreachable server.
    env.services.vendorBaseUrl = wbtest::unreachableBaseUrl();
    EXPECT_EQ(updater.softwareUpdate(), 1);
}

TEST_F(UpdateTest, InstallerThatCannotBeStarted) {
    shell.result = false;
    env.messages.answers = {true};
    EXPECT_EQ(updater.softwareUpdate(), 2);
    // The user agreed to quit, but the failed start comes first, so the program keeps running.
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(env.log.back(), "# Setup konnte nicht geöffnet werden!");
    EXPECT_EQ(env.messages.shown.back().text,
              "SetupKORVEX.exe konnte nicht geöffnet werden.\nDie Installation wurde abgebrochen!");
}

TEST_F(UpdateTest, ReportOfTheResult) {
    uint8_t news = 1;
    // Result 0 shows nothing and leaves the flag alone; 1 and 2 each show their own message and
    // clear it.
    updater.reportSoftwareUpdateResult(0, news);
    EXPECT_EQ(news, 1);
    EXPECT_TRUE(env.messages.shown.empty());
    updater.reportSoftwareUpdateResult(1, news);
    EXPECT_EQ(news, 0);
    EXPECT_EQ(env.messages.shown.back().title, "Update fehlgeschlagen!");
    EXPECT_EQ(env.messages.shown.back().text,
              "Der Server ist im Moment nicht erreichbar!\nPrüfen Sie Ihre Internetverbindung, oder\n"
              "versuchen Sie es zu einem späteren Zeitpunkt noch einmal.");
    // Set again so that the clearing by result 2 can be seen separately from that by result 1.
    news = 1;
    updater.reportSoftwareUpdateResult(2, news);
    EXPECT_EQ(news, 0);
    EXPECT_EQ(env.messages.shown.back().title, "Fehler!");
    EXPECT_EQ(env.messages.shown.back().text,
              "SetupKORVEX.exe konnte nicht gestartet werden!\nEs wurde kein Update durchgeführt!");
}

TEST_F(UpdateTest, ManualCheck) {
    uint8_t news = 0;
    // Newer; the user agrees but the NF-wave window's save question is cancelled.
    env.messages.answers = {true};
    site.server().clearRequests();
    // The callback returns false, which stops the update after the user's agreement and before the
    // installer is requested.
    updater.manualSoftwareCheck([] { return false; }, news);
    EXPECT_EQ(env.messages.shown[0].title, "KORVEX Software update V2.25 auf V2.26?");
    EXPECT_EQ(site.server().requests().size(), 2u);  // only the update info file
    // Nothing newer.
    writeFile(site.file("/KORVEX/KORVEX_updi.dat"), "KORVEX #V2.25\r\nx\r\n" + std::string(6, '\0'));
    env.messages.shown.clear();
    // An empty callback is enough here, because V2.25 equals the program's own version and no
    // update is offered.
    updater.manualSoftwareCheck({}, news);
    ASSERT_EQ(env.messages.shown.size(), 1u);
    EXPECT_EQ(env.messages.shown[0].title, "KORVEX Software V2.25:");
    EXPECT_EQ(env.messages.shown[0].text,
              "Es ist zur Zeit kein Update verfügbar\nIhre KORVEX Software ist auf dem neuesten Stand");
}

}  // namespace
