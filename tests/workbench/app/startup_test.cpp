// Start-up of the workbench, driven through the GUI layer with scripted answers against the
// loopback vendor server.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/event_loop.h"
#include "core/ids.h"
#include "core/settings.h"
#include "programs/nfv_templates.h"
#include "workbench_fixture.h"

using namespace wbtest;
using gui::MsgResult;

namespace {

// Startup adds nothing to WorkbenchTest and serves as the suite name for the tests without
// parameters. The tests share one pattern: put files, libraries and server in place, queue the
// dialog answers, then call start(). The queue has to be filled beforehand because start() runs
// through the dialogs itself and returns when they are done.
class Startup : public WorkbenchTest {};

// Neither a config.cfg nor index files are put in place here, so start-up has to create the whole
// set. The checks go through the results in turn: settings, catalogue, templates, dialogs,
// requests, log and windows.
TEST_F(Startup, FirstInstallationCreatesTheProgramFiles) {
    installLibraries();
    startServer();
    dialogs.queueMessage(MsgResult::Yes);  // "Benötigen Sie Hilfe?"
    ASSERT_EQ(start(), wb::StartResult::EnterLoop);

    // config.cfg: 23 bytes, this start as the time of writing, all three flags set.
    std::string cfg = readFile(dir / "config.cfg");
    // 12 bytes of header line plus 11 bytes of record make 23: four for the previous start, four
    // for the reserved number and one for each of the three flags.
    ASSERT_EQ(cfg.size(), 23u);
    EXPECT_EQ(cfg.substr(0, 12), "SYS #V2.25\r\n");
    wb::SettingsRecord s = wb::decodeConfig(cfg);
    // An exact value can be expected because the program takes its time from the test clock, which
    // stands still until a test advances it.
    EXPECT_EQ(s.previousStart, kStartDate);
    EXPECT_EQ(s.autoSoftwareCheck, 1);
    EXPECT_EQ(s.autoFirmwareCheck, 1);
    EXPECT_EQ(s.alwaysSaveMeasurements, 1);

    // The catalogue index fetched into PSD (the temporary copy is gone), the local index created.
    EXPECT_EQ(readFile(dir / "PSD/KSQ_index.dat"), readFile(site / "KORVEX/KSQ/KSQ_index.dat"));
    EXPECT_FALSE(exists(dir / "Temp/KSQ_index.dat"));
    EXPECT_FALSE(ctx->catalogue.sequences().empty());
    EXPECT_TRUE(exists(dir / "PSD/LocalIndexKSQ.dat"));
    // Just the fixed beginning is compared, since the rest of that header line carries a version
    // and a number.
    EXPECT_EQ(readFile(dir / "PSD/LocalIndexKSQ.dat").substr(0, 5), "KSQ #");

    // nfv.dat with the four templates.
    std::vector<wb::NfwSettings> templates = wb::parseNfvFile(readFile(dir / "nfv.dat"));
    // This has to be an ASSERT: with fewer than four templates, the indexing below would run past
    // the end of the vector.
    ASSERT_EQ(templates.size(), 4u);
    EXPECT_EQ(templates[0].name, "* Sinus Standart");
    EXPECT_EQ(templates[1].name, "* Dreieck Standart");
    EXPECT_EQ(templates[2].name, "* Rechteck Standart");
    EXPECT_EQ(templates[3].name, "* Stoßwelle Standart");
    EXPECT_EQ(templates[0].frequency, 27);
    EXPECT_EQ(templates[3].power, 80);

    // The help question, answered Yes: the help file at its start topic.
    EXPECT_EQ(asked(),
              std::vector<std::string>{"Frage:|Sie verwenden KORVEX zum ersten mal? Benötigen Sie Hilfe?"});
    // A help call is recorded as the help directory and the topic, joined by "|".
    EXPECT_EQ(dialogs.help(), std::vector<std::string>{helpDir() + "|KORVEX.htm"});

    // No automatic update check at the first start (the previous start is now).
    EXPECT_FALSE(serverWasAsked("GET /KORVEX/KORVEX_updi.dat"));

    const std::string d = dir.path();
    // inOrder accepts further log lines between the listed ones. What must not appear at all
    // therefore needs its own check, as the two EXPECT_FALSE lines after the list do.
    EXPECT_TRUE(inOrder(logTexts(), {
                                        "# Sys.log Datei konnte nicht geöffnet werden!",
                                        "---",
                                        "> Init Programm",
                                        "* Programm Hautverzeichnis ist {" + d + "}",
                                        "# Konfiguration nicht gefunden!",
                                        "> KORVEX erstinstallation",
                                        "# Datei {KSQ_index.dat} nicht gefunden!",
                                        "> Download Datei nach " + d + "Temp/",
                                        "> Ckeck File",
                                        "* File OK",
                                        "> In Verzeichnis {" + d + "PSD/} kopieren",
                                        "> Lösche Temp File",
                                        "* Update OK",
                                        "# Locale Indexdatei nicht gefunden!",
                                        "> Erstelle Datei",
                                        "> Erstelle Vorlagen für NF-Programme",
                                        "> Init USB",
                                        "> Init OPX",
                                        "> Ckeck News",
                                        "> USB Geräte werden gesucht",
                                        "> suche Geräte ohne OPX unterstützung",
                                        "* No Device connect",
                                        "> Open Window_NoDevice",
                                    }));
    EXPECT_FALSE(logged("> Ckeck Update"));
    EXPECT_FALSE(logged("# OPX konnte nicht initialisiert werden!"));

    // Lines are Windows-1252 on disk.
    EXPECT_NE(sysLog().find("> L\xF6sche Temp File  @" + std::to_string(kStartDate) + "\r\n"),
              std::string::npos);

    // The no-device window is up, the splash window gone; the first catalogue check is due in 30 minutes.
    gui::App &app = testApp();
    EXPECT_TRUE(app.windowExists(wb::kWinNoDevice));
    EXPECT_TRUE(app.windowVisible(wb::kWinNoDevice));
    EXPECT_FALSE(app.windowExists(wb::kWinSplash));
    EXPECT_EQ(ctx->nextCatalogueCheck, kStartDate + 30 * 60);
}

// Three starts on the same directory, at kStartDate, 3540 s later and another 3600 s later. Each
// start stores its own time, so the age is counted from the previous start and not from the
// previous check. 3540 s is too short, while exactly 3600 s is enough, so the limit itself already
// counts as due.
TEST_F(Startup, AutomaticUpdateCheckOnlyAnHourAfterThePreviousStart) {
    installLibraries();
    startServer();
    dialogs.queueMessage(MsgResult::No);
    ASSERT_EQ(start(), wb::StartResult::EnterLoop);
    // The first run has to be finished before start() is called again on the same directory, as
    // the files it leaves are the input of the second run.
    finish();

    // 59 minutes later: no check; config.cfg now holds this start.
    testClock().advanceSeconds(59 * 60);
    // Drops what the server recorded during the first start, so the check below speaks for the
    // second start alone.
    server->clearRequests();
    ASSERT_EQ(start(), wb::StartResult::EnterLoop);
    EXPECT_TRUE(
        inOrder(logTexts(), {"> Konfiguration laden", "> Ckeck Systemfiles", "> Init USB", "> Ckeck News"}));
    EXPECT_FALSE(logged("> Ckeck Update"));
    EXPECT_FALSE(serverWasAsked("GET /KORVEX/KORVEX_updi.dat"));
    EXPECT_EQ(wb::decodeConfig(readFile(dir / "config.cfg")).previousStart, kStartDate + 59 * 60);
    // The help question of the first start is no longer in the list: asked() covers the current
    // start, which is also why the third start below expects exactly one entry.
    EXPECT_TRUE(dialogs.asked().empty());
    finish();

    // One hour after that start: the check runs; the server's V2.26 is newer and the question comes.
    testClock().advanceSeconds(60 * 60);
    dialogs.queueMessage(MsgResult::No);
    ASSERT_EQ(start(), wb::StartResult::EnterLoop);
    EXPECT_TRUE(serverWasAsked("GET /KORVEX/KORVEX_updi.dat"));
    EXPECT_TRUE(inOrder(logTexts(), {"> Ckeck News", "> Ckeck Update", "* Updates V2.25 auf V2.26 vorhanden",
                                     "> USB Geräte werden gesucht"}));
    // Guards the accesses to element 0 that follow.
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].title, "KORVEX Software update V2.25 auf V2.26?");
    EXPECT_EQ(dialogs.asked()[0].text,
              "Eine neue Version von KORVEX ist verfügbar.\nMöchten Sie jetzt ein update durchführen,\ndamit "
              "KORVEX "
              "auf den neuesten Stand ist auf dem neuesten Stand ist?");
    EXPECT_EQ(dialogs.asked()[0].icon, gui::MsgIcon::Question);
    // The news flag belongs to an accepted update. The question was answered No, so news.dat must
    // not come into being.
    EXPECT_FALSE(exists(dir / "news.dat"));
}

// Versions are compared character by character: "V10.0" and "V2.25" differ first at the second
// character, and '1' sorts before '2'. The server's version therefore counts as older and no
// question may come.
TEST_F(Startup, NoQuestionWhenTheServerHasNoNewerVersion) {
    installLibraries();
    tools::SampleSiteOptions o;
    o.serverProgramVersion = "V10.0";  // compared as text: not newer than V2.25
    startServer(o);
    // Two hours before the start, well past the one-hour limit, so that the update check is due.
    wb::SettingsRecord s = wb::firstInstallationSettings(kStartDate - 7200);
    // The settings and the two index files make this an installed, complete program. Without
    // config.cfg the help question would come, and without an index file the repair question, and
    // either would break the expectation of no dialogs.
    ASSERT_TRUE(wb::writeConfigFile(dir / "config.cfg", s, "V2.25", kStartDate - 7200));
    writeFile(dir / "PSD/KSQ_index.dat", readFile(site / "KORVEX/KSQ/KSQ_index.dat"));
    writeFile(dir / "PSD/LocalIndexKSQ.dat", "KSQ #V2.25#1794819600\r\n");
    ASSERT_EQ(start(), wb::StartResult::EnterLoop);
    // Proves that the check did run, so the missing question below is the outcome of the version
    // comparison and not of a skipped check.
    EXPECT_TRUE(logged("> Ckeck Update"));
    EXPECT_FALSE(logged("* Updates V2.25 auf V10.0 vorhanden"));
    EXPECT_TRUE(dialogs.asked().empty());
}

// Covers the news flag over two starts. Accepting the update writes a single byte 1 to news.dat,
// and the second start finds it and shows the notice. Answering No there leaves the byte as it is,
// so the notice stays pending.
TEST_F(Startup, AcceptedSoftwareUpdateSetsTheNewsFlagAndTheNextStartShowsTheNotice) {
    installLibraries();
    startServer();
    wb::SettingsRecord s = wb::firstInstallationSettings(kStartDate - 7200);
    ASSERT_TRUE(wb::writeConfigFile(dir / "config.cfg", s, "V2.25", kStartDate - 7200));
    writeFile(dir / "PSD/KSQ_index.dat", readFile(site / "KORVEX/KSQ/KSQ_index.dat"));
    writeFile(dir / "PSD/LocalIndexKSQ.dat", "KSQ #V2.25#1794819600\r\n");
    dialogs.queueMessage(MsgResult::Yes);  // update now
    dialogs.queueMessage(MsgResult::Ok);   // where the new version is
    ASSERT_EQ(start(), wb::StartResult::EnterLoop);
    // The package's new version comes from the vendor's download page; nothing is started.
    EXPECT_TRUE(dialogs.programs().empty());
    const std::string page = server->baseUrl() + "/download/linux.html";
    EXPECT_EQ(dialogs.opened(), std::vector<std::string>{page});
    EXPECT_TRUE(inOrder(logTexts(), {"* Updates V2.25 auf V2.26 vorhanden",
                                     "> Öffne Download-Seite {" + page + "}", "> Enable news"}));
    // The length is passed explicitly so that the comparison is for exactly one byte.
    EXPECT_EQ(readFile(dir / "news.dat"), std::string("\x01", 1));
    finish();

    // The next start: the major-version notice; No goes on and keeps the flag.
    testClock().advanceSeconds(60);
    // One minute after the previous start no update check is due, so the notice is the sole
    // question and receives this answer.
    dialogs.queueMessage(MsgResult::No);
    ASSERT_EQ(start(), wb::StartResult::EnterLoop);
    EXPECT_TRUE(inOrder(logTexts(), {"> Ckeck News", "* News vorhanden", "> USB Geräte werden gesucht"}));
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].title, "HINWEIS !!!");
    EXPECT_EQ(dialogs.asked()[0].icon, gui::MsgIcon::Exclamation);
    // rfind with position 0 can match at the very beginning and nowhere else, so a result of 0
    // means "starts with". The wording after the first line is left open.
    EXPECT_EQ(
        dialogs.asked()[0].text.rfind("KORVEX 3 ist als neue eigenständige Haupt-Version verfügbar!\n", 0),
        0u);
    EXPECT_EQ(readFile(dir / "news.dat"), std::string("\x01", 1));
}

// The flag is set by hand here, and the stored start equals the current time, which keeps the
// update check out of the way. The first question is then the notice itself. Accepting it opens
// the download page, shows the hint, clears the flag and ends the program within start-up, so no
// event loop is entered.
TEST_F(Startup, NewsAcceptedOpensTheDownloadClearsTheFlagAndEnds) {
    installLibraries();
    startServer();
    wb::SettingsRecord s = wb::firstInstallationSettings(kStartDate);
    ASSERT_TRUE(wb::writeConfigFile(dir / "config.cfg", s, "V2.25", kStartDate));
    writeFile(dir / "PSD/KSQ_index.dat", readFile(site / "KORVEX/KSQ/KSQ_index.dat"));
    writeFile(dir / "PSD/LocalIndexKSQ.dat", "KSQ #V2.25#1794819600\r\n");
    writeFile(dir / "news.dat", std::string("\x01", 1));
    dialogs.queueMessage(MsgResult::Yes);  // download KORVEX 3
    dialogs.queueMessage(MsgResult::Ok);   // installation hint
    ASSERT_EQ(start(), wb::StartResult::Ended);
    EXPECT_TRUE(ctx->ended);
    EXPECT_EQ(ctx->exitCode, 0);
    // The download page of the package, not the Windows installer.
    const std::string page = server->baseUrl() + "/download/linux.html";
    EXPECT_EQ(dialogs.opened(), std::vector<std::string>{page});
    // Needed before the accesses to element 1; element 0 is the notice itself.
    ASSERT_EQ(dialogs.asked().size(), 2u);
    EXPECT_EQ(dialogs.asked()[1].title, "Info");
    EXPECT_EQ(dialogs.asked()[1].icon, gui::MsgIcon::Information);
    EXPECT_EQ(
        dialogs.asked()[1].text.rfind("Installieren Sie KORVEX 3 mit dem Paket von der Downloadseite", 0),
        0u);
    EXPECT_NE(dialogs.asked()[1].text.find(page + "\nauf der Downloadseite herunterladen."),
              std::string::npos);
    // The explicit length matters: built from the literal alone, the string would end at the zero
    // byte and be empty, and would not match a file holding one zero byte.
    EXPECT_EQ(readFile(dir / "news.dat"), std::string("\0", 1));
    // Clearing the flag is the last thing logged. The device search that follows the news check in
    // a normal start must not be reached.
    EXPECT_EQ(logTexts().back(), "> Disable News");
    EXPECT_TRUE(testApp().windows().empty());
}

// One repair scenario: which of the two index files is missing at the second start, and how the
// repair question is answered.
struct RepairCase {
    // Becomes the suffix of the test name, so it has to be unique within the suite and made of
    // letters and digits.
    const char *name;
    bool removeCatalogue;
    bool removeLocal;
    MsgResult answer;
};

class Repair : public WorkbenchTest, public ::testing::WithParamInterface<RepairCase> {};

// The first start builds a complete installation, from which the case then removes files, so the
// second start differs from a good one in nothing but those files. A file must be present
// afterwards if it was never removed or if the repair was accepted.
TEST_P(Repair, MissingSystemFilesAreOfferedForRepair) {
    const RepairCase c = GetParam();
    installLibraries();
    startServer();
    dialogs.queueMessage(MsgResult::No);
    ASSERT_EQ(start(), wb::StartResult::EnterLoop);
    finish();
    if (c.removeCatalogue) std::filesystem::remove(dir / "PSD/KSQ_index.dat");
    if (c.removeLocal) std::filesystem::remove(dir / "PSD/LocalIndexKSQ.dat");

    // Ten minutes are below the one-hour limit. A due update check would bring a second question
    // and take an answer that is not meant for it.
    testClock().advanceSeconds(600);
    dialogs.queueMessage(c.answer);
    ASSERT_EQ(start(), wb::StartResult::EnterLoop);
    // One question covers both files, so the cases with two missing files also expect a single
    // dialog.
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].title, "Systemreparatur!");
    EXPECT_EQ(
        dialogs.asked()[0].text,
        "Eine oder mehrere wichtige Dateien von KORVEX fehlen, oder sind nicht lesbar!\nSollen diese neu "
        "erstellt werden?");
    EXPECT_EQ(dialogs.asked()[0].icon, gui::MsgIcon::Exclamation);
    EXPECT_TRUE(
        inOrder(logTexts(), {"> Konfiguration laden", "> Ckeck Systemfiles", "# Systemfiles fehlen!"}));
    const bool yes = c.answer == MsgResult::Yes;
    EXPECT_EQ(logged("> Systemreparatur (Fehlende Systemdateinen erstellen)"), yes);
    // A file is reported as recreated if it was missing and the repair was accepted. In LocalYes
    // the catalogue line must be absent and the local line present; in BothNo neither may appear.
    EXPECT_EQ(logged("> Datei {KSQ_index.dat} wird neu erstellt!"), yes && c.removeCatalogue);
    EXPECT_EQ(logged("> Datei {LocalIndexKSQ.dat} wird neu erstellt!"), yes && c.removeLocal);
    // In CatalogueNo this gives false || !true, so the catalogue stays missing, while the local
    // index gives false || !false and has to be there untouched.
    EXPECT_EQ(exists(dir / "PSD/KSQ_index.dat"), yes || !c.removeCatalogue);
    EXPECT_EQ(exists(dir / "PSD/LocalIndexKSQ.dat"), yes || !c.removeLocal);
    // Declined or not, config.cfg is written with this start.
    EXPECT_EQ(wb::decodeConfig(readFile(dir / "config.cfg")).previousStart, kStartDate + 600);
}

INSTANTIATE_TEST_SUITE_P(Cases, Repair,
                         ::testing::Values(RepairCase{"CatalogueYes", true, false, MsgResult::Yes},
                                           RepairCase{"CatalogueNo", true, false, MsgResult::No},
                                           RepairCase{"LocalYes", false, true, MsgResult::Yes},
                                           RepairCase{"BothYes", true, true, MsgResult::Yes},
                                           RepairCase{"BothNo", true, true, MsgResult::No}),
                         [](const auto &info) { return std::string(info.param.name); });

// A library that can be loaded but lacks one of the expected functions is treated like one that is
// not there: the same message and the same end. The refusal comes before the log, the settings and
// the network are touched, which the checks at the end establish one by one.
TEST_F(Startup, LibraryWithoutOneExportRefusesToStart) {
    installLibraries("libopx_missing_export.so");
    startServer();
    dialogs.queueMessage(MsgResult::Ok);
    ASSERT_EQ(start(), wb::StartResult::Ended);
    // asked() gives each dialog as its title and text, joined by "|".
    EXPECT_EQ(asked(), std::vector<std::string>{"Fehler|OPX.dll konnte nicht geladen werden."});
    EXPECT_EQ(dialogs.asked()[0].icon, gui::MsgIcon::Error);
    EXPECT_EQ(dialogs.asked()[0].buttons, gui::MsgButtons::Ok);
    // Nothing logged, nothing written.
    EXPECT_FALSE(exists(dir / "Log/Sys.log"));
    EXPECT_FALSE(exists(dir / "config.cfg"));
    EXPECT_FALSE(exists(dir / "nfv.dat"));
    EXPECT_TRUE(server->requests().empty());
    EXPECT_TRUE(ctx->ended);
}

// installLibraries() is left out on purpose, so there is no library beside the program. The server
// runs, so it cannot be the reason for the refusal.
TEST_F(Startup, MissingLibraryRefusesToStart) {
    startServer();
    dialogs.queueMessage(MsgResult::Ok);
    ASSERT_EQ(start(), wb::StartResult::Ended);
    EXPECT_EQ(asked(), std::vector<std::string>{"Fehler|OPX.dll konnte nicht geladen werden."});
    EXPECT_FALSE(exists(dir / "Log/Sys.log"));
}

// A failed download must not stop a first installation. Settings, local index and the no-device
// window come about as usual, and just the catalogue index is missing, which leaves the start in a
// state the repair question can pick up later.
TEST_F(Startup, UnreachableServerAtFirstInstallationLeavesTheIndexMissing) {
    installLibraries();
    // Takes the place of startServer(): the settings name an address where nothing answers.
    pointSettingsAt(unreachableUrl());
    dialogs.queueMessage(MsgResult::No);
    ASSERT_EQ(start(), wb::StartResult::EnterLoop);
    EXPECT_FALSE(exists(dir / "PSD/KSQ_index.dat"));
    // A failed download must not leave a partial file behind.
    EXPECT_FALSE(exists(dir / "Temp/KSQ_index.dat"));
    EXPECT_TRUE(exists(dir / "PSD/LocalIndexKSQ.dat"));
    EXPECT_EQ(readFile(dir / "config.cfg").size(), 23u);
    std::vector<std::string> t = logTexts();
    // Either message counts as the report, so the test does not depend on the step at which the
    // failed download is noticed.
    bool reported =
        logged("# Server nicht erreichbar oder File Fehlerhaft!") ||
        logged("# Temp Datei {" + dir.path() + "Temp/KSQ_index.dat} konnte nicht geöffnet werden!");
    EXPECT_TRUE(reported);
    EXPECT_TRUE(testApp().windowExists(wb::kWinNoDevice));
}

struct ConfigCase {
    const char *name;
    // A std::string and not a char pointer, because several cases contain zero bytes that a plain
    // C string would be cut at.
    std::string bytes;
};

class DamagedConfig : public WorkbenchTest, public ::testing::WithParamInterface<ConfigCase> {};

// The expected settings are not written out per case. The test decodes the same bytes itself and
// demands that start-up carries over whatever was read, replacing just the previous start, and
// writes a file of full length again.
TEST_P(DamagedConfig, IsReadAsFarAsItGoesAndRewritten) {
    installLibraries();
    startServer();
    // Both index files are in place, so no repair question can use up the answer queued below.
    writeFile(dir / "PSD/KSQ_index.dat", readFile(site / "KORVEX/KSQ/KSQ_index.dat"));
    writeFile(dir / "PSD/LocalIndexKSQ.dat", "KSQ #V2.25#1794819600\r\n");
    writeFile(dir / "config.cfg", GetParam().bytes);
    // Decoded ahead of the start to tell whether an update question will come: the answer must be
    // queued before start() and may be queued only if it is needed.
    const wb::SettingsRecord before = wb::decodeConfig(GetParam().bytes);
    // A flag that reads as set brings the automatic check (the stored start is long past).
    if (before.autoSoftwareCheck || before.autoFirmwareCheck) dialogs.queueMessage(MsgResult::No);
    ASSERT_EQ(start(), wb::StartResult::EnterLoop);
    EXPECT_TRUE(logged("> Konfiguration laden"));
    EXPECT_FALSE(logged("# Konfiguration nicht gefunden!"));
    // Flags that the file did not reach read as 0: no automatic checks.
    if (!before.autoSoftwareCheck && !before.autoFirmwareCheck) {
        EXPECT_TRUE(logged("* Keine automatischen Updates"));
    }
    std::string cfg = readFile(dir / "config.cfg");
    // Whatever the length of the damaged file, from 0 to 18 bytes here, the rewritten one is
    // complete.
    ASSERT_EQ(cfg.size(), 23u);
    wb::SettingsRecord after = wb::decodeConfig(cfg);
    EXPECT_EQ(after.previousStart, kStartDate);
    EXPECT_EQ(after.reserved, before.reserved);
    EXPECT_EQ(after.autoSoftwareCheck, before.autoSoftwareCheck);
    EXPECT_EQ(after.autoFirmwareCheck, before.autoFirmwareCheck);
    EXPECT_EQ(after.alwaysSaveMeasurements, before.alwaysSaveMeasurements);
    EXPECT_TRUE(testApp().windowExists(wb::kWinNoDevice));
}

// The explicit lengths keep the embedded zero bytes. Truncated has 18 bytes: the header of 12, the
// four bytes of the stored start and two of the four bytes of the reserved number, so the file
// ends before any flag. Garbage has no line end at all. OtherHeader has a shorter first line of 5
// bytes and then a complete record of 11, with 7 as the reserved number and the flags 1, 0, 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedConfig,
    ::testing::Values(ConfigCase{"Empty", ""}, ConfigCase{"HeaderOnly", "SYS #V2.25\r\n"},
                      ConfigCase{"Truncated", std::string("SYS #V2.25\r\n\x10\x27\x00\x00\x05\x00", 18)},
                      ConfigCase{"Garbage", std::string("\xFF\xFE\x00\x01\x02\x03", 6)},
                      ConfigCase{"OtherHeader", std::string("XYZ\r\n\0\0\0\0\x07\0\0\0\x01\0\x01", 16)}),
    [](const auto &info) { return std::string(info.param.name); });

// The file lacks the "KSQ #" header and so is no valid index, but it could still hold a user's
// entries. It must survive byte for byte under the name with .defekt before the new index takes
// its place.
TEST_F(Startup, UnreadableLocalIndexIsKeptAsideBeforeANewOneIsCreated) {
    installLibraries();
    startServer();
    writeFile(dir / "PSD/LocalIndexKSQ.dat", "not a local index\r\n1.01.0001.1;x\r\n");
    dialogs.queueMessage(MsgResult::No);
    ASSERT_EQ(start(), wb::StartResult::EnterLoop);
    EXPECT_EQ(readFile(dir / "PSD/LocalIndexKSQ.dat.defekt"), "not a local index\r\n1.01.0001.1;x\r\n");
    EXPECT_EQ(readFile(dir / "PSD/LocalIndexKSQ.dat").substr(0, 5), "KSQ #");
}

// A config.cfg that cannot be read starts a first installation, as a missing one does, but the
// old file is kept as config.cfg.defekt first and the log says so. Unreadable: without read
// permission (when the tests do not run as root, who may read anything), or not a plain file.
TEST_F(Startup, UnreadableConfigIsKeptAsideBeforeTheFirstInstallation) {
    // A complete and valid file of 23 bytes, so nothing but the failing access can be the reason
    // for treating it as unreadable.
    const std::string old = std::string("SYS #V2.25\r\n\x10\x27\x00\x00\x05\x00\x00\x00\x01\x00\x01", 23);
    const bool asDirectory = ::geteuid() == 0;
    installLibraries();
    startServer();
    if (asDirectory) {
        std::filesystem::create_directory(dir / "config.cfg");
        // The file inside shows that the directory is moved as a whole with its content, and not
        // emptied or created anew under the second name.
        writeFile(dir / "config.cfg/inside", old);
    } else {
        writeFile(dir / "config.cfg", old);
        // The file can no longer be opened, yet it can be renamed, because renaming needs write
        // permission on the directory and not on the file.
        std::filesystem::permissions(dir / "config.cfg", std::filesystem::perms::none);
    }
    dialogs.queueMessage(MsgResult::No);  // the help question of the first installation
    ASSERT_EQ(start(), wb::StartResult::EnterLoop);
    EXPECT_TRUE(inOrder(logTexts(), {"# Konfiguration nicht gefunden!",
                                     "* Unlesbare Datei {config.cfg} als {config.cfg.defekt} aufbewahrt",
                                     "> KORVEX erstinstallation"}));
    if (asDirectory) {
        EXPECT_EQ(readFile(dir / "config.cfg.defekt/inside"), old);
    } else {
        // Renaming keeps the permissions, so the kept file is still closed to reading and has to
        // be opened up before its content can be compared.
        std::filesystem::permissions(dir / "config.cfg.defekt", std::filesystem::perms::owner_read);
        EXPECT_EQ(readFile(dir / "config.cfg.defekt"), old);
    }
    EXPECT_EQ(readFile(dir / "config.cfg").size(), 23u);  // the defaults of a first installation
    EXPECT_TRUE(wb::decodeConfig(readFile(dir / "config.cfg")).autoSoftwareCheck);
}

TEST_F(Startup, BindsTheVeryDriverFileTheLibraryLoaded) {
    // A driver copy of its own beside the program, while the build's driver is on the search
    // path: both the library and the program's own binding use the copy, by its full path.
    std::filesystem::create_symlink(std::string(KORVEX_BIN_DIR) + "/libopx.so", dir / "libopx.so");
    std::filesystem::copy_file(std::string(KORVEX_BIN_DIR) + "/libftd2xx.so", dir / "libftd2xx.so");
    startServer();
    dialogs.queueMessage(MsgResult::No);
    ASSERT_EQ(start(), wb::StartResult::EnterLoop);
    EXPECT_FALSE(logged("# Fehler Open Libary!"));
    // The checks below use the bound functions, so they make sense only after a successful
    // binding.
    ASSERT_TRUE(ctx->d2xx.bound());
    EXPECT_TRUE(ctx->directPort.bound());
    EXPECT_EQ(ctx->d2xx.file(), (dir / "libftd2xx.so"));

    // RTLD_NOLOAD loads nothing: it returns a handle if this very file is already in the process
    // and null otherwise. A non-null result therefore proves that start-up loaded the copy.
    void *beside = dlopen(std::string(dir / "libftd2xx.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    void *searched = dlopen((std::string(KORVEX_BIN_DIR) + "/libftd2xx.so").c_str(), RTLD_NOW);
    ASSERT_NE(beside, nullptr);  // loaded by the library's initialisation
    ASSERT_NE(searched, nullptr);
    // Both files contain the same code, so behaviour could not tell them apart. Two separately
    // loaded modules have their functions at different addresses, which makes the address of
    // FT_OpenEx the proof of which file was bound.
    EXPECT_EQ(reinterpret_cast<void *>(ctx->d2xx.api().OpenEx), dlsym(beside, "FT_OpenEx"));
    EXPECT_NE(reinterpret_cast<void *>(ctx->d2xx.api().OpenEx), dlsym(searched, "FT_OpenEx"));
    dlclose(searched);
    // RTLD_NOLOAD also raises the reference count of the module, so this handle has to be given
    // back like the other one.
    dlclose(beside);
}

// The four answers match the dialogs in the order they come: the help question, the installation
// hint after the first failed binding, the error after the single retry, and the error of the
// library's initialisation. An additional retry would show up as a fifth dialog.
TEST_F(Startup, MissingDriverGivesTheInstallationHintAndOneRetry) {
    // No driver beside the library: one on the search path does not count, the program's binding
    // fails and so does the library's initialisation; start-up goes on to the no-device window.
    installLibraries("libopx.so", false);
    startServer();
    dialogs.queueMessage(MsgResult::No);  // help
    dialogs.queueMessage(MsgResult::Ok);  // installation hint
    dialogs.queueMessage(MsgResult::Ok);  // second failure
    dialogs.queueMessage(MsgResult::Ok);  // "OPX konnte nicht initialisiert werden!"
    ASSERT_EQ(start(), wb::StartResult::EnterLoop);
    std::vector<std::string> a = asked();
    // Fixes the number of retries and guards the accesses up to element 3.
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(dialogs.asked()[1].title, "USB Gerät");
    EXPECT_EQ(dialogs.asked()[1].icon, gui::MsgIcon::Information);
    EXPECT_EQ(dialogs.asked()[1].text.rfind("Ihr USB Gerät ist noch nicht Installiert!\n", 0), 0u);
    EXPECT_EQ(a[2], "Fehler|USB Treiber konnte nicht geladen werden!");
    EXPECT_EQ(a[3], "Fehler|OPX konnte nicht initialisiert werden!");
    EXPECT_EQ(dialogs.asked()[3].icon, gui::MsgIcon::Error);
    EXPECT_TRUE(inOrder(
        logTexts(), {"> Init USB", "# Fehler Open Libary!", "> Init OPX",
                     "# OPX konnte nicht initialisiert werden!", "> Ckeck News", "> Open Window_NoDevice"}));
    EXPECT_FALSE(ctx->d2xx.bound());
    EXPECT_FALSE(ctx->directPort.bound());
    EXPECT_TRUE(testApp().windowExists(wb::kWinNoDevice));
    // The library answers every call with its error for an uninitialised library.
    EXPECT_EQ(ctx->opx.api().OPX_ExamineConnection(0x106, ""), 0);
    EXPECT_EQ(ctx->opx.api().OPX_GetLastError(), 2);
}

// The simulated bus of the driver the program loads, reached through its control calls.
class SimulatedBus {
public:
    // Loading a file that is already in the process yields the same module, so devices attached
    // here are visible to the program as long as its driver resolves to this same file. A driver
    // that is a separate copy would have a bus of its own.
    SimulatedBus() {
        module_ = dlopen((std::string(KORVEX_BIN_DIR) + "/libftd2xx.so").c_str(), RTLD_NOW);
        reset_ = reinterpret_cast<int32_t (*)()>(dlsym(module_, "SIM_Reset"));
        attach_ = reinterpret_cast<int32_t (*)(const char *, const char *, uint32_t, const char *)>(
            dlsym(module_, "SIM_Attach"));
        // The module can outlive a test, so the bus is emptied before use as well as in the
        // destructor.
        if (reset_) reset_();
    }
    // Runs at the end of the test body, before the fixture's TearDown. Tests with a connected
    // device therefore end the program first, so that the bus does not vanish under it.
    ~SimulatedBus() {
        if (reset_) reset_();
        if (module_) dlclose(module_);
    }
    // Returns the device number that setOption() takes. 0 means failure, also when the driver does
    // not export the function, so callers have to check for it.
    int32_t attach(const char *model, const char *description, uint32_t location, const char *serial) {
        return attach_ ? attach_(model, description, location, serial) : 0;
    }
    // Options are passed as text, numbers included. False means that the function is not there or
    // did not return 1.
    bool setOption(int32_t id, const char *key, const char *value) {
        auto set = reinterpret_cast<int32_t (*)(int32_t, const char *, const char *)>(
            dlsym(module_, "SIM_SetOption"));
        return set && set(id, key, value) == 1;
    }

private:
    void *module_ = nullptr;
    int32_t (*reset_)() = nullptr;
    int32_t (*attach_)(const char *, const char *, uint32_t, const char *) = nullptr;
};

// Settings.ini decides whether the library reads back what it writes to a device (on unless
// "[Device] VerifyWrites = 0"): a K10 whose flash keeps wrong bits fails the timer write with
// the read-back's own error when it is on, and takes the write unseen when it is off.
class VerifyWrites : public WorkbenchTest, public ::testing::WithParamInterface<bool> {};

// The same faulty write is done with both settings. With the read-back, OPX_WriteTimer returns 0
// and the last error is 9007; without it the call returns 1 and the last error is 0, although the
// device holds wrong data.
TEST_P(VerifyWrites, FollowsSettingsIni) {
    const bool verify = GetParam();
    installLibraries();
    startServer();
    // Appended to the existing text, so that the settings already in the file stay in force. It
    // has to happen before start() to be effective for this run.
    if (!verify)
        writeFile(dir / "Settings.ini", readFile(dir / "Settings.ini") + "[Device]\r\nVerifyWrites = 0\r\n");
    SimulatedBus bus;
    // Attached before start(), because the device search is part of start-up.
    const int32_t dev = bus.attach("korvex-k10", "KORVEX K10", 0x1011, "K10T0001");
    ASSERT_NE(dev, 0);
    // With an installed program, both indexes and a stored start of just now, no question is due,
    // which is why no answers are queued.
    ASSERT_TRUE(wb::writeConfigFile(dir / "config.cfg", wb::firstInstallationSettings(kStartDate), "V2.25",
                                    kStartDate));
    writeFile(dir / "PSD/KSQ_index.dat", readFile(site / "KORVEX/KSQ/KSQ_index.dat"));
    writeFile(dir / "PSD/LocalIndexKSQ.dat", "KSQ #V2.25#1794819600\r\n");
    ASSERT_EQ(start(), wb::StartResult::EnterLoop);
    ASSERT_TRUE(ctx->device.connected);
    const wb::OpxApi &api = ctx->opx.api();
    // The fault is switched on after the connection is made, so start-up itself works with a
    // healthy device.
    ASSERT_TRUE(bus.setOption(dev, "bad-writes", "1000"));
    // This call succeeds in spite of the fault in both variants. The fault makes itself felt in
    // OPX_WriteTimer, the call that brings the timer to the device.
    ASSERT_EQ(api.OPX_SetTimer(ctx->device.handle, 0, 1, kStartDate, 86400, 0, "1.05.0123.4;300", nullptr, 0),
              1);
    EXPECT_EQ(api.OPX_WriteTimer(ctx->device.handle), verify ? 0 : 1);
    EXPECT_EQ(api.OPX_GetLastError(), verify ? 9007 : 0);
    // Ends the fault before finish(), so that closing the program does not run into it.
    ASSERT_TRUE(bus.setOption(dev, "bad-writes", "0"));
    finish();
}

INSTANTIATE_TEST_SUITE_P(Settings, VerifyWrites, ::testing::Values(true, false),
                         [](const auto &info) { return std::string(info.param ? "On" : "Off"); });

// The counterpart to the no-device starts: with a device on the bus the main window opens instead.
// The test then closes that window and follows the program to its orderly end, with the device
// disconnected before the USB library is closed.
TEST_F(Startup, ConnectedKorvexK10OpensTheMainWindowAndClosingItEndsTheProgram) {
    installLibraries();
    startServer();
    SimulatedBus bus;
    ASSERT_NE(bus.attach("korvex-k10", "KORVEX K10", 0x1011, "K10T0001"), 0);
    // An installed program, started the last time just now.
    ASSERT_TRUE(wb::writeConfigFile(dir / "config.cfg", wb::firstInstallationSettings(kStartDate), "V2.25",
                                    kStartDate));
    writeFile(dir / "PSD/KSQ_index.dat", readFile(site / "KORVEX/KSQ/KSQ_index.dat"));
    writeFile(dir / "PSD/LocalIndexKSQ.dat", "KSQ #V2.25#1794819600\r\n");
    ASSERT_EQ(start(), wb::StartResult::EnterLoop);

    gui::App &app = testApp();
    ASSERT_TRUE(app.windowExists(wb::kWinMain));
    EXPECT_TRUE(app.windowVisible(wb::kWinMain));
    EXPECT_FALSE(app.windowExists(wb::kWinNoDevice));
    EXPECT_FALSE(app.windowExists(wb::kWinSplash));
    // The trailing blanks belong to the title, and the comparison is exact.
    EXPECT_EQ(app.windowTitle(wb::kWinMain), "Lumivane KORVEX K10 (Sequenzansicht)      ");
    EXPECT_TRUE(ctx->device.connected);
    EXPECT_NE(ctx->device.handle, 0u);
    EXPECT_TRUE(inOrder(logTexts(), {"> USB Geräte werden gesucht", "* 1 Gerät gefunden", "> Open Window:KSQ",
                                     "> CheckKSQ_Update", "> Lade Lokale Photonen-Indexliste"}));
    EXPECT_TRUE(dialogs.asked().empty());

    // The request has to be made before the loop is entered, as it is what lets Run_EventLoop come
    // to an end here.
    ASSERT_TRUE(app.requestClose(wb::kWinMain));
    wb::Run_EventLoop(*ctx);
    EXPECT_TRUE(ctx->ended);
    std::vector<std::string> t = logTexts();
    EXPECT_TRUE(inOrder(t, {"* Window_KSQ schließen angeklickt", "> Disconnect Device",
                            "* Disconnect Device KORVEX K10", "> Close USB Libary", "> END <"}));
    // Nothing may be logged after the end mark.
    EXPECT_EQ(t.back(), "> END <");
    EXPECT_TRUE(app.windows().empty());
}

}  // namespace
