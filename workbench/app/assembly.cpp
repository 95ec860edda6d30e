/*
 * Builds the workbench's objects and connects them. Create_Program makes the Context, and
 * Assemble_Program fills it area by area through ctx.add(), which takes ownership and returns a
 * reference to the new object. Four of those references are kept as plain pointers in ctx.links,
 * through which one area reaches another; other objects are fetched by type with ctx.get().
 * AppFrame passes calls on the frame link to the app layer's free functions.
 */
#include "app/assembly.h"

#include "app/main_state.h"
#include "app/main_window.h"
#include "app/no_device_window.h"
#include "app/shutdown.h"
#include "app/windows.h"
#include "catalogue/database_window.h"
#include "catalogue/notes_window.h"
#include "core/context.h"
#include "core/progress_window.h"
#include "core/router.h"
#include "devices/battery.h"
#include "devices/device_backups.h"
#include "devices/device_manager.h"
#include "devices/devices_area.h"
#include "devices/palette_editor.h"
#include "devices/serial_ports.h"
#include "devices/update.h"
#include "devices/update_host.h"
#include "gui/app.h"
#include "programs/measurement.h"
#include "programs/nfwave_window.h"
#include "programs/programs_area.h"
#include "programs/timer_window.h"
#include "sequences/combine.h"
#include "sequences/data_manager.h"
#include "sequences/doctor.h"
#include "sequences/sequence_view.h"
#include "sequences/symbol_view.h"

namespace wb {

// The values are matched by position, so their order has to follow the fields of gui::AppIdentity.
gui::AppIdentity guiIdentity() {
    return {"korvex", "de.lumivane.korvex", "KORVEX", "KORVEX Hilfe", "KORVEX.htm"};
}

namespace {

// What the areas ask of the app layer.
class AppFrame final : public FrameLink, public Service {
public:
    explicit AppFrame(Context &ctx) : ctx_(ctx) {}
    void updateMainWindowState(int mode) override { Update_MainWindowState(ctx_, mode); }
    void updateDeviceDataEntries() override { Update_DeviceDataEntries(ctx_); }
    void openMainWindow() override { Open_MainWindow(ctx_); }
    void openNoDeviceWindow() override { Open_NoDeviceWindow(ctx_); }
    void createTextEditorMenu() override { Create_TextEditorMenu(ctx_); }
    void closeDeviceDataWindows() override { Close_DeviceDataWindows(ctx_); }
    // The result of the app function goes back to the caller unchanged.
    bool closePaletteEditorWindow(bool paletteChanged) override {
        return Close_PaletteEditorWindow(ctx_, paletteChanged);
    }
    void closeNfWaveWindow() override { Close_NfWaveWindow(ctx_); }
    void endProgram() override { End_Program(ctx_); }

private:
    // Not owned: the Context owns this object.
    Context &ctx_;
};

}  // namespace

// A link is set only when its area is added, so a constructor here can't rely on the link of a
// later area. The frame link comes first and is there for all that follow.
void Assemble_Program(Context &ctx) {
    ctx.links.frame = &ctx.add(std::make_unique<AppFrame>(ctx));
    ctx.add(std::make_unique<MainWindow>(ctx));
    ctx.add(std::make_unique<NoDeviceWindow>(ctx));

    ctx.add(std::make_unique<ProgressWindow>(ctx.app));

    // ---- devices
    ctx.links.devices = &ctx.add(std::make_unique<DevicesArea>(ctx));
    ctx.add(std::make_unique<DeviceManagerWindow>(ctx));
    ctx.add(std::make_unique<BatteryWindow>(ctx));
    ctx.add(std::make_unique<PaletteEditorWindow>(ctx));
    ctx.add(std::make_unique<DeviceBackups>());
    ctx.add(std::make_unique<SerialPortWatch>());
    // Added before the Updater, whose constructor takes a reference to it.
    DeviceUpdateHost &updateHost = ctx.add(std::make_unique<DeviceUpdateHost>(ctx));
    // Run_CatalogueCheck and Switch_ToSequenceView get this object by its type.
    ctx.add(std::make_unique<Updater>(ctx.services, ctx.downloader, ctx.shell, updateHost));

    // ---- catalogue
    ctx.add(std::make_unique<DatabaseWindow>(ctx));
    ctx.add(std::make_unique<NotesWindow>(ctx));

    // ---- sequences
    ctx.links.sequences = &ctx.add(std::make_unique<SequenceView>(ctx));
    ctx.add(std::make_unique<SymbolView>(ctx));
    ctx.add(std::make_unique<SequenceDoctor>(ctx));
    ctx.add(std::make_unique<CombineWindow>(ctx));
    ctx.add(std::make_unique<DataManagerWindow>(ctx));

    // ---- programs
    ctx.links.programs = &ctx.add(std::make_unique<ProgramsArea>(ctx));
    ctx.add(std::make_unique<NfWaveWindow>(ctx));
    ctx.add(std::make_unique<NfDatabaseWindow>(ctx));
    ctx.add(std::make_unique<NfMeasurement>(ctx));
    ctx.add(std::make_unique<TimerWindow>(ctx));
}

// The objects hold references to the Context, so it lives on the heap: handing over the unique_ptr
// leaves its address unchanged. The clock and the app stay the caller's.
std::unique_ptr<Context> Create_Program(std::string programDir, common::Clock &clock, gui::App &app) {
    auto ctx = std::make_unique<Context>(std::move(programDir), clock, app);
    Assemble_Program(*ctx);
    return ctx;
}

}  // namespace wb
