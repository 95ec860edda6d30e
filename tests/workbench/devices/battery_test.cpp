// The battery monitor and charging: the level table, a charge of the microKORVEX followed in the
// background with the tray icon and the device log, cancelling, unplugging, and the library step
// of the KORVEX K10.
#include "devices/battery.h"

#include <gtest/gtest.h>

#include "app/event_loop.h"
#include "core/ids.h"
#include "device_fixture.h"
#include "devices/device_manager.h"

using namespace wbtest;

namespace {

// raw is the voltage as the device reports it, before the offset of the firmware's scale is added.
struct LevelCase {
    double raw;
    bool newFirmware;
    int level;
};

TEST(BatteryLevel, TableOfBothFirmwareGenerations) {
    // The new scale runs from 2.08 V to 2.40 V after its offset of 0.18367. The rows for the old
    // one put 0 at 2.25, 100 at 2.4 and 50 halfway at 2.325. Values beyond either end are held at
    // 0 or 100, which also covers the -1.0.
    const LevelCase cases[] = {
        {2.0, true, 32},             // 2.18367 V: round(0.10367 x 100 / 0.32)
        {2.0, false, 0},             // below the old empty limit
        {2.08 - 0.18367, true, 0},   // exactly empty
        {2.4 - 0.18367, true, 100},  // exactly full
        {2.25, false, 0},
        {2.4, false, 100},
        {2.325, false, 50},
        {2.5, false, 100},
        {-1.0, true, 0},  // a failed reading
    };
    for (const LevelCase &c : cases) {
        const wb::BatteryScale &s = c.newFirmware ? wb::kBatteryScaleNew : wb::kBatteryScaleOld;
        // levelFromVoltage expects the corrected voltage; adding the offset is the caller's part,
        // so it is done here.
        EXPECT_EQ(wb::levelFromVoltage(c.raw + s.offset, s), c.level)
            << c.raw << (c.newFirmware ? " new" : " old");
    }
    // Compares addresses, as batteryScale returns one of the two constants. 351 is the first
    // version on the new scale, 350 the last on the old.
    EXPECT_EQ(&wb::batteryScale("1.01.351"), &wb::kBatteryScaleNew);
    EXPECT_EQ(&wb::batteryScale("1.01.350"), &wb::kBatteryScaleOld);
    // 2.18367 V is below the low limit 2.25 V: the program asks to charge.
    EXPECT_LT(2.0 + wb::kBatteryScaleNew.offset, wb::kBatteryScaleNew.low);
}

// Fixture for the battery tests. Devices are simulated: options set their voltage, firmware and
// charger, the clock is moved by hand, and the checks the event loop would make are called
// directly.
class Battery : public DeviceTest {
protected:
    // Attaches a microKORVEX and has the program find it. Returns the simulator's id, which later
    // unplugs the device, makes it fail or reads its memory. EXPECT is used because ASSERT works
    // only in functions returning void.
    int32_t plugMicro(const std::vector<std::string> &options) {
        const int32_t id = attachDirect("microKORVEX", options);
        wb::Detect_Device(context());
        EXPECT_TRUE(context().device.connected);
        dialogs.clear();  // what the opening of the main window asked
        return id;
    }
    // Texts of a device log without their date: "No device!  @1717171717" gives "No device!". The
    // header and the blank line have no "  @" and drop out, so index 0 is the first real entry.
    std::vector<std::string> deviceLogLines(const std::string &name) const {
        std::vector<std::string> out;
        const std::string log = deviceLog(name);
        size_t start = 0;
        while (start < log.size()) {
            size_t end = log.find("\r\n", start);
            // A last line without CR LF is taken up to the end; start then lies past the end and
            // the loop stops.
            if (end == std::string::npos) end = log.size();
            const std::string raw = log.substr(start, end - start);
            start = end + 2;
            const size_t at = raw.rfind("  @");
            if (at != std::string::npos) out.push_back(raw.substr(0, at));
        }
        return out;
    }
};

TEST_F(Battery, LowBatteryOpensTheMonitorAndAsksToCharge) {
    plugMicro({"firmware=1.01.351", "battery=2.0"});
    EXPECT_FALSE(deviceApp().windowExists(wb::kWinBattery));
    const int level = wb::Battery_DirectCheck(context());
    // The check returns the level it read. 2.0 V gives 32 % as in the table above and lies below
    // the low limit, so the window opens by itself with the question in its frame.
    EXPECT_EQ(level, 32);
    gui::App &app = deviceApp();
    ASSERT_TRUE(app.windowVisible(wb::kWinBattery));
    EXPECT_EQ(app.windowTitle(wb::kWinBattery), "Akkumonitor microKORVEX");
    EXPECT_EQ(app.text(wb::kGadBatteryFrame), "Akku nur noch 32% Akku jetzt laden?");
    EXPECT_EQ(app.state(wb::kGadBatteryProgress), 32);
}

TEST_F(Battery, ChargeFromTheMonitorRunsInTheBackgroundUntilFull) {
    deviceApp().assumeTrayArea(true);  // a desktop with a notification area
    // 2.1 V is read as 608 (2.09933 V), 2.28300 V with the offset of this firmware: 63 %.
    plugMicro({"firmware=1.01.351", "device-serial=MK000777", "battery=2.1", "battery-full=2.22",
               "charge-rate=0.01"});
    gui::App &app = deviceApp();
    wb::Open_BatteryMonitor(context());
    ASSERT_TRUE(app.windowVisible(wb::kWinBattery));
    EXPECT_EQ(app.text(wb::kGadBatteryFrame), "Akku hat noch 63%");

    // The click is only queued; pump runs the event handling that starts the charge. The same
    // pairing is needed after the other clicks.
    ASSERT_TRUE(app.clickGadget(wb::kGadBatteryCharge));
    pump();
    // The text is compared as the program writes it, without a blank before the number.
    EXPECT_TRUE(logged("> Akku Laden manuell gestartet bei63%"));
    EXPECT_TRUE(app.trayIconExists(wb::kTrayCharging));
    EXPECT_EQ(app.trayToolTip(wb::kTrayCharging), "microKORVEX Akku wird geladen");
    EXPECT_FALSE(app.windowVisible(wb::kWinBattery));
    // One button does both jobs: it starts a charge when none runs and cancels the running one.
    EXPECT_EQ(app.text(wb::kGadBatteryCharge), "Abbrechen");
    EXPECT_EQ(app.text(wb::kGadBatteryFrame), "Akku wird geladen");
    EXPECT_EQ(context().get<wb::BatteryWindow>().state().chargingFlag, 1);
    EXPECT_TRUE(context().get<wb::BatteryWindow>().state().charging);
    EXPECT_TRUE(context().log.deviceLogOpen());

    // The event loop's checks once a minute, while the window stays behind the tray icon.
    int minutes = 0;
    // Charging ends by itself in one of the checks; the limit of 30 keeps a charge that doesn't
    // end from hanging the test.
    while (context().get<wb::BatteryWindow>().state().charging && minutes < 30) {
        advanceMinutes(1);
        ++minutes;
        wb::Battery_PeriodicCheck(context());
    }
    EXPECT_FALSE(context().get<wb::BatteryWindow>().state().charging);
    // From 2.1 V to 2.22 V at 0.01 V a minute takes 0.12 / 0.01 = 12 minutes; one more or less is
    // allowed for the rounding of the readings.
    EXPECT_GE(minutes, 11);
    EXPECT_LE(minutes, 13);
    EXPECT_TRUE(logged("> Akku fertig geladen"));
    EXPECT_EQ(app.text(wb::kGadBatteryFrame), "Akku fertig geladen");
    EXPECT_EQ(app.state(wb::kGadBatteryProgress), 100);
    EXPECT_EQ(app.text(wb::kGadBatteryCharge), "Laden");
    // Icon and log part ways at the end: the log is closed, while the icon stays with a new tip
    // until the user clicks it.
    EXPECT_TRUE(app.trayIconExists(wb::kTrayCharging));
    EXPECT_EQ(app.trayToolTip(wb::kTrayCharging), "microKORVEXAkku fertig geladen");
    EXPECT_FALSE(context().log.deviceLogOpen());

    const auto lines = deviceLogLines("Batt");
    // Guards the indexes below: two opening lines, the two kinds of reading and the closing one.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Type:microKORVEX, Firmware:V1.01.351, Ser.-Nr.:MK000777 ist Betriebsbereit");
    EXPECT_EQ(lines[1], "Ladevorgang gestartet bei 63 %");
    // rfind with position 0 looks at the start alone, so this tests a prefix. The exact digits are
    // left open, because they depend on the simulated reading.
    EXPECT_EQ(lines[2].rfind("*Upeek>2.", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("Charge:2.", 0), 0u) << lines[3];
    EXPECT_NE(lines[3].find(" U<>2."), std::string::npos);
    // The full voltage 2.22 plus the offset 0.18367 is about 2.40.
    EXPECT_EQ(lines.back().rfind("Ready:2.40", 0), 0u) << lines.back();

    // A click on the tray icon brings the window back.
    ASSERT_TRUE(app.clickTrayIcon(wb::kTrayCharging));
    pump();
    EXPECT_FALSE(app.trayIconExists(wb::kTrayCharging));
    EXPECT_TRUE(app.windowVisible(wb::kWinBattery));
}

TEST_F(Battery, RunningIndicatorOfTheEventLoopWhileCharging) {
    plugMicro({"firmware=1.01.351", "battery=2.1"});
    wb::Open_BatteryMonitor(context());
    gui::App &app = deviceApp();
    ASSERT_TRUE(app.clickGadget(wb::kGadBatteryCharge));
    pump();
    wb::Context &c = context();
    // Marks the minute's check as just done, so that Run_PeriodicWork has no battery check due and
    // the bar is moved by the indicator alone.
    c.periodicCheckDone = true;
    c.lastPeriodicCheckMs = c.clock.tickMs();
    // Starting at 99 shows the wrap within three steps: 100, then 0, then 1.
    app.setState(wb::kGadBatteryProgress, 99);
    c.get<wb::BatteryWindow>().state().lastIndicatorMs = c.clock.tickMs();
    const int steps[] = {100, 0, 1};
    for (int expected : steps) {
        // 70 ms of simulated time are enough for one step of the bar, and each call moves it by
        // one.
        deviceClock().sleepUs(70000);
        wb::Run_PeriodicWork(c);
        EXPECT_EQ(app.state(wb::kGadBatteryProgress), expected);
    }
    // Not charging: the bar stays.
    dialogs.queueMessage(gui::MsgResult::Yes);
    app.showWindow(wb::kWinBattery);
    // During a charge this click means cancel, and the queued Yes confirms it.
    ASSERT_TRUE(app.clickGadget(wb::kGadBatteryCharge));
    pump();
    // Takes the value left by the cancelling as reference, as that may have moved the bar itself.
    const int shown = app.state(wb::kGadBatteryProgress);
    deviceClock().sleepUs(70000);
    wb::Run_PeriodicWork(c);
    EXPECT_EQ(app.state(wb::kGadBatteryProgress), shown);
}

TEST_F(Battery, CancellingAChargeAsksAndStopsIt) {
    const int32_t mk = plugMicro({"firmware=1.01.351", "battery=2.1"});
    wb::Open_BatteryMonitor(context());
    gui::App &app = deviceApp();
    ASSERT_TRUE(app.clickGadget(wb::kGadBatteryCharge));
    pump();
    ASSERT_TRUE(context().get<wb::BatteryWindow>().state().charging);
    app.showWindow(wb::kWinBattery);

    // The first answer is No, so the charge has to go on both in the program and on the device.
    dialogs.queueMessage(gui::MsgResult::No);
    ASSERT_TRUE(app.clickGadget(wb::kGadBatteryCharge));
    pump();
    EXPECT_TRUE(context().get<wb::BatteryWindow>().state().charging);
    // Read from the simulated device itself: bit 0x10 of this byte is set while it charges and
    // must be cleared by the cancelling, not just forgotten by the program.
    EXPECT_EQ(deviceMemory(mk, kGlobals, 1, 1)[0] & 0x10, 0x10);

    dialogs.queueMessage(gui::MsgResult::Yes);
    ASSERT_TRUE(app.clickGadget(wb::kGadBatteryCharge));
    pump();
    EXPECT_FALSE(context().get<wb::BatteryWindow>().state().charging);
    EXPECT_EQ(deviceMemory(mk, kGlobals, 1, 1)[0] & 0x10, 0);
    EXPECT_EQ(app.text(wb::kGadBatteryCharge), "Laden");
    EXPECT_TRUE(logged("> Akku Laden manuell abgebrochen!"));
    // A charge that was cut short must not be reported as complete.
    EXPECT_FALSE(logged("> Akku fertig geladen"));
    const auto lines = deviceLogLines("Batt");
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Ladevorgang manuel abgebrochen!"), lines.end());
    EXPECT_FALSE(context().log.deviceLogOpen());
    // Both clicks asked, so the No did not count as an answer for later.
    EXPECT_EQ(asked(), (std::vector<std::string>{"Achtung!|Ladevorgang abbrechen?",
                                                 "Achtung!|Ladevorgang abbrechen?"}));
}

TEST_F(Battery, ClosingTheMonitorDuringAChargeKeepsItRunning) {
    deviceApp().assumeTrayArea(true);  // a desktop with a notification area
    plugMicro({"firmware=1.01.351", "battery=2.1"});
    wb::Open_BatteryMonitor(context());
    gui::App &app = deviceApp();
    ASSERT_TRUE(app.clickGadget(wb::kGadBatteryCharge));
    pump();
    // Brings the window back first, so that closing it has something to do.
    ASSERT_TRUE(app.clickTrayIcon(wb::kTrayCharging));
    pump();
    ASSERT_TRUE(app.requestClose(wb::kWinBattery));
    pump();
    // Closing merely hides the window: it still exists and the tray icon returns, so the charge
    // can be reached again.
    EXPECT_TRUE(app.windowExists(wb::kWinBattery));
    EXPECT_FALSE(app.windowVisible(wb::kWinBattery));
    EXPECT_TRUE(app.trayIconExists(wb::kTrayCharging));
    advanceMinutes(1);
    wb::Battery_PeriodicCheck(context());
    EXPECT_TRUE(context().get<wb::BatteryWindow>().state().charging);
    const auto lines = deviceLogLines("Batt");
    // The last entry is a reading, which shows that the minute's check still works with the window
    // hidden.
    EXPECT_EQ(lines.back().rfind("Charge:", 0), 0u);
}

TEST_F(Battery, UnpluggingDuringAChargeEndsItWithTheMessages) {
    const int32_t mk = plugMicro({"firmware=1.01.351", "battery=2.1"});
    wb::Open_BatteryMonitor(context());
    gui::App &app = deviceApp();
    ASSERT_TRUE(app.clickGadget(wb::kGadBatteryCharge));
    pump();
    ASSERT_TRUE(context().get<wb::BatteryWindow>().state().charging);
    // The program isn't told; it finds out at the next check a minute later, which then ends the
    // charge, closes the log and drops the connection.
    SIM_Unplug(mk);
    advanceMinutes(1);
    wb::Battery_PeriodicCheck(context());
    EXPECT_TRUE(logged("# Check Akku no deviece connect"));
    EXPECT_FALSE(context().device.connected);
    EXPECT_FALSE(context().get<wb::BatteryWindow>().state().charging);
    EXPECT_FALSE(context().log.deviceLogOpen());
    EXPECT_EQ(deviceLogLines("Batt").back(), "No device!");
    // The main window's connection update takes the monitor and the tray icon away.
    EXPECT_FALSE(app.windowExists(wb::kWinBattery));
    EXPECT_FALSE(app.trayIconExists(wb::kTrayCharging));
    // The next minute's check finds nothing and stays calm.
    advanceMinutes(1);
    // With the device gone and the charge ended, a further check must simply return.
    wb::Battery_PeriodicCheck(context());
}

TEST_F(Battery, UnpluggedJustBeforeTheChargeReadingIsNoFinishedCharge) {
    const int32_t mk = plugMicro({"firmware=1.01.351", "battery=2.1"});
    wb::Open_BatteryMonitor(context());
    gui::App &app = deviceApp();
    ASSERT_TRUE(app.clickGadget(wb::kGadBatteryCharge));
    pump();
    ASSERT_TRUE(context().get<wb::BatteryWindow>().state().charging);
    // The minute's connection check still finds the device (five information reads of 7 bytes
    // and the beep state of 5); it goes away before it answers the charge state.
    ASSERT_EQ(SIM_FaultUnplugAfter(mk, 5 * 7 + 5, SIM_DIR_DEVICE_TO_HOST), 1);
    advanceMinutes(1);
    wb::Battery_PeriodicCheck(context());
    // A lost answer could look like "no longer charging", which is also how a finished charge
    // shows. The program has to tell the two apart.
    EXPECT_FALSE(logged("> Akku fertig geladen"));
    EXPECT_NE(app.text(wb::kGadBatteryFrame), "Akku fertig geladen");
    EXPECT_TRUE(logged("# Check Akku no deviece connect"));
    EXPECT_FALSE(context().device.connected);
    EXPECT_FALSE(context().get<wb::BatteryWindow>().state().charging);
    EXPECT_FALSE(context().log.deviceLogOpen());
    const auto lines = deviceLogLines("Batt");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "No device!");
    // No line may claim the end of the charge, wherever it stands in the log.
    for (const std::string &l : lines) EXPECT_NE(l.rfind("Ready:", 0), 0u) << l;
}

TEST_F(Battery, DeviceThatStopsAnsweringIsTakenAsGone) {
    const int32_t mk = plugMicro({"firmware=1.01.351", "battery=2.1"});
    // The device stays plugged in but doesn't answer. The result is -2 and the connection is given
    // up, as if it had been unplugged.
    SIM_FaultStall(mk, 100000);
    EXPECT_EQ(wb::Battery_DirectCheck(context()), -2);
    EXPECT_TRUE(logged("# Check Akku no deviece connect"));
    EXPECT_FALSE(context().device.connected);
}

TEST_F(Battery, WithoutTheDriverTheCheckReportsTheLibrary) {
    plugMicro({"firmware=1.01.351"});
    // Takes the driver binding away after the device was found. This gives -1 and its own log
    // line, distinct from the -2 for a device that is gone.
    context().directPort.setBinding(nullptr);
    EXPECT_EQ(wb::Battery_DirectCheck(context()), -1);
    EXPECT_TRUE(logged("# Check Akku Fehler USB Kommunikation"));
}

TEST_F(Battery, LibraryDeviceChargeAndItsEnd) {
    // The K10 reports its level directly as a percentage, so 45 appears unchanged in text and bar,
    // without a voltage scale.
    const int32_t k10 = attachLibrary("korvex-k10", "KORVEX K10", 0x1011, {"battery-state=45", "charger=0"});
    wb::Detect_Device(context());
    ASSERT_TRUE(context().device.connected);
    wb::Open_BatteryMonitor(context());
    gui::App &app = deviceApp();
    ASSERT_TRUE(app.windowVisible(wb::kWinBattery));
    EXPECT_EQ(app.text(wb::kGadBatteryFrame), "Akkulevel 45%");
    EXPECT_EQ(app.state(wb::kGadBatteryProgress), 45);

    ASSERT_TRUE(app.clickGadget(wb::kGadBatteryCharge));
    pump();
    EXPECT_TRUE(logged("> Akku Laden manuell gestartet"));
    EXPECT_EQ(deviceMemory(k10, 0, 19, 1)[0], 1);  // the device's charger is on
    EXPECT_TRUE(app.trayIconExists(wb::kTrayCharging));
    EXPECT_EQ(app.text(wb::kGadBatteryFrame), "Akku wird geladen");
    EXPECT_TRUE(context().get<wb::BatteryWindow>().state().charging);

    // The device ends the charge while the window is hidden: icon and window go.
    setOption(k10, "charger", "0");
    advanceMinutes(1);
    // Unlike the microKORVEX, whose monitor stays with a finished message, the hidden window is
    // closed along with the icon.
    wb::Battery_PeriodicCheck(context());
    EXPECT_FALSE(app.trayIconExists(wb::kTrayCharging));
    EXPECT_FALSE(app.windowExists(wb::kWinBattery));
    EXPECT_FALSE(context().get<wb::BatteryWindow>().state().charging);
}

TEST_F(Battery, LibraryChargeStartedOnTheDeviceIsFollowedBehindTheTrayIcon) {
    deviceApp().assumeTrayArea(true);  // a desktop with a notification area
    attachLibrary("korvex-k10", "KORVEX K10", 0x1011, {"charger=1"});
    wb::Detect_Device(context());
    // Nobody clicked here: the check itself sees the running charger, creates the window hidden
    // and puts up the icon.
    wb::Battery_PeriodicCheck(context());
    gui::App &app = deviceApp();
    ASSERT_TRUE(app.windowExists(wb::kWinBattery));
    EXPECT_FALSE(app.windowVisible(wb::kWinBattery));
    EXPECT_TRUE(app.trayIconExists(wb::kTrayCharging));
    EXPECT_EQ(app.trayToolTip(wb::kTrayCharging), "KORVEX K10 Akku wird geladen");
    EXPECT_EQ(app.text(wb::kGadBatteryFrame), "Akku wird geladen");
    EXPECT_EQ(app.text(wb::kGadBatteryCharge), "Abbrechen");
}

// Where the desktop has no notification area the monitor stays in sight during a charge, and the
// charge can be cancelled from it; where it has one, the toolbar button brings the monitor back.
TEST_F(Battery, TheMonitorOfAChargeCanAlwaysBeReachedToCancelIt) {
    // Two independent choices, kind of device and tray area, make the four cases below.
    struct Case {
        const char *name;
        bool library, trayArea;
    };
    const Case cases[] = {{"K10 without tray", true, false},
                          {"K10 with tray", true, true},
                          {"microKORVEX without tray", false, false},
                          {"microKORVEX with tray", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so what SetUp would give is restored by hand: simulator,
        // windows, tray icon, connection, port, charging flag and dialogs. State left over from
        // one case would decide the checks of the next.
        SIM_Reset();
        deviceApp().closeAllWindows();
        deviceApp().removeTrayIcon(wb::kTrayCharging);
        if (context().device.handle) wb::Disconnect_Device(context());
        context().device.connected = false;
        context().directPort.close();
        wb::setChargingFlag(context(), 0);
        dialogs.clear();
        gui::App &app = deviceApp();
        app.assumeTrayArea(c.trayArea);
        int32_t dev = 0;
        if (c.library) {
            dev = attachLibrary("korvex-k10", "KORVEX K10", 0x1011, {"battery-state=45", "charger=0"});
            wb::Detect_Device(context());
        } else {
            dev = plugMicro({"firmware=1.01.351", "battery=2.1"});
        }
        dialogs.clear();
        ASSERT_TRUE(context().device.connected);
        ASSERT_TRUE(app.clickToolBarButton(wb::kToolBarMain, wb::kTbBattery));
        pump();
        ASSERT_TRUE(app.windowVisible(wb::kWinBattery));
        ASSERT_TRUE(app.clickGadget(wb::kGadBatteryCharge));
        pump();
        ASSERT_TRUE(context().get<wb::BatteryWindow>().state().charging);
        // With a tray area the window hides when the charge starts; without one it must stay, as
        // nothing else could bring it back.
        EXPECT_EQ(app.windowVisible(wb::kWinBattery), !c.trayArea);
        if (!c.trayArea) {
            // With no tray icon to bring it back, the close button does not hide it either.
            ASSERT_TRUE(app.requestClose(wb::kWinBattery));
            pump();
            EXPECT_TRUE(app.windowVisible(wb::kWinBattery));
        }
        // The toolbar button shows the monitor that exists, with its charge.
        ASSERT_TRUE(app.clickToolBarButton(wb::kToolBarMain, wb::kTbBattery));
        pump();
        ASSERT_TRUE(app.windowVisible(wb::kWinBattery));
        // Window and icon take turns: as soon as the monitor is in sight the icon is gone.
        EXPECT_FALSE(app.trayIconExists(wb::kTrayCharging));
        EXPECT_EQ(app.text(wb::kGadBatteryCharge), "Abbrechen");
        dialogs.queueMessage(gui::MsgResult::Yes);
        ASSERT_TRUE(app.clickGadget(wb::kGadBatteryCharge));
        pump();
        EXPECT_FALSE(context().get<wb::BatteryWindow>().state().charging);
        EXPECT_EQ(app.text(wb::kGadBatteryCharge), "Laden");
        // The proof differs by device: for the K10 the charger byte in its memory, for the
        // microKORVEX the entry in the system log.
        if (c.library) {
            EXPECT_EQ(deviceMemory(dev, 0, 19, 1)[0], 0);  // the device's charger is off
        } else {
            EXPECT_TRUE(logged("> Akku Laden manuell abgebrochen!"));
        }
    }
}

// Of the charger states of a K10 only 1 is charging; 2 (discharging) is no charge.
TEST_F(Battery, OnlyChargerStateOneIsCharging) {
    for (const int state : {0, 1, 2}) {
        SCOPED_TRACE(state);
        // As above, each round begins with a clean simulator and no window, icon, connection or
        // flag from the round before.
        SIM_Reset();
        deviceApp().closeAllWindows();
        deviceApp().removeTrayIcon(wb::kTrayCharging);
        if (context().device.handle) wb::Disconnect_Device(context());
        wb::setChargingFlag(context(), 0);
        attachLibrary("korvex-k10", "KORVEX K10", 0x1011, {"charger=" + std::to_string(state)});
        wb::Detect_Device(context());
        ASSERT_TRUE(context().device.connected);
        wb::Battery_PeriodicCheck(context());
        // State, flag, icon and window must agree: for 1 they are all there, for 0 and 2 none of
        // them.
        EXPECT_EQ(context().get<wb::BatteryWindow>().state().charging, state == 1);
        EXPECT_EQ(context().get<wb::BatteryWindow>().state().chargingFlag, state == 1 ? 1 : 0);
        EXPECT_EQ(deviceApp().trayIconExists(wb::kTrayCharging), state == 1);
        EXPECT_EQ(deviceApp().windowExists(wb::kWinBattery), state == 1);
    }
}

TEST_F(Battery, ChargerStateOutOfRangeEndsTheCharge) {
    attachLibrary("korvex-k10", "KORVEX K10", 0x1011, {"charger=7"});
    wb::Detect_Device(context());
    // 7 is not among the known states 0 to 2. The reading is called directly, returns 1 and logs
    // two lines, the second with the value, and no charge is left running.
    EXPECT_EQ(wb::Library_ReadCharger(context()), 1);
    EXPECT_TRUE(logged("# Akku laden wegen Fehler abgebrochen."));
    EXPECT_TRUE(logged("# Fehler (Status = 7)"));
    EXPECT_FALSE(context().get<wb::BatteryWindow>().state().charging);
}

}  // namespace
