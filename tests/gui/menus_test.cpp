// Menus, toolbars, keyboard shortcuts, popup menus and tray icons: one command number space.
#include <QtWidgets/QtWidgets>

#include "gui_fixture.h"
#include "internal.h"

using namespace gui;
using guitest::app;
using guitest::GuiTest;
using guitest::menuEvent;

namespace {

// Part of the main window's menu 8 and toolbar 9.
void buildMainWindow() {
    App &a = app();
    // A failed gtest ASSERT returns only from the function it stands in, so it ends this helper
    // while the calling test carries on with a half-built window.
    ASSERT_TRUE(a.openWindow(8, Rect{0, 0, 600, 666}, "KORVEX (Sequenzansicht):", kWinMinimize));
    ASSERT_TRUE(a.createMenu(8, 8));
    a.addMenuTitle(8, "Datei");
    a.addMenuItem(8, 64, "Datei aus einem Ordner öffnen");
    a.addMenuItem(8, 69, "Drucken");
    a.addMenuSeparator(8);
    a.addMenuItem(8, 66, "Programm Beenden");
    a.addMenuTitle(8, "Gerät");
    // Submenus nest by paired calls: 72 lands in the first level, 95 in the third. The three
    // closes below must match the three opens, or 96 would not land directly under "Gerät".
    a.openSubMenu(8, "KORVEX Geräte");
    a.addMenuItem(8, 72, "Sequenzdaten");
    a.openSubMenu(8, "Einstellungen");
    a.openSubMenu(8, "microKORVEX");
    a.addMenuItem(8, 95, "Signaltöne");
    a.closeSubMenu(8);
    a.closeSubMenu(8);
    a.closeSubMenu(8);
    a.addMenuItem(8, 96, "Gerätemanager");
    a.addMenuTitle(8, "?");
    a.addMenuItem(8, 74, "Hilfe\tF1");
    a.addMenuItem(8, 86, "eMail & Kontakt");
    a.setMenuItemEnabled(8, 69, false);
    ASSERT_TRUE(a.createToolBar(9, 8));
    a.addToolBarButton(9, 101, 1, "Photonen-Sequenz-Datenpank");
    a.addToolBarButton(9, 100, kImagePrint, "Drucken");
    a.addToolBarSeparator(9);
    a.addToolBarButton(9, 105, 2, "Gerät verbinden");
    a.addToolBarButton(9, 104, kImageHelp, "Hilfe");
    // The shortcut has a command of its own, 111, although the text of help item 74 also names F1.
    a.addShortcut(8, "F1", 111);
}

}  // namespace

TEST_F(GuiTest, MenuItemsToolbarButtonsAndShortcutsArriveAsCommands) {
    buildMainWindow();
    App &a = app();
    EXPECT_TRUE(a.chooseMenuItem(8, 64));
    EXPECT_TRUE(a.chooseMenuItem(8, 95));  // three levels deep
    EXPECT_TRUE(a.clickToolBarButton(9, 100));
    EXPECT_TRUE(a.pressShortcut(8, "F1"));
    // Toolbar and shortcut commands carry window 8 just as menu choices do; the toolbar's own
    // number 9 does not appear in the event. F1 arrives as 111, not as 74.
    std::vector<Event> expected = {menuEvent(8, 64), menuEvent(8, 95), menuEvent(8, 100), menuEvent(8, 111)};
    EXPECT_EQ(events(), expected);
    EXPECT_FALSE(a.pressShortcut(8, "F2"));
    // Commands come in the order they were added, across titles and submenus. Titles and
    // separators are left out, but the disabled item 69 is still listed.
    EXPECT_EQ(a.menuCommands(8), (std::vector<int>{64, 69, 66, 72, 95, 96, 74, 86}));
    // The toolbar's list keeps the place of its separator, as -1.
    EXPECT_EQ(a.toolBarCommands(9), (std::vector<int>{101, 100, -1, 105, 104}));
    EXPECT_EQ(a.menuItemText(8, 74), "Hilfe\tF1");
    // Qt reads a single & in a menu text as a mnemonic marker, so this checks that the program
    // still gets back the text it passed in.
    EXPECT_EQ(a.menuItemText(8, 86), "eMail & Kontakt");
}

TEST_F(GuiTest, MenuItemAndToolbarButtonKeepSeparateStates) {
    buildMainWindow();
    App &a = app();
    // "Drucken" is disabled in the menu at creation; its toolbar button is not.
    EXPECT_FALSE(a.menuItemEnabled(8, 69));
    EXPECT_FALSE(a.chooseMenuItem(8, 69));
    EXPECT_TRUE(a.toolBarButtonEnabled(9, 100));
    a.setToolBarButtonEnabled(9, 105, false);
    EXPECT_FALSE(a.clickToolBarButton(9, 105));
    a.setToolBarToolTip(9, 105, "Geräteinfo");
    EXPECT_EQ(a.toolBarToolTip(9, 105), "Geräteinfo");
    // Neither the refused choices nor the state and tooltip changes have queued an event.
    EXPECT_TRUE(events().empty());
    // A disabled window takes no commands.
    a.enableWindow(8, false);
    // Item 64 is itself enabled, so the refusal can only come from the window.
    EXPECT_FALSE(a.chooseMenuItem(8, 64));
    EXPECT_FALSE(a.clickToolBarButton(9, 101));
    EXPECT_FALSE(a.pressShortcut(8, "F1"));
}

TEST_F(GuiTest, CheckMarksFollowTheProgramNotTheClick) {
    buildMainWindow();
    App &a = app();
    a.setMenuItemChecked(8, 95, true);
    EXPECT_TRUE(a.chooseMenuItem(8, 95));
    EXPECT_TRUE(a.menuItemChecked(8, 95));  // the handler decides; the click changed nothing
    a.setMenuItemChecked(8, 95, false);
    EXPECT_FALSE(a.menuItemChecked(8, 95));
    EXPECT_FALSE(a.menuItemChecked(8, 64));
}

TEST_F(GuiTest, ToggleToolbarButtonsKeepTheirState) {
    App &a = app();
    a.openWindow(19, Rect{0, 0, 435, 344}, "KORVEX K10 Timer Programme:", 0);
    a.createToolBar(21, 19);
    a.addToolBarButton(21, 149, 3, "Timer Ein", kButtonToggle);
    EXPECT_FALSE(a.toolBarButtonState(21, 149));
    EXPECT_TRUE(a.clickToolBarButton(21, 149));
    EXPECT_TRUE(a.toolBarButtonState(21, 149));
    // The program can release a button that a click has pressed in.
    a.setToolBarButtonState(21, 149, false);
    EXPECT_FALSE(a.toolBarButtonState(21, 149));
}

TEST_F(GuiTest, TheToolbarLiesInsideTheClientAreaAboveTheGadgets) {
    buildMainWindow();
    App &a = app();
    EXPECT_EQ(a.windowRect(8).h, 666);  // the menu bar does not eat the client area
    a.processEvents();
    // The cast relies on the window's widget being a QMainWindow. Events are processed first so
    // that the sizes read below are those after layout.
    auto *win = static_cast<QMainWindow *>(windowWidget(8));
    EXPECT_EQ(win->centralWidget()->size(), QSize(600, 666));
    // The central widget has the full size asked for and starts right below the menu bar. That
    // leaves no strip between them for a toolbar, so the toolbar must lie inside it.
    EXPECT_EQ(win->centralWidget()->y(), win->menuBar()->height());
    EXPECT_GT(a.toolBarHeight(9), 15);
    EXPECT_LT(a.toolBarHeight(9), 40);
}

TEST_F(GuiTest, PopupMenusReportToTheWindowTheyWereShownOn) {
    App &a = app();
    a.openWindow(12, Rect{0, 0, 574, 286}, "Notiz:", 0);
    a.createPopupMenu(4);
    a.openSubMenu(4, "Style");
    a.addMenuItem(4, 10, "Fett");
    a.closeSubMenu(4);
    a.addMenuSeparator(4);
    a.addMenuItem(4, 20, "Kopieren\tStrg+C");
    a.setMenuItemEnabled(4, 20, false);
    // A popup menu is created without a window; showing it is what ties its commands to window 12.
    a.showPopupMenu(4, 12, 50, 60);
    EXPECT_EQ(a.lastPopupMenu(), 4);
    EXPECT_FALSE(a.chooseMenuItem(4, 20));
    EXPECT_TRUE(a.chooseMenuItem(4, 10));
    // The event names window 12, not menu 4, and the refused choice of item 20 left nothing
    // behind.
    EXPECT_EQ(events(), std::vector<Event>{menuEvent(12, 10)});
    // The popup menu outlives the window it was shown on.
    a.closeWindow(12);
    EXPECT_TRUE(a.menuExists(4));
}

TEST_F(GuiTest, ClosingAWindowTakesItsMenuAndToolbar) {
    buildMainWindow();
    App &a = app();
    // Toolbar 9 goes too although its number differs from the window's, because it was created on
    // window 8.
    a.closeWindow(8);
    EXPECT_FALSE(a.menuExists(8));
    EXPECT_FALSE(a.toolBarExists(9));
    EXPECT_FALSE(a.chooseMenuItem(8, 64));
}

TEST_F(GuiTest, TrayIconStateIsKeptWithoutANotificationArea) {
    App &a = app();
    a.openWindow(10, Rect{0, 0, 346, 146}, "Akkumonitor KORVEX K10", kWinInvisible);
    ASSERT_TRUE(a.addTrayIcon(11, 10, 5, "KORVEX K10 Akku wird geladen"));
    EXPECT_TRUE(a.trayIconExists(11));
    EXPECT_EQ(a.trayToolTip(11), "KORVEX K10 Akku wird geladen");
    EXPECT_EQ(a.trayImage(11), 5);
    EXPECT_FALSE(a.trayShownOnDesktop(11));  // offscreen: no notification area
    a.setTrayToolTip(11, "KORVEX K10 Akku fertig geladen");
    EXPECT_EQ(a.trayToolTip(11), "KORVEX K10 Akku fertig geladen");
    EXPECT_TRUE(a.clickTrayIcon(11));
    // The event names both the window the icon was added for and the icon itself.
    Event click;
    click.kind = EventKind::TrayClick;
    click.window = 10;
    click.id = 11;
    EXPECT_EQ(events(), std::vector<Event>{click});
    a.removeTrayIcon(11);
    EXPECT_FALSE(a.trayIconExists(11));
    EXPECT_FALSE(a.clickTrayIcon(11));
    // Asking for the tooltip of a removed icon gives an empty string.
    EXPECT_EQ(a.trayToolTip(11), "");
}
