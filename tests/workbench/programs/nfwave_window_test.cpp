// The NF-wave window driven through the GUI layer: a simulated NFW-K50 on the simulated bus, the
// loopback vendor server with the sample site, and the program's own dispatchers.
#include "programs/nfwave_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/commands.h"
#include "app/event_loop.h"
#include "app/windows.h"
#include "backup/data_archive.h"
#include "core/ids.h"
#include "device_fixture.h"
#include "devices/device_manager.h"
#include "programs/kwp_file.h"
#include "programs/nfv_templates.h"
#include "sample_site/sample_site.h"
#include "vendor_server/vendor_server.h"

using namespace wbtest;

namespace {

// Written as asked() returns a message: title, a bar, then the text. The same message answers a
// wrong mode, a missing device and a device of another model.
constexpr const char *kFailed =
    "Fehler!|Übertragung nicht möglich!\nEs ist eine Anwendung, oder Messung aktiv, oder das Gerät nicht "
    "verbunden.";

// Gives a test a program folder with the four first templates and a running vendor server. The
// helpers act on a gadget or command and then dispatch the queued events, so the result can be
// checked as soon as they return. Answers for dialogs have to be queued before the helper that
// triggers them, because the dialogs run during that call.
class NfWaveWindow : public DeviceTest {
protected:
    // The base class goes first, since the context and the program folder used here come from it.
    // The server needs the written site before it starts, and its address is read after the start.
    // The template file has to be in place before a test opens the window.
    void SetUp() override {
        DeviceTest::SetUp();
        ASSERT_TRUE(tools::writeSampleSite(site.path(), siteOptions()));
        server = std::make_unique<tools::VendorServer>(site.path());
        ASSERT_TRUE(server->start());
        // The address is held in two places, and both have to lead to the loopback server.
        ctx->vendor.vendorBaseUrl = server->baseUrl();
        ctx->services.vendorBaseUrl = server->baseUrl();
        writeFile(dir / "nfv.dat", wb::serializeNfvFile(wb::firstInstallationTemplates(), "V2.25"));
    }
    // The server ends before the base class takes down the rest, and while the site folder it
    // serves is still there.
    void TearDown() override {
        server.reset();
        DeviceTest::TearDown();
    }
    // Shared by the setup and the database test, which works out the expected names and bytes from
    // the same options. Four programs give the indexes 0 to 3 used there.
    static tools::SampleSiteOptions siteOptions() {
        tools::SampleSiteOptions o;
        o.sequences = 30;
        o.nfwPrograms = 4;
        return o;
    }
    gui::App &app() { return deviceApp(); }

    // Hands every queued event to the frame's dispatchers.
    void dispatch() { wb::Dispatch_QueuedEvents(*ctx); }
    // Returns whether the item could be chosen; the events are dispatched in either case. Tests
    // wrap the call in ASSERT_TRUE, so a command that is disabled or absent ends the test there.
    bool menu(int command) {
        const bool ok = app().chooseMenuItem(wb::kMenuNfWave, command);
        dispatch();
        return ok;
    }
    bool toolbar(int command) {
        const bool ok = app().clickToolBarButton(wb::kToolBarNfWave, command);
        dispatch();
        return ok;
    }
    // ASSERT_TRUE in a void helper leaves just the helper, not the test that called it. The same
    // holds for the other void helpers below.
    void choose(int gadget, int item) {
        ASSERT_TRUE(app().chooseItem(gadget, item));
        dispatch();
    }
    void click(int gadget) {
        ASSERT_TRUE(app().clickGadget(gadget));
        dispatch();
    }
    // Does not set the focus. A test that depends on the field keeping the focus sets it itself
    // and calls typeText directly.
    void type(int gadget, const std::string &text) {
        ASSERT_TRUE(app().typeText(gadget, text));
        dispatch();
    }
    // The mode decides whether a transfer is accepted: the tests send in mode "1", read in mode
    // "9" and are refused in mode "5".
    int32_t attachNfw(const std::string &mode = "1") {
        return attachDirect("NFW-K50", {"device-serial=NF000001", "firmware=1.02.7", "mode=" + mode});
    }
    // Detection finds the NFW-K50 and opens the window.
    void detect() {
        // The device has to be attached before this call, otherwise the window does not open and
        // the assertion below fails.
        wb::Detect_Device(*ctx);
        ASSERT_TRUE(app().windowExists(wb::kWinNfWave));
    }
    // The window without a device, as "NF-Wellen" of the no-device window opens it.
    void openWithoutDevice() {
        wb::Open_NoDeviceWindow(*ctx);
        ASSERT_TRUE(app().chooseMenuItem(wb::kMenuNoDevice, wb::kCmdNfMode));
        dispatch();
        ASSERT_TRUE(app().windowExists(wb::kWinNfWave));
    }
    // Texts in the order frequency, on-time, pause, power, therapy time. Hidden fields are
    // included: with the shock wave the pause is invisible but still has its place in the list.
    std::vector<std::string> fields() {
        std::vector<std::string> v;
        for (int g :
             {wb::kGadNfFrequency, wb::kGadNfOnTime, wb::kGadNfPause, wb::kGadNfPower, wb::kGadNfTherapyTime})
            v.push_back(app().text(g));
        return v;
    }
    // Relies on the four option gadgets having consecutive numbers in the order of the wave forms.
    // The triangle is kGadNfSine + 1 and gives 2; 0 means that no option is set.
    int checkedOption() {
        for (int i = 0; i < 4; ++i)
            if (app().state(wb::kGadNfSine + i) == 1) return i + 1;
        return 0;
    }

    // Declared before the server so that it outlives it: members are destroyed in reverse order.
    TempProgramDir site{false};
    std::unique_ptr<tools::VendorServer> server;
};

TEST_F(NfWaveWindow, DetectionOpensTheWindowWithTheTemplates) {
    attachNfw();
    wb::Open_NoDeviceWindow(*ctx);
    detect();
    // Detection replaces the no-device window that was opened two steps before.
    EXPECT_FALSE(app().windowExists(wb::kWinNoDevice));
    EXPECT_FALSE(logged("* Kein Fenster für NFW-K50 verfügbar"));
    EXPECT_TRUE(logged("* Device NFW-K50 V1.02.7 Ser.-Nr.:NF000001 connect"));
    EXPECT_EQ(app().windowTitle(wb::kWinNfWave), "lumivane NF-Wellen:");
    // An assertion rather than an expectation, because the item texts below are read by index.
    ASSERT_EQ(app().countItems(wb::kGadNfTemplateBox), 4);
    EXPECT_EQ(app().itemText(wb::kGadNfTemplateBox, 0), "* Sinus Standart");
    EXPECT_EQ(app().itemText(wb::kGadNfTemplateBox, 3), "* Stoßwelle Standart");
    EXPECT_EQ(app().toolBarToolTip(wb::kToolBarNfWave, wb::kTbNfDeviceInfo), "NFW-K50 Gerät ist Bereit");
    // Nothing loaded: editing and saving the program wait for a program.
    EXPECT_FALSE(app().enabled(wb::kGadNfFrequency));
    EXPECT_FALSE(app().menuItemEnabled(wb::kMenuNfWave, wb::kCmdNfToDevice));
    EXPECT_TRUE(app().menuItemEnabled(wb::kMenuNfWave, wb::kCmdNfFromDevice));
    EXPECT_FALSE(app().menuItemEnabled(wb::kMenuNfWave, wb::kCmdNfSequenceView));
    // The locked fields are not blank: they show these starting values while no program is loaded.
    EXPECT_EQ(fields(), (std::vector<std::string>{"10", "1", "0", "10", "10"}));
    EXPECT_TRUE(unexpected.empty());
}

TEST_F(NfWaveWindow, TemplateSentToTheDevice) {
    const int32_t dev = attachNfw("1");
    detect();
    choose(wb::kGadNfTemplateBox, 1);  // "* Dreieck Standart" 2, 30 Hz, 30 s, 3 s, 40 %, 30 min
    EXPECT_EQ(app().windowTitle(wb::kWinNfWave), "lumivane NF-Wellen: * Dreieck Standart");
    EXPECT_EQ(checkedOption(), 2);
    EXPECT_EQ(fields(), (std::vector<std::string>{"30", "30", "3", "40", "30"}));
    EXPECT_EQ(app().state(wb::kGadNfFrequencyBar), 30);
    // The first four templates cannot be changed or deleted.
    EXPECT_FALSE(app().menuItemEnabled(wb::kMenuNfWave, wb::kCmdNfChangeTemplate));
    EXPECT_FALSE(app().menuItemEnabled(wb::kMenuNfWave, wb::kCmdNfDeleteTemplate));

    ASSERT_TRUE(menu(wb::kCmdNfToDevice));
    // asked() holds everything shown so far, so this also proves that choosing a template and
    // sending it raised no question.
    EXPECT_EQ(asked(), std::vector<std::string>{"Info:|Datenübertragung komplett"});
    // From address 2 on: wave form, frequency, on-time, pause, a zero, power, therapy time. Unlike
    // in the template file, the on-time takes one byte here, and a zero stands between pause and
    // power.
    EXPECT_EQ(deviceMemory(dev, kGlobals, 1, 8), (std::vector<uint8_t>{36, 2, 30, 30, 3, 0, 40, 30}));
    EXPECT_EQ(deviceMemory(dev, kStateSpace, 0, 2), (std::vector<uint8_t>{4, 1}));
}

TEST_F(NfWaveWindow, SendingInAWrongModeOrWithoutDeviceFails) {
    attachNfw("5");
    detect();
    choose(wb::kGadNfTemplateBox, 0);
    ASSERT_TRUE(menu(wb::kCmdNfToDevice));
    // Takes the device away while the window stays open. No detection is called in between, so the
    // command itself has to notice that nothing is there to send to.
    SIM_Reset();
    ASSERT_TRUE(menu(wb::kCmdNfToDevice));
    EXPECT_EQ(asked(), (std::vector<std::string>{kFailed, kFailed}));
    EXPECT_EQ(app().toolBarToolTip(wb::kToolBarNfWave, wb::kTbNfDeviceInfo), "Es ist kein Gerät ist aktiv");
}

// The NF-wave device replaced by a device of another model: nothing is sent to it or read from it.
TEST_F(NfWaveWindow, AnotherModelPluggedInInsteadGetsNoSettings) {
    const int32_t nfw = attachNfw("1");
    detect();
    choose(wb::kGadNfTemplateBox, 1);
    ASSERT_EQ(SIM_Remove(nfw), 1);
    // This device is in mode 1 too, the mode in which the NFW-K50 accepts a program, so the
    // refusal must come from the model and not from the mode.
    const int32_t qrm = attachDirect("QRM-A1", {"firmware=1.02.3", "device-serial=QA000001", "mode=1"});
    // Taken after plugging in and before the commands, so that any byte they wrote would show in
    // the comparison below.
    const std::vector<uint8_t> before = deviceMemory(qrm, kGlobals, 0, 16);
    ASSERT_TRUE(menu(wb::kCmdNfToDevice));
    ASSERT_TRUE(menu(wb::kCmdNfFromDevice));
    EXPECT_EQ(asked(), (std::vector<std::string>{kFailed, kFailed}));
    EXPECT_EQ(deviceMemory(qrm, kGlobals, 0, 16), before);
    // The refused read leaves the template on display instead of replacing it with values of the
    // other device.
    EXPECT_EQ(app().windowTitle(wb::kWinNfWave), "lumivane NF-Wellen: * Dreieck Standart");
}

TEST_F(NfWaveWindow, ReadFromTheDevice) {
    const int32_t dev = attachNfw("9");
    // Fills the addresses 2 to 7: wave form 4, frequency 15, on-time 13, pause 0, the zero, power
    // 80. The therapy time at address 8 is not set, and the window shows it as "0" below, although
    // a typed 0 would become 1.
    setDeviceMemory(dev, kGlobals, 2, {4, 15, 13, 0, 0, 80});
    detect();
    ASSERT_TRUE(menu(wb::kCmdNfFromDevice));
    EXPECT_EQ(asked(), std::vector<std::string>{"Info:|Datenübertragung komplett"});
    EXPECT_EQ(app().windowTitle(wb::kWinNfWave), "lumivane NF-Wellen: Programm vom Gerät");
    EXPECT_EQ(checkedOption(), 4);
    EXPECT_EQ(app().text(wb::kGadNfIntervalFrame), "Impulsdauer:");
    EXPECT_FALSE(app().visible(wb::kGadNfPause));
    EXPECT_EQ(fields(), (std::vector<std::string>{"15", "13", "0", "80", "0"}));
    // A program read from the device is new: it cannot be deleted, and it asks to be saved.
    EXPECT_FALSE(app().menuItemEnabled(wb::kMenuNfWave, wb::kCmdNfDelete));
    // Cancel has to stop the command as a whole: the program from the device stays in the window,
    // as its title shows afterwards.
    dialogs.queueMessage(gui::MsgResult::Cancel);
    ASSERT_TRUE(menu(wb::kCmdNfNew));
    EXPECT_EQ(asked().back(), "Frage:|Möchten Sie die Änderungen Speichern?");
    EXPECT_EQ(app().windowTitle(wb::kWinNfWave), "lumivane NF-Wellen: Programm vom Gerät");
}

TEST_F(NfWaveWindow, SavingAsksToReplaceOnlyAnotherFile) {
    openWithoutDevice();
    ASSERT_TRUE(toolbar(wb::kTbNfNew));
    EXPECT_EQ(app().windowTitle(wb::kWinNfWave), "lumivane NF-Wellen: Neues Programm");
    type(wb::kGadNfFrequency, "42");
    // Differs from the name chosen below neither in case nor in extension, so the save meets an
    // existing file that is not the current one.
    writeFile(dir / "NFW/Anderes.KWP", "NFW #V2.25\r\n\r\n\r\n");

    dialogs.queueSaveFile(dir / "NFW/Mein");  // no extension: ".kwp" is added
    ASSERT_TRUE(menu(wb::kCmdNfSave));
    const std::string bytes = readFile(dir / "NFW/Mein.kwp");
    EXPECT_EQ(crlfLines(bytes)[0], "NFW #V2.25");
    EXPECT_EQ(wb::parseProgramFile(bytes).frequency, 42);
    // The title takes the name with the added extension, and this file is now the current one,
    // which the next save depends on.
    EXPECT_EQ(app().windowTitle(wb::kWinNfWave), "lumivane NF-Wellen: Mein.kwp");

    dialogs.queueSaveFile(dir / "NFW/Mein.kwp");  // the current file: no question
    ASSERT_TRUE(menu(wb::kCmdNfSave));
    dialogs.queueSaveFile(dir / "NFW/Anderes.KWP");
    dialogs.queueMessage(gui::MsgResult::No);
    ASSERT_TRUE(toolbar(wb::kTbNfSave));
    // Three save dialogs and a single question: the first name was new and the second was the
    // current file, so the third save alone asks. The save dialogs have no text, hence the bar at
    // their end.
    EXPECT_EQ(asked(), (std::vector<std::string>{
                           "NF-Programm Speichern:|", "NF-Programm Speichern:|", "NF-Programm Speichern:|",
                           "Frage|Die Datei {Anderes.KWP} existiert bereits!\nMöchten Sie "
                           "diese durch die Neue ersetzen?"}));
    EXPECT_EQ(readFile(dir / "NFW/Anderes.KWP"), "NFW #V2.25\r\n\r\n\r\n");
    // The check for the extension ignores case: ".KWP" counts as present and gets no second
    // ".kwp".
    EXPECT_FALSE(exists(dir / "NFW/Anderes.KWP.kwp"));
    EXPECT_TRUE(unexpected.empty());
}

TEST_F(NfWaveWindow, OpenedProgramIsShownAndDeleted) {
    openWithoutDevice();
    wb::NfwSettings p;
    p.waveForm = 3;
    p.frequency = 60;
    p.onTime = 10;
    p.pause = 5;
    p.power = 20;
    p.therapyTime = 12;
    p.note = "{\\rtf1\\ansi Notiz zum Programm\\par}";
    writeFile(dir / "NFW/Rechteck.kwp", wb::serializeProgramFile(p, "V2.25", "NF00000101012026000000"));
    // No answer to a save question is queued, because nothing has been loaded or changed in the
    // window yet.
    dialogs.queueOpenFile(dir / "NFW/Rechteck.kwp");
    ASSERT_TRUE(menu(wb::kCmdNfOpen));
    EXPECT_EQ(app().windowTitle(wb::kWinNfWave), "lumivane NF-Wellen: Rechteck.kwp");
    EXPECT_EQ(checkedOption(), 3);
    EXPECT_EQ(fields(), (std::vector<std::string>{"60", "10", "5", "20", "12"}));
    EXPECT_EQ(app().state(wb::kGadNfPauseBar), 5);
    // The note arrives as plain text without its RTF commands. Just the 18 characters of "Notiz
    // zum Programm" are compared, which leaves open what the closing paragraph mark adds after
    // them.
    EXPECT_EQ(app().text(wb::kGadNfNote).substr(0, 18), "Notiz zum Programm");
    // The pause of 5 frees the on-time; with an interval wave form and a pause of 0 it would be
    // locked.
    EXPECT_TRUE(app().enabled(wb::kGadNfOnTime));

    dialogs.queueMessage(gui::MsgResult::Yes);
    ASSERT_TRUE(menu(wb::kCmdNfDelete));
    EXPECT_EQ(asked().back(), "Achtung:|Möchten Sie das NF-Programm Rechteck.kwp wirklich löschen?");
    EXPECT_FALSE(exists(dir / "NFW/Rechteck.kwp"));
    // After the deletion nothing is loaded, and the fields are locked as in a newly opened window.
    EXPECT_FALSE(app().enabled(wb::kGadNfFrequency));

    // This file was never written, so the open dialog returns a path that leads nowhere.
    dialogs.queueOpenFile(dir / "NFW/Weg.kwp");
    ASSERT_TRUE(menu(wb::kCmdNfOpen));
    EXPECT_EQ(asked().back(), "Fehler!|Datei {Weg.kwp} ist nicht vorhanden oder kann nicht geöffnet werden!");
}

TEST_F(NfWaveWindow, AFileWithoutTheProgramHeaderIsRefusedAndTheWindowStays) {
    openWithoutDevice();
    wb::NfwSettings p;
    p.waveForm = 3;
    p.frequency = 60;
    p.onTime = 10;
    p.pause = 5;
    p.power = 20;
    p.therapyTime = 12;
    writeFile(dir / "NFW/Rechteck.kwp", wb::serializeProgramFile(p, "V2.25", "NF00000101012026000000"));
    dialogs.queueOpenFile(dir / "NFW/Rechteck.kwp");
    ASSERT_TRUE(menu(wb::kCmdNfOpen));
    // The state that each refused file must leave untouched.
    const std::vector<std::string> shown = fields();
    ASSERT_EQ(shown, (std::vector<std::string>{"60", "10", "5", "20", "12"}));

    // Text, an empty file, a header of another kind.
    for (const std::string &content : {std::string("Einkaufsliste\r\nBrot\r\n"), std::string(),
                                       std::string("KSQ #V2.25\r\n\r\n\r\n\x02\x0b")}) {
        SCOPED_TRACE(content);
        // The same file is overwritten in each round, so the three contents are refused under one
        // name.
        writeFile(dir / "NFW/Fremd.kwp", content);
        dialogs.queueOpenFile(dir / "NFW/Fremd.kwp");
        ASSERT_TRUE(menu(wb::kCmdNfOpen));
        EXPECT_EQ(asked().back(),
                  "Fehler!|Datei {Fremd.kwp} ist nicht vorhanden oder kann nicht geöffnet werden!");
        // Title, fields and wave form still belong to the program opened before. The header
        // therefore has to be checked before the window takes over anything from the new file.
        EXPECT_EQ(app().windowTitle(wb::kWinNfWave), "lumivane NF-Wellen: Rechteck.kwp");
        EXPECT_EQ(fields(), shown);
        EXPECT_EQ(checkedOption(), 3);
    }
    // "Löschen" still means the program shown, never the refused file.
    dialogs.queueMessage(gui::MsgResult::No);
    ASSERT_TRUE(menu(wb::kCmdNfDelete));
    // The question names the program on display; had the refused path been remembered, "Fremd.kwp"
    // would stand here and a Yes would delete it.
    EXPECT_EQ(asked().back(), "Achtung:|Möchten Sie das NF-Programm Rechteck.kwp wirklich löschen?");
    EXPECT_TRUE(exists(dir / "NFW/Fremd.kwp"));
    EXPECT_TRUE(exists(dir / "NFW/Rechteck.kwp"));
}

// A value typed into the field that keeps the focus, then a menu or toolbar command (which takes
// no focus away): what reaches the device or the file is in the field's range, and the field
// shows it.
TEST_F(NfWaveWindow, FieldsAreInTheirRangeWhateverHasTheFocus) {
    const int32_t dev = attachNfw("1");
    detect();
    // The three ways a value can leave the window. Each has to apply the range itself, as none of
    // them makes the field lose the focus first.
    enum Via { kMenuSave, kToolbarSave, kMenuToDevice };
    struct Case {
        int option, field;
        std::string typed;
        Via via;
        int expected;
    };
    // A value outside its range becomes the nearest limit, and an empty field the lower one. The
    // therapy time ends at 255, the most its single byte in the device can hold, even for a number
    // too large for 32 bits. The upper limit of the on-time depends on the wave form: 99 for the
    // sine, 60 for the triangle and 50 for the shock wave, whose lower limit is 10.
    const Case cases[] = {
        {wb::kGadNfSine, wb::kGadNfTherapyTime, "300", kMenuToDevice, 255},
        {wb::kGadNfSine, wb::kGadNfTherapyTime, "300", kToolbarSave, 255},
        {wb::kGadNfSine, wb::kGadNfTherapyTime, "0", kMenuSave, 1},
        {wb::kGadNfSine, wb::kGadNfTherapyTime, "99999999999999", kMenuToDevice, 255},
        {wb::kGadNfSine, wb::kGadNfFrequency, "150", kMenuSave, 99},
        {wb::kGadNfSine, wb::kGadNfFrequency, "5", kMenuToDevice, 10},
        {wb::kGadNfSine, wb::kGadNfFrequency, "", kMenuToDevice, 10},
        {wb::kGadNfSine, wb::kGadNfPower, "120", kToolbarSave, 99},
        {wb::kGadNfSine, wb::kGadNfPause, "12", kMenuToDevice, 9},
        {wb::kGadNfTriangle, wb::kGadNfOnTime, "80", kMenuToDevice, 60},
        {wb::kGadNfSine, wb::kGadNfOnTime, "200", kMenuSave, 99},
        {wb::kGadNfShockWave, wb::kGadNfOnTime, "70", kMenuToDevice, 50},
        {wb::kGadNfShockWave, wb::kGadNfOnTime, "3", kMenuSave, 10},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.field) + " " + c.typed + " via " + std::to_string(c.via));
        // A new program asks about saving if the last one has unsaved changes, so the answer is
        // queued just for that case.
        if (ctx->get<wb::NfWaveWindow>().state().modified != 0) dialogs.queueMessage(gui::MsgResult::No);
        ASSERT_TRUE(menu(wb::kCmdNfNew));
        ASSERT_TRUE(app().moveTo(wb::kGadNfPauseBar, 1));  // frees the on-time
        dispatch();
        // The wave form is chosen before the value is typed, because the limits of the on-time
        // follow from it.
        click(c.option);
        app().setFocus(c.field);
        ASSERT_TRUE(app().typeText(c.field, c.typed));
        dispatch();
        // Makes sure that the command below meets a field still being edited. Had the focus moved,
        // the range could have been applied by leaving the field, and the case would prove nothing
        // about the command.
        ASSERT_TRUE(app().hasFocus(c.field));
        // The counter gives a new name in each round, so saving does not ask whether to replace a
        // file.
        const std::string file = dir / ("NFW/Bereich" + std::to_string(++n) + ".kwp");
        wb::NfwSettings sent;
        if (c.via == kMenuToDevice) {
            ASSERT_TRUE(menu(wb::kCmdNfToDevice));
            EXPECT_EQ(asked().back(), "Info:|Datenübertragung komplett");
            // The read starts at address 1, so g[0] is not part of the program and g[1] is the
            // wave form. g[5] is the zero between pause and power and is skipped as well.
            const std::vector<uint8_t> g = deviceMemory(dev, kGlobals, 1, 8);
            sent.waveForm = g[1];
            sent.frequency = g[2];
            sent.onTime = g[3];
            sent.pause = g[4];
            sent.power = g[6];
            sent.therapyTime = g[7];
        } else {
            dialogs.queueSaveFile(file);
            ASSERT_TRUE(c.via == kMenuSave ? menu(wb::kCmdNfSave) : toolbar(wb::kTbNfSave));
            sent = wb::parseProgramFile(readFile(file));
        }
        // The distance from the sine option gives the wave form: the triangle is 1 away and is
        // stored as 2, the shock wave 3 away and stored as 4.
        EXPECT_EQ(sent.waveForm, c.option - wb::kGadNfSine + 1);
        int value = 0;
        switch (c.field) {
            case wb::kGadNfFrequency:
                value = sent.frequency;
                break;
            case wb::kGadNfOnTime:
                value = sent.onTime;
                break;
            case wb::kGadNfPause:
                value = sent.pause;
                break;
            case wb::kGadNfPower:
                value = sent.power;
                break;
            default:
                value = sent.therapyTime;
                break;
        }
        // The value that left the window and the text in the field have to agree, so the user sees
        // what was really sent or saved.
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(app().text(c.field), std::to_string(c.expected));
    }
}

TEST_F(NfWaveWindow, WaveFormsAndFieldRanges) {
    openWithoutDevice();
    ASSERT_TRUE(menu(wb::kCmdNfNew));
    click(wb::kGadNfShockWave);
    EXPECT_FALSE(app().visible(wb::kGadNfPause));
    EXPECT_FALSE(app().visible(wb::kGadNfPauseBar));
    EXPECT_EQ(app().text(wb::kGadNfOnTimeUnit), "x10µs:");
    EXPECT_EQ(app().attribute(wb::kGadNfOnTimeBar, gui::Attribute::Maximum), 50);
    // The shock wave has no pause, so its on-time can be edited although the pause of this new
    // program is 0.
    EXPECT_TRUE(app().enabled(wb::kGadNfOnTime));
    click(wb::kGadNfSine);
    EXPECT_TRUE(app().visible(wb::kGadNfPause));
    EXPECT_EQ(app().text(wb::kGadNfIntervalFrame), "Intervall:");
    // A pause of 0 leaves the on-time fixed; a pause of 1 frees it.
    EXPECT_FALSE(app().enabled(wb::kGadNfOnTime));
    ASSERT_TRUE(app().moveTo(wb::kGadNfPauseBar, 1));
    // moveTo is called directly here, without a helper, so its events have to be dispatched by
    // hand before the pause text can follow the bar.
    dispatch();
    EXPECT_EQ(app().text(wb::kGadNfPause), "1");
    EXPECT_TRUE(app().enabled(wb::kGadNfOnTime));

    struct Case {
        int field;
        std::string typed, shown;
    };
    // The order matters: 42 is the last frequency typed, and the track bar is compared with it
    // after the loop.
    const Case cases[] = {{wb::kGadNfFrequency, "150", "99"},
                          {wb::kGadNfFrequency, "5", "10"},
                          {wb::kGadNfFrequency, "42", "42"},
                          {wb::kGadNfPower, "120", "99"},
                          {wb::kGadNfPause, "12", "9"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        type(c.field, c.typed);
        EXPECT_EQ(app().text(c.field), c.shown);
    }
    EXPECT_EQ(app().state(wb::kGadNfFrequencyBar), 42);
    // On-time above 60 becomes 60 with the triangle wave.
    type(wb::kGadNfOnTime, "80");
    // 80 is within the sine's limit of 99, so it is the change of the wave form that brings it
    // down to 60, without another edit of the field.
    click(wb::kGadNfTriangle);
    EXPECT_EQ(app().text(wb::kGadNfOnTime), "60");
}

TEST_F(NfWaveWindow, TemplateNamesAreChecked) {
    openWithoutDevice();
    ASSERT_TRUE(menu(wb::kCmdNfNew));
    struct Case {
        std::string name, message;
    };
    // The first name has 21 characters, one too many. The last begins with "*" and would also
    // break the rule for the first character, but the duplicate is reported: that check comes
    // earlier, and it ignores case.
    const Case cases[] = {
        {"Einundzwanzig Zeichen", "Fehler!|Der Text ist zu lang (max. 20 Zeichen)!"},
        {"*Stern", "Fehler!|Das erste Zeichen muss eine Zahl oder ein Buchstabe sein!"},
        {" Blank", "Fehler!|Das erste Zeichen muss eine Zahl oder ein Buchstabe sein!"},
        {"* SINUS STANDART",
         "Fehler!|Es existiert bereits eine Vorlage mit der Bezeichnung ''* SINUS STANDART''!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.queueInput(c.name);
        ASSERT_TRUE(menu(wb::kCmdNfSaveTemplate));
        EXPECT_EQ(asked().back(), c.message);
    }
    // None of the refused names reached the file; it still holds the four first templates.
    EXPECT_EQ(wb::parseNfvFile(readFile(dir / "nfv.dat")).size(), 4u);

    type(wb::kGadNfFrequency, "77");
    dialogs.queueInput("Abend");
    ASSERT_TRUE(menu(wb::kCmdNfSaveTemplate));
    // Exactly 20 characters, the longest name allowed.
    dialogs.queueInput("Zwanzig Zeichen lang");
    ASSERT_TRUE(menu(wb::kCmdNfSaveTemplate));
    const auto saved = wb::parseNfvFile(readFile(dir / "nfv.dat"));
    ASSERT_EQ(saved.size(), 6u);
    // New templates are added at the end, so the first own one has index 4, right behind the four
    // fixed ones.
    EXPECT_EQ(saved[4].name, "Abend");
    EXPECT_EQ(saved[4].frequency, 77);
    EXPECT_EQ(app().countItems(wb::kGadNfTemplateBox), 6);

    // Own templates (from position 4) can be changed and deleted; the edited program is not kept.
    dialogs.queueMessage(gui::MsgResult::No);
    // Index 5 is "Zwanzig Zeichen lang". Choosing it would replace the edited program, which is
    // why an answer to the save question is queued before.
    choose(wb::kGadNfTemplateBox, 5);
    EXPECT_TRUE(app().menuItemEnabled(wb::kMenuNfWave, wb::kCmdNfDeleteTemplate));
    dialogs.queueMessage(gui::MsgResult::Yes);
    ASSERT_TRUE(menu(wb::kCmdNfDeleteTemplate));
    EXPECT_EQ(asked().back(), "Achtung:|Soll die Vorlage Zwanzig Zeichen lang wirklich gelöscht werden?");
    // The deletion is written to the file at once, and the box below shrinks with it.
    EXPECT_EQ(wb::parseNfvFile(readFile(dir / "nfv.dat")).size(), 5u);
    EXPECT_EQ(app().countItems(wb::kGadNfTemplateBox), 5);
}

TEST_F(NfWaveWindow, TemplateThatCannotBeSavedIsNotKeptInTheList) {
    openWithoutDevice();
    ASSERT_TRUE(menu(wb::kCmdNfNew));
    // The file cannot be written (its new version has no place), but it can still be read.
    std::filesystem::create_directories(dir / "nfv.dat.new/blocked");
    dialogs.queueInput("Abend");
    ASSERT_TRUE(menu(wb::kCmdNfSaveTemplate));
    // This message has to be the last one: restoring the list afterwards must not raise another.
    EXPECT_EQ(asked().back(), "Fehler!|Speichern von {nfw.dat} nicht möglich!");
    // The list is the file's again, and the box shows it entry by entry.
    ASSERT_EQ(ctx->get<wb::NfWaveWindow>().templates().size(), 4u);
    ASSERT_EQ(app().countItems(wb::kGadNfTemplateBox), 4);
    // A position in the box serves as index into the list, so a box that is out of step would load
    // another template than the one chosen.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(app().itemText(wb::kGadNfTemplateBox, i),
                  ctx->get<wb::NfWaveWindow>().templates()[size_t(i)].name);
}

TEST_F(NfWaveWindow, OnlineDatabaseListsAndDownloadsPrograms) {
    openWithoutDevice();
    const auto names = tools::nfwProgramNames(siteOptions());
    // Program 1 is already in the local folder with the server's content. It is therefore listed
    // without a check box, while program 0 can be ticked.
    writeFile(dir / ("NFW/" + names[1] + ".kwp"), tools::nfwProgramBytes(siteOptions(), 1));
    // One program on the server fails the check.
    writeFile(site / ("KORVEX/NFW/" + names[3] + ".kwp"), "<html>nicht gefunden</html>");
    ASSERT_TRUE(menu(wb::kCmdNfFromOnline));
    ASSERT_TRUE(app().windowExists(wb::kWinNfDatabase));
    ASSERT_EQ(app().countItems(wb::kGadNfDbList), 4);
    EXPECT_EQ(app().itemText(wb::kGadNfDbList, 1), names[1]);
    EXPECT_EQ(app().itemCheck(wb::kGadNfDbList, 1), gui::Check::None);
    EXPECT_EQ(app().itemCheck(wb::kGadNfDbList, 0), gui::Check::Unchecked);
    // Downloading waits until at least one program is ticked.
    EXPECT_FALSE(app().enabled(wb::kGadNfDbDownload));

    ASSERT_TRUE(app().clickItemCheckBox(wb::kGadNfDbList, 0));
    dispatch();
    EXPECT_TRUE(app().enabled(wb::kGadNfDbDownload));
    // One good and one bad program go into the same download, to show that the failure of one does
    // not hold back the other.
    ASSERT_TRUE(app().clickItemCheckBox(wb::kGadNfDbList, 3));
    dispatch();
    click(wb::kGadNfDbDownload);
    EXPECT_EQ(readFile(dir / ("NFW/" + names[0] + ".kwp")), tools::nfwProgramBytes(siteOptions(), 0));
    // The rejected content leaves no file behind, so the program would not be taken for a local
    // one later.
    EXPECT_FALSE(exists(dir / ("NFW/" + names[3] + ".kwp")));
    EXPECT_EQ(asked(), std::vector<std::string>{"Hinweis!|Folgende Dateien konnten nicht geladen werden:\n" +
                                                names[3] + ".KWP"});
    // The window closes after the download even though one of the programs failed.
    EXPECT_FALSE(app().windowExists(wb::kWinNfDatabase));
    EXPECT_EQ(ctx->downloader.title(), "Download:");
}

TEST_F(NfWaveWindow, OnlineIndexWithoutItsHeaderShowsTheServerMessage) {
    openWithoutDevice();
    // The index can be reached but begins with the header of another kind. It is treated like a
    // server that does not answer, and "Schlaf" must not appear as a program.
    writeFile(site / "KORVEX/NFW/NF_index.dat", "KSQ #V2.25\r\nSchlaf\r\n");
    ASSERT_TRUE(menu(wb::kCmdNfFromOnline));
    EXPECT_EQ(asked(),
              std::vector<std::string>{"Hinweis!|Der Server ist im Moment nicht erreichbar!\nPrüfen Sie "
                                       "Ihre Internetverbindung, oder\nversuchen Sie es zu einem "
                                       "späteren Zeitpunkt noch einmal."});
    EXPECT_EQ(app().countItems(wb::kGadNfDbList), 0);
    EXPECT_FALSE(app().enabled(wb::kGadNfDbDownload));
}

TEST_F(NfWaveWindow, ClosingWithoutDeviceGoesToTheNoDeviceWindowAndWithOneEnds) {
    openWithoutDevice();
    ASSERT_TRUE(menu(wb::kCmdNfNew));
    // The new program counts as changed, so closing asks first, and Cancel keeps the window.
    dialogs.queueMessage(gui::MsgResult::Cancel);
    ASSERT_TRUE(app().requestClose(wb::kWinNfWave));
    dispatch();
    EXPECT_TRUE(app().windowExists(wb::kWinNfWave));
    // No gives up the program and lets the close go on. As no device is connected, it leads back
    // to the no-device window and the program keeps running.
    dialogs.queueMessage(gui::MsgResult::No);
    ASSERT_TRUE(menu(wb::kCmdNfClose));
    EXPECT_FALSE(app().windowExists(wb::kWinNfWave));
    EXPECT_TRUE(app().windowExists(wb::kWinNoDevice));
    EXPECT_FALSE(ctx->ended);

    // Attached without a detection by the test; opening the window from the no-device menu has to
    // find the device.
    attachNfw();
    ASSERT_TRUE(app().chooseMenuItem(wb::kMenuNoDevice, wb::kCmdNfMode));
    dispatch();
    // Closing takes another way with a device, so the test first makes sure that one is connected.
    ASSERT_TRUE(ctx->device.connected);
    // Nothing is loaded in the reopened window, so no answer to a save question is needed, and the
    // close ends the program.
    ASSERT_TRUE(menu(wb::kCmdNfClose));
    EXPECT_TRUE(ctx->ended);
}

TEST_F(NfWaveWindow, NothingLoadedDisablesTheNoteButtonAndAProgramEnablesIt) {
    openWithoutDevice();
    EXPECT_FALSE(app().enabled(wb::kGadNfNoteButton));
    ASSERT_TRUE(menu(wb::kCmdNfNew));
    EXPECT_TRUE(app().enabled(wb::kGadNfNoteButton));
    writeFile(dir / "NFW/Weg.kwp", wb::serializeProgramFile(wb::NfwSettings{}, "V2.25", ""));
    dialogs.queueMessage(gui::MsgResult::No);  // the new program is not saved
    // The save question and the open dialog both belong to the one command below; without the No
    // before it, the file would not be opened.
    dialogs.queueOpenFile(dir / "NFW/Weg.kwp");
    ASSERT_TRUE(menu(wb::kCmdNfOpen));
    dialogs.queueMessage(gui::MsgResult::Yes);
    ASSERT_TRUE(menu(wb::kCmdNfDelete));
    // An assertion, because the state of the button says nothing about a deletion if the file is
    // still there.
    ASSERT_FALSE(exists(dir / "NFW/Weg.kwp"));
    EXPECT_FALSE(app().enabled(wb::kGadNfNoteButton));
}

TEST_F(NfWaveWindow, OpenedShockWaveKeepsItsImpulseDurationBelowTheTrackBar) {
    openWithoutDevice();
    struct Case {
        uint8_t waveForm;
        int32_t onTime;
        std::string shown;
        int bar;
    };
    // The shock wave's track bar starts at 10 here, but the program's value stays as it is; the
    // interval wave forms take the on-time into their range.
    const Case cases[] = {{4, 5, "5", 10}, {4, 30, "30", 30}, {1, 120, "99", 99}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.onTime);
        wb::NfwSettings p;
        p.waveForm = c.waveForm;
        p.onTime = c.onTime;
        p.pause = 2;
        // The file is written anew under the same name in each round; opening it reads the values
        // again, although it is the program already shown.
        writeFile(dir / "NFW/Kurz.kwp", wb::serializeProgramFile(p, "V2.25", ""));
        dialogs.queueOpenFile(dir / "NFW/Kurz.kwp");
        ASSERT_TRUE(menu(wb::kCmdNfOpen));
        EXPECT_EQ(checkedOption(), c.waveForm);
        EXPECT_EQ(app().text(wb::kGadNfOnTime), c.shown);
        // For the shock wave with 5, the bar stands at its minimum 10 while the text keeps 5. So
        // the bar's position must not be copied back into the field on opening, or the program
        // would change unnoticed.
        EXPECT_EQ(app().state(wb::kGadNfOnTimeBar), c.bar);
    }
}

// Before a program goes to the device, what the device held is kept in its backup folder, and
// "Sicherung wiederherstellen…" of the window's menu writes it back after the question.
TEST_F(NfWaveWindow, SendingKeepsABackupThatRestoresTheDevicesProgram) {
    const int32_t dev = attachNfw("1");
    // Fills the addresses 2 to 8 with values that all differ from the template sent below, apart
    // from the zero at address 6. Old and new contents can so be told apart field by field.
    setDeviceMemory(dev, kGlobals, 2, {3, 45, 12, 4, 0, 66, 20});
    detect();
    choose(wb::kGadNfTemplateBox, 1);
    ASSERT_TRUE(menu(wb::kCmdNfToDevice));
    EXPECT_EQ(deviceMemory(dev, kGlobals, 2, 7), (std::vector<uint8_t>{2, 30, 30, 3, 0, 40, 30}));
    // Backups are kept in a folder of their own for model and serial number, so the path needs
    // both as the device reports them.
    const auto kept = bk::listBackups(bk::deviceBackupDir(ctx->programDir, "NFW-K50", "NF000001"));
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_TRUE(kept[0].valid) << kept[0].error;
    ASSERT_TRUE(kept[0].backup.nfSettings);
    // The values from before the transfer, not those of the template: the device has to be read
    // before the first byte is written to it.
    EXPECT_EQ(kept[0].backup.nfSettings->waveForm, 3);
    EXPECT_EQ(kept[0].backup.nfSettings->frequency, 45);
    EXPECT_EQ(kept[0].backup.nfSettings->therapyTime, 20);

    dialogs.queueOpenFile(kept[0].path);
    dialogs.queueMessage(gui::MsgResult::Yes);
    // Confirms the closing message; the Yes before it answers the question whether to write the
    // backup back.
    dialogs.queueMessage(gui::MsgResult::Ok);
    ASSERT_TRUE(menu(wb::kCmdNfRestoreBackup));
    EXPECT_EQ(asked().back(),
              "Sicherung wiederherstellen|Die Sicherung wurde in das Gerät geschrieben und geprüft.");
    // Address 6, the zero between pause and power, is left out, so the program is compared in two
    // pieces: wave form to pause, then power and therapy time.
    EXPECT_EQ(deviceMemory(dev, kGlobals, 2, 4), (std::vector<uint8_t>{3, 45, 12, 4}));
    EXPECT_EQ(deviceMemory(dev, kGlobals, 7, 2), (std::vector<uint8_t>{66, 20}));
}

}  // namespace
