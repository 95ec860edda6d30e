// Real key presses on the widgets: shortcuts reach the program as commands.
#include <QtTest/QtTest>
#include <QtWidgets/QtWidgets>

#include "gui_fixture.h"
#include "internal.h"

using namespace gui;
using guitest::app;
using guitest::GuiTest;
using guitest::menuEvent;

TEST_F(GuiTest, KeyPressesReachTheShortcutsOfTheActiveWindow) {
    App &a = app();
    a.openWindow(20, Rect{0, 0, 366, 280}, "Gerätemanager:", kWinSizeable);
    a.addStringField(20, 434, Rect{10, 175, 200, 20}, "");
    a.addShortcut(20, "F1", 168);
    a.addShortcut(20, "Return", 169);
    QWidget *win = windowWidget(20);
    ASSERT_NE(win, nullptr);
    a.activateWindow(20);
    // Window shortcuts fire only while their window is active, and activation may take a moment,
    // so the test waits up to a second.
    ASSERT_TRUE(QTest::qWaitForWindowActive(win, 1000));
    a.setFocus(434);
    // Empties the queue, so that only events caused by the keys are counted.
    events();
    QWidget *field = gadgetWidget(434);
    QTest::keyClicks(field, "Praxis");
    QTest::keyClick(field, Qt::Key_Return);  // typed into the name field: still the command
    QTest::keyClick(field, Qt::Key_F1);
    std::vector<Event> got = events();
    std::vector<Event> commands;
    int changes = 0;
    for (const Event &e : got) {
        if (e.kind == EventKind::Menu) commands.push_back(e);
        if (e.kind == EventKind::Gadget && e.id == 434 && e.type == GadgetEvent::Change) ++changes;
    }
    EXPECT_EQ(commands, (std::vector<Event>{menuEvent(20, 169), menuEvent(20, 168)}));
    // One change for each of the six letters of "Praxis". Return and F1 add none.
    EXPECT_EQ(changes, 6);
    EXPECT_EQ(a.text(434), "Praxis");
}

TEST_F(GuiTest, TheShortcutColumnOfAMenuItemBindsNoKey) {
    App &a = app();
    a.openWindow(8, Rect{0, 0, 600, 300}, "KORVEX", 0);
    a.createMenu(8, 8);
    a.addMenuTitle(8, "?");
    a.addMenuItem(8, 74, "Hilfe\tF1");
    // The same key as in the item's text but another command. Exactly one event with 111, and none
    // with 74, shows that the text after the tab is display only.
    a.addShortcut(8, "F1", 111);
    QWidget *win = windowWidget(8);
    a.activateWindow(8);
    ASSERT_TRUE(QTest::qWaitForWindowActive(win, 1000));
    events();
    QTest::keyClick(win, Qt::Key_F1);
    EXPECT_EQ(events(), std::vector<Event>{menuEvent(8, 111)});
}

TEST_F(GuiTest, AResizeByTheUserIsReportedAndKeepsTheDrawing) {
    App &a = app();
    a.openWindow(14, Rect{0, 0, 480, 300}, "Lumivane Symbolansicht:", kWinSizeable);
    {
        Painter p = a.windowPainter(14);
        p.box(5, 30, 10, 10, Rgb(0, 0, 255));
    }
    // Lets the events from opening and drawing arrive before they are dropped, so that they don't
    // mix with those of the resize.
    a.waitEvent(0);
    a.clearEvents();
    windowWidget(14)->resize(500, 350);  // as the window manager would
    a.processEvents();
    std::vector<EventKind> kinds;
    // Reads the queue directly because the fixture's events() leaves out the two kinds expected
    // here.
    for (Event e = a.waitEvent(0); e.kind != EventKind::None; e = a.waitEvent(0)) {
        EXPECT_EQ(e.window, 14);
        kinds.push_back(e.kind);
    }
    EXPECT_EQ(kinds, (std::vector<EventKind>{EventKind::SizeWindow, EventKind::Repaint}));
    EXPECT_EQ(a.windowRect(14).w, 500);
    EXPECT_EQ(a.windowRect(14).h, 350);
    EXPECT_EQ(a.windowPixel(14, 9, 35), Rgb(0, 0, 255));
    // Outside the former 480 x 300 area, so this is newly gained space.
    EXPECT_EQ(a.windowPixel(14, 490, 340), a.windowBackground(14));
}
