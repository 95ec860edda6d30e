/*
 * Routes commands, gadget events, window closes and tray clicks by their id to the handlers of the
 * device manager, the device settings and the battery monitor. A result of true means the event
 * belongs here, even if nothing was done; false leaves it to others. The periodic check is driven
 * by time instead and looks at the connection before the battery.
 */
#include "devices/device_dispatch.h"

#include "devices/battery.h"
#include "devices/device_manager.h"
#include "devices/device_settings.h"
#include "core/context.h"
#include "core/links.h"
#include "core/ids.h"

namespace wb {

// Answers without running anything. Its cases must match those of Devices_Menu: an id added only
// here would be claimed but never carried out.
bool Devices_HandlesCommand(int command) {
    switch (command) {
        case kCmdDeviceInfo:
        case kTbConnect:
        case kCmdBeep:
        case kTbBattery:
        case kTbPaletteDeviceInfo:
        case kTbPaletteBattery:
        case kCmdConnectDevice:
        case kTbNoDeviceConnect:
        case kKeyDeviceManagerReturn:
            return true;
        default:
            return false;
    }
}

bool Devices_Menu(Context &ctx, int command) {
    switch (command) {
        case kCmdDeviceInfo:
        case kTbConnect:
            Show_DeviceInfo(ctx, true);
            return true;
        case kCmdBeep:
            Toggle_MicroBeep(ctx);
            return true;
        case kTbPaletteDeviceInfo:
            Show_DeviceInfo(ctx, false);
            return true;
        case kTbBattery:
        case kTbPaletteBattery:
            Open_BatteryMonitor(ctx);
            return true;
        case kCmdConnectDevice:
        case kTbNoDeviceConnect:
            // The flag only changes the logged wording, menu or button.
            Detect_FromNoDeviceWindow(ctx, false);
            return true;
        case kKeyDeviceManagerReturn:
            Store_DeviceName(ctx);
            return true;
        default:
            return false;
    }
}

bool Devices_Gadget(Context &ctx, const gui::Event &e) {
    // The device manager sees each event first; the switch gets what it did not take.
    if (DeviceManager_Gadget(ctx, e)) return true;
    const bool click = e.type == gui::GadgetEvent::Click;
    switch (e.id) {
        case kGadNoDeviceConnect:
            // Other event types of these gadgets are consumed without effect.
            if (click) Detect_FromNoDeviceWindow(ctx, true);
            return true;
        case kGadBatteryCharge:
            if (click) Battery_ChargeButton(ctx);
            return true;
        case kGadBatteryClose:
            if (click) Battery_Close(ctx);
            return true;
        default:
            return false;
    }
}

bool Devices_Close(Context &ctx, int window) {
    if (window == kWinBattery) {
        Battery_Close(ctx);
        return true;
    }
    if (window == kWinDeviceManager) {
        // Hidden, not closed, because Check_Connection works with this window's list.
        ctx.app.showWindow(kWinDeviceManager, false);
        return true;
    }
    return false;
}

bool Devices_Tray(Context &ctx, int tray) {
    if (tray != kTrayCharging) return false;
    Battery_TrayClick(ctx);
    return true;
}

void Devices_PeriodicCheck(Context &ctx) {
    // Every connected library device is checked once a minute, also one without a battery to
    // read (the K20): an unplugged one is noticed within the minute. The direct-access devices
    // are checked by their battery and measurement checks.
    if (ctx.device.handle != 0) {
        Check_Connection(ctx);
        if (ctx.app.windowExists(kWinMain)) ctx.links.frame->updateMainWindowState(2);
        // The check may just have dropped the device, leaving no battery to read.
        if (!ctx.device.connected) return;
    }
    Battery_PeriodicCheck(ctx);
}

}  // namespace wb
