#include "app/commands.h"

#include "app/data_import.h"
#include "app/main_state.h"
#include "app/shutdown.h"
#include "app/windows.h"
#include "catalogue/notes_window.h"
#include "core/catalogue_update.h"
#include "core/context.h"
#include "core/ids.h"
#include "core/program.h"
#include "core/settings_ops.h"
#include "core/text_file.h"
#include "devices/device_manager.h"
#include "devices/update.h"
#include "programs/timer_window.h"
#include "sequences/data_manager.h"

namespace wb {

void Run_CatalogueCheck(Context &ctx) {
    if (ctx.get<Updater>().catalogueUpdateCheck() == 1) {
        ctx.downloader.setTitle("Download:");
        Update_Catalogue(ctx.services, ctx.downloader);
        if (!ctx.app.windowExists(kWinSequenceDatabase)) ctx.catalogue.Read_KSQindex();
        ctx.dialogs().runProgram(ctx.path("notifier.exe"), "");
    }
}

void Switch_ToSequenceView(Context &ctx) {
    Check_Connection(ctx);
    Open_MainWindow(ctx);
    Update_MainWindowState(ctx, 0);
    ctx.links.sequences->drawLegend();
    ctx.downloader.setTitle("Lade Photonendatenbank-Verzeichnis...");
    if (ctx.get<Updater>().catalogueUpdateCheck() == 1) {
        Update_Catalogue(ctx.services, ctx.downloader);
        ctx.dialogs().runProgram(ctx.path("notifier.exe"), "");
    }
    ctx.downloader.setTitle("Download:");
    if (!ctx.catalogue.Read_KSQindex()) ctx.WriteSysLog("# Fehler Read_KSQindex()");
    if (ctx.catalogue.Read_LocalIndexKSQ() != 1) {
        ctx.WriteSysLog("# Fehler Read_LocalIndexKSQ()");
        ctx.dialogs().message("Fehler!", "Fehler beim öffnen von LocalIndexKSQ.dat !", gui::MsgIcon::Error);
    }
    ctx.app.closeWindow(kWinNoDevice);
    ctx.app.showWindow(kWinMain);
}

namespace {
const char *eventWhat(const gui::Event &e) {
    switch (e.kind) {
        case gui::EventKind::Menu:
            return "Befehl";
        case gui::EventKind::Gadget:
            return "Element";
        case gui::EventKind::CloseWindow:
            return "Schließen von Fenster";
        case gui::EventKind::Repaint:
            return "Neuzeichnen von Fenster";
        case gui::EventKind::TrayClick:
            return "Tray-Symbol";
        default:
            return "Ereignis";
    }
}

int eventNumber(const gui::Event &e) {
    return e.kind == gui::EventKind::CloseWindow || e.kind == gui::EventKind::Repaint ? e.window : e.id;
}
}  // namespace

void Report_UnroutedEvent(Context &ctx, const gui::Event &e) {
    if (ctx.router.firstUnrouted(e))
        ctx.WriteSysLog("# Keine Funktion für " + std::string(eventWhat(e)) + " " +
                        std::to_string(eventNumber(e)));
}

void Report_FailedHandler(Context &ctx, const gui::Event &e, const char *what) {
    ctx.WriteSysLog("# Fehler bei " + std::string(eventWhat(e)) + " " + std::to_string(eventNumber(e)) +
                    ": " + what);
}

void Run_Routed(Context &ctx, const gui::Event &e) {
    if (const Handler *handler = ctx.router.find(e))
        (*handler)(e);
    else
        Report_UnroutedEvent(ctx, e);
}

void Dispatch_Menu(Context &ctx, const gui::Event &e) {
    // A disabled command never runs, whichever way it arrives (item, button, shortcut): only
    // commands with a handler are ever enabled.
    Run_Routed(ctx, e);
}

void Dispatch_Gadget(Context &ctx, const gui::Event &e) {
    Run_Routed(ctx, e);
}

bool Ask_SaveBeforeEnd(Context &ctx) {
    // A "Nein" lets changes go only when the end goes ahead: after a later "Abbrechen" (or a
    // write that failed) they are still marked unsaved, so that their window asks again.
    DeviceState &d = ctx.deviceState;
    bool timersDeclined = false, sequencesDeclined = false;
    const auto keep = [&] {
        if (timersDeclined) d.timerDataChanged = true;
        if (sequencesDeclined) d.sequenceDataChanged = true;
        return false;
    };
    if (Ask_TimerWindowSave(ctx, &timersDeclined) != 1) return keep();
    if (ctx.app.windowExists(kWinDataManager) &&
        ctx.get<DataManagerWindow>().Ask_SaveDeviceKSQ(&sequencesDeclined) != 1)
        return keep();
    if (ctx.app.windowExists(kWinNotes) && !ctx.get<NotesWindow>().Close_NotesWindow()) return keep();
    return true;
}

void Dispatch_Close(Context &ctx, const gui::Event &e) {
    Run_Routed(ctx, e);
}

void Dispatch_Repaint(Context &ctx, const gui::Event &e) {
    // The main window (slots and legend) and the symbol view are drawn by the sequence views;
    // the NF-wave window's measurement graph belongs to the measurement; the frame's own windows
    // are drawn by the GUI layer. Windows without drawings of their own have no repaint handler.
    if (const Handler *handler = ctx.router.find(e)) (*handler)(e);
}

void Dispatch_RightClick(Context &ctx, const gui::Event &e) {
    gui::App &app = ctx.app;
    int active = app.activeWindow();
    if (active < 0) active = e.window;
    bool editor = (active == kWinNfWave && app.hasFocus(kGadNfNote)) ||
                  (active == kWinNotes && app.hasFocus(kGadNotesEditor));
    if (!editor || !app.menuExists(kMenuTextEditor)) return;
    for (int cmd : {kCmdCopy, kCmdCut, kCmdPaste}) app.setMenuItemEnabled(kMenuTextEditor, cmd, false);
    app.showPopupMenu(kMenuTextEditor, active, -1, -1);
}

void Dispatch_Tray(Context &ctx, const gui::Event &e) {
    Run_Routed(ctx, e);
}

}  // namespace wb
