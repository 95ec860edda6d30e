// The palette file flows of a palette device (load with the offered download, save) and the
// settings write with its message.
#include "core/settings_ops.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/palette_file.h"
#include "devices/palette_editor.h"
#include "workbench_fixture.h"

using namespace wbtest;
using gui::MsgResult;

namespace {

// Fixture for the palette flows. Tests place or omit the palette file in dir, queue the answers to
// the expected dialogs, call Load_Palettes or Save_Palettes and then check the return value (1
// done, 0 ended with a message), the dialogs shown and what lies on disk. The vendor's side is the
// site folder: what the server hands out under /KORVEX/ is compared with the files there.
class PaletteFlows : public WorkbenchTest {
protected:
    void SetUp() override {
        WorkbenchTest::SetUp();
        startServer();  // its palette file is for serial "QRMA10042"
        prepare();
        // The server object has to exist by now, as its base URL is read here. Both copies of the
        // vendor address point to the test server, so no flow of these tests goes out to the real
        // one.
        ctx->vendor.vendorBaseUrl = server->baseUrl();
        ctx->services.vendorBaseUrl = server->baseUrl();
    }
    // The serial goes into the text as it is, so an empty one gives "Config.ini nicht gefunden!"
    // with nothing in front.
    std::string endText(const std::string &serial) {
        return serial + "Config.ini nicht gefunden!\nKORVEX wird beendet";
    }
};

TEST_F(PaletteFlows, PresentFileIsLoaded) {
    ctx->device.serial = "QRMA10042";
    writeFile(dir / "QRMA10042Config.ini", readFile(site / "KORVEX/QRMA10042Config.ini"));
    ASSERT_EQ(wb::Load_Palettes(*ctx), 1);
    EXPECT_TRUE(dialogs.asked().empty());
    // Stops the test here if nothing was loaded, because palettes[0] is read below.
    ASSERT_FALSE(ctx->get<wb::PaletteEditorWindow>().palettes().palettes.empty());
    // The colours of the palettes lie in one flat list with 64 entries per palette: two palettes
    // must give 128.
    EXPECT_EQ(ctx->get<wb::PaletteEditorWindow>().palettes().colours.size(),
              ctx->get<wb::PaletteEditorWindow>().palettes().palettes.size() * 64);
    EXPECT_EQ(ctx->get<wb::PaletteEditorWindow>().palettes().palettes[0].number, 1);
}

TEST_F(PaletteFlows, EmptySerialEndsWithTheMessage) {
    // Answers are queued before the call, since the flow asks while it runs. A single answer is
    // enough here: without a serial no download is offered and the closing message comes at once.
    dialogs.queueMessage(MsgResult::Ok);
    EXPECT_EQ(wb::Load_Palettes(*ctx), 0);
    EXPECT_EQ(asked(), std::vector<std::string>{"Fehler!|" + endText("")});
}

TEST_F(PaletteFlows, MissingFileAndDownloadRefused) {
    ctx->device.serial = "QRMA10042";
    // The answers are used in the order they are queued: No refuses the download, Ok acknowledges
    // the closing message that follows.
    dialogs.queueMessage(MsgResult::No);
    dialogs.queueMessage(MsgResult::Ok);
    EXPECT_EQ(wb::Load_Palettes(*ctx), 0);
    EXPECT_EQ(
        asked(),
        (std::vector<std::string>{
            "Fehler!|QRMA10042Config.ini nicht gefunden!\nSoll die Datei aus dem Internet geladen werden?",
            "Fehler!|" + endText("QRMA10042")}));
    EXPECT_EQ(dialogs.asked()[0].icon, gui::MsgIcon::Error);
    EXPECT_EQ(dialogs.asked()[0].buttons, gui::MsgButtons::YesNo);
    EXPECT_FALSE(exists(dir / "QRMA10042Config.ini"));
    // Refusing must happen before any network access, so the server has seen no request.
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(PaletteFlows, MissingFileIsDownloadedFromTheVendor) {
    ctx->device.serial = "QRMA10042";
    // No Ok is queued after the Yes, because a download that succeeds goes on to load the file
    // without a further message.
    dialogs.queueMessage(MsgResult::Yes);
    ASSERT_EQ(wb::Load_Palettes(*ctx), 1);
    EXPECT_TRUE(serverWasAsked("GET /KORVEX/QRMA10042Config.ini"));
    // The file is kept byte for byte as the server sent it, not written anew from the parsed
    // palettes.
    EXPECT_EQ(readFile(dir / "QRMA10042Config.ini"), readFile(site / "KORVEX/QRMA10042Config.ini"));
    EXPECT_FALSE(ctx->get<wb::PaletteEditorWindow>().palettes().palettes.empty());
}

TEST_F(PaletteFlows, DownloadThatIsNoPaletteFileIsRejectedAndNotKept) {
    ctx->device.serial = "QRMB20001";  // the vendor has none for this device: an error page comes
    dialogs.queueMessage(MsgResult::Yes);
    dialogs.queueMessage(MsgResult::Ok);
    EXPECT_EQ(wb::Load_Palettes(*ctx), 0);
    // The second dialog is read by index next, so its existence is asserted first.
    ASSERT_EQ(dialogs.asked().size(), 2u);
    EXPECT_EQ(asked()[1], "Fehler!|Die Datei QRMB20001Config.ini ist fehlerhaft!\nKORVEX wird beendet");
    // What was downloaded has to prove itself a palette file before it stays. A leftover error
    // page would be found as the local file at the next start, and the download would not be
    // offered again.
    EXPECT_FALSE(exists(dir / "QRMB20001Config.ini"));
    EXPECT_TRUE(ctx->get<wb::PaletteEditorWindow>().palettes().palettes.empty());
}

TEST_F(PaletteFlows, UnreachableServer) {
    ctx->device.serial = "QRMA10042";
    // The copy in ctx->services still points to the running server. The load fails all the same,
    // so the palette download takes its address from ctx->vendor.
    ctx->vendor.vendorBaseUrl = unreachableUrl();
    dialogs.queueMessage(MsgResult::Yes);
    dialogs.queueMessage(MsgResult::Ok);
    EXPECT_EQ(wb::Load_Palettes(*ctx), 0);
    ASSERT_EQ(dialogs.asked().size(), 2u);
    const std::string &t = dialogs.asked()[1].text;
    // Either text passes, the one for a faulty file or the one for a server that can't be reached;
    // the text really shown is printed when neither fits.
    EXPECT_TRUE(
        t == "Die Datei QRMA10042Config.ini ist fehlerhaft!\nKORVEX wird beendet" ||
        t == "QRMA10042Config.ini konnte nicht geladen werden!\nDer Server ist zur Zeit nicht erreichbar, "
             "oder Ihr Computer ist nicht mit dem Internet verbunden!\nKORVEX wird beendet")
        << t;
    EXPECT_FALSE(exists(dir / "QRMA10042Config.ini"));
}

// One damaged local file. The name becomes part of the test's name, so it may hold only letters
// and digits and must be unique in the list.
struct DamagedCase {
    const char *name;
    std::string bytes;
};

// Takes the parameter through WithParamInterface, as PaletteFlows already brings the
// ::testing::Test base; TestWithParam would add a second one.
class DamagedPalettes : public PaletteFlows, public ::testing::WithParamInterface<DamagedCase> {};

// A damaged file that was already there is treated differently from a bad download: there is one
// message, no offer to fetch a new one, and the file stays as it was.
TEST_P(DamagedPalettes, FileWithoutPalettesEndsWithTheMessageAndIsKept) {
    ctx->device.serial = "QRMA10042";
    writeFile(dir / "QRMA10042Config.ini", GetParam().bytes);
    dialogs.queueMessage(MsgResult::Ok);
    EXPECT_EQ(wb::Load_Palettes(*ctx), 0);
    EXPECT_EQ(asked(),
              std::vector<std::string>{"Fehler!|QRMA10042Config.ini ist Fehlerhaft!\nKORVEX wird beendet"});
    EXPECT_EQ(readFile(dir / "QRMA10042Config.ini"), GetParam().bytes);  // nothing lost
}

// NoFirstGroup has a well-formed group, but numbered 2; without the first one the file counts as
// having no palettes. Binary needs the explicit length 5, because its first byte is a NUL and
// would otherwise end the string at once.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedPalettes,
                         ::testing::Values(DamagedCase{"Empty", ""},
                                           DamagedCase{"NoFirstGroup", "[Palette2]\r\nName = B\r\n"},
                                           DamagedCase{"Binary", std::string("\0\xFF\x10[P", 5)}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PaletteFlows, SavedPalettesReadBackTheSame) {
    ctx->device.serial = "QRMA10042";
    writeFile(dir / "QRMA10042Config.ini", readFile(site / "KORVEX/QRMA10042Config.ini"));
    ASSERT_EQ(wb::Load_Palettes(*ctx), 1);
    // palettes() gives access to the window's own model, so these edits are what Save_Palettes
    // writes.
    ctx->get<wb::PaletteEditorWindow>().palettes().colours[3].red = 17;
    ctx->get<wb::PaletteEditorWindow>().palettes().palettes[0].name = "Geändert";
    ASSERT_EQ(wb::Save_Palettes(*ctx), 1);
    wb::PaletteModel back = wb::parsePaletteFile(readFile(dir / "QRMA10042Config.ini"));
    EXPECT_EQ(back.palettes[0].name, "Geändert");
    EXPECT_EQ(back.colours[3].red, 17);
    EXPECT_EQ(back.colours.size(), ctx->get<wb::PaletteEditorWindow>().palettes().colours.size());
}

TEST_F(PaletteFlows, UnwritablePaletteFileIsReported) {
    ctx->device.serial = "QRMA10042";
    // The model is filled directly rather than through Load_Palettes, so the serial it belongs to
    // must be set by hand on the line after.
    ctx->get<wb::PaletteEditorWindow>().palettes() =
        wb::parsePaletteFile(readFile(site / "KORVEX/QRMA10042Config.ini"));
    ctx->get<wb::PaletteEditorWindow>().palettesSerial() = "QRMA10042";
    // A folder with content under the file's name can be neither opened for writing nor replaced
    // by a file, which makes the save fail whatever rights the test runs with.
    std::filesystem::create_directories(dir / "QRMA10042Config.ini/in-the-way");
    dialogs.queueMessage(MsgResult::Ok);
    EXPECT_EQ(wb::Save_Palettes(*ctx), 0);
    EXPECT_EQ(asked(), std::vector<std::string>{"Fehler|Einstellungen konnten nicht gespeichert werden!"});
}

TEST_F(PaletteFlows, SerialThatCouldLeaveTheProgramDirectoryIsNotUsed) {
    ctx->device.serial = "../QRMA10042";
    // With this serial the path KORVEX/../QRMA10042Config.ini would lead to this very file. It is
    // there to be found, so the refusal comes from the serial and not from a missing file.
    writeFile(site / "QRMA10042Config.ini", readFile(site / "KORVEX/QRMA10042Config.ini"));
    dialogs.queueMessage(MsgResult::Ok);
    EXPECT_EQ(wb::Load_Palettes(*ctx), 0);
    // One message and no question: the serial is turned down before a download is offered.
    EXPECT_EQ(asked(), std::vector<std::string>{"Fehler!|" + endText("../QRMA10042")});
    // Saving gets the same serial for the device and for the palettes, and has to refuse it as
    // well.
    ctx->get<wb::PaletteEditorWindow>().palettesSerial() = ctx->device.serial;
    dialogs.queueMessage(MsgResult::Ok);
    EXPECT_EQ(wb::Save_Palettes(*ctx), 0);
}

TEST_F(PaletteFlows, UnwritableConfigIsReportedAndTheSettingsStay) {
    std::filesystem::create_directories(dir / "config.cfg/in-the-way");
    ctx->settings = wb::firstInstallationSettings(5);
    dialogs.queueMessage(MsgResult::Ok);
    EXPECT_EQ(wb::Write_Settings(*ctx), 0);
    EXPECT_EQ(asked(),
              std::vector<std::string>{"Fehler!|Datei {config.cfg} konnte nicht gespeichert werden!"});
    EXPECT_EQ(dialogs.asked()[0].icon, gui::MsgIcon::Error);
    // A failed write must not touch the record in memory; the flag still has its value for a first
    // installation.
    EXPECT_EQ(ctx->settings.autoSoftwareCheck, 1);
}

}  // namespace
