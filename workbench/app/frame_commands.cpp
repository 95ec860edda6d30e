#include "app/frame_commands.h"

#include "app/commands.h"
#include "core/help.h"
#include "app/data_import.h"
#include "app/shutdown.h"
#include "core/context.h"
#include "core/ids.h"
#include "core/router.h"
#include "devices/device_manager.h"
#include "devices/device_backups.h"
#include "devices/update.h"

namespace wb {

void FrameCommands::route(Router &r) {
    Context &ctx = ctx_;
    SettingsRecord &s = ctx.settings;
    const auto help = [&ctx](const char *topic) { return [&ctx, topic](const gui::Event &) { Show_Help(ctx, topic); }; };
    const auto url = [&ctx](auto address) { return [&ctx, address](const gui::Event &) { ctx.dialogs().openExternal(address()); }; };
    const auto about = [&ctx](const gui::Event &) { Show_AboutBox(ctx); };

    // ---- main window (menu 8, toolbar 9)
    r.onCommand(kCmdQuit, [&ctx](const gui::Event &) {
        if (Ask_SaveBeforeEnd(ctx)) Quit_MainWindow(ctx);
    });
    r.onCommand(kCmdDeviceManager, [&ctx](const gui::Event &) {
        if (ctx.app.windowExists(kWinDeviceManager)) ctx.app.showWindow(kWinDeviceManager);
    });
    r.onCommand(kCmdSoftwareCheck, [&ctx](const gui::Event &) {
        ctx.get<Updater>().manualSoftwareCheck([&ctx] { return Ask_SaveBeforeEnd(ctx); }, ctx.newsFlag);
    });
    r.onCommand(kCmdAutoSoftwareCheck,
                [&ctx, &s](const gui::Event &e) { Toggle_SettingsFlag(ctx, s.autoSoftwareCheck, kMenuMain, e.id); });
    r.onCommand(kCmdFirmwareCheck, [&ctx](const gui::Event &) {
        ctx.get<Updater>().firmwareCheckFromMenu(ctx.device.model, ctx.device.firmware);
    });
    r.onCommand(kCmdAutoFirmwareCheck,
                [&ctx, &s](const gui::Event &e) { Toggle_SettingsFlag(ctx, s.autoFirmwareCheck, kMenuMain, e.id); });
    r.onCommand(kCmdFirmwareUpdate, [&ctx](const gui::Event &) {
        if (Ask_SaveBeforeEnd(ctx)) ctx.get<Updater>().firmwareUpdate(ctx.device.model, ctx.device.firmware);
    });
    r.onCommands({kCmdHelp, kTbHelp, kKeyMainHelp}, help("KORVEX/KORVEX.htm"));
    r.onCommand(kCmdSoftwareInfo, about);
    r.onCommands({kCmdImportData, kCmdNoDeviceImport}, [&ctx](const gui::Event &) { Import_ProgramData(ctx, ""); });
    r.onCommands({kCmdRestoreBackup, kCmdNfRestoreBackup}, [&ctx](const gui::Event &) { Restore_DeviceBackup(ctx); });
    r.onCommands({kCmdExportData, kCmdNoDeviceExportData}, [&ctx](const gui::Event &) { Export_ProgramData(ctx); });
    r.onCommands({kCmdSupportBundle, kCmdNoDeviceSupportBundle, kCmdNfSupportBundle},
                 [&ctx](const gui::Event &) { Create_SupportBundle(ctx); });
    r.onCommand(kCmdContactMail, url([&ctx] { return "mailto:" + ctx.vendor.contactMail; }));
    r.onCommand(kCmdForum, url([&ctx] { return ctx.vendor.forumUrl; }));
    r.onCommand(kCmdShop, url([&ctx] { return ctx.vendor.shopUrl; }));
    r.onCommand(kCmdWebAddress, url([&ctx] { return ctx.vendor.vendorBaseUrl; }));

    // ---- no-device window (menu 19, toolbar 20)
    r.onCommand(kCmdSequenceMode, [&ctx](const gui::Event &) { Switch_ToSequenceView(ctx); });
    r.onCommand(kCmdNoDeviceQuit, [&ctx](const gui::Event &) { Quit_NoDeviceWindow(ctx); });
    r.onCommands({kCmdNoDeviceHelp, kTbNoDeviceHelp, kKeyNoDeviceHelp}, help("KORVEX.htm"));
    r.onCommand(kCmdNoDeviceInfo, about);
    r.onCommand(kCmdNoDeviceContact, url([&ctx] { return ctx.vendor.vendorBaseUrl + "/html/kontakt.html"; }));
    r.onCommand(kCmdNoDeviceWeb, url([&ctx] { return ctx.vendor.vendorBaseUrl; }));

    // ---- NF-wave window (menu 6): settings flags, firmware message, help, about box, device info
    r.onCommand(kCmdNfAutoSoftware,
                [&ctx, &s](const gui::Event &e) { Toggle_SettingsFlag(ctx, s.autoSoftwareCheck, kMenuNfWave, e.id); });
    r.onCommand(kCmdNfAutoFirmware,
                [&ctx, &s](const gui::Event &e) { Toggle_SettingsFlag(ctx, s.autoFirmwareCheck, kMenuNfWave, e.id); });
    r.onCommand(kCmdNfAlwaysSave, [&ctx, &s](const gui::Event &e) {
        Toggle_SettingsFlag(ctx, s.alwaysSaveMeasurements, kMenuNfWave, e.id);
    });
    r.onCommand(kCmdNfFirmwareCheck, [&ctx](const gui::Event &) {
        ctx.dialogs().message("Gerät:", "Es ist zur Zeit kein Update verfügbar\nIhr Gerät ist auf dem neuesten Stand",
                              gui::MsgIcon::Information);
    });
    r.onCommands({kCmdNfHelp, kTbNfHelp, kKeyNfHelp}, help("NF/NF.htm"));
    r.onCommand(kCmdNfAbout, about);
    r.onCommands({kCmdNfDeviceInfo, kTbNfDeviceInfo}, [&ctx](const gui::Event &) { Show_DeviceInfo(ctx, false); });

    // ---- help of the other windows
    r.onCommands({kCmdNoteHelp, kKeyNoteHelp}, help("KORVEX/KORVEX_KSQ/KORVEX_Notiz.htm"));
    r.onCommands({kTbSymbolHelp, kKeySymbolHelp}, help("KORVEX/KORVEX_KSQ/KORVEX_Symbolansicht.htm"));
    r.onCommands({kCmdDbHelp, kKeyDbHelp}, help("KORVEX/KORVEX_Datenbank.htm"));
    r.onCommands({kCmdDmHelp, kTbDmHelp, kKeyDmHelp}, help("KORVEX/KORVEX_DeviceSequenzdaten.htm"));
    r.onCommands({kCmdTmHelp, kKeyTmHelp}, help("KORVEX/KORVEX_DeviceTimer.htm"));

    // ---- the medium and group chooser (17)
    r.onGadget(kGadChooserTree, [&ctx](const gui::Event &e) {
        if (e.type == gui::GadgetEvent::ItemSelected || e.type == gui::GadgetEvent::Click)
            ctx.app.setEnabled(kGadChooserOk, ctx.app.state(kGadChooserTree) >= 0);
    });
    r.onGadget(kGadChooserCancel, [&ctx](const gui::Event &) { ctx.app.closeWindow(kWinChooser); });

    // ---- close boxes. 6 NF-wave, 10 battery monitor, 12 notes, 13 palette editor, 15 sequence
    // database, 16 data manager, 19 timer programs and 20 device manager close through their own
    // windows (save questions, remembered settings, hidden windows).
    const auto justClose = [&ctx](const gui::Event &e) { ctx.app.closeWindow(e.window); };
    for (int window : {kWinNfDatabase, kWinSymbolView, kWinChooser, kWinSequenceDoctor}) r.onClose(window, justClose);
    r.onClose(kWinMain, [&ctx](const gui::Event &) {
        if (Ask_SaveBeforeEnd(ctx)) Close_MainWindow(ctx);
    });
    r.onClose(kWinNoDevice, [&ctx](const gui::Event &) { Close_NoDeviceWindow(ctx); });
    r.onClose(kWinCombine, [&ctx](const gui::Event &) {
        ctx.app.enableWindow(kWinMain, true);
        ctx.app.closeWindow(kWinCombine);
    });
}

}  // namespace wb
