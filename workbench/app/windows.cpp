/*
 * Builds the splash, main and no-device windows and the text editor's popup menu out of menus,
 * toolbars and gadgets. Start-up creates the pictures and the popup menu first, then opens the
 * splash and moves its bar forward while it works; device detection later opens the window that
 * fits. The command numbers placed here are what the router dispatches, so handlers have to be
 * registered before a window opens: the greying pass looks them up once, at the end of building.
 * Texts and positions are fixed here, apart from the web address and the program version.
 */
#include "app/windows.h"

#include "app/commands.h"
#include "core/context.h"
#include "core/ids.h"
#include "core/pictures.h"
#include "core/program.h"
#include "sequences/sequence_view.h"

namespace wb {

namespace {

// Greys out what has no handler in this build.
void disableUnavailable(Context &ctx, int menu, int toolbar) {
    // Walks the finished menu and toolbar, so it has to run after the last item is added. It only
    // disables and never enables, which keeps items that were greyed by hand greyed even if a
    // handler exists for them.
    gui::App &app = ctx.app;
    for (int cmd : app.menuCommands(menu))
        if (!ctx.router.hasCommand(cmd)) app.setMenuItemEnabled(menu, cmd, false);
    // Negative entries in the toolbar's list are passed over instead of being looked up as
    // commands.
    for (int cmd : app.toolBarCommands(toolbar))
        if (cmd >= 0 && !ctx.router.hasCommand(cmd)) app.setToolBarButtonEnabled(toolbar, cmd, false);
}

}  // namespace

// ---- splash ------------------------------------------------------------------------------------

void Open_Splash(Context &ctx) {
    // The pictures must exist before this runs; start-up calls Create_ProgramPictures earlier for
    // that reason. The content is 337 wide with a margin of 10 on both sides, which gives the
    // window width of 357.
    gui::App &app = ctx.app;
    app.openWindow(kWinSplash, {0, 0, 357, 255}, "KORVIX V2.0 wird geladen",
                   gui::kWinCentered | gui::kWinSizeable | gui::kWinNoClose);
    app.addImage(kWinSplash, kGadSplashPicture, {10, 8, 337, 140}, kPicSplash);
    app.addText(kWinSplash, kGadSplashTitle, {10, 154, 337, 30}, std::string("KORVIX ") + kProgramVersion,
                gui::kTextCenter);
    app.setFont(kGadSplashTitle, {"Arial Black", 14, true});
    app.addText(kWinSplash, kGadSplashStatus, {10, 192, 337, 18}, "");
    app.addProgressBar(kWinSplash, kGadSplashProgress, {10, 216, 337, 22}, 0, 100);
    // The event loop starts only after start-up has finished, so events are processed here by hand
    // to let the window appear.
    app.processEvents();
}

// Needs the gadgets made by Open_Splash. The bar runs from 0 to 100, and start-up passes 10, 20,
// 30 and 50 as it goes from the configuration to the device search. Processing events after the
// change lets the new text show before the next long step blocks.
void Set_SplashStatus(Context &ctx, const std::string &text, int progress) {
    ctx.app.setText(kGadSplashStatus, text);
    ctx.app.setState(kGadSplashProgress, progress);
    ctx.app.processEvents();
}

void Close_Splash(Context &ctx) {
    ctx.app.closeWindow(kWinSplash);
}

// ---- main window ---------------------------------------------------------------------------------

void Open_MainWindow(Context &ctx) {
    gui::App &app = ctx.app;
    // The sequence view is told twice: here, before the window exists, and through
    // mainWindowOpened once the menu, toolbar and slots are all in place.
    sequenceView(ctx).mainWindowOpening();
    // Opened invisible and not shown by this function, so opening the window and making it visible
    // are separate steps; the no-device window below shows itself.
    app.openWindow(kWinMain, {60, 40, 600, 666},
                   "KORVEX (Sequenzansicht):", gui::kWinMinimize | gui::kWinInvisible);
    app.setWindowIcon(kWinMain, kPicTbDatabase);

    const int m = kMenuMain;
    app.createMenu(m, kWinMain);
    app.addMenuTitle(m, "Datei");
    app.addMenuItem(m, kCmdOpenFile, "Datei aus einem Ordner öffnen");
    app.addMenuItem(m, kCmdPrint, "Drucken");
    app.addMenuItem(m, kCmdNfTherapy, "NF-Wellentherapie");
    app.addMenuSeparator(m);
    app.addMenuItem(m, kCmdImportData, "Daten übernehmen…");
    app.addMenuItem(m, kCmdExportData, "Programmdaten sichern…");
    app.addMenuSeparator(m);
    app.addMenuItem(m, kCmdQuit, "Programm Beenden");
    app.addMenuTitle(m, "Gerät");
    app.openSubMenu(m, "KORVEX Geräte");
    app.addMenuItem(m, kCmdSequenceData, "Sequenzdaten");
    app.addMenuItem(m, kCmdTimerPrograms, "Timer Programme");
    // Submenus nest by open and close calls, and three levels are open after the next line. Three
    // closes follow, which puts \"Gerätemanager\" back directly under \"Gerät\"; with one close
    // missing it would land inside \"KORVEX Geräte\".
    app.openSubMenu(m, "Einstellungen");
    app.openSubMenu(m, "microKORVEX");
    app.addMenuItem(m, kCmdBeep, "Signaltöne");
    app.closeSubMenu(m);
    app.closeSubMenu(m);
    app.closeSubMenu(m);
    app.addMenuItem(m, kCmdDeviceManager, "Gerätemanager");
    app.addMenuItem(m, kCmdRestoreBackup, "Sicherung wiederherstellen…");
    app.addMenuTitle(m, "Sequenz");
    app.addMenuItem(m, kCmdOpenDatabase, "Datenbank öffnen");
    app.addMenuItem(m, kCmdSendToDevice, "An das Gerät senden");
    app.addMenuItem(m, kCmdAddNote, "Notiz hinzufügen");
    app.addMenuItem(m, kCmdDoctor, "Sequenz Doktor");
    app.addMenuItem(m, kCmdCombine, "Sequenzen kombinieren");
    app.addMenuItem(m, kCmdTextExport, "In Textdatei Konvertieren");
    app.addMenuSeparator(m);
    app.addMenuItem(m, kCmdSendMail, "Per eMail versenden");
    app.addMenuItem(m, kCmdLoadFromDevice, "Vom Gerät laden");
    app.addMenuTitle(m, "Ansicht");
    app.addMenuItem(m, kCmdViewSequence, "Sequenz");
    app.addMenuItem(m, kCmdViewRuns, "Sequenzfolgen");
    app.addMenuItem(m, kCmdToSymbols, "In Symbole Konvertieren");
    app.addMenuSeparator(m);
    app.addMenuItem(m, kCmdCloseAll, "Alle schließen");
    app.addMenuTitle(m, "Optionen");
    app.openSubMenu(m, "Software-update");
    app.addMenuItem(m, kCmdSoftwareCheck, "Auf verfügbare Updates prüfen");
    app.addMenuItem(m, kCmdAutoSoftwareCheck, "Automatisch auf verfügbare Updates prüfen");
    app.closeSubMenu(m);
    app.openSubMenu(m, "Geräte-update (Firmware)");
    app.addMenuItem(m, kCmdFirmwareCheck, "Auf verfügbare Updates prüfen");
    app.addMenuItem(m, kCmdAutoFirmwareCheck, "Automatisch auf verfügbare Updates prüfen");
    app.addMenuItem(m, kCmdFirmwareUpdate, "Update jetzt durchführen");
    app.closeSubMenu(m);
    app.addMenuTitle(m, "?");
    // The part after the tab is label text; the key itself is bound by addShortcut further down,
    // with its own command kKeyMainHelp that the main window routes to the same help handler.
    app.addMenuItem(m, kCmdHelp, "Hilfe\tF1");
    app.addMenuItem(m, kCmdSoftwareInfo, "Softwareinfo");
    app.addMenuItem(m, kCmdDeviceInfo, "Geräteinfo");
    app.addMenuItem(m, kCmdSupportBundle, "Supportpaket erstellen…");
    app.addMenuSeparator(m);
    app.addMenuItem(m, kCmdContactMail, "eMail Kontakt");
    app.addMenuItem(m, kCmdForum, "Forum");
    app.addMenuItem(m, kCmdShop, "Shop");
    app.addMenuItem(m, kCmdWebAddress, ctx.vendor.webAddressText());
    // These start greyed whether or not a handler is registered. Only the menu items are meant:
    // the print button on the toolbar has its own command, kTbPrint, and is judged by
    // disableUnavailable.
    for (int cmd : {kCmdPrint, kCmdSendMail, kCmdLoadFromDevice}) app.setMenuItemEnabled(m, cmd, false);

    const int t = kToolBarMain;
    app.createToolBar(t, kWinMain);
    app.addToolBarButton(t, kTbDatabase, kPicTbDatabase, "Photonen-Sequenz-Datenpank");
    app.addToolBarButton(t, kTbSend, kPicTbSend, "Sequenz zum Gerät senden");
    app.addToolBarButton(t, kTbNote, kPicTbNote, "Notiz");
    app.addToolBarButton(t, kTbPrint, gui::kImagePrint, "Drucken");
    app.addToolBarButton(t, kTbOpenFile, gui::kImageOpen, "Datei aus einem Ordner öffnen");
    app.addToolBarButton(t, kTbSave, gui::kImageSave, "Markierte Sequenz in einem Ordner speichern");
    app.addToolBarButton(t, kTbDoctor, kPicTbDoctor, "Behandlungs-Sequenz generieren");
    app.addToolBarButton(t, kTbCombine, kPicTbCombine, "Sequenzen kombinieren");
    app.addToolBarButton(t, kTbCloseAll, kPicTbCloseAll, "Alle Sequenzen schließen");
    app.addToolBarSeparator(t);
    app.addToolBarButton(t, kTbConnect, kPicTbConnect, "Gerät verbinden");
    app.addToolBarButton(t, kTbBattery, kPicTbBattery, "Geräte-Akkumanager");
    app.addToolBarSeparator(t);
    app.addToolBarButton(t, kTbHelp, gui::kImageHelp, "Hilfe");
    app.addShortcut(kWinMain, "F1", kKeyMainHelp);

    // Top edges and heights of the slots leave a gap of 10 between frames: the first covers 40 to
    // 190, the second 200 to 360, the third 370 to 530, above the status line at 580.
    const int slotY[3] = {40, 200, 370};
    const int slotH[3] = {150, 160, 160};
    for (int i = 0; i < 3; ++i) {
        // The gadget numbers are computed from the first one, so the frame, option and scroll bar
        // numbers must each be three in a row; i = 2 gives kGadSlotFrame1 + 2 with the label
        // \"3\".
        app.addFrame(kWinMain, kGadSlotFrame1 + i, {5, slotY[i], 590, slotH[i]}, std::to_string(i + 1));
        app.addOption(kWinMain, kGadSlotOption1 + i, {1, slotY[i], 13, 15}, "", 1);
        // The bar starts 10 below the frame's top and is 137 high, so it ends at 147 and still
        // fits the lowest frame height of 150. A change to slotH below that would let it stick
        // out.
        app.addScrollBar(kWinMain, kGadSlotScroll1 + i, {570, slotY[i] + 10, 15, 137}, 0, 9, 8,
                         gui::kBarVertical);
        // The scroll bars start hidden, and nothing in this function shows them again.
        app.setVisible(kGadSlotScroll1 + i, false);
    }
    app.addText(kWinMain, kGadMainStatus, {15, 580, 530, 13}, "");
    app.addText(kWinMain, kGadMainLegend, {15, 600, 530, 13}, kLegendText);
    disableUnavailable(ctx, kMenuMain, kToolBarMain);
    sequenceView(ctx).mainWindowOpened();
}

// ---- no-device window ------------------------------------------------------------------------------

void Open_NoDeviceWindow(Context &ctx) {
    // Reached from start-up's device detection as well as from the shutdown paths that close
    // another window first.
    gui::App &app = ctx.app;
    app.openWindow(kWinNoDevice, {0, 0, 432, 178}, "KORVEX",
                   gui::kWinCentered | gui::kWinSizeable | gui::kWinMinimize);
    app.setWindowIcon(kWinNoDevice, kPicTbConnect);

    const int m = kMenuNoDevice;
    app.createMenu(m, kWinNoDevice);
    app.addMenuTitle(m, "Therapie");
    app.addMenuItem(m, kCmdAnalysis, "Lumivane Analyse");
    app.addMenuItem(m, kCmdSequenceMode, "Lumivane Sequenz");
    app.addMenuItem(m, kCmdNfMode, "NF-Wellen");
    app.addMenuItem(m, kCmdConnectDevice, "Therapiegerät verbinden");
    app.addMenuSeparator(m);
    app.addMenuItem(m, kCmdNoDeviceImport, "Daten übernehmen…");
    app.addMenuItem(m, kCmdNoDeviceExportData, "Programmdaten sichern…");
    app.addMenuSeparator(m);
    app.addMenuItem(m, kCmdNoDeviceQuit, "Beenden");
    app.addMenuTitle(m, "?");
    app.addMenuItem(m, kCmdNoDeviceHelp, "Hilfe");
    app.addMenuItem(m, kCmdNoDeviceInfo, "Info");
    app.addMenuItem(m, kCmdNoDeviceSupportBundle, "Supportpaket erstellen…");
    app.addMenuItem(m, kCmdNoDeviceContact, "eMail Kontakt");
    app.addMenuItem(m, kCmdNoDeviceWeb, ctx.vendor.webAddressText());
    // Greyed regardless of the router, since the later pass only looks for missing handlers.
    app.setMenuItemEnabled(m, kCmdAnalysis, false);

    const int t = kToolBarNoDevice;
    app.createToolBar(t, kWinNoDevice);
    app.addToolBarButton(t, kTbNoDeviceConnect, kPicTbConnect, "Gerätverbinden");
    app.addToolBarButton(t, kTbNoDeviceHelp, gui::kImageHelp, "Hilfe");
    app.addShortcut(kWinNoDevice, "F1", kKeyNoDeviceHelp);

    app.addImage(kWinNoDevice, kGadNoDevicePicture, {10, 40, 60, 79}, kPicNoDevice);
    app.addText(kWinNoDevice, kGadNoDeviceLine1, {80, 40, 345, 16},
                "Es ist kein Gerät mit Lumivane KORVEX verbunden!", gui::kTextCenter);
    app.addText(kWinNoDevice, kGadNoDeviceLine2, {80, 58, 345, 16},
                "Schließen Sie ein Lumivane Gerät an Ihren Computer an und", gui::kTextCenter);
    app.addText(kWinNoDevice, kGadNoDeviceLine3, {80, 76, 345, 16},
                "klicken Sie auf Gerät verbinden, oder wählen Sie ein Therapieprogramm");
    app.addText(kWinNoDevice, kGadNoDeviceLine4, {80, 94, 345, 16}, "aus dem Menü aus.", gui::kTextCenter);
    // Centred under the text column: the lines span 80 to 425 and the button 195 to 310, both with
    // their middle at 252.5. Moving one means moving the other.
    app.addImageButton(kWinNoDevice, kGadNoDeviceConnect, {195, 120, 115, 30}, kPicConnectButton);
    // Button 428 runs the device detection of the device manager, like command 159.
    app.setEnabled(kGadNoDeviceConnect, ctx.router.hasCommand(kCmdConnectDevice));
    disableUnavailable(ctx, kMenuNoDevice, kToolBarNoDevice);
    app.showWindow(kWinNoDevice);
    // Lets the window draw at once, which matters during start-up, when the event loop is not yet
    // running.
    app.processEvents();
}

// ---- popup menu 4 ------------------------------------------------------------------------------------

void Create_TextEditorMenu(Context &ctx) {
    // A popup menu belongs to no window here, so it can be built before the first one opens and
    // needs creating only once.
    gui::App &app = ctx.app;
    const int m = kMenuTextEditor;
    app.createPopupMenu(m);
    app.openSubMenu(m, "Style");
    app.addMenuItem(m, kCmdBold, "Fett");
    app.addMenuItem(m, kCmdItalic, "Kursiv");
    app.addMenuItem(m, kCmdUnderline, "Unterstreichen");
    app.addMenuItem(m, kCmdNormal, "Normal");
    app.closeSubMenu(m);
    app.openSubMenu(m, "Farbe");
    app.addMenuItem(m, kCmdTextColour, "Schrift");
    app.addMenuItem(m, kCmdBackColour, "Hintergrund");
    app.closeSubMenu(m);
    app.openSubMenu(m, "Schriftgröße");
    // The sizes are separate commands, so a further size needs its own command number and handler
    // as well as an item here.
    app.addMenuItem(m, kCmdSize9, "9");
    app.addMenuItem(m, kCmdSize10, "10");
    app.addMenuItem(m, kCmdSize11, "11");
    app.addMenuItem(m, kCmdSize12, "12");
    app.addMenuItem(m, kCmdSize14, "14");
    app.closeSubMenu(m);
    app.addMenuSeparator(m);
    // As with the help item, the key names after the tab are only label text; this function binds
    // no shortcuts.
    app.addMenuItem(m, kCmdSelectAll, "Alles markieren\tStrg+A");
    app.addMenuItem(m, kCmdCopy, "Kopieren\tStrg+C");
    app.addMenuItem(m, kCmdCut, "Ausschneiden\tStrg+X");
    app.addMenuItem(m, kCmdPaste, "Einfügen\tStrg+V");
}

}  // namespace wb
