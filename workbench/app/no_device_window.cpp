/*
 * Registers the handlers of the no-device window, which mostly share their functions with the main
 * window's commands. Quitting and closing run straight into the shutdown paths without a save
 * question, and both finish in End_Program.
 */
#include "app/no_device_window.h"

#include "app/commands.h"
#include "app/data_import.h"
#include "app/shutdown.h"
#include "core/context.h"
#include "core/help.h"
#include "core/ids.h"
#include "core/router.h"
#include "devices/device_backups.h"

namespace wb {

void NoDeviceWindow::route(Router &r) {
    Context &ctx = ctx_;
    r.onCommand(kCmdSequenceMode, [&ctx](const gui::Event &) { Switch_ToSequenceView(ctx); });
    r.onCommand(kCmdNoDeviceQuit, [&ctx](const gui::Event &) { Quit_NoDeviceWindow(ctx); });
    r.onCommands({kCmdNoDeviceHelp, kTbNoDeviceHelp, kKeyNoDeviceHelp}, helpCommand(ctx, "KORVEX.htm"));
    r.onCommand(kCmdNoDeviceInfo, aboutCommand(ctx));
    // The path is appended directly to the base address, so that address must not end in a slash
    // if the result is to hold a single one.
    r.onCommand(kCmdNoDeviceContact,
                openCommand(ctx, [&ctx] { return ctx.vendor.vendorBaseUrl + "/html/kontakt.html"; }));
    r.onCommand(kCmdNoDeviceWeb, openCommand(ctx, [&ctx] { return ctx.vendor.vendorBaseUrl; }));

    r.onCommand(kCmdNoDeviceImport, [&ctx](const gui::Event &) { Import_ProgramData(ctx, ""); });
    r.onCommand(kCmdNoDeviceExportData, [&ctx](const gui::Event &) { Export_ProgramData(ctx); });
    r.onCommand(kCmdNoDeviceSupportBundle, [&ctx](const gui::Event &) { Create_SupportBundle(ctx); });
    r.onClose(kWinNoDevice, [&ctx](const gui::Event &) { Close_NoDeviceWindow(ctx); });
}

}  // namespace wb
