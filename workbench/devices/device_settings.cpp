#include "devices/device_settings.h"

#include <cstdlib>

#include "common/cp1252.h"
#include "common/device_models.h"
#include "core/context.h"
#include "core/ids.h"
#include "core/library_errors.h"
#include "core/links.h"
#include "devices/device_manager.h"

namespace wb {

namespace {

std::string fromLibrary(const char *s) {
    return s ? common::cp1252ToUtf8(s) : std::string();
}

// Characters a device keeps of its name: 16 on the register-protocol models, 48 on the others.
size_t nameFieldLength(const std::string &model) {
    return common::deviceModel(model).nameLength;
}

}  // namespace

int Read_DeviceConfig(Context &ctx) {
    const OpxApi *api = Connected_Library(ctx);
    if (!api) return -1;
    const OPX_CONNECTION h = ctx.device.handle;
    if (!api->OPX_ReadConfiguration(h)) {
        Report_LibraryError(ctx);
        return 0;
    }
    const std::string light = fromLibrary(api->OPX_GetConfigValue(h, kConfigLight));
    const std::string beep = fromLibrary(api->OPX_GetConfigValue(h, kConfigBeep));
    const std::string lock = fromLibrary(api->OPX_GetConfigValue(h, kConfigLock));
    ctx.WriteSysLog("Config Light: " + light);
    ctx.WriteSysLog("Config Beep: " + beep);
    ctx.WriteSysLog("Config Lock: " + lock);
    ctx.deviceState.lockState = uint8_t(std::atoi(lock.c_str()));
    ctx.WriteSysLog("* Ok Read_DeviceConfig " + ctx.device.model);
    return 1;
}

int Write_DeviceConfig(Context &ctx, int id, const std::string &value) {
    const OpxApi *api = Connected_Library(ctx);
    if (!api) return -1;
    const OPX_CONNECTION h = ctx.device.handle;
    // Read first, so that the other variables keep the device's values.
    if (!api->OPX_ReadConfiguration(h)) {
        Report_LibraryError(ctx);
        return 0;
    }
    // An invalid id or value shows as the failure of the write below.
    api->OPX_SetConfigValue(h, id, common::utf8ToCp1252(value).c_str());
    if (!api->OPX_WriteConfiguration(h)) {
        Report_LibraryError(ctx);
        return 0;
    }
    ctx.WriteSysLog("* Ok WriteDeviceConfig " + ctx.device.model);
    return 1;
}

int Set_DeviceClock(Context &ctx, bool fromMenu) {
    const OpxApi *api = Connected_Library(ctx);
    if (!api) return -1;
    if (!api->OPX_WriteDeviceTime(ctx.device.handle, ctx.now())) {
        Report_LibraryError(ctx);
        return 0;
    }
    ctx.WriteSysLog("* " + ctx.device.model + " Uhr wurde synchronisiert");
    if (fromMenu)
        ctx.dialogs().message(ctx.device.model, "Uhr wurde Synchronisiert", gui::MsgIcon::Information);
    return 1;
}

int Store_DeviceName(Context &ctx) {
    gui::App &app = ctx.app;
    if (!app.windowExists(kWinDeviceManager)) return 0;
    const OpxApi *library = Connected_Library(ctx, NoConnection::ErrorText);
    if (!library) return 0;
    const OpxApi &api = *library;
    // The device keeps only so many characters; what it keeps is what the field and the log show.
    std::string wire = common::utf8ToCp1252(app.text(kGadDeviceName));
    if (wire.size() > nameFieldLength(ctx.device.model)) {
        wire.resize(nameFieldLength(ctx.device.model));
        app.setText(kGadDeviceName, common::cp1252ToUtf8(wire));
    }
    const std::string name = common::cp1252ToUtf8(wire);
    if (!api.OPX_SetDeviceName(ctx.device.handle, wire.c_str())) {
        // The connection stays: the device keeps its old name.
        Report_LibraryError(ctx, {ErrorStep::LogPlain, ErrorStep::Message});
        return 0;
    }
    ctx.WriteSysLog("* Ok WriteDeviceName " + name + " in " + ctx.device.model);
    return 1;
}

int Read_MicroBeepState(Context &ctx) {
    if (da::firmwareNumber(ctx.device.firmware) < da::kFirmwareBeepAndNewBattery) return 255;
    return directAccess(ctx).readBeepState();
}

void Toggle_MicroBeep(Context &ctx) {
    Check_Connection(ctx);
    if (!ctx.device.connected || !ctx.device.kind().has(common::kCapBeep)) return;
    da::DirectAccess da = directAccess(ctx);
    const int state = Read_MicroBeepState(ctx);
    if (state == 1) {
        if (da.beepOff() == -1) ctx.WriteSysLog("# Fehler bei Kommando microKORVEX_DisableBeep()!");
    } else if (state == 0) {
        da.beepOn();
    } else {
        ctx.WriteSysLog("# Fehler bei Kommando microKORVEX_GetBeepState()!");
    }
    ctx.device.beep = uint8_t(Read_MicroBeepState(ctx));
    if (ctx.app.windowExists(kWinMain)) ctx.links.frame->updateMainWindowState(2);
}

int Ask_TimerSave(Context &ctx, const std::function<int()> &writeTimers, bool *declined) {
    DeviceState &st = ctx.deviceState;
    if (!st.timerDataChanged) return 1;
    // The device the timer programs were read from, also while it is not connected.
    const std::string &model = ctx.links.programs->timerProgramsModel();
    const gui::MsgResult r = ctx.dialogs().message(
        "Änderungen speichern:", "Möchten Sie die geänderten Daten im Gerät " + model + " aktualisieren?",
        gui::MsgIcon::Question, gui::MsgButtons::YesNoCancel);
    // A failed write keeps the window (and the program) open: the error has been shown.
    if (r == gui::MsgResult::Yes) return Write_TimersAndLock(ctx, writeTimers) ? 1 : 0;
    if (r == gui::MsgResult::No) {
        st.timerDataChanged = false;
        if (declined) *declined = true;
        return 1;
    }
    return 0;
}

bool Write_TimersAndLock(Context &ctx, const std::function<int()> &writeTimers) {
    // Both writes report their own errors; the lock is written whatever the timers gave, unless
    // there was no device of theirs to write to (-1).
    const int timers = writeTimers ? writeTimers() : 1;
    if (timers == -1) return false;
    Write_DeviceConfig(ctx, kConfigLock, std::to_string(ctx.deviceState.lockState));
    return timers == 1;
}

}  // namespace wb
