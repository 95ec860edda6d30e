/*
 * Works out which commands of the main window can be used for the current device and the open
 * sequences, and applies the result. The rules are a plain function: they turn a mode and a
 * snapshot of inputs into a list of changes and touch no window. The update takes the snapshot
 * from the context, runs the rules and carries the list out. While doing so it adds conditions the
 * rules do not know, namely whether a command has a handler and whether a device data window is
 * open. When the device is lost it also closes the windows that depend on it.
 */
#include "app/main_state.h"

#include "app/commands.h"
#include "common/device_models.h"
#include "core/context.h"
#include "core/ids.h"
#include "devices/device_manager.h"
#include "programs/timer_window.h"

namespace wb {

namespace {

// Tells what the model can do, not whether a device is connected; mode 1 uses it alone, mode 2
// adds the connection.
bool sendsSequences(const common::DeviceModel &kind) {
    return kind.has(common::kCapSendSequence);
}

std::string mainTitle(const std::string &type) {
    return "Lumivane " + type + " (Sequenzansicht)      ";
}

// Menu entry and toolbar button of one command have separate numbers; setting them together keeps
// the two from drifting apart.
void both(MainStateChanges &c, int menuCommand, int toolbarCommand, bool enable) {
    c.menuEnabled.push_back({menuCommand, enable});
    c.toolbarEnabled.push_back({toolbarCommand, enable});
}

}  // namespace

// The result holds only what the mode names, and a mode other than 0, 1 or 2 gives an empty result
// that changes nothing.
MainStateChanges mainWindowStateRules(int mode, const MainStateInputs &in) {
    MainStateChanges c;
    const common::DeviceModel &kind = common::deviceModel(in.deviceType);
    const bool timers = kind.has(common::kCapTimers);
    const bool mains = kind.has(common::kCapMainsPowered);
    if (mode == 0) {
        c.title = mainTitle(in.deviceType);
        for (int cmd :
             {kCmdOpenFile, kCmdQuit, kCmdOpenDatabase, kCmdViewSequence, kCmdViewRuns, kCmdSoftwareCheck,
              kCmdAutoSoftwareCheck, kCmdAutoFirmwareCheck, kCmdHelp, kCmdSoftwareInfo, kCmdDeviceInfo})
            c.menuEnabled.push_back({cmd, true});
        for (int cmd : {kTbDatabase, kTbOpenFile, kTbConnect, kTbHelp})
            c.toolbarEnabled.push_back({cmd, true});
        // These commands work on open sequences, so they start disabled; mode 1 enables them once
        // there is something to work on.
        both(c, kCmdPrint, kTbPrint, false);
        c.menuEnabled.push_back({kCmdNfTherapy, false});
        both(c, kCmdSendToDevice, kTbSend, false);
        both(c, kCmdDoctor, kTbDoctor, false);
        both(c, kCmdCombine, kTbCombine, false);
        c.menuEnabled.push_back({kCmdTextExport, false});
        both(c, kCmdAddNote, kTbNote, false);
        c.menuEnabled.push_back({kCmdSendMail, false});
        c.menuEnabled.push_back({kCmdToSymbols, false});
        both(c, kCmdCloseAll, kTbCloseAll, false);
        c.menuEnabled.push_back({kCmdBeep, false});
        c.toolbarEnabled.push_back({kTbSave, false});
        c.menuEnabled.push_back({kCmdSequenceData, in.libraryConnection});
        c.menuEnabled.push_back({kCmdFirmwareCheck, in.libraryConnection});
        c.menuEnabled.push_back({kCmdFirmwareUpdate, in.libraryConnection});
        // Two conditions: a held library connection and a model with timers. The device manager
        // below needs only one device in the last listing, connected or not.
        c.menuEnabled.push_back({kCmdTimerPrograms, in.libraryConnection && timers});
        c.menuEnabled.push_back({kCmdDeviceManager, in.devicesFound >= 1});
        c.menuChecked.push_back({kCmdViewSequence, true});
        c.menuChecked.push_back({kCmdViewRuns, false});
        c.menuChecked.push_back({kCmdAutoSoftwareCheck, in.autoSoftwareCheck});
        c.menuChecked.push_back({kCmdAutoFirmwareCheck, in.autoFirmwareCheck});
        // The battery monitor of the models the sequence view is for.
        c.toolbarEnabled.push_back(
            {kTbBattery, kind.has(common::kCapBattery) && kind.window == common::DeviceWindow::Sequences});
        c.gadgetEnabled = {{kGadSlotOption1, false}, {kGadSlotOption2, false}, {kGadSlotOption3, false}};
        c.selectedOption = kGadSlotOption1;
        c.statusText = "";
    } else if (mode == 1) {
        const int n = in.openSequences;
        for (int cmd : {kCmdPrint, kCmdOpenDatabase, kCmdAddNote, kCmdTextExport, kCmdSendMail,
                        kCmdViewSequence, kCmdViewRuns, kCmdToSymbols, kCmdCloseAll})
            c.menuEnabled.push_back({cmd, true});
        for (int cmd : {kTbDatabase, kTbNote, kTbPrint, kTbOpenFile, kTbSave, kTbCloseAll, kTbConnect})
            c.toolbarEnabled.push_back({cmd, true});
        // The model alone decides here. Mode 2 is stricter and also wants a connected device and
        // at least one open element.
        both(c, kCmdSendToDevice, kTbSend, sendsSequences(kind));
        c.gadgetEnabled.push_back({kGadSlotOption1, true});
        bool doctor = true;
        bool combine = false;
        // Black is set on each mode 1 update, so the red of an exceeded limit goes away once
        // enough sequences are closed.
        gui::Rgb status = gui::kBlack;
        if (n > 1) {
            c.gadgetEnabled.push_back({kGadSlotOption2, true});
            c.selectedOption = kGadSlotOption2;
            // The limit counts the elements of the open sequences together: 1200 + 800 = 2000 can
            // still be combined, 1200 + 801 = 2001 disables the command and turns the status red.
            combine = in.openElements <= 2000;
            if (!combine) status = gui::Rgb(255, 0, 0);
        }
        // Three sequences pass through both blocks: option 3 replaces option 2 as the selection,
        // combining stays as decided above, and the doctor command goes off. With one sequence
        // neither block runs and the selection is left alone.
        if (n > 2) {
            c.gadgetEnabled.push_back({kGadSlotOption3, true});
            c.selectedOption = kGadSlotOption3;
            doctor = false;
        }
        both(c, kCmdDoctor, kTbDoctor, doctor);
        both(c, kCmdCombine, kTbCombine, combine);
        c.statusText = "Gesamt: " + std::to_string(in.openElements) + " Elemente geöffnet";
        c.statusColour = status;
    } else if (mode == 2) {
        // For a model that cannot send, the send command and the tip of the connect button keep
        // their state.
        if (sendsSequences(kind)) {
            bool send = in.connected && in.openElements > 0;
            both(c, kCmdSendToDevice, kTbSend, send);
            c.toolbarToolTips.push_back({kTbConnect, send ? "Geräteinfo" : "Gerät verbinden"});
        }
        if (in.libraryConnection) {
            c.menuEnabled.push_back({kCmdSequenceData, true});
            c.menuEnabled.push_back({kCmdFirmwareCheck, true});
            c.menuEnabled.push_back({kCmdFirmwareUpdate, true});
            c.menuEnabled.push_back({kCmdTimerPrograms, timers});
            c.toolbarEnabled.push_back({kTbBattery, !mains});
        } else {
            for (int cmd : {kCmdSequenceData, kCmdFirmwareCheck, kCmdFirmwareUpdate, kCmdTimerPrograms})
                c.menuEnabled.push_back({cmd, false});
            // A device can be connected without a library handle; if its model has the beep
            // capability, it gets the beep entry and the battery button this way.
            if (in.connected && kind.has(common::kCapBeep)) {
                c.menuEnabled.push_back({kCmdBeep, true});
                c.menuChecked.push_back({kCmdBeep, in.beep == 1});
                c.toolbarEnabled.push_back({kTbBattery, true});
            } else {
                c.menuEnabled.push_back({kCmdBeep, false});
                c.toolbarEnabled.push_back({kTbBattery, false});
                // Reached when there is no library handle and the device is either not connected
                // or lacks the beep capability, so the windows that need a device have to go.
                c.dropDeviceWindows = true;
            }
        }
        c.menuEnabled.push_back({kCmdDeviceManager, in.devicesFound >= 1});
        c.title = mainTitle(in.deviceType);
    }
    return c;
}

void Update_MainWindowState(Context &ctx, int mode) {
    gui::App &app = ctx.app;
    // The rules may be asked for while the main window is closed; there is nothing to set then.
    if (!app.windowExists(kWinMain)) return;
    MainStateInputs in;
    in.deviceType = ctx.device.model;
    in.libraryConnection = ctx.device.handle != 0;
    in.connected = ctx.device.connected;
    in.devicesFound = ctx.device.devicesFound;
    in.autoSoftwareCheck = ctx.settings.autoSoftwareCheck != 0;
    in.autoFirmwareCheck = ctx.settings.autoFirmwareCheck != 0;
    in.openSequences = ctx.links.sequences->openSequenceCount();
    in.openElements = ctx.links.sequences->openElementCount();
    in.beep = ctx.device.beep;
    MainStateChanges c = mainWindowStateRules(mode, in);

    // "Sequenzdaten" and "Timer Programme" wait for the data manager and the timer programs
    // window to close, whichever update runs while one of them is open.
    const bool deviceDataWindowOpen =
        app.windowExists(kWinDataManager) || app.windowExists(kWinTimerPrograms);
    if (c.title) app.setWindowTitle(kWinMain, *c.title);
    // The pair is taken by value, so switching "on" off here does not alter the list of changes.
    for (auto [cmd, on] : c.menuEnabled) {
        if (deviceDataWindowOpen && (cmd == kCmdSequenceData || cmd == kCmdTimerPrograms)) on = false;
        app.setMenuItemEnabled(kMenuMain, cmd, on && ctx.router.hasCommand(cmd));
    }
    for (auto [cmd, on] : c.toolbarEnabled)
        app.setToolBarButtonEnabled(kToolBarMain, cmd, on && ctx.router.hasCommand(cmd));
    for (auto [cmd, on] : c.menuChecked) app.setMenuItemChecked(kMenuMain, cmd, on);
    for (auto &[cmd, tip] : c.toolbarToolTips) app.setToolBarToolTip(kToolBarMain, cmd, tip);
    for (auto [gadget, on] : c.gadgetEnabled) app.setEnabled(gadget, on);
    // An optional without a value means the mode has no say, and the control keeps what it shows.
    if (c.selectedOption) app.setState(*c.selectedOption, 1);
    if (c.statusText) app.setText(kGadMainStatus, *c.statusText);
    if (c.statusColour) app.setColor(kGadMainStatus, gui::ColorRole::Front, *c.statusColour);
    if (c.dropDeviceWindows) {
        app.closeWindow(kWinBattery);
        app.removeTrayIcon(kTrayCharging);
        // This branch comes first in the chain, so a window with unwritten changes is neither
        // disabled nor closed.
        if (app.windowExists(kWinTimerPrograms) && ctx.get<TimerWindow>().state().keptOnLostConnection) {
            // A write lost the connection: the window keeps the changes it could not write
            // (the write has said so) until the device is back or the user lets them go.
        } else if (app.windowExists(kWinTimerPrograms)) {
            // Disabled before the message appears, so that the window takes no input while the
            // user reads it.
            app.enableWindow(kWinTimerPrograms, false);
            ctx.dialogs().message(
                "USB Geräte:",
                "Die Verbindung zum Gerät ist unterbrochen!\nDas Timerfenster wird geschlossen.",
                gui::MsgIcon::Exclamation);
            app.closeWindow(kWinTimerPrograms);
        } else if (app.windowExists(kWinDataManager)) {
            app.enableWindow(kWinDataManager, false);
            ctx.dialogs().message(
                "USB Geräte:",
                "Die Verbindung zum Gerät ist unterbrochen!\nDer Sequenzdaten-Manager wird geschlossen.",
                gui::MsgIcon::Exclamation);
            app.closeWindow(kWinDataManager);
        }
    }
}

// Applies the conditions for just these two entries, without running a whole mode. The windows are
// looked up at the time of the call, so one that calls this on closing must already be gone, or
// both entries stay disabled. With a handle held, both windows closed and a model without timers,
// only "Sequenzdaten" is enabled.
void Update_DeviceDataEntries(Context &ctx) {
    gui::App &app = ctx.app;
    if (!app.menuExists(kMenuMain)) return;
    const bool free =
        ctx.device.handle != 0 && !app.windowExists(kWinDataManager) && !app.windowExists(kWinTimerPrograms);
    app.setMenuItemEnabled(kMenuMain, kCmdSequenceData, free && ctx.router.hasCommand(kCmdSequenceData));
    app.setMenuItemEnabled(
        kMenuMain, kCmdTimerPrograms,
        free && ctx.device.kind().has(common::kCapTimers) && ctx.router.hasCommand(kCmdTimerPrograms));
}

}  // namespace wb
