/*
 * Connects the commands of the main window's menu, the help button and the F1 key to the code that
 * carries them out, by registering handlers on the router. A handler captures the context, not the
 * window object, and reads the device model, firmware and vendor addresses from it when needed.
 * Quitting, the firmware update and the close box go ahead only if Ask_SaveBeforeEnd returns true;
 * a false answer leaves the window as it is.
 */
#include "app/main_window.h"

#include "app/commands.h"
#include "app/data_import.h"
#include "app/shutdown.h"
#include "core/context.h"
#include "core/help.h"
#include "core/ids.h"
#include "core/router.h"
#include "devices/device_backups.h"
#include "devices/update.h"

namespace wb {

void MainWindow::route(Router &r) {
    // Capturing this local by reference binds the handlers to the Context itself, so they stay
    // valid after route returns, as long as the Context lives.
    Context &ctx = ctx_;
    SettingsRecord &s = ctx.settings;
    r.onCommand(kCmdQuit, [&ctx](const gui::Event &) {
        if (Ask_SaveBeforeEnd(ctx)) Quit_MainWindow(ctx);
    });
    r.onCommand(kCmdDeviceManager, [&ctx](const gui::Event &) {
        if (ctx.app.windowExists(kWinDeviceManager)) ctx.app.showWindow(kWinDeviceManager);
    });
    // The save question is passed in as a callable, so the updater can put it at its own moment;
    // the firmware update below asks before the updater is entered.
    r.onCommand(kCmdSoftwareCheck, [&ctx](const gui::Event &) {
        ctx.get<Updater>().manualSoftwareCheck([&ctx] { return Ask_SaveBeforeEnd(ctx); }, ctx.newsFlag);
    });
    r.onCommand(kCmdAutoSoftwareCheck, toggleCommand(ctx, s.autoSoftwareCheck, kMenuMain));
    r.onCommand(kCmdFirmwareCheck, [&ctx](const gui::Event &) {
        ctx.get<Updater>().firmwareCheckFromMenu(ctx.device.model, ctx.device.firmware);
    });
    r.onCommand(kCmdAutoFirmwareCheck, toggleCommand(ctx, s.autoFirmwareCheck, kMenuMain));
    r.onCommand(kCmdFirmwareUpdate, [&ctx](const gui::Event &) {
        if (Ask_SaveBeforeEnd(ctx)) ctx.get<Updater>().firmwareUpdate(ctx.device.model, ctx.device.firmware);
    });
    r.onCommands({kCmdHelp, kTbHelp, kKeyMainHelp}, helpCommand(ctx, "KORVEX/KORVEX.htm"));
    r.onCommand(kCmdSoftwareInfo, aboutCommand(ctx));
    r.onCommand(kCmdImportData, [&ctx](const gui::Event &) { Import_ProgramData(ctx, ""); });
    r.onCommand(kCmdRestoreBackup, [&ctx](const gui::Event &) { Restore_DeviceBackup(ctx); });
    r.onCommand(kCmdExportData, [&ctx](const gui::Event &) { Export_ProgramData(ctx); });
    r.onCommand(kCmdSupportBundle, [&ctx](const gui::Event &) { Create_SupportBundle(ctx); });
    r.onCommand(kCmdContactMail, openCommand(ctx, [&ctx] { return "mailto:" + ctx.vendor.contactMail; }));
    r.onCommand(kCmdForum, openCommand(ctx, [&ctx] { return ctx.vendor.forumUrl; }));
    r.onCommand(kCmdShop, openCommand(ctx, [&ctx] { return ctx.vendor.shopUrl; }));
    r.onCommand(kCmdWebAddress, openCommand(ctx, [&ctx] { return ctx.vendor.vendorBaseUrl; }));

    r.onClose(kWinMain, [&ctx](const gui::Event &) {
        if (Ask_SaveBeforeEnd(ctx)) Close_MainWindow(ctx);
    });
}

}  // namespace wb
