#include "app/frame_commands.h"

#include "app/commands.h"
#include "core/help.h"
#include "core/context.h"
#include "core/ids.h"
#include "core/router.h"
#include "devices/device_manager.h"
#include "devices/device_backups.h"

namespace wb {

void FrameCommands::route(Router &r) {
    Context &ctx = ctx_;
    SettingsRecord &s = ctx.settings;

    // ---- NF-wave window (menu 6): settings flags, firmware message, help, about box, device info
    r.onCommand(kCmdNfAutoSoftware, toggleCommand(ctx, s.autoSoftwareCheck, kMenuNfWave));
    r.onCommand(kCmdNfAutoFirmware, toggleCommand(ctx, s.autoFirmwareCheck, kMenuNfWave));
    r.onCommand(kCmdNfAlwaysSave, toggleCommand(ctx, s.alwaysSaveMeasurements, kMenuNfWave));
    r.onCommand(kCmdNfFirmwareCheck, [&ctx](const gui::Event &) {
        ctx.dialogs().message("Gerät:", "Es ist zur Zeit kein Update verfügbar\nIhr Gerät ist auf dem neuesten Stand",
                              gui::MsgIcon::Information);
    });
    r.onCommands({kCmdNfHelp, kTbNfHelp, kKeyNfHelp}, helpCommand(ctx, "NF/NF.htm"));
    r.onCommand(kCmdNfAbout, aboutCommand(ctx));
    r.onCommand(kCmdNfRestoreBackup, [&ctx](const gui::Event &) { Restore_DeviceBackup(ctx); });
    r.onCommand(kCmdNfSupportBundle, [&ctx](const gui::Event &) { Create_SupportBundle(ctx); });
    r.onCommands({kCmdNfDeviceInfo, kTbNfDeviceInfo}, [&ctx](const gui::Event &) { Show_DeviceInfo(ctx, false); });

    // ---- help of the other windows
    r.onCommands({kCmdTmHelp, kKeyTmHelp}, helpCommand(ctx, "KORVEX/KORVEX_DeviceTimer.htm"));

    // ---- close boxes. 6 NF-wave, 10 battery monitor, 12 notes, 13 palette editor, 15 sequence
    // database, 19 timer programs and 20 device manager close through their own windows (save
    // questions, remembered settings, hidden windows), as do the sequence area's windows.
    const auto justClose = [&ctx](const gui::Event &e) { ctx.app.closeWindow(e.window); };
    for (int window : {kWinNfDatabase}) r.onClose(window, justClose);
}

}  // namespace wb
