// Device detection, the device manager window, the connection check with the direct-access
// probe and the library error report, through the GUI layer against the simulated devices.
#include "devices/device_manager.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/event_loop.h"
#include "common/date.h"
#include "core/ids.h"
#include "device_fixture.h"
#include "devices/device_settings.h"

using namespace wbtest;

namespace {

// Adds nothing to the fixture; it gives these tests their own suite name. Simulator, clock,
// dialogs and context come from DeviceTest.
class DeviceManager : public DeviceTest {};

// With exactly one library device, detection connects it without asking. The manager window is
// still created, but stays hidden, so its list and name field can be read while the main window is
// showing.
TEST_F(DeviceManager, OneLibraryDeviceConnectsWithoutTheManagerAndGetsTheClock) {
    // The returned id is kept because the clock block is read back from this device's memory at
    // the end.
    const int32_t k10 = attachLibrary("korvex-k10", "KORVEX K10", 0x1011,
                                      {"name=Praxis", "sw=2.1", "hw=1.3", "device-serial=K10-0042"});
    // Moves the program's time 600 seconds past kDeviceTestDate. A device clock left at the start
    // date would then miss the three-second tolerance of the last check.
    advanceMinutes(10);
    wb::Detect_Device(context());

    wb::Context &c = context();
    EXPECT_TRUE(c.device.connected);
    // A library connection carries a non-zero handle. Devices reached by direct access are
    // connected with handle 0, so the two fields are checked separately.
    EXPECT_NE(c.device.handle, 0u);
    EXPECT_EQ(c.device.model, "KORVEX K10");
    EXPECT_EQ(c.device.serial, "K10-0042");
    // Firmware is the software and hardware versions joined by a dash: sw=2.1 and hw=1.3 give
    // 2.1-1.3.
    EXPECT_EQ(c.device.firmware, "2.1-1.3");
    EXPECT_EQ(c.device.devicesFound, 1);
    gui::App &app = deviceApp();
    EXPECT_TRUE(app.windowExists(wb::kWinDeviceManager));
    EXPECT_FALSE(app.windowVisible(wb::kWinDeviceManager));
    EXPECT_TRUE(app.windowVisible(wb::kWinMain));
    EXPECT_FALSE(app.windowExists(wb::kWinNoDevice));
    // The row shows the device as one in use by this program.
    ASSERT_EQ(app.countItems(wb::kGadDeviceList), 1);
    EXPECT_EQ(app.itemText(wb::kGadDeviceList, 0, 0), "1");
    EXPECT_EQ(app.itemText(wb::kGadDeviceList, 0, 2), "Praxis");
    EXPECT_EQ(app.itemText(wb::kGadDeviceList, 0, 4), "2.1-1.3");
    EXPECT_EQ(app.text(wb::kGadDeviceName), "Praxis");

    // These lines are matched as the program writes them; the connect line runs "ConnectDevice"
    // and the model together without a space.
    EXPECT_TRUE(inOrder(logTexts(), {
                                        "* 1 Gerät gefunden",
                                        "* OPX ConnectDeviceKORVEX K10 Praxis",
                                        "* Device KORVEX K10 V2.1-1.3 Ser.-Nr.:K10-0042 connect",
                                        "* KORVEX K10 Uhr wurde synchronisiert",
                                        "> Open Window:KSQ",
                                        "> Lade Lokale Photonen-Indexliste",
                                    }));

    // The device clock block holds the program's time of the connection (second, minute, hour,
    // day, month 0-11, year - 1900).
    std::vector<uint8_t> block = deviceMemory(k10, 0, 10, 6);
    // The bytes need converting before the comparison: month 0 becomes 1 for January, and a year
    // byte of 124 becomes 2024.
    common::DateFields f;
    f.second = block[0];
    f.minute = block[1];
    f.hour = block[2];
    f.day = block[3];
    f.month = block[4] + 1;
    f.year = block[5] + 1900;
    // Expected is the start date plus the ten minutes advanced above, 600 seconds; three seconds
    // either way are allowed.
    EXPECT_NEAR(double(common::toDateValue(f)), double(kDeviceTestDate + 600), 3.0);
}

// With two devices detection must not pick one. It leaves the program unconnected with handle 0
// and shows the manager next to the no-device window until the user connects a row.
TEST_F(DeviceManager, TwoLibraryDevicesShowTheManagerAndTheUserChooses) {
    attachLibrary("korvex-k10", "KORVEX K10", 0x1011, {"device-serial=A1"});
    attachLibrary("korvex-k20", "KORVEX K20", 0x1012, {"device-serial=B2", "name=Zweites"});
    wb::Detect_Device(context());

    wb::Context &c = context();
    gui::App &app = deviceApp();
    EXPECT_FALSE(c.device.connected);
    EXPECT_EQ(c.device.handle, 0u);
    EXPECT_EQ(c.device.devicesFound, 2);
    EXPECT_TRUE(app.windowVisible(wb::kWinDeviceManager));
    EXPECT_TRUE(app.windowExists(wb::kWinNoDevice));
    EXPECT_TRUE(
        inOrder(logTexts(), {"* 2 Geräte gefunden", "* No Device connect", "> Open Window_NoDevice"}));
    // Nothing is selected yet, so there is no row that Connect could act on; choosing one below
    // enables the button.
    EXPECT_FALSE(app.enabled(wb::kGadDeviceConnect));
    // All five columns are in view, "Version" with its text.
    const gui::Rect list = app.gadgetRect(wb::kGadDeviceList);
    const gui::Rect version = app.itemRect(wb::kGadDeviceList, 0, 4);
    EXPECT_EQ(app.columnWidth(wb::kGadDeviceList, 4), 50);
    // An empty rectangle could pass the right-edge check below without any of the column being in
    // view, so the width is asserted first.
    ASSERT_GT(version.w, 0);
    EXPECT_LE(version.x + version.w, list.w - 2);
    bool ink = false;
    // Counts a pixel as dark when its three channels add up to less than 330, an average below 110
    // each: (100,100,100) gives 300 and counts, (120,120,120) gives 360 and does not. One dark
    // pixel is enough to show that the cell has text drawn in it.
    for (const gui::Rgb c : app.gadgetPixels(wb::kGadDeviceList, version)) ink |= c.r + c.g + c.b < 3 * 110;
    EXPECT_TRUE(ink) << app.itemText(wb::kGadDeviceList, 0, 4);

    // The user picks the second row and connects it.
    ASSERT_TRUE(app.chooseItem(wb::kGadDeviceList, 1));
    pump();
    EXPECT_TRUE(app.enabled(wb::kGadDeviceConnect));
    // A free row offers Connect but not Disconnect. Once the row is connected, choosing it again
    // makes Disconnect available.
    EXPECT_FALSE(app.enabled(wb::kGadDeviceDisconnect));
    ASSERT_TRUE(app.clickGadget(wb::kGadDeviceConnect));
    pump();
    EXPECT_TRUE(c.device.connected);
    EXPECT_EQ(c.device.model, "KORVEX K20");
    EXPECT_EQ(c.device.serial, "B2");
    EXPECT_TRUE(logged("* Gerät KORVEX K20 {B2} über Devicemanager verbunden"));
    EXPECT_TRUE(app.windowVisible(wb::kWinMain));
    // Connecting from the manager also closes the no-device window that detection had opened.
    EXPECT_FALSE(app.windowExists(wb::kWinNoDevice));
    EXPECT_NE(app.itemImage(wb::kGadDeviceList, 1), app.itemImage(wb::kGadDeviceList, 0));  // in use, free

    // And disconnects it again.
    ASSERT_TRUE(app.chooseItem(wb::kGadDeviceList, 1));
    pump();
    EXPECT_TRUE(app.enabled(wb::kGadDeviceDisconnect));
    ASSERT_TRUE(app.clickGadget(wb::kGadDeviceDisconnect));
    pump();
    EXPECT_FALSE(c.device.connected);
    EXPECT_EQ(c.device.handle, 0u);
    EXPECT_TRUE(inOrder(logTexts(),
                        {"> Gerät KORVEX K20 über Gerätemanager trennen", "* Disconnect Device KORVEX K20"}));
}

// Unplugging changes nothing in the program by itself; the loss is found by the next
// Check_Connection, which clears the connection and brings the manager into view.
TEST_F(DeviceManager, UnpluggedLibraryDeviceIsNoticedAtTheNextCheck) {
    const int32_t k10 = attachLibrary("korvex-k10", "KORVEX K10", 0x1011);
    wb::Detect_Device(context());
    ASSERT_TRUE(context().device.connected);
    SIM_Unplug(k10);
    wb::Check_Connection(context());

    wb::Context &c = context();
    EXPECT_FALSE(c.device.connected);
    EXPECT_EQ(c.device.handle, 0u);
    // The model is empty afterwards, yet the disconnect log line still names KORVEX K10, so that
    // line has to be built before the device data is cleared.
    EXPECT_TRUE(c.device.model.empty());
    EXPECT_TRUE(deviceApp().windowVisible(wb::kWinDeviceManager));
    EXPECT_TRUE(
        inOrder(logTexts(), {"# OPX Verbindung unerwartet unterbrochen!", "* Disconnect Device KORVEX K10"}));
}

TEST_F(DeviceManager, LibraryErrorReportShowsLogsAndDisconnects) {
    const int32_t k10 = attachLibrary("korvex-k10", "KORVEX K10", 0x1011);
    wb::Detect_Device(context());
    ASSERT_TRUE(context().device.connected);
    // Drops anything asked during detection, so that the single dialog expected below is the error
    // report.
    dialogs.clear();
    // The device stops answering: the clock set of the timer window fails.
    SIM_FaultStall(k10, 1000);
    // Returns 0 when the device is there but the set fails; a missing handle gives -1 instead, as
    // DeviceOperationWithoutHandleOnlyLogs checks.
    EXPECT_EQ(wb::Set_DeviceClock(context(), true), 0);

    ASSERT_EQ(dialogs.asked().size(), 1u);
    const auto &box = dialogs.asked()[0];
    // rfind with position 0 is a prefix test. As an assertion it also guarantees the title has the
    // 12 characters that substr skips below.
    ASSERT_EQ(box.title.rfind("OPX Fehler: ", 0), 0u) << box.title;
    EXPECT_EQ(box.icon, gui::MsgIcon::Error);
    // The prefix "OPX Fehler: " is 12 characters long, so what remains is the error code as text.
    const std::string code = box.title.substr(12);
    EXPECT_NE(code, "0");
    EXPECT_FALSE(box.text.empty());
    // The log line joins code and message with nothing between them: code 7 with the message "abc"
    // would read "# OPX Fehler 7abc!".
    EXPECT_TRUE(logged("# OPX Fehler " + code + box.text + "!"));
    EXPECT_TRUE(logged("* Disconnect Device KORVEX K10"));
    EXPECT_FALSE(context().device.connected);
    EXPECT_EQ(context().device.handle, 0u);
    // Only the clock set of the connection succeeded.
    const auto lines = logTexts();
    // Connecting already logged one successful clock set, so the failed second one must leave the
    // count at 1.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "* KORVEX K10 Uhr wurde synchronisiert"), 1);
}

// Without a handle these calls return -1 and write the no-handle line, but raise no dialog, unlike
// a library error on a connected device.
TEST_F(DeviceManager, DeviceOperationWithoutHandleOnlyLogs) {
    EXPECT_EQ(wb::Set_DeviceClock(context(), true), -1);
    EXPECT_EQ(wb::Read_DeviceConfig(context()), -1);
    EXPECT_TRUE(logged(wb::kNoHandleLine));
    EXPECT_TRUE(dialogs.asked().empty());
}

// One direct-access device: what the simulator is given, and the version and beep value expected
// after the probe.
struct ProbeCase {
    const char *description;
    const char *firmware;
    const char *serial;
    const char *version;
    // Compared for the microKORVEX rows alone; the 0 in the other rows is not checked.
    uint8_t beep;
};

TEST_F(DeviceManager, DirectProbeFindsEachModel) {
    // The two microKORVEX rows sit on either side of a firmware limit: 1.01.351 gives beep 1,
    // while 1.01.350 gives 255.
    const ProbeCase cases[] = {
        {"NFW-K50", "1.02.17", "NF000123", "1.02.17", 0},
        {"microKORVEX", "1.01.351", "MK000351", "1.01.351", 1},
        {"microKORVEX", "1.01.350", "MK000350", "1.01.350", 255},
        {"QRM-A1", "1.00.5", "QA000001", "1.00.5", 0},
        {"QRM-B2", "2.10.400", "QB000002", "2.10.400", 0},
    };
    for (const ProbeCase &pc : cases) {
        SIM_Reset();
        // The context outlives each pass, so the previous device's data is cleared; otherwise the
        // next check would start out already connected.
        context().device = wb::CurrentDevice{};
        attachDirect(pc.description,
                     {std::string("firmware=") + pc.firmware, std::string("device-serial=") + pc.serial});
        wb::Check_Connection(context());
        const wb::CurrentDevice &d = context().device;
        EXPECT_TRUE(d.connected) << pc.description;
        // A direct-access device is connected without a library handle, so handle 0 alone does not
        // mean that no device is there.
        EXPECT_EQ(d.handle, 0u);
        EXPECT_EQ(d.model, pc.description);
        EXPECT_EQ(d.serial, pc.serial);
        EXPECT_EQ(d.firmware, pc.version);
        if (d.model == "microKORVEX") {
            EXPECT_EQ(d.beep, pc.beep) << pc.firmware;
        }
        // The probe keeps the port of the device it found open.
        EXPECT_TRUE(context().directPort.isOpen());
    }
}

// A KORVEXK10 met by the probe ends the search: the QRM-A1 attached after it stays unconnected and
// the port is closed. A silent device, in the next test, is merely passed over.
TEST_F(DeviceManager, ProbeLeavesAKorvexK10AloneAndStops) {
    attachDirect("KORVEXK10", {}, 0x3001);
    attachDirect("QRM-A1", {}, 0x3002);
    wb::Check_Connection(context());
    EXPECT_FALSE(context().device.connected);
    EXPECT_FALSE(context().directPort.isOpen());
}

TEST_F(DeviceManager, ProbeSkipsADeviceThatDoesNotAnswer) {
    const int32_t nfw = attachDirect("NFW-K50", {}, 0x3001);
    attachDirect("QRM-B2", {"device-serial=QB1"}, 0x3002);
    // The first device is present but does not reply, so the probe has to move on to the QRM-B2
    // and take its data.
    SIM_FaultStall(nfw, 1000);
    wb::Check_Connection(context());
    EXPECT_TRUE(context().device.connected);
    EXPECT_EQ(context().device.model, "QRM-B2");
    EXPECT_EQ(context().device.serial, "QB1");
}

TEST_F(DeviceManager, DirectDetectionOpensTheFittingWindow) {
    attachDirect("microKORVEX", {"firmware=1.01.360", "device-serial=MK1"});
    wb::Detect_Device(context());
    EXPECT_TRUE(
        inOrder(logTexts(), {"> suche Geräte ohne OPX unterstützung",
                             "* Device microKORVEX V1.01.360 Ser.-Nr.:MK1 connect", "> Open Window:KSQ"}));
    EXPECT_TRUE(deviceApp().windowVisible(wb::kWinMain));

    // The NF-wave device gets the NF-wave window.
    SIM_Reset();
    // Closes the main window left from the first half, so that the window checks below see just
    // what the second detection opens.
    deviceApp().closeAllWindows();
    context().device = wb::CurrentDevice{};
    attachDirect("NFW-K50", {"device-serial=NF1"});
    wb::Detect_Device(context());
    EXPECT_TRUE(context().device.connected);
    EXPECT_TRUE(deviceApp().windowExists(wb::kWinNfWave));
    EXPECT_FALSE(deviceApp().windowExists(wb::kWinNoDevice));
    EXPECT_FALSE(deviceApp().windowExists(wb::kWinMain));
}

TEST_F(DeviceManager, NothingFoundOpensTheNoDeviceWindow) {
    // Detection runs first and opens the no-device window; then the button's log line follows, and
    // a second failed attempt ends in the info dialog. That is why "* No Device connect" appears
    // twice in the expected order.
    wb::Detect_FromNoDeviceWindow(context(), true);
    EXPECT_FALSE(context().device.connected);
    EXPECT_TRUE(deviceApp().windowExists(wb::kWinNoDevice));
    EXPECT_TRUE(inOrder(
        logTexts(), {"> suche Geräte ohne OPX unterstützung", "* No Device connect", "> Open Window_NoDevice",
                     "> Device Dedekt? [Button Gerät verbinden]", "* No Device connect"}));
    EXPECT_EQ(asked(),
              std::vector<std::string>{"Geräteinfo:|Gerät ist nicht Betriebsbereit, oder nicht verbunden!"});
}

TEST_F(DeviceManager, DeviceInfoShowsTheDeviceData) {
    attachDirect("QRM-B2", {"firmware=1.03.9", "device-serial=QB000009"});
    // No detection has run before this call; device info makes the connection itself, and the log
    // line below shows it.
    wb::Show_DeviceInfo(context(), false);
    EXPECT_EQ(
        asked(),
        std::vector<std::string>{
            "Geräteinfo:|Type: QRM-B2, Firmware: V1.03.9, Ser.-Nr.:QB000009\nGerät ist Betriebsbereit"});
    EXPECT_TRUE(logged("* Device QRM-B2 V1.03.9 Ser.-Nr.:QB000009 connect"));
}

// Device info asks a library device before it calls it ready: one that is attached but does not
// answer is not ready (and is let go).
TEST_F(DeviceManager, DeviceInfoAsksTheDeviceFirst) {
    // answers decides whether the device is stalled after connecting, and so which of the two info
    // texts is expected.
    struct Case {
        std::string model, description;
        bool answers;
    };
    const Case cases[] = {{"korvex-k10", "KORVEX K10", true},
                          {"korvex-k10", "KORVEX K10", false},
                          {"korvex-k20", "KORVEX K20", true},
                          {"korvex-k20", "KORVEX K20", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description + (c.answers ? " answers" : " silent"));
        SIM_Reset();
        // An answering pass ends still connected, so its handle must be released before the next
        // device is attached. A silent pass has already brought the handle back to 0 and skips
        // this.
        if (context().device.handle) wb::Disconnect_Device(context());
        dialogs.clear();
        const int32_t dev = attachLibrary(c.model, c.description, 0x1011);
        wb::Detect_Device(context());
        ASSERT_TRUE(context().device.connected);
        // Detection may have raised dialogs of its own; from here on the list belongs to the info
        // command.
        dialogs.clear();
        // The stall starts after detection, because connecting needs a device that replies.
        if (!c.answers) ASSERT_EQ(SIM_FaultStall(dev, 100000), 1) << SIM_GetLastError();
        ASSERT_TRUE(deviceApp().chooseMenuItem(wb::kMenuMain, wb::kCmdDeviceInfo));
        pump();
        const std::vector<std::string> questions = asked();
        ASSERT_FALSE(questions.empty());
        if (c.answers) {
            // Looks at the last dialog, so a library error box shown ahead of the info does not
            // matter. Only the start of the text is compared, since firmware and serial number
            // were not set here.
            EXPECT_EQ(questions.back().rfind("Geräteinfo:|Type: " + c.description, 0), 0u)
                << questions.back();
            EXPECT_NE(questions.back().find("\nGerät ist Betriebsbereit"), std::string::npos);
            EXPECT_TRUE(context().device.connected);
        } else {
            EXPECT_EQ(questions.back(), "Geräteinfo:|Gerät ist nicht Betriebsbereit, oder nicht verbunden!");
            EXPECT_FALSE(context().device.connected);
            EXPECT_EQ(context().device.handle, 0u);
        }
        SIM_FaultClear(dev);
    }
}

// The minute's check notices an unplugged library device of every model, the K20 (which has no
// battery to read) included, within the minute.
TEST_F(DeviceManager, TheMinutesCheckNoticesEveryUnpluggedLibraryDevice) {
    // The loop variable is a std::string so that the comparison below is by text, not by pointer
    // as it would be with the bare literals.
    for (const std::string model : {"korvex-k20", "korvex-k10"}) {
        SCOPED_TRACE(model);
        SIM_Reset();
        if (context().device.handle) wb::Disconnect_Device(context());
        const int32_t dev = attachLibrary(model, model == "korvex-k20" ? "KORVEX K20" : "KORVEX K10", 0x1011);
        wb::Detect_Device(context());
        ASSERT_TRUE(context().device.connected);
        wb::EventLoop_Turn(context());  // the first check after start-up
        ASSERT_TRUE(context().device.connected);
        dialogs.clear();
        SIM_Unplug(dev);
        // 61 seconds carry the clock past the minute since the previous turn, so the next turn
        // makes its check again.
        deviceClock().advanceSeconds(61);
        wb::EventLoop_Turn(context());
        EXPECT_FALSE(context().device.connected);
        EXPECT_EQ(context().device.handle, 0u);
        EXPECT_TRUE(logged("# OPX Verbindung unerwartet unterbrochen!"));
    }
}

TEST_F(DeviceManager, NameLongerThanTheDeviceFieldIsCutToWhatTheDeviceKeeps) {
    const int32_t k10 = attachLibrary("korvex-k10", "KORVEX K10", 0x1011);
    wb::Detect_Device(context());
    ASSERT_TRUE(context().device.connected);
    gui::App &app = deviceApp();
    // 60 characters are entered and 48 are kept, so the last 12 must vanish from the log line, the
    // name field and the device's memory alike.
    const std::string longName(60, 'N');
    app.setText(wb::kGadDeviceName, longName);
    app.showWindow(wb::kWinDeviceManager);
    ASSERT_TRUE(app.pressShortcut(wb::kWinDeviceManager, "Return"));
    pump();
    const std::string kept(48, 'N');
    EXPECT_TRUE(logged("* Ok WriteDeviceName " + kept + " in KORVEX K10"));
    EXPECT_EQ(app.text(wb::kGadDeviceName), kept);
    // Reads exactly the 48 bytes of the kept name; the cut name fills them to the end, with no
    // terminator among them.
    const auto stored = deviceMemory(k10, 1, 20, 48);
    EXPECT_EQ(std::string(stored.begin(), stored.end()), kept);
    EXPECT_TRUE(context().device.connected);

    // Without a connection handle only the library's last error text is logged.
    wb::Disconnect_Device(context());
    // Counted after the disconnect, which writes a log line of its own, so the difference of one
    // belongs to the store call.
    const size_t before = logTexts().size();
    // The missing handle gives 0 here, not the -1 that the clock and configuration calls return in
    // that case.
    EXPECT_EQ(wb::Store_DeviceName(context()), 0);
    EXPECT_EQ(logTexts().size(), before + 1);
}

}  // namespace
