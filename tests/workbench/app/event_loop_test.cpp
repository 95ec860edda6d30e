// The event loop and its dispatchers, driven through the GUI layer by number.
#include "app/event_loop.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/commands.h"
#include "app/shutdown.h"
#include "core/ids.h"
#include "core/palette_file.h"
#include "core/settings.h"
#include "devices/battery.h"
#include "devices/palette_editor.h"
#include "workbench_fixture.h"

using namespace wbtest;
using gui::MsgResult;

namespace {

// Drives the program through the simulated GUI: a test posts or triggers events, runs turns of the
// loop, and then looks at windows, recorded dialogs and the log. Time comes from the test clock,
// so waits of minutes are plain jumps.
class EventLoop : public WorkbenchTest {
protected:
    // A program after its first installation, in the no-device window.
    void startUp() {
        installLibraries();
        startServer();
        // The answer to a question during start() has to be queued beforehand, since no one can
        // click while the call runs.
        dialogs.queueMessage(MsgResult::No);
        ASSERT_EQ(start(), wb::StartResult::EnterLoop);
        // Dialogs and server requests of the start are dropped, so that a test sees what it caused
        // itself.
        dialogs.clear();
        server->clearRequests();
    }

    // Turns of the loop until the queue is empty (and at least one).
    void turn(int n = 1) {
        // Once the program has ended, no further turn is run, here or in the loop that drains the
        // queue.
        for (int i = 0; i < n && !ctx->ended; ++i) wb::EventLoop_Turn(*ctx);
        while (!ctx->ended && testApp().pendingEvents() > 0) wb::EventLoop_Turn(*ctx);
    }

    // Counts the log lines that match the text exactly; a line that merely contains it is not
    // counted.
    int count(const std::string &text) const {
        int n = 0;
        for (const std::string &t : logTexts()) n += t == text;
        return n;
    }

    gui::App &app = testApp();
};

TEST_F(EventLoop, IdleTurnWaitsTenMilliseconds) {
    startUp();
    turn();  // the first turn runs the periodic check at once
    uint64_t before = testClock().nowUs();
    wb::EventLoop_Turn(*ctx);
    // With nothing to do, a turn waits 10 ms for an event, and the test clock moves by exactly
    // that much. The charging indicator test counts on this step.
    EXPECT_EQ(testClock().nowUs() - before, 10000u);
}

TEST_F(EventLoop, NoDeviceWindowHelpInfoAndAddresses) {
    startUp();
    const std::string base = server->baseUrl();
    EXPECT_EQ(app.windowTitle(wb::kWinNoDevice), "KORVEX");
    EXPECT_EQ(app.menuItemText(wb::kMenuNoDevice, wb::kCmdNoDeviceWeb), base.substr(7));
    EXPECT_EQ(app.toolBarCommands(wb::kToolBarNoDevice), (std::vector<int>{166, 165}));
    EXPECT_EQ(app.toolBarToolTip(wb::kToolBarNoDevice, 166), "Gerätverbinden");
    EXPECT_EQ(app.toolBarToolTip(wb::kToolBarNoDevice, 165), "Hilfe");
    // "Lumivane Analyse" is always disabled.
    EXPECT_FALSE(app.menuItemEnabled(wb::kMenuNoDevice, wb::kCmdAnalysis));
    // The simulated GUI refuses a disabled item, so no event is queued and no turn is needed
    // afterwards.
    EXPECT_FALSE(app.chooseMenuItem(wb::kMenuNoDevice, wb::kCmdAnalysis));

    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuNoDevice, wb::kCmdNoDeviceHelp));
    turn();
    ASSERT_TRUE(app.pressShortcut(wb::kWinNoDevice, "F1"));
    turn();
    ASSERT_TRUE(app.clickToolBarButton(wb::kToolBarNoDevice, wb::kTbNoDeviceHelp));
    turn();
    // Menu, F1 and toolbar button must lead to the same page. A recorded help call is the help
    // directory and the topic, joined by a bar.
    const std::string help = helpDir() + "|KORVEX.htm";
    EXPECT_EQ(dialogs.help(), (std::vector<std::string>{help, help, help}));

    // The information box waits for an answer inside the turn, so the answer is queued before the
    // turn runs.
    dialogs.queueMessage(MsgResult::Ok);
    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuNoDevice, wb::kCmdNoDeviceInfo));
    turn();
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].title, "Info:");
    // rfind with start position 0 matches at the beginning only, so the lines after the version
    // are left open.
    EXPECT_EQ(dialogs.asked()[0].text.rfind("KORVEX V2.25\n", 0), 0u);
    EXPECT_EQ(dialogs.asked()[0].icon, gui::MsgIcon::Information);

    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuNoDevice, wb::kCmdNoDeviceContact));
    turn();
    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuNoDevice, wb::kCmdNoDeviceWeb));
    turn();
    EXPECT_EQ(dialogs.opened(), (std::vector<std::string>{base + "/html/kontakt.html", base}));
}

TEST_F(EventLoop, SequenceViewFromTheNoDeviceWindow) {
    startUp();
    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuNoDevice, wb::kCmdSequenceMode));
    turn();
    // The switch closes the small window and opens the main one. The tests below repeat this step
    // to get to the main window.
    EXPECT_FALSE(app.windowExists(wb::kWinNoDevice));
    ASSERT_TRUE(app.windowExists(wb::kWinMain));
    EXPECT_TRUE(app.windowVisible(wb::kWinMain));
    EXPECT_EQ(app.windowTitle(wb::kWinMain), "Lumivane  (Sequenzansicht)      ");
    // The catalogue check ran with the catalogue download's title and left "Download:".
    EXPECT_TRUE(logged("> CheckKSQ_Update"));
    EXPECT_TRUE(serverWasAsked("GET /KORVEX/KORVEX_updi.dat"));
    EXPECT_EQ(ctx->downloader.title(), "Download:");
    // The check has also filled the catalogue that the main window shows, not just asked the
    // server.
    EXPECT_FALSE(ctx->catalogue.sequences().empty());

    // Layout and state of the just opened window.
    EXPECT_EQ(app.windowRect(wb::kWinMain).w, 600);
    EXPECT_EQ(app.windowRect(wb::kWinMain).h, 666);
    EXPECT_EQ(app.text(wb::kGadMainLegend),
              "Legende Elemente: 0=     1=     2=     3=     4=     5=     6=     7=     8=     9=   10=   "
              "11=   12=   13=  ");
    EXPECT_EQ(app.text(wb::kGadMainStatus), "");
    EXPECT_EQ(app.state(wb::kGadSlotOption1), 1);
    EXPECT_FALSE(app.enabled(wb::kGadSlotOption1));
    EXPECT_FALSE(app.enabled(wb::kGadSlotOption2));
    EXPECT_FALSE(app.visible(wb::kGadSlotScroll1));
    // The entries of -1 are the separators, so the order and the grouping of the buttons are both
    // fixed here.
    EXPECT_EQ(app.toolBarCommands(wb::kToolBarMain),
              (std::vector<int>{101, 108, 107, 100, 98, 99, 109, 110, 102, -1, 105, 106, -1, 104}));
    EXPECT_EQ(app.toolBarToolTip(wb::kToolBarMain, 101), "Photonen-Sequenz-Datenpank");
    EXPECT_EQ(app.toolBarToolTip(wb::kToolBarMain, 99), "Markierte Sequenz in einem Ordner speichern");
    EXPECT_EQ(app.menuItemText(wb::kMenuMain, wb::kCmdHelp), "Hilfe\tF1");
    EXPECT_EQ(app.menuItemText(wb::kMenuMain, wb::kCmdWebAddress), server->baseUrl().substr(7));
    EXPECT_TRUE(app.menuItemEnabled(wb::kMenuMain, wb::kCmdQuit));
    EXPECT_TRUE(app.menuItemEnabled(wb::kMenuMain, wb::kCmdSoftwareCheck));
    EXPECT_TRUE(app.menuItemChecked(wb::kMenuMain, wb::kCmdViewSequence));
    EXPECT_TRUE(app.menuItemChecked(wb::kMenuMain, wb::kCmdAutoSoftwareCheck));
    EXPECT_TRUE(app.menuItemChecked(wb::kMenuMain, wb::kCmdAutoFirmwareCheck));
    EXPECT_FALSE(app.menuItemEnabled(wb::kMenuMain, wb::kCmdPrint));
    // DeviceManagerWindowOnlyHidesAndTheMenuShowsItAgain has to enable this item by hand for that
    // reason.
    EXPECT_FALSE(app.menuItemEnabled(wb::kMenuMain, wb::kCmdDeviceManager));  // no device listed
    EXPECT_FALSE(app.toolBarButtonEnabled(wb::kToolBarMain, wb::kTbSave));
    EXPECT_TRUE(app.toolBarButtonEnabled(wb::kToolBarMain, wb::kTbHelp));
    // Every command the window offers enabled has a handler.
    for (int cmd : app.menuCommands(wb::kMenuMain))
        if (app.menuItemEnabled(wb::kMenuMain, cmd)) {
            // Protects against an item that can be clicked but does nothing. Disabled items are
            // left out, as some of them have no handler.
            EXPECT_TRUE(ctx->router.hasCommand(cmd)) << cmd;
        }
}

TEST_F(EventLoop, AutomaticCheckFlagsToggleTheirCheckMarkAndConfig) {
    startUp();
    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuNoDevice, wb::kCmdSequenceMode));
    turn();
    // Moves the clock off the start date, so the time stamp written by the toggle can be told from
    // the one written at the start.
    testClock().advanceSeconds(5);
    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuMain, wb::kCmdAutoSoftwareCheck));
    turn();
    EXPECT_FALSE(app.menuItemChecked(wb::kMenuMain, wb::kCmdAutoSoftwareCheck));
    // Read back from the file and not from memory: a toggle has to be saved at once.
    wb::SettingsRecord s = wb::decodeConfig(readFile(dir / "config.cfg"));
    EXPECT_EQ(s.autoSoftwareCheck, 0);
    EXPECT_EQ(s.autoFirmwareCheck, 1);
    EXPECT_EQ(s.previousStart, kStartDate + 5);  // the toggle stamps the time
    // Firmware goes off and software back on, which ends in the opposite of the first state. The
    // two flags must therefore be stored and shown independently of each other.
    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuMain, wb::kCmdAutoFirmwareCheck));
    turn();
    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuMain, wb::kCmdAutoSoftwareCheck));
    turn();
    s = wb::decodeConfig(readFile(dir / "config.cfg"));
    EXPECT_EQ(s.autoSoftwareCheck, 1);
    EXPECT_EQ(s.autoFirmwareCheck, 0);
    EXPECT_TRUE(app.menuItemChecked(wb::kMenuMain, wb::kCmdAutoSoftwareCheck));
    EXPECT_FALSE(app.menuItemChecked(wb::kMenuMain, wb::kCmdAutoFirmwareCheck));
}

TEST_F(EventLoop, MainWindowHelpAndAddresses) {
    startUp();
    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuNoDevice, wb::kCmdSequenceMode));
    turn();
    dialogs.clear();
    ASSERT_TRUE(app.pressShortcut(wb::kWinMain, "F1"));
    ASSERT_TRUE(app.clickToolBarButton(wb::kToolBarMain, wb::kTbHelp));
    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuMain, wb::kCmdHelp));
    // Three events are queued by now, and one call works through them, since turn() goes on until
    // the queue is empty.
    turn();
    // The main window opens KORVEX/KORVEX.htm, while the no-device window opens KORVEX.htm.
    const std::string help = helpDir() + "|KORVEX/KORVEX.htm";
    EXPECT_EQ(dialogs.help(), (std::vector<std::string>{help, help, help}));
    for (int cmd : {wb::kCmdContactMail, wb::kCmdForum, wb::kCmdShop, wb::kCmdWebAddress}) {
        ASSERT_TRUE(app.chooseMenuItem(wb::kMenuMain, cmd));
        turn();
    }
    // A default-constructed settings object supplies the expected addresses, so the test follows
    // when the defaults change.
    const wb::AppSettings d;
    EXPECT_EQ(dialogs.opened(), (std::vector<std::string>{"mailto:" + d.contactMail, d.forumUrl, d.shopUrl,
                                                          server->baseUrl()}));
}

TEST_F(EventLoop, CatalogueCheckEveryThirtyMinutesWhileTheMainWindowExists) {
    startUp();
    // Without the main window: no catalogue check, however long the program runs.
    testClock().advanceSeconds(31 * 60);
    // Time alone does not start the check; as long as the main window does not exist, the count
    // stays at 0.
    turn();
    EXPECT_EQ(count("> CheckKSQ_Update"), 0);

    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuNoDevice, wb::kCmdSequenceMode));
    turn();
    EXPECT_EQ(count("> CheckKSQ_Update"), 1);  // the window switch's own check
    const int32_t opened = ctx->now();
    // The 60-second check finds the next check due; it runs and sets the next one 30 minutes on.
    testClock().advanceSeconds(61);
    turn();
    EXPECT_EQ(count("> CheckKSQ_Update"), 2);
    // The next check is set from the time of the last one, so it lies at least 1800 s after the
    // window was opened.
    EXPECT_GE(ctx->nextCatalogueCheck, opened + 30 * 60);
    // Within the 30 minutes the 60-second checks do not check the catalogue.
    for (int i = 0; i < 5; ++i) {
        // Five rounds of 61 s are 305 s. The one-minute check comes due in each of them, but the
        // 30 minutes are far from over.
        testClock().advanceSeconds(61);
        turn();
    }
    EXPECT_EQ(count("> CheckKSQ_Update"), 2);
    testClock().advanceSeconds(30 * 60);
    turn();
    EXPECT_EQ(count("> CheckKSQ_Update"), 3);
}

TEST_F(EventLoop, NewCatalogueDataIsDownloadedAndTheNotifierStarted) {
    startUp();
    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuNoDevice, wb::kCmdSequenceMode));
    turn();
    // The server publishes newer catalogue data.
    tools::SampleSiteOptions o;
    o.sequences = 80;
    // One hour after the start date, so the server's data counts as newer than what the first
    // installation fetched.
    o.catalogueDate = kStartDate + 3600;
    std::string error;
    ASSERT_TRUE(tools::writeSampleSite(site.path(), o, &error)) << error;
    dialogs.clear();
    // Past the 30-minute interval, so the next turn runs the catalogue check by itself, without a
    // menu command.
    testClock().advanceSeconds(31 * 60);
    turn();
    EXPECT_TRUE(inOrder(logTexts(), {"> CheckKSQ_Update", "* Neue KSQ Daten vorhanden",
                                     "* Neuer KSQ Index vorhanden", "* Update OK"}));
    // The local index must be a byte-for-byte copy of the one on the server.
    EXPECT_EQ(readFile(dir / "PSD/KSQ_index.dat"), readFile(site / "KORVEX/KSQ/KSQ_index.dat"));
    // A recorded program start is path and arguments joined by a bar; nothing after the bar means
    // that no arguments were passed.
    EXPECT_EQ(dialogs.programs(), std::vector<std::string>{dir / "notifier.exe|"});
}

TEST_F(EventLoop, ClosingTheMainWindowWithoutDeviceGoesBackToTheNoDeviceWindow) {
    startUp();
    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuNoDevice, wb::kCmdSequenceMode));
    turn();
    ASSERT_TRUE(app.requestClose(wb::kWinMain));
    turn();
    EXPECT_FALSE(app.windowExists(wb::kWinMain));
    EXPECT_TRUE(app.windowExists(wb::kWinNoDevice));
    // Compares the order of these lines; others may lie between them. The old window is closed
    // before the new one opens.
    EXPECT_TRUE(inOrder(
        logTexts(), {"* Window_KSQ schließen angeklickt", "> Close Window_KSQ", "> Open Window_NoDevice"}));
    EXPECT_FALSE(ctx->ended);

    // "Programm Beenden" without device: the same way back.
    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuNoDevice, wb::kCmdSequenceMode));
    turn();
    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuMain, wb::kCmdQuit));
    turn();
    EXPECT_FALSE(app.windowExists(wb::kWinMain));
    EXPECT_TRUE(app.windowExists(wb::kWinNoDevice));
    EXPECT_FALSE(ctx->ended);
}

TEST_F(EventLoop, ClosingTheNoDeviceWindowEndsTheProgram) {
    startUp();
    // Checked before the end, so that the unbound library found afterwards is a result of the end
    // routine.
    ASSERT_TRUE(ctx->d2xx.bound());
    ASSERT_TRUE(app.requestClose(wb::kWinNoDevice));
    // The close request is already queued. Without it this call would not return, because the loop
    // runs until the program has ended.
    wb::Run_EventLoop(*ctx);  // returns once the end routine ran
    EXPECT_TRUE(ctx->ended);
    EXPECT_EQ(ctx->exitCode, 0);
    EXPECT_FALSE(ctx->d2xx.bound());
    EXPECT_FALSE(ctx->opx.bound());
    EXPECT_TRUE(app.windows().empty());
    std::vector<std::string> t = logTexts();
    ASSERT_GE(t.size(), 2u);
    // The end routine logs its line last, directly after the click that led to it.
    EXPECT_EQ(t[t.size() - 2], "* Window_NoDevice schließen angeklickt");
    EXPECT_EQ(t.back(), "> END <");
}

TEST_F(EventLoop, BeendenEndsTheProgram) {
    startUp();
    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuNoDevice, wb::kCmdNoDeviceQuit));
    wb::Run_EventLoop(*ctx);
    EXPECT_TRUE(ctx->ended);
    EXPECT_TRUE(app.windows().empty());
}

// A command without a handler runs nothing; its number is logged once, however often it comes.
TEST_F(EventLoop, CommandsWithoutHandlerDoNothingWhicheverWayTheyArrive) {
    startUp();
    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuNoDevice, wb::kCmdSequenceMode));
    turn();
    // Numbers of existing menu items and one that belongs to nothing, 999. They are treated alike.
    const std::vector<int> unrouted{
        49 /* Kalibrieren */, wb::kCmdSendMail, wb::kCmdLoadFromDevice, wb::kCmdAnalysis, 168, 999};
    const size_t linesBefore = logTexts().size();
    for (int round = 0; round < 2; ++round) {
        // Posting the event directly bypasses the menu's enabled state, which would hold back some
        // of these commands.
        for (int cmd : unrouted) app.postEvent({gui::EventKind::Menu, wb::kWinMain, cmd});
        turn();
    }
    const std::vector<std::string> texts = logTexts();
    std::vector<std::string> added(texts.begin() + std::ptrdiff_t(linesBefore), texts.end());
    std::vector<std::string> expected;
    for (int cmd : unrouted) expected.push_back("# Keine Funktion für Befehl " + std::to_string(cmd));
    // Two rounds of six commands are twelve events but six log lines, in the order of the first
    // round.
    EXPECT_EQ(added, expected);
    EXPECT_TRUE(dialogs.asked().empty());
    EXPECT_TRUE(app.windowExists(wb::kWinMain));
}

// A handler that throws is caught at the frame and logged; the program goes on.
TEST_F(EventLoop, AHandlerThatThrowsIsLoggedAndTheProgramGoesOn) {
    startUp();
    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuNoDevice, wb::kCmdSequenceMode));
    turn();
    // This command has no handler of its own, as the test above shows, so a throwing one can be
    // registered here.
    ctx->router.onCommand(wb::kCmdSendMail,
                          [](const gui::Event &) { throw std::runtime_error("Testfehler"); });
    app.postEvent({gui::EventKind::Menu, wb::kWinMain, wb::kCmdSendMail});
    turn();
    EXPECT_EQ(logTexts().back(), "# Fehler bei Befehl 82: Testfehler");
    // A number takes one handler: a second one is refused when the program is put together.
    EXPECT_THROW(ctx->router.onCommand(wb::kCmdQuit, [](const gui::Event &) {}), std::logic_error);
    // Choosing an item merely queues the event, so the answer for the box can still be added
    // before the turn. That the box appears shows the loop working after the exception.
    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuMain, wb::kCmdSoftwareInfo));
    dialogs.queueMessage(gui::MsgResult::Ok);
    turn();
    EXPECT_TRUE(app.windowExists(wb::kWinMain));
    EXPECT_EQ(dialogs.asked().back().title, "Info:");
}

TEST_F(EventLoop, ChargingIndicatorStepsEvery70Milliseconds) {
    startUp();
    turn();
    // The window and its bar are put up by hand; the indicator needs the gadget and the battery
    // state, not a device.
    app.openWindow(wb::kWinBattery, {0, 0, 346, 146}, "Akkumonitor", gui::kWinCentered);
    app.addProgressBar(wb::kWinBattery, wb::kGadBatteryProgress, {10, 60, 200, 20}, 0, 100);
    app.setState(wb::kGadBatteryProgress, 9);
    // Sets the reference time of the indicator to now, so the steps below are counted from a known
    // point.
    ctx->get<wb::BatteryWindow>().state().lastIndicatorMs = testClock().tickMs();
    wb::EventLoop_Turn(*ctx);
    EXPECT_EQ(app.state(wb::kGadBatteryProgress), 9);  // not charging: the bar stands
    ctx->get<wb::BatteryWindow>().state().charging = true;
    for (int i = 0; i < 7; ++i) wb::EventLoop_Turn(*ctx);  // 7 idle turns of 10 ms
    EXPECT_EQ(app.state(wb::kGadBatteryProgress), 10);
    for (int i = 0; i < 14; ++i) wb::EventLoop_Turn(*ctx);
    // 14 turns of 10 ms are two periods of 70 ms, which takes the bar from 10 to 12.
    EXPECT_EQ(app.state(wb::kGadBatteryProgress), 12);
    // At the upper end of the range the next step goes to 0 and not beyond 100.
    app.setState(wb::kGadBatteryProgress, 100);
    for (int i = 0; i < 7; ++i) wb::EventLoop_Turn(*ctx);
    EXPECT_EQ(app.state(wb::kGadBatteryProgress), 0);  // and round again
}

TEST_F(EventLoop, BatteryMonitorHidesBehindTheTrayIconWhileCharging) {
    app.assumeTrayArea(true);  // a desktop with a notification area
    startUp();
    app.openWindow(wb::kWinBattery, {0, 0, 346, 146}, "Akkumonitor", gui::kWinCentered);
    // The tray icon's tool tip is put together from this model name.
    ctx->device.model = "KORVEX K10";
    wb::setChargingFlag(*ctx, 1);
    ASSERT_TRUE(app.requestClose(wb::kWinBattery));
    // While charging, the close request hides the window instead of destroying it, so the charge
    // goes on being watched behind the icon.
    turn();
    EXPECT_TRUE(app.windowExists(wb::kWinBattery));
    EXPECT_FALSE(app.windowVisible(wb::kWinBattery));
    ASSERT_TRUE(app.trayIconExists(wb::kTrayCharging));
    EXPECT_EQ(app.trayToolTip(wb::kTrayCharging), "KORVEX K10 Akku wird geladen");
    // A click on the tray icon brings the window back and removes the icon.
    ASSERT_TRUE(app.clickTrayIcon(wb::kTrayCharging));
    // The click arrives as an event like the others, so the window is back after the turn and not
    // before.
    turn();
    EXPECT_FALSE(app.trayIconExists(wb::kTrayCharging));
    EXPECT_TRUE(app.windowVisible(wb::kWinBattery));
    // Not charging: closing closes.
    wb::setChargingFlag(*ctx, 0);
    ASSERT_TRUE(app.requestClose(wb::kWinBattery));
    turn();
    EXPECT_FALSE(app.windowExists(wb::kWinBattery));
}

TEST_F(EventLoop, DeviceManagerWindowOnlyHidesAndTheMenuShowsItAgain) {
    startUp();
    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuNoDevice, wb::kCmdSequenceMode));
    turn();
    app.openWindow(wb::kWinDeviceManager, {0, 0, 366, 280}, "Gerätemanager:", gui::kWinSizeable);
    // Closing keeps the window with its contents; the menu command then shows it again and does
    // not have to build it.
    ASSERT_TRUE(app.requestClose(wb::kWinDeviceManager));
    turn();
    EXPECT_TRUE(app.windowExists(wb::kWinDeviceManager));
    EXPECT_FALSE(app.windowVisible(wb::kWinDeviceManager));
    // The item is disabled without a listed device, so both the count and the item are set here as
    // a search that found one would leave them.
    ctx->device.devicesFound = 1;
    app.setMenuItemEnabled(wb::kMenuMain, wb::kCmdDeviceManager, true);
    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuMain, wb::kCmdDeviceManager));
    turn();
    EXPECT_TRUE(app.windowVisible(wb::kWinDeviceManager));
}

TEST_F(EventLoop, TextEditorPopupOnlyOverAFocusedEditor) {
    startUp();
    app.openWindow(wb::kWinNotes, {0, 0, 574, 286}, "Notiz:", gui::kWinCentered);
    // A second field in the same window, which can hold the focus in place of the editor.
    app.addStringField(wb::kWinNotes, 600, {5, 5, 200, 20}, "");
    app.addEditor(wb::kWinNotes, wb::kGadNotesEditor, {5, 30, 560, 250});
    app.activateWindow(wb::kWinNotes);
    // Enabled beforehand, because the popup's preparation disables them: their state then tells
    // whether that code ran.
    for (int cmd : {wb::kCmdCopy, wb::kCmdCut, wb::kCmdPaste})
        app.setMenuItemEnabled(wb::kMenuTextEditor, cmd, true);
    // Focus on another field: no popup, nothing changed.
    app.setFocus(600);
    ASSERT_TRUE(app.rightClickWindow(wb::kWinNotes, 50, 50));
    turn();
    // Still enabled, so the right click was ignored while the other field had the focus.
    EXPECT_TRUE(app.menuItemEnabled(wb::kMenuTextEditor, wb::kCmdCopy));
    // Focus on the editor: the popup with copy, cut and paste disabled.
    app.setFocus(wb::kGadNotesEditor);
    ASSERT_TRUE(app.rightClickWindow(wb::kWinNotes, 50, 50));
    turn();
    EXPECT_EQ(app.lastPopupMenu(), wb::kMenuTextEditor);
    // The editor has no selected text here, and the three items change from enabled to disabled;
    // selecting everything stays possible.
    for (int cmd : {wb::kCmdCopy, wb::kCmdCut, wb::kCmdPaste})
        EXPECT_FALSE(app.menuItemEnabled(wb::kMenuTextEditor, cmd)) << cmd;
    EXPECT_TRUE(app.menuItemEnabled(wb::kMenuTextEditor, wb::kCmdSelectAll));
    app.closePopupMenus();
}

TEST_F(EventLoop, HelpTopicsOfEveryWindow) {
    startUp();
    struct Topic {
        int command;
        const char *topic;
    };
    // Several commands share a topic, as a window can reach its help in more than one way. The
    // commands are posted by number, without opening the windows.
    const Topic topics[] = {
        {43, "NF/NF.htm"},
        {60, "NF/NF.htm"},
        {63, "NF/NF.htm"},
        {114, "KORVEX/KORVEX_KSQ/KORVEX_Notiz.htm"},
        {115, "KORVEX/KORVEX_KSQ/KORVEX_Notiz.htm"},
        {120, "QRM/QRM.htm"},
        {121, "QRM/QRM.htm"},
        {127, "KORVEX/KORVEX_KSQ/KORVEX_Symbolansicht.htm"},
        {128, "KORVEX/KORVEX_KSQ/KORVEX_Symbolansicht.htm"},
        {132, "KORVEX/KORVEX_Datenbank.htm"},
        {134, "KORVEX/KORVEX_Datenbank.htm"},
        {142, "KORVEX/KORVEX_DeviceSequenzdaten.htm"},
        {146, "KORVEX/KORVEX_DeviceSequenzdaten.htm"},
        {147, "KORVEX/KORVEX_DeviceSequenzdaten.htm"},
        {151, "KORVEX/KORVEX_DeviceTimer.htm"},
        {155, "KORVEX/KORVEX_DeviceTimer.htm"},
    };
    std::vector<std::string> want;
    for (const Topic &t : topics) {
        app.postEvent({gui::EventKind::Menu, -1, t.command});
        want.push_back(helpDir() + "|" + t.topic);
    }
    // F1 of the device manager window (168) has no action.
    app.postEvent({gui::EventKind::Menu, wb::kWinDeviceManager, 168});
    // The topics must come in the order of the 16 events. Command 168, posted last, must add no
    // entry.
    turn();
    EXPECT_EQ(dialogs.help(), want);
}

TEST_F(EventLoop, NfWaveWindowSettingsCommands) {
    startUp();
    // 39, 41, 42: the three flags, each written to config.cfg.
    for (int cmd : {39, 41, 42}) app.postEvent({gui::EventKind::Menu, wb::kWinNfWave, cmd});
    turn();
    wb::SettingsRecord s = wb::decodeConfig(readFile(dir / "config.cfg"));
    // The flags start as 1, so one command each switches them to 0. A single read of the file
    // after the turn shows that later saves kept the earlier changes.
    EXPECT_EQ(s.autoSoftwareCheck, 0);
    EXPECT_EQ(s.autoFirmwareCheck, 0);
    EXPECT_EQ(s.alwaysSaveMeasurements, 0);
    // Commands 40 and 44 each bring up one message box; both answers are queued before the turn
    // that handles the two events.
    dialogs.queueMessage(MsgResult::Ok);
    dialogs.queueMessage(MsgResult::Ok);
    app.postEvent({gui::EventKind::Menu, wb::kWinNfWave, 40});
    app.postEvent({gui::EventKind::Menu, wb::kWinNfWave, 44});
    turn();
    ASSERT_EQ(dialogs.asked().size(), 2u);
    EXPECT_EQ(asked()[0],
              "Gerät:|Es ist zur Zeit kein Update verfügbar\nIhr Gerät ist auf dem neuesten Stand");
    EXPECT_EQ(dialogs.asked()[1].title, "Info:");
}

}  // namespace

namespace {

// One way to close the palette editor. The inputs are whether something was changed, the answer
// given and whether a device is connected. The rest is expected: file saved, program ended, window
// still open, and the exact log lines.
struct PaletteCloseCase {
    const char *name;
    bool changed;
    // Not queued when nothing was changed, so the value in those rows has no effect.
    MsgResult answer;  // to "Farbpalette Speichern?" when changed
    bool connected;
    bool saved, ended, keptOpen;
    std::vector<std::string> lines;
};

// Inherits the started program from EventLoop and takes the cases as parameters.
class PaletteEditorClose : public EventLoop, public ::testing::WithParamInterface<PaletteCloseCase> {};

TEST_P(PaletteEditorClose, SaveQuestionThenEndOrNoDeviceWindow) {
    const PaletteCloseCase c = GetParam();
    startUp();
    // Makes the editor the one window open, so a no-device window found at the end was opened by
    // the close.
    app.closeWindow(wb::kWinNoDevice);
    app.openWindow(wb::kWinPaletteEditor, {0, 0, 600, 300}, "QRM-A1 Farbpaletten Editor:", gui::kWinCentered);
    ctx->device.serial = "QRMA10042";
    ctx->device.model = "QRM-A1";
    ctx->device.connected = c.connected;
    ctx->get<wb::PaletteEditorWindow>().palettes() =
        wb::parsePaletteFile(readFile(site / "KORVEX/QRMA10042Config.ini"));
    // The palettes are filled in without the load routine, so the serial they belong to has to be
    // set as well.
    ctx->get<wb::PaletteEditorWindow>().palettesSerial() =
        ctx->device.serial;  // as loading them for the device sets it
    if (c.changed) dialogs.queueMessage(c.answer);
    const size_t before = logTexts().size();
    // The return value tells the caller whether the window may go; after Cancel it is false and
    // the editor stays.
    bool closed = wb::Close_PaletteEditorWindow(*ctx, c.changed);
    EXPECT_EQ(closed, !c.keptOpen);
    std::vector<std::string> t = logTexts();
    // Compared in full from the call onwards, so an additional log line in the close path breaks
    // the case.
    EXPECT_EQ(std::vector<std::string>(t.begin() + long(before), t.end()), c.lines);
    // The file is named after the device's serial, and exists only if the question was answered
    // with Yes.
    EXPECT_EQ(exists(dir / "QRMA10042Config.ini"), c.saved);
    EXPECT_EQ(ctx->ended, c.ended);
    if (c.changed) {
        ASSERT_EQ(dialogs.asked().size(), 1u);
        EXPECT_EQ(asked()[0], "Frage:|Farbpalette Speichern?");
        EXPECT_EQ(dialogs.asked()[0].buttons, gui::MsgButtons::YesNoCancel);
    }
    // Checked only while the program runs. Exactly one of the two windows must then be open: the
    // editor after Cancel, the no-device window otherwise.
    if (!c.ended) {
        EXPECT_EQ(app.windowExists(wb::kWinPaletteEditor), c.keptOpen);
        EXPECT_EQ(app.windowExists(wb::kWinNoDevice), !c.keptOpen);
    }
}

// After the answer, the four flags are connected, saved, ended and keptOpen. ChangedYes has a
// device, so the file is saved and the program ends; ChangedNo has none, so nothing is saved and
// the no-device window follows. The names become part of the test names, so they must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaletteEditorClose,
    ::testing::Values(PaletteCloseCase{"UnchangedConnected",
                                       false,
                                       MsgResult::Ok,
                                       true,
                                       false,
                                       true,
                                       false,
                                       {"* EditPalette Window schließen angeklickt", "> Programm End"}},
                      PaletteCloseCase{"UnchangedNoDevice",
                                       false,
                                       MsgResult::Ok,
                                       false,
                                       false,
                                       false,
                                       false,
                                       {"* EditPalette Window schließen angeklickt",
                                        "> Close Window_EditPalette", "> Open Window_NoDevice"}},
                      PaletteCloseCase{"ChangedYes",
                                       true,
                                       MsgResult::Yes,
                                       true,
                                       true,
                                       true,
                                       false,
                                       {"* EditPalette Window schließen angeklickt",
                                        "* Palette wurde verändert", "> Änderungen speichern"}},
                      PaletteCloseCase{"ChangedNo",
                                       true,
                                       MsgResult::No,
                                       false,
                                       false,
                                       false,
                                       false,
                                       {"* EditPalette Window schließen angeklickt",
                                        "* Palette wurde verändert", "> Änderungen nicht speichern"}},
                      PaletteCloseCase{
                          "ChangedCancel",
                          true,
                          MsgResult::Cancel,
                          true,
                          false,
                          false,
                          true,
                          {"* EditPalette Window schließen angeklickt", "* Palette wurde verändert"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(EventLoop, NfWaveWindowCloseWithoutDeviceGoesToTheNoDeviceWindow) {
    startUp();
    app.closeWindow(wb::kWinNoDevice);
    app.openWindow(wb::kWinNfWave, {0, 0, 441, 567}, "lumivane NF-Wellen:", gui::kWinCentered);
    wb::Close_NfWaveWindow(*ctx);
    EXPECT_FALSE(app.windowExists(wb::kWinNfWave));
    EXPECT_TRUE(app.windowExists(wb::kWinNoDevice));
    EXPECT_FALSE(ctx->ended);
    // The same call with a connected device ends the program instead, although the window was
    // closed by the first call already.
    ctx->device.connected = true;
    wb::Close_NfWaveWindow(*ctx);
    EXPECT_TRUE(ctx->ended);
    EXPECT_FALSE(ctx->d2xx.bound());
}

}  // namespace

namespace {

// The download window's "Abbrechen": enabled while a transfer runs; a click on it (or on the
// window's close box) is taken out of the event queue and asks the download to stop, while every
// other queued event stays, in its order, for the event loop after the download.
TEST_F(EventLoop, DownloadWindowCancelTakesOnlyItsOwnClick) {
    // Only the GUI and the download window are needed here, so the program is not started.
    gui::App &app = testApp();
    wb::GuiDownloadWindow window(app);
    window.open("Download:", "/tmp/", false);
    // The repaint must be out of the queue, because the count of pending events below has to be
    // exact.
    app.processEvents();
    app.clearEvents();  // the window's first repaint
    EXPECT_FALSE(app.enabled(wb::kGadDownloadCancel));
    window.setCancelEnabled(true);
    EXPECT_TRUE(app.enabled(wb::kGadDownloadCancel));
    EXPECT_FALSE(window.cancelRequested());
    // One foreign event before the click and one after it show that the search looks through the
    // whole queue and keeps the order of the rest.
    app.postEvent({gui::EventKind::Menu, wb::kWinMain, 42});
    ASSERT_TRUE(app.clickGadget(wb::kGadDownloadCancel));
    app.postEvent({gui::EventKind::Menu, wb::kWinMain, 43});
    EXPECT_TRUE(window.cancelRequested());
    // The click has been removed; if it stayed, the event loop would meet it after the download.
    ASSERT_EQ(app.pendingEvents(), 2u);
    EXPECT_EQ(app.waitEvent(0).id, 42);
    EXPECT_EQ(app.waitEvent(0).id, 43);
    window.setCancelEnabled(false);
    EXPECT_FALSE(app.enabled(wb::kGadDownloadCancel));
    window.close();
    // A new download starts without the old click; closing the window cancels as well.
    window.open("Download:", "/tmp/", true);
    // The window object is used again, so the request of the first download has to be forgotten on
    // opening.
    EXPECT_FALSE(window.cancelRequested());
    app.postEvent({gui::EventKind::CloseWindow, wb::kWinDownload});
    EXPECT_TRUE(window.cancelRequested());
    window.close();
}

// A download without "Content-Length" (size 0) shows an empty bar, not a full busy one; a known
// size fills it as the bytes come.
TEST_F(EventLoop, DownloadWithoutSizeShowsAnEmptyBar) {
    gui::App &app = testApp();
    wb::GuiDownloadWindow window(app);
    window.open("Download:", "/tmp/", false);
    app.processEvents();
    const gui::Rect bar = app.gadgetRect(wb::kGadDownloadProgress);
    // Pixels of the bar's inside that are neither its groove nor grey: the fill.
    auto filled = [&] {
        // Pending paint events are handled first, so the pixels show the latest progress. Three
        // pixels are cut off on each side to leave out the frame. A pixel counts as fill when blue
        // and red differ by more than 40, since grey has equal channels. The result is a
        // percentage, and the lower bound of 1 avoids a division by zero.
        app.processEvents();
        const std::vector<gui::Rgb> px =
            app.gadgetPixels(wb::kGadDownloadProgress, {3, 3, bar.w - 6, bar.h - 6});
        int n = 0;
        for (const gui::Rgb c : px) n += std::abs(int(c.b) - int(c.r)) > 40;
        return n * 100 / int(std::max<size_t>(px.size(), 1));
    };
    window.setSizeText("Filesize: 0");
    // A range of 0 stands for an unknown size. The received text may go on rising while the bar
    // stays empty.
    window.setProgressRange(0);
    window.setProgress(0);
    for (int64_t received : {4096, 8192, 100000}) {
        window.setReceivedText("Received Bytes: " + std::to_string(received));
        EXPECT_EQ(filled(), 0) << received;
    }
    window.setProgressRange(1000);
    window.setProgress(500);
    // 500 of 1000 is half the bar; the limit of 25 per cent leaves room for how the fill is drawn.
    EXPECT_GT(filled(), 25);
    window.close();
}

}  // namespace
