/*
 * Runs the battery window and charging along two paths chosen by the device model: library calls,
 * or voltage readings and charge commands over direct access. Battery_LibraryStep and
 * Battery_DirectCheck compare what the device reports with the stored charging flag; a difference
 * marks a charge that began or ended, and window, tray icon and logs follow it. Code that starts
 * or cancels a charge therefore sets the flag itself, so that the next check does not take the
 * change for the device's own. The running bar depends on that flag too and moves between the
 * checks.
 */
#include "devices/battery.h"

#include <cmath>
#include <cstdio>

#include "common/cp1252.h"
#include "common/device_models.h"
#include "core/context.h"
#include "core/ids.h"
#include "core/library_errors.h"
#include "core/links.h"
#include "core/pictures.h"
#include "core/router.h"
#include "devices/device_manager.h"
#include "devices/device_pictures.h"

namespace wb {

namespace {

// The state belongs to the window's object, not to the open window, so it can be read and written
// while no window exists.
BatteryState &battery(Context &ctx) {
    return ctx.get<BatteryWindow>().state();
}

std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// The library's charger, or a charge the program drives over direct access.
bool libraryModel(const std::string &m) {
    return common::deviceModel(m).has(common::kCapBattery | common::kCapLibrary);
}
bool directBatteryModel(const std::string &m) {
    return common::deviceModel(m).has(common::kCapBattery | common::kCapDirect);
}

bool newerFirmware(const Context &ctx) {
    return da::firmwareNumber(ctx.device.firmware) >= da::kFirmwareBeepAndNewBattery;
}

// The measured voltage: the device reading with the firmware's offset; a failed reading stays
// negative.
double measureVoltage(da::DirectAccess &da, const BatteryScale &scale) {
    // The sign is tested before the offset is added: with the newer firmware's 0.18367 a result of
    // -0.1 would become 0.08367 and pass for a measured voltage.
    const double raw = da.readBatteryVoltage();
    return raw < 0 ? raw : raw + scale.offset;
}

void putTrayUp(Context &ctx, const std::string &toolTip) {
    gui::App &app = ctx.app;
    // An icon that is already there keeps its old tool tip, so this can be called again during a
    // charge; setTrayTip is the way to change the text.
    if (!app.trayIconExists(kTrayCharging))
        app.addTrayIcon(kTrayCharging, kWinBattery, kPicTbBattery, toolTip);
}

// The monitor goes behind the tray icon during a charge; where the desktop has no notification
// area it stays in sight, since nothing could bring it back to cancel the charge.
void hideBehindTray(Context &ctx) {
    if (ctx.app.trayAreaAvailable()) ctx.app.showWindow(kWinBattery, false);
}

void setTrayTip(Context &ctx, const std::string &toolTip) {
    if (ctx.app.trayIconExists(kTrayCharging)) ctx.app.setTrayToolTip(kTrayCharging, toolTip);
}

bool haveHandle(Context &ctx) {
    return Connected_Library(ctx) != nullptr;
}

void startCharge(Context &ctx) {
    gui::App &app = ctx.app;
    BatteryState &st = battery(ctx);
    const std::string &model = ctx.device.model;
    if (libraryModel(model)) {
        // Nothing in the window, tray or flag changes until the charger has accepted the switch.
        if (!Library_SwitchCharger(ctx, true)) return;
        putTrayUp(ctx, model + " Akku wird geladen");
        hideBehindTray(ctx);
        app.setText(kGadBatteryCharge, "Abbrechen");
        setChargingFlag(ctx, 1);
        ctx.WriteSysLog("> Akku Laden manuell gestartet");
        Battery_LibraryStep(ctx);
        return;
    }
    // Measured before the start command, because the check gives a level only while the device is
    // idle; once it charges, the same call returns 0.
    const int level = Battery_DirectCheck(ctx);
    da::DirectAccess da = directAccess(ctx);
    if (da.startCharging() != 1) {
        ctx.WriteSysLog(level > 30 ? "# Fehler bei Kommando microKORVEX_StartCharging()!"
                                   : "# Fehler bei Kommando microKORVEX_SartCharging()!");
        ctx.log.WriteDeviceLog("Fehler Laden Start!");
        return;
    }
    ctx.WriteSysLog("> Akku Laden manuell gestartet bei" + std::to_string(level) + "%");
    if (level > 30) Battery_ShowStatus(ctx, 0, "Akku wird geladen");
    putTrayUp(ctx, model + " Akku wird geladen");
    hideBehindTray(ctx);
    app.setText(kGadBatteryCharge, "Abbrechen");
    // With the flag set here, the next check treats the charge as known and skips the branch for
    // charges started elsewhere.
    setChargingFlag(ctx, 1);
    // A new charge starts its own peak (older firmware took the idle reading as the peak).
    if (newerFirmware(ctx)) st.peakVoltage = 0.0f;
    // Opened only after the device accepted the start, so a refused start does not truncate the
    // log of the previous charge.
    ctx.log.OpenDeviceLog("Batt");
    ctx.log.WriteDeviceLog("Type:" + model + ", Firmware:V" + ctx.device.firmware +
                           ", Ser.-Nr.:" + ctx.device.serial + " ist Betriebsbereit");
    ctx.log.WriteDeviceLog("Ladevorgang gestartet bei " + std::to_string(level) + " %");
}

void cancelCharge(Context &ctx) {
    gui::App &app = ctx.app;
    if (ctx.dialogs().message("Achtung!", "Ladevorgang abbrechen?", gui::MsgIcon::Exclamation,
                              gui::MsgButtons::YesNo) != gui::MsgResult::Yes)
        return;
    if (libraryModel(ctx.device.model)) {
        if (!Library_SwitchCharger(ctx, false)) return;
        app.setText(kGadBatteryCharge, "Laden");
        // Cleared before the step runs: it then finds 0 as the earlier flag and does not close the
        // window the way it does for a charge that ended behind the tray icon.
        setChargingFlag(ctx, 0);
        ctx.WriteSysLog("> Akku Laden manuell abgebrochen!");
        Battery_LibraryStep(ctx);
        return;
    }
    da::DirectAccess da = directAccess(ctx);
    if (da.stopCharging() != 1) {
        ctx.WriteSysLog("# Fehler bei Kommando microKORVEX_StopCharging()!");
        ctx.log.WriteDeviceLog("Fehler Laden Stop!");
        return;
    }
    ctx.WriteSysLog("> Akku Laden manuell abgebrochen!");
    // The charge is over before the checks run: they then read the idle level instead of taking
    // the cancel for a finished charge (which would close the device log before its last line).
    setChargingFlag(ctx, 0);
    app.setText(kGadBatteryCharge, "Laden");
    const int level = Battery_DirectCheck(ctx);
    // Comes after the check because the check writes its own level text into the frame.
    Battery_ShowStatus(ctx, level, "Laden abgebrochen!");
    ctx.log.WriteDeviceLog("Ladevorgang manuel abgebrochen!");
    // Measures once more so that a voltage line can follow the cancel line; the log may be closed
    // only after this. If the check finds no device it closes the log itself, and the second close
    // does nothing.
    Battery_DirectCheck(ctx);
    ctx.log.CloseDeviceLog();
}

}  // namespace

void setChargingFlag(Context &ctx, uint8_t flag) {
    BatteryState &st = battery(ctx);
    // Both fields change together: the checks compare chargingFlag, while stepIndicator looks at
    // charging. Writing only one would leave the bar running after a charge or still during one.
    st.chargingFlag = flag;
    st.charging = flag != 0;
}

const BatteryScale &batteryScale(const std::string &firmwareText) {
    return da::firmwareNumber(firmwareText) >= da::kFirmwareBeepAndNewBattery ? kBatteryScaleNew
                                                                              : kBatteryScaleOld;
}

int levelFromVoltage(double v, const BatteryScale &s) {
    // On the newer scale 2.24 V gives (2.24 - 2.08) x 100 / 0.32 = 50, on the older one 0, since
    // 2.24 is below its 2.25. A failed, negative reading also gives 0, so callers must test the
    // voltage itself to notice the failure.
    if (v > s.full) return 100;
    if (v < s.empty) return 0;
    const long level = std::lround((v - s.empty) * 100.0 / (s.full - s.empty));
    return int(level < 0 ? 0 : level > 100 ? 100 : level);
}

void Create_BatteryMonitor(Context &ctx, bool visible) {
    ctx.get<BatteryWindow>().create(visible);
}

void BatteryWindow::create(bool visible) {
    gui::App &app = ctx_.app;
    Create_DevicePictures(app);
    app.openWindow(kWinBattery, {0, 0, 346, 146}, "Akkumonitor " + ctx_.device.model,
                   gui::kWinCentered | gui::kWinMinimize | (visible ? 0u : gui::kWinInvisible));
    app.addImage(kWinBattery, kGadBatteryPicture, {10, 12, 48, 48}, kPicBattery);
    app.addFrame(kWinBattery, kGadBatteryFrame, {68, 5, 272, 80}, "Geräte-Akku: <10%  Akku laden?");
    app.addProgressBar(kWinBattery, kGadBatteryProgress, {80, 36, 248, 22}, 0, 100);
    // The bar at 9 matches the "<10%" in the frame; both are placeholders until a check writes the
    // real status.
    app.setState(kGadBatteryProgress, 9);
    app.addButton(kWinBattery, kGadBatteryCharge, {68, 100, 128, 30}, "Laden");
    app.addButton(kWinBattery, kGadBatteryClose, {212, 100, 128, 30}, "Schließen");
}

void Battery_ShowStatus(Context &ctx, int level, const std::string &text) {
    ctx.app.setState(kGadBatteryProgress, level);
    ctx.app.setText(kGadBatteryFrame, text);
    // Limited before the cast, since a negative level such as -1 would otherwise be stored as 255.
    battery(ctx).chargeLevel = uint8_t(level < 0 ? 0 : level > 100 ? 100 : level);
}

// ---- library devices ------------------------------------------------------------------------

int Library_ReadBattery(Context &ctx) {
    if (!haveHandle(ctx)) return -1;
    OPX_BATTERY b{};
    if (!ctx.opx.api().OPX_ReadBatteryState(ctx.device.handle, &b)) {
        Report_LibraryError(ctx, kReportLogged);
        return -1;
    }
    BatteryState &st = battery(ctx);
    // For library devices this is simply the last voltage read; a running maximum is kept only in
    // Battery_DirectCheck.
    st.peakVoltage = b.voltage;
    st.chargeLevel = b.state;
    return b.state;
}

int Library_ReadCharger(Context &ctx) {
    if (!haveHandle(ctx)) return -1;
    uint8_t state = 0;
    if (!ctx.opx.api().OPX_GetChargerState(ctx.device.handle, &state)) {
        // A failed call leaves the charging flag as it was, so one missed answer does not look
        // like the end of a charge.
        Report_LibraryError(ctx, kReportLogged);
        return 0;
    }
    // A fault state still returns 1, because the state was read. The result says whether the flag
    // is up to date, not whether a charge runs; callers look at the flag for that.
    if (state > 2) {
        ctx.WriteSysLog("# Akku laden wegen Fehler abgebrochen.");
        ctx.WriteSysLog("# Fehler (Status = " + std::to_string(state) + ")");
        setChargingFlag(ctx, 0);
    } else {
        // 1 charging; 0 idle and 2 discharging are no charge.
        setChargingFlag(ctx, state == 1 ? 1 : 0);
    }
    return 1;
}

bool Library_SwitchCharger(Context &ctx, bool on) {
    // The charging flag is left alone here; the callers set it after a true result.
    if (!haveHandle(ctx)) return false;
    if (!ctx.opx.api().OPX_SetChargerState(ctx.device.handle, on ? 1 : 0)) {
        Report_LibraryError(ctx);
        return false;
    }
    return true;
}

void Battery_LibraryStep(Context &ctx) {
    gui::App &app = ctx.app;
    if (!app.windowExists(kWinBattery)) return;
    const int level = Library_ReadBattery(ctx);
    if (level < 0) return;
    // Must be saved before Library_ReadCharger overwrites the flag; the pair was = 1, now = 0 is
    // the only sign that a charge has ended.
    const uint8_t was = battery(ctx).chargingFlag;
    if (Library_ReadCharger(ctx) != 1) return;
    const uint8_t now = battery(ctx).chargingFlag;
    // The tray icon stands for a monitor waiting in the background. Without it the user has the
    // window in front, so it stays open and shows the level instead.
    if (was == 1 && now == 0 && app.trayIconExists(kTrayCharging)) {
        // The charge ended while the window was behind the tray icon.
        app.removeTrayIcon(kTrayCharging);
        app.closeWindow(kWinBattery);
        return;
    }
    // During a charge only the text is set; Battery_ShowStatus would also move the bar, which
    // stepIndicator is running.
    if (now == 1)
        app.setText(kGadBatteryFrame, "Akku wird geladen");
    else
        Battery_ShowStatus(ctx, level, "Akkulevel " + std::to_string(level) + "%");
}

// ---- direct-access devices --------------------------------------------------------------------

int Battery_DirectCheck(Context &ctx) {
    // After the port and connection tests, the device's charge state and the stored flag select
    // one of four cases: charging with flag 0 is a charge started elsewhere, charging with flag 1
    // goes on, idle with flag 1 has just finished, and idle with flag 0 leads to a level
    // measurement.
    gui::App &app = ctx.app;
    SysLog &log = ctx.log;
    if (!ctx.directPort.bound()) {
        ctx.WriteSysLog("# Check Akku Fehler USB Kommunikation");
        log.WriteDeviceLog("Error Libary!");
        log.CloseDeviceLog();
        return -1;
    }
    // Shared by the two ways a device can be missing: the connection check fails, or the device
    // stops answering when its charge state is read.
    const auto noDevice = [&] {
        ctx.WriteSysLog("# Check Akku no deviece connect");
        log.WriteDeviceLog("No device!");
        log.CloseDeviceLog();
        // Without the device no charge can go on.
        setChargingFlag(ctx, 0);
        return -2;
    };
    Check_Connection(ctx);
    if (app.windowExists(kWinMain)) ctx.links.frame->updateMainWindowState(2);
    if (!ctx.device.connected) return noDevice();
    BatteryState &st = battery(ctx);
    const bool newer = newerFirmware(ctx);
    const BatteryScale &scale = newer ? kBatteryScaleNew : kBatteryScaleOld;
    const std::string &model = ctx.device.model;
    da::DirectAccess da = directAccess(ctx);

    const int chargeState = da.readChargeState();
    // Any value but 1 would pass for idle below, so the error has to be asked for before the flag
    // is compared.
    if (chargeState != 1 && da.error() != da::kDaNoError) {
        // The device stopped answering after the connection check: that is no finished charge.
        ctx.directPort.close();
        ctx.device.connected = false;
        if (app.windowExists(kWinMain)) ctx.links.frame->updateMainWindowState(2);
        return noDevice();
    }
    if (chargeState == 1) {
        if (st.chargingFlag == 0) {
            // Started elsewhere, on the device for instance.
            if (newer) ctx.WriteSysLog("> Akku wird geladen");
            if (!app.windowExists(kWinBattery)) Create_BatteryMonitor(ctx, true);
            app.setText(kGadBatteryCharge, "Abbrechen");
            Battery_ShowStatus(ctx, 0, "Akku wird geladen");
            if (newer) setTrayTip(ctx, model + "Akku wird geladen");
            setChargingFlag(ctx, 1);
        }
        // A charge started elsewhere opens no device log here, so the log lines below may go
        // nowhere, but the peak is still followed.
        const double v = measureVoltage(da, scale);
        // From a peak of 0, readings of 2.20, 2.25 and 2.24 raise it twice; the third writes only
        // the "Charge:" line with a peak of 2.250. A failed reading is negative and cannot raise a
        // peak of 0 or more.
        if (v > st.peakVoltage) {
            st.peakVoltage = float(v);
            log.WriteDeviceLog((newer ? "*Upeek>" : "*U>") + fixed(st.peakVoltage, 3) + "V");
        }
        log.WriteDeviceLog("Charge:" + fixed(v, 6) + " U<>" + fixed(st.peakVoltage, 3) + "V");
        return 0;
    }

    if (st.chargingFlag != 0) {
        // The device has ended the charge.
        if (newer) ctx.WriteSysLog("> Akku fertig geladen");
        if (app.windowExists(kWinBattery)) {
            app.setText(kGadBatteryCharge, "Laden");
            Battery_ShowStatus(ctx, 100, "Akku fertig geladen");
            setTrayTip(ctx, model + "Akku fertig geladen");
        }
        // Cleared so that the finish is reported once; the next check of an idle device goes on to
        // measure the level.
        setChargingFlag(ctx, 0);
        const double v = measureVoltage(da, scale);
        log.WriteDeviceLog("Ready:" + fixed(v, 6) + "V");
        log.CloseDeviceLog();
        return 0;
    }

    const double v = measureVoltage(da, scale);
    // On older firmware the idle voltage is the starting peak of the next charge, so "*U>" lines
    // appear only once the voltage has risen above it.
    if (!newer) st.peakVoltage = float(v);
    const int level = levelFromVoltage(v, scale);
    // Tested first, because a negative voltage is also below scale.low and would open the monitor
    // with a request to charge at 0 %.
    if (v < 0) {
        ctx.WriteSysLog("# Fehler Akkuspannung lesen!");
        log.WriteDeviceLog("Error read voltage!");
    } else if (v < scale.low) {
        // Example for newer firmware: a reading of 2.05 becomes 2.23367, which is below 2.25, so
        // the monitor opens and asks to charge at 48 %.
        log.WriteDeviceLog("U<:" + fixed(v, 6) + "V");
        if (!app.windowExists(kWinBattery)) Create_BatteryMonitor(ctx, true);
        Battery_ShowStatus(ctx, level, "Akku nur noch " + std::to_string(level) + "% Akku jetzt laden?");
        setTrayTip(ctx, model + "Akkulevel" + std::to_string(level) + "%");
    } else {
        // With enough charge an open monitor is updated, but none is opened.
        log.WriteDeviceLog(fixed(v, 6) + "V");
        if (app.windowExists(kWinBattery))
            Battery_ShowStatus(ctx, level,
                               newer ? "Akku hat noch " + std::to_string(level) + "%"
                                     : "Akku hat noch" + std::to_string(level) + "% laden nicht nötig!");
        setTrayTip(ctx, model + "Akkulevel" + std::to_string(level) + "%");
    }
    // Battery_ShowStatus has not run when the reading failed or no window is open, so the level is
    // stored here for those cases as well.
    st.chargeLevel = uint8_t(level);
    return level;
}

// ---- the window and the event loop -----------------------------------------------------------

void Open_BatteryMonitor(Context &ctx) {
    gui::App &app = ctx.app;
    // Comes first because both the test below and the choice of path rely on the connection state
    // and model.
    Check_Connection(ctx);
    const std::string &model = ctx.device.model;
    if (!ctx.device.connected || !(libraryModel(model) || directBatteryModel(model))) return;
    if (!app.windowExists(kWinBattery)) {
        Create_BatteryMonitor(ctx, true);
        // Only a monitor opened by request stays on top; one that a check opens by itself does
        // not.
        app.setStayOnTop(kWinBattery, true);
    } else {
        // A monitor that waits behind the tray icon comes forward, as a click on the icon does.
        app.removeTrayIcon(kTrayCharging);
        app.showWindow(kWinBattery, true);
    }
    if (libraryModel(model))
        Battery_LibraryStep(ctx);
    else
        Battery_DirectCheck(ctx);
}

void Battery_ChargeButton(Context &ctx) {
    if (!ctx.app.windowExists(kWinBattery)) return;
    // The button's label decides what a click does, so every place that starts or ends a charge
    // must keep the label right, and both texts must match those used there exactly.
    if (ctx.app.text(kGadBatteryCharge) == "Abbrechen")
        cancelCharge(ctx);
    else
        startCharge(ctx);
}

void Battery_Close(Context &ctx) {
    gui::App &app = ctx.app;
    // The window is hidden rather than closed because later checks go on writing to its gadgets.
    // Without a notification area hideBehindTray does nothing, and the window stays in sight while
    // the charge runs.
    if (battery(ctx).chargingFlag != 0) {
        putTrayUp(ctx, ctx.device.model + " Akku wird geladen");
        hideBehindTray(ctx);
    } else {
        app.closeWindow(kWinBattery);
    }
}

void Battery_TrayClick(Context &ctx) {
    // With the icon gone, a library charge that ends now leaves the window open, and the next
    // close during a charge adds the icon again.
    ctx.app.removeTrayIcon(kTrayCharging);
    ctx.app.showWindow(kWinBattery, true);
}

void Battery_PeriodicCheck(Context &ctx) {
    if (!ctx.device.connected) return;
    gui::App &app = ctx.app;
    const std::string model = ctx.device.model;
    if (directBatteryModel(model)) {
        Battery_DirectCheck(ctx);
    } else if (libraryModel(model)) {
        // Without a window only the charger state is asked for, so an idle library device opens
        // nothing.
        if (app.windowExists(kWinBattery)) {
            Battery_LibraryStep(ctx);
        } else if (Library_ReadCharger(ctx) == 1 && battery(ctx).chargingFlag == 1) {
            // A charge runs (started on the device): follow it behind the tray icon (in sight
            // where the desktop has no notification area).
            Create_BatteryMonitor(ctx, !app.trayAreaAvailable());
            putTrayUp(ctx, model + " Akku wird geladen");
            app.setText(kGadBatteryFrame, "Akku wird geladen");
            // A new window has "Laden" on the button; without this change a click would start a
            // charge instead of cancelling the running one.
            app.setText(kGadBatteryCharge, "Abbrechen");
        }
    }
}

// ---- the window's object ---------------------------------------------------------------------

void BatteryWindow::route(Router &r) {
    // The handlers run long after route() has returned; capturing this reference ties them to the
    // Context itself, not to a local object.
    Context &ctx = ctx_;
    r.onCommands({kTbBattery, kTbPaletteBattery}, [&ctx](const gui::Event &) { Open_BatteryMonitor(ctx); });
    r.onGadget(kGadBatteryCharge, [&ctx](const gui::Event &e) {
        if (e.type == gui::GadgetEvent::Click) Battery_ChargeButton(ctx);
    });
    r.onGadget(kGadBatteryClose, [&ctx](const gui::Event &e) {
        if (e.type == gui::GadgetEvent::Click) Battery_Close(ctx);
    });
    // While charging the window goes behind the tray icon; a click on the icon brings it back.
    r.onClose(kWinBattery, [&ctx](const gui::Event &) { Battery_Close(ctx); });
    r.onTray(kTrayCharging, [&ctx](const gui::Event &) { Battery_TrayClick(ctx); });
}

void BatteryWindow::stepIndicator(uint32_t tick) {
    gui::App &app = ctx_.app;
    // A running bar, not a measurement.
    if (state_.charging && app.windowExists(kWinBattery) &&
        tick - state_.lastIndicatorMs >= kIndicatorStepMs) {
        // The bar's own position is the counter: after 100 comes 0, so one pass takes 101 steps of
        // at least 70 ms, about 7 seconds.
        int v = app.state(kGadBatteryProgress) + 1;
        app.setState(kGadBatteryProgress, v > 100 ? 0 : v);
        // Set to the current tick, so a late turn moves the bar one step and does not catch up.
        // The unsigned difference survives the tick's wrap: from 4294967290 to 64 is 70.
        state_.lastIndicatorMs = tick;
    }
}

}  // namespace wb
