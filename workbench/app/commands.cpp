#include "app/commands.h"

#include <set>

#include "catalogue/catalogue_update.h"
#include "catalogue/database_window.h"
#include "catalogue/notes_window.h"
#include "devices/device_dispatch.h"
#include "devices/device_manager.h"
#include "devices/device_settings.h"
#include "devices/palette_editor.h"
#include "core/context.h"
#include "app/data_import.h"
#include "core/ids.h"
#include "app/main_state.h"
#include "core/program.h"
#include "core/settings_ops.h"
#include "app/shutdown.h"
#include "core/text_file.h"
#include "app/windows.h"
#include "programs/nfwave_window.h"
#include "programs/timer_window.h"
#include "sequences/data_manager.h"
#include "programs/measurement.h"
#include "sequences/sequence_commands.h"
#include "sequences/sequence_work.h"
#include "sequences/sequence_view.h"

namespace wb {

// Commands handled in this build; every part's commands are in.
// Device handling (device info 68, 105; beep 95; battery monitor 106; detection 159, 166; device
// name 169) has its own table (devices/device_dispatch.h), the sequence views (open and save a
// sequence file 64, 98, 99; close all 65, 102; view modes 76, 77; symbol view 85, 122-125) theirs
// (sequences/sequence_commands.h), the sequence data manager (72; send to the device 80, 108; its
// window's 135-145) its own (sequences/data_manager.h), printing, text export, doctor and
// combination (69, 100, 126; 84; 70, 109; 71, 110) theirs (sequences/sequence_work.h), the
// palette editor (save 116, transfer 117) its own (devices/palette_editor.h).
// The NF-wave window (25-37, 50, 53-58; opened by 78 and 158) has its own table
// (programs/nfwave_window.h); its measurement (46-48, 51, 52) has its own
// (sequences/measurement.h).
// The timer programs window (opened by 73; its window's 148-150, 152-154) has its own table
// (programs/timer_window.h); its help (151, 155) is below.
// The sequence database window (79, 101; its window's 129-131, 133, 170) and the notes (81, 107;
// the notes window's 112, 113; the text editors' popup 10-19, 23, 24) have theirs
// (catalogue/database_window.h, catalogue/notes_window.h).
// 82, 83, 156 and 168 have no action at all.
bool Command_Available(int command) {
    static const std::set<int> handled = {
        // main window
        kCmdQuit,
        kCmdDeviceManager,
        kCmdAutoSoftwareCheck,
        kCmdAutoFirmwareCheck,
        kCmdHelp,
        kTbHelp,
        kKeyMainHelp,
        kCmdSoftwareInfo,
        kCmdContactMail,
        kCmdForum,
        kCmdShop,
        kCmdWebAddress,
        kCmdSoftwareCheck,
        kCmdFirmwareCheck,
        kCmdFirmwareUpdate,
        kCmdImportData,
        kCmdRestoreBackup,
        kCmdExportData,
        kCmdSupportBundle,
        // no-device window
        kCmdSequenceMode,
        kCmdNoDeviceQuit,
        kCmdNoDeviceHelp,
        kTbNoDeviceHelp,
        kKeyNoDeviceHelp,
        kCmdNoDeviceInfo,
        kCmdNoDeviceContact,
        kCmdNoDeviceWeb,
        kCmdNoDeviceImport,
        kCmdNoDeviceExportData,
        kCmdNoDeviceSupportBundle,
        kCmdNfRestoreBackup,
        kCmdNfSupportBundle,
        // NF-wave window: settings flags, firmware message, help, about box, device info
        kCmdNfAutoSoftware,
        kCmdNfFirmwareCheck,
        kCmdNfAutoFirmware,
        kCmdNfAlwaysSave,
        kCmdNfHelp,
        kCmdNfAbout,
        kCmdNfDeviceInfo,
        kTbNfHelp,
        kTbNfDeviceInfo,
        kKeyNfHelp,
        // help of the other windows
        kCmdNotesHelp,
        kKeyNotesHelp,
        kCmdSymbolHelp,
        kKeySymbolHelp,
        kCmdDatabaseHelp,
        kKeyDatabaseHelp,
        kCmdDataManagerHelp,
        kTbDataManagerHelp,
        kKeyDataManagerHelp,
        kCmdTimerHelp,
        kKeyTimerHelp,
        kTbPaletteHelp,
        kKeyPaletteHelp,
    };
    return handled.count(command) != 0 || Database_HandlesCommand(command) ||
           Notes_HandlesCommand(command) || Devices_HandlesCommand(command) ||
           Sequences_HandlesCommand(command) || DataManager_HandlesCommand(command) ||
           SequenceWork_HandlesCommand(command) || PaletteEditor_HandlesCommand(command) ||
           NfWave_HandlesCommand(command) || Timers_HandlesCommand(command) ||
           Measurement_HandlesCommand(command);
}

void Show_Help(Context &ctx, const std::string &topic) {
    const std::string page = ctx.helpDir + topic;
    if (!disk::canOpenForReading(page)) {
        ctx.WriteSysLog("# Hilfedatei {" + page + "} nicht gefunden!");
        ctx.dialogs().message("Hilfe", "Die Hilfeseite {" + topic + "} wurde nicht gefunden.\nDie Hilfe ist im Ordner {" +
                                           ctx.helpDir + "} nicht vollständig installiert.",
                              gui::MsgIcon::Exclamation);
        return;
    }
    if (!ctx.dialogs().showHelp(ctx.helpDir, topic)) {
        ctx.WriteSysLog("# Hilfe konnte nicht geöffnet werden {" + page + "}");
        ctx.dialogs().message("Hilfe", "Die Hilfeseite {" + topic + "} konnte nicht geöffnet werden.",
                              gui::MsgIcon::Exclamation);
    }
}

void Show_AboutBox(Context &ctx) {
    ctx.dialogs().message(
        "Info:", std::string("KORVEX ") + kProgramVersion + "\n\n" + ctx.vendor.contactText(),
        gui::MsgIcon::Information);
}

void Toggle_SettingsFlag(Context &ctx, uint8_t &flag, int menu, int command) {
    flag = flag ? 0 : 1;
    ctx.app.setMenuItemChecked(menu, command, flag != 0);
    Write_Settings(ctx);
}

void Run_CatalogueCheck(Context &ctx) {
    if (ctx.updater.catalogueUpdateCheck() == 1) {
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
    Draw_Legend(ctx, kLegendY);
    ctx.downloader.setTitle("Lade Photonendatenbank-Verzeichnis...");
    if (ctx.updater.catalogueUpdateCheck() == 1) {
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
void openUrl(Context &ctx, const std::string &url) {
    ctx.dialogs().openExternal(url);
}
}  // namespace

void Dispatch_Menu(Context &ctx, const gui::Event &e) {
    const int command = e.id;
    // A disabled command never runs, whichever way it arrives (item, button, shortcut).
    if (!Command_Available(command)) return;
    if (Devices_Menu(ctx, command)) return;
    if (Database_Menu(ctx, command)) return;
    if (Notes_Menu(ctx, e)) return;
    if (DataManager_Menu(ctx, command)) return;
    if (PaletteEditor_Menu(ctx, command)) return;
    if (NfWave_Menu(ctx, command)) return;
    if (Measurement_Menu(ctx, command)) return;
    if (Timers_Menu(ctx, command)) return;
    if (Sequences_Menu(ctx, command)) return;
    if (SequenceWork_Menu(ctx, command)) return;
    SettingsRecord &s = ctx.settings;
    switch (command) {
        // ---- main window (menu 8, toolbar 9)
        case kCmdQuit:
            if (Ask_SaveBeforeEnd(ctx)) Quit_MainWindow(ctx);
            break;
        case kCmdDeviceManager:
            if (ctx.app.windowExists(kWinDeviceManager)) ctx.app.showWindow(kWinDeviceManager);
            break;
        case kCmdSoftwareCheck:
            ctx.updater.manualSoftwareCheck([&ctx] { return Ask_SaveBeforeEnd(ctx); }, ctx.newsFlag);
            break;
        case kCmdAutoSoftwareCheck:
            Toggle_SettingsFlag(ctx, s.autoSoftwareCheck, kMenuMain, command);
            break;
        case kCmdFirmwareCheck:
            ctx.updater.firmwareCheckFromMenu(ctx.device.model, ctx.device.firmware);
            break;
        case kCmdAutoFirmwareCheck:
            Toggle_SettingsFlag(ctx, s.autoFirmwareCheck, kMenuMain, command);
            break;
        case kCmdFirmwareUpdate:
            if (Ask_SaveBeforeEnd(ctx)) ctx.updater.firmwareUpdate(ctx.device.model, ctx.device.firmware);
            break;
        case kCmdHelp:
        case kTbHelp:
        case kKeyMainHelp:
            Show_Help(ctx, "KORVEX/KORVEX.htm");
            break;
        case kCmdSoftwareInfo:
            Show_AboutBox(ctx);
            break;
        case kCmdImportData:
        case kCmdNoDeviceImport:
            Import_ProgramData(ctx, "");
            break;
        case kCmdRestoreBackup:
        case kCmdNfRestoreBackup:
            Restore_DeviceBackup(ctx);
            break;
        case kCmdExportData:
        case kCmdNoDeviceExportData:
            Export_ProgramData(ctx);
            break;
        case kCmdSupportBundle:
        case kCmdNoDeviceSupportBundle:
        case kCmdNfSupportBundle:
            Create_SupportBundle(ctx);
            break;
        case kCmdContactMail:
            openUrl(ctx, "mailto:" + ctx.vendor.contactMail);
            break;
        case kCmdForum:
            openUrl(ctx, ctx.vendor.forumUrl);
            break;
        case kCmdShop:
            openUrl(ctx, ctx.vendor.shopUrl);
            break;
        case kCmdWebAddress:
            openUrl(ctx, ctx.vendor.vendorBaseUrl);
            break;
        // ---- no-device window (menu 19, toolbar 20)
        case kCmdSequenceMode:
            Switch_ToSequenceView(ctx);
            break;
        case kCmdNoDeviceQuit:
            Quit_NoDeviceWindow(ctx);
            break;
        case kCmdNoDeviceHelp:
        case kTbNoDeviceHelp:
        case kKeyNoDeviceHelp:
            Show_Help(ctx, "KORVEX.htm");
            break;
        case kCmdNoDeviceInfo:
            Show_AboutBox(ctx);
            break;
        case kCmdNoDeviceContact:
            openUrl(ctx, ctx.vendor.vendorBaseUrl + "/html/kontakt.html");
            break;
        case kCmdNoDeviceWeb:
            openUrl(ctx, ctx.vendor.vendorBaseUrl);
            break;
        // ---- NF-wave window (menu 6)
        case kCmdNfAutoSoftware:
            Toggle_SettingsFlag(ctx, s.autoSoftwareCheck, kMenuNfWave, command);
            break;
        case kCmdNfAutoFirmware:
            Toggle_SettingsFlag(ctx, s.autoFirmwareCheck, kMenuNfWave, command);
            break;
        case kCmdNfAlwaysSave:
            Toggle_SettingsFlag(ctx, s.alwaysSaveMeasurements, kMenuNfWave, command);
            break;
        case kCmdNfFirmwareCheck:
            ctx.dialogs().message(
                "Gerät:", "Es ist zur Zeit kein Update verfügbar\nIhr Gerät ist auf dem neuesten Stand",
                gui::MsgIcon::Information);
            break;
        case kCmdNfHelp:
        case kTbNfHelp:
        case kKeyNfHelp:
            Show_Help(ctx, "NF/NF.htm");
            break;
        case kCmdNfAbout:
            Show_AboutBox(ctx);
            break;
        case kCmdNfDeviceInfo:
        case kTbNfDeviceInfo:
            Show_DeviceInfo(ctx, false);
            break;
        // ---- help of the other windows
        case kCmdNotesHelp:
        case kKeyNotesHelp:
            Show_Help(ctx, "KORVEX/KORVEX_KSQ/KORVEX_Notiz.htm");
            break;
        case kCmdSymbolHelp:
        case kKeySymbolHelp:
            Show_Help(ctx, "KORVEX/KORVEX_KSQ/KORVEX_Symbolansicht.htm");
            break;
        case kCmdDatabaseHelp:
        case kKeyDatabaseHelp:
            Show_Help(ctx, "KORVEX/KORVEX_Datenbank.htm");
            break;
        case kCmdDataManagerHelp:
        case kTbDataManagerHelp:
        case kKeyDataManagerHelp:
            Show_Help(ctx, "KORVEX/KORVEX_DeviceSequenzdaten.htm");
            break;
        case kCmdTimerHelp:
        case kKeyTimerHelp:
            Show_Help(ctx, "KORVEX/KORVEX_DeviceTimer.htm");
            break;
        case kTbPaletteHelp:
        case kKeyPaletteHelp:
            Show_Help(ctx, "QRM/QRM.htm");
            break;
        default:
            break;
    }
}

void Dispatch_Gadget(Context &ctx, const gui::Event &e) {
    // The device manager (430-432), the no-device window's connect button (428) and the battery
    // monitor (350, 351).
    if (Devices_Gadget(ctx, e)) return;
    if (Database_Gadget(ctx, e)) return;
    if (DataManager_Gadget(ctx, e)) return;
    if (PaletteEditor_Gadget(ctx, e)) return;
    if (NfWave_Gadget(ctx, e)) return;
    if (Measurement_Gadget(ctx, e)) return;
    if (Timers_Gadget(ctx, e)) return;
    if (Sequences_Gadget(ctx, e)) return;
    if (SequenceWork_Gadget(ctx, e)) return;
    gui::App &app = ctx.app;
    switch (e.id) {
        case kGadChooserTree:
            if (e.type == gui::GadgetEvent::ItemSelected || e.type == gui::GadgetEvent::Click)
                app.setEnabled(kGadChooserOk, app.state(kGadChooserTree) >= 0);
            break;
        case kGadChooserCancel:
            app.closeWindow(kWinChooser);
            break;
        default:
            break;
    }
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
    if (ctx.app.windowExists(kWinDataManager) && Ask_SaveDeviceKSQ(ctx, &sequencesDeclined) != 1) return keep();
    if (ctx.app.windowExists(kWinNotes) && !Close_NotesWindow(ctx)) return keep();
    return true;
}

void Dispatch_Close(Context &ctx, const gui::Event &e) {
    // 10 battery monitor (hidden behind the tray icon while charging), 20 device manager (hidden).
    if (Devices_Close(ctx, e.window)) return;
    if (Database_Close(ctx, e.window)) return;
    if (Notes_Close(ctx, e.window)) return;
    if (DataManager_Close(ctx, e.window)) return;
    if (PaletteEditor_Close(ctx, e.window)) return;
    if (NfWave_Close(ctx, e.window)) return;
    if (Timers_Close(ctx, e.window)) return;
    gui::App &app = ctx.app;
    switch (e.window) {
        case kWinNfDatabase:
        case kWinSymbolView:
        case kWinChooser:
        case kWinSequenceDoctor:
            app.closeWindow(e.window);
            break;
        case kWinMain:
            if (Ask_SaveBeforeEnd(ctx)) Close_MainWindow(ctx);
            break;
        case kWinNoDevice:
            Close_NoDeviceWindow(ctx);
            break;
        case kWinCombine:
            app.enableWindow(kWinMain, true);
            app.closeWindow(kWinCombine);
            break;
        // 6 NF-wave, 12 notes, 13 palette editor, 15 sequence database, 16 data manager and 19
        // timer programs close through their own parts (save questions, remembered settings),
        // which are the only ones to open them; the NF-wave window and the palette editor then
        // take the end paths Close_NfWaveWindow and Close_PaletteEditorWindow (shutdown.h).
        default:
            break;
    }
}

void Dispatch_Repaint(Context &ctx, const gui::Event &e) {
    // The main window (slots and legend) and the symbol view are drawn by the sequence views;
    // the NF-wave window's measurement graph belongs to the measurement; the frame's own windows
    // are drawn by the GUI layer.
    if (Measurement_Repaint(ctx, e)) return;
    Sequences_Repaint(ctx, e);
}

void Dispatch_RightClick(Context &ctx, const gui::Event &e) {
    gui::App &app = ctx.app;
    int active = app.activeWindow();
    if (active < 0) active = e.window;
    bool editor = (active == kWinNfWave && app.hasFocus(kGadNfNoteEditor)) ||
                  (active == kWinNotes && app.hasFocus(kGadNotesEditor));
    if (!editor || !app.menuExists(kMenuTextEditor)) return;
    for (int cmd : {kCmdCopy, kCmdCut, kCmdPaste}) app.setMenuItemEnabled(kMenuTextEditor, cmd, false);
    app.showPopupMenu(kMenuTextEditor, active, -1, -1);
}

void Dispatch_Tray(Context &ctx, const gui::Event &e) {
    Devices_Tray(ctx, e.id);
}

}  // namespace wb
