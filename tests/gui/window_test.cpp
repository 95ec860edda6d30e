// Windows and gadgets driven by number: texts, states, events, focus, close requests.
#include "gui_fixture.h"

using namespace gui;
using guitest::app;
using guitest::gadgetEvent;
using guitest::GuiTest;

namespace {

// A window in the shape of the device manager: a list, two buttons, a frame with a name field,
// plus the other control kinds the program's windows use.
void buildWindow() {
    App &a = app();
    ASSERT_TRUE(a.openWindow(20, Rect{100, 100, 366, 400}, "Gerätemanager:", kWinSizeable));
    // Gadgets are placed in window coordinates even where they lie within a frame, so the list at
    // 10, 20 falls inside this frame at 5, 5.
    a.addFrame(20, 429, Rect{5, 5, 356, 150}, "Verfügbare Geräte:");
    a.addListView(20, 430, Rect{10, 20, 346, 100}, "Nr.", 45, kListFullRowSelect);
    // Columns are added by gadget number alone, without the window, because gadget numbers are
    // shared by all windows.
    a.addColumn(430, "Gerät", 100);
    a.addColumn(430, "Name", 100);
    a.addButton(20, 431, Rect{10, 125, 80, 25}, "Verbinden");
    a.addButton(20, 432, Rect{100, 125, 80, 25}, "Trennen");
    a.addFrame(20, 433, Rect{5, 160, 356, 45}, "Name:");
    a.addStringField(20, 434, Rect{10, 175, 200, 20}, "");
    a.addCheckBox(20, 440, Rect{10, 210, 150, 15}, "Nur in Indikation suchen");
    // The last argument is the group: 441 and 442 exclude each other in group 1, while 443 stands
    // alone in group 2.
    a.addOption(20, 441, Rect{10, 230, 80, 15}, "Sinus", 1);
    a.addOption(20, 442, Rect{100, 230, 80, 15}, "Dreieck", 1);
    a.addOption(20, 443, Rect{200, 230, 80, 15}, "Am", 2);
    a.addComboBox(20, 444, Rect{10, 250, 150, 21});
    a.addSpin(20, 445, Rect{170, 250, 50, 20}, 0, 63);
    a.addTrackBar(20, 446, Rect{230, 250, 120, 20}, 0, 63);
    a.addProgressBar(20, 447, Rect{10, 280, 200, 15}, 0, 100);
    // Range 1 to 12 with a page length of 8, which also limits the positions the bar can take.
    a.addScrollBar(20, 448, Rect{10, 300, 200, 15}, 1, 12, 8);
    a.addText(20, 449, Rect{10, 320, 300, 13}, "Legende Elemente: 0=     1=");
    a.addButton(20, 450, Rect{220, 280, 75, 25}, "Notiz", kButtonToggle);
    a.addDateField(20, 451, Rect{220, 320, 100, 20}, "%dd.%mm.%yyyy", 1700000000);
}

}  // namespace

TEST_F(GuiTest, GadgetsKeepTheirNumbersKindsAndTexts) {
    buildWindow();
    App &a = app();
    // A selection, not the whole window. The combo box has no items yet, so its text is empty; the
    // date field's text is its value put through the mask.
    struct Case {
        int gadget;
        GadgetKind kind;
        const char *text;
    } cases[] = {
        {429, GadgetKind::Frame, "Verfügbare Geräte:"},
        {431, GadgetKind::Button, "Verbinden"},
        {434, GadgetKind::StringField, ""},
        {440, GadgetKind::CheckBox, "Nur in Indikation suchen"},
        {441, GadgetKind::Option, "Sinus"},
        {444, GadgetKind::ComboBox, ""},
        {449, GadgetKind::Text, "Legende Elemente: 0=     1="},
        {451, GadgetKind::DateField, "14.11.2023"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gadget);
        EXPECT_EQ(a.gadgetKind(c.gadget), c.kind);
        EXPECT_EQ(a.gadgetWindow(c.gadget), 20);
        EXPECT_EQ(a.text(c.gadget), c.text);
    }
    EXPECT_EQ(a.windowTitle(20), "Gerätemanager:");
    EXPECT_EQ(a.windowRect(20).w, 366);
    EXPECT_EQ(a.windowRect(20).h, 400);
    // Read back as passed in, so a button whose caption fits has not been moved or resized.
    EXPECT_EQ(a.gadgetRect(431), (Rect{10, 125, 80, 25}));

    a.setText(429, "Gerät: KORVEX K10 [Belegt:3 / Frei:997]");
    a.setText(434, "Mein Gerät");
    EXPECT_EQ(a.text(429), "Gerät: KORVEX K10 [Belegt:3 / Frei:997]");
    EXPECT_EQ(a.text(434), "Mein Gerät");

    // A gadget number used again replaces the old gadget, wherever it was.
    a.addButton(20, 431, Rect{10, 125, 80, 25}, "Neu");
    EXPECT_EQ(a.text(431), "Neu");
    a.freeGadget(431);
    EXPECT_FALSE(a.gadgetExists(431));
    // Reading a freed gadget is harmless and gives an empty text.
    EXPECT_EQ(a.text(431), "");
}

TEST_F(GuiTest, UserActionsArriveAsEventsAndProgramChangesDoNot) {
    buildWindow();
    App &a = app();
    // These calls change the same kinds of gadgets as the user actions below, but as the program,
    // and so must queue nothing.
    a.addItem(444, "Substanz");
    a.addItem(444, "Mensch");
    a.setState(445, 10);
    a.setState(446, 10);
    a.setText(434, "x");
    a.setState(440, 1);
    EXPECT_TRUE(events().empty());

    EXPECT_TRUE(a.clickGadget(431));
    EXPECT_TRUE(a.clickGadget(440));  // check box: 1 -> 0
    // The chosen index travels in the event, which is why the expected entry for 444 ends in 1.
    EXPECT_TRUE(a.chooseItem(444, 1));
    // Typing replaces the "x" set before, and the whole word makes one Change event, not one per
    // letter.
    EXPECT_TRUE(a.typeText(434, "KORVEX"));
    EXPECT_TRUE(a.moveTo(446, 42));
    // A spin gadget is typed into as text and read back as a number.
    EXPECT_TRUE(a.typeText(445, "17"));
    EXPECT_TRUE(a.clickGadget(450));  // toggle button
    std::vector<Event> expected = {
        gadgetEvent(20, 431, GadgetEvent::Click),     gadgetEvent(20, 440, GadgetEvent::Click),
        gadgetEvent(20, 444, GadgetEvent::Change, 1), gadgetEvent(20, 434, GadgetEvent::Change),
        gadgetEvent(20, 446, GadgetEvent::Change),    gadgetEvent(20, 445, GadgetEvent::Change),
        gadgetEvent(20, 450, GadgetEvent::Click),
    };
    // One event per action, in the order of the actions.
    EXPECT_EQ(events(), expected);
    EXPECT_EQ(a.state(440), 0);
    EXPECT_EQ(a.state(444), 1);
    EXPECT_EQ(a.text(444), "Mensch");
    EXPECT_EQ(a.text(434), "KORVEX");
    EXPECT_EQ(a.state(446), 42);
    EXPECT_EQ(a.state(445), 17);
    EXPECT_EQ(a.state(450), 1);
}

TEST_F(GuiTest, DisabledOrHiddenGadgetsAndWindowsCannotBeUsed) {
    buildWindow();
    App &a = app();
    a.setEnabled(431, false);
    a.setVisible(432, false);
    EXPECT_FALSE(a.clickGadget(431));
    EXPECT_FALSE(a.clickGadget(432));
    EXPECT_FALSE(a.enabled(431));
    EXPECT_FALSE(a.visible(432));
    // Check box 440 is itself enabled and visible, so this refusal comes from the window alone.
    a.enableWindow(20, false);
    EXPECT_FALSE(a.clickGadget(440));
    // The window is enabled again before it is hidden, so that the next refusal can only be due to
    // the hiding.
    a.enableWindow(20, true);
    a.showWindow(20, false);
    EXPECT_FALSE(a.clickGadget(440));
    a.showWindow(20, true);
    EXPECT_TRUE(a.clickGadget(440));
    EXPECT_FALSE(a.clickGadget(9999));
    // Of the six clicks only the one on 440 after the window was shown again leaves an event.
    EXPECT_EQ(events(), std::vector<Event>{gadgetEvent(20, 440, GadgetEvent::Click)});
}

TEST_F(GuiTest, OptionsExcludeEachOtherWithinTheirGroupOnly) {
    buildWindow();
    App &a = app();
    a.setState(441, 1);
    // Sets the option of the other group first, so that the click on 442 has something it could
    // wrongly clear.
    a.setState(443, 1);
    EXPECT_TRUE(a.clickGadget(442));
    EXPECT_EQ(a.state(441), 0);
    EXPECT_EQ(a.state(442), 1);
    EXPECT_EQ(a.state(443), 1);  // another group
    // The program may clear every option of a group.
    a.setState(442, 0);
    // A sum of 0 means both are off: clearing the chosen option does not bring the other one back.
    EXPECT_EQ(a.state(441) + a.state(442), 0);
}

TEST_F(GuiTest, RangesClampAndTheScrollBarTakesItsPageIntoAccount) {
    buildWindow();
    App &a = app();
    a.setState(445, 99);
    EXPECT_EQ(a.state(445), 63);
    a.setState(447, 150);
    EXPECT_EQ(a.state(447), 100);
    // Range 1..12 with a page of 8: positions 1..5.
    a.setState(448, 4);
    EXPECT_EQ(a.state(448), 4);
    a.setState(448, 9);
    // The highest position is maximum less page plus one: 12 - 8 + 1 = 5, so 9 is cut to 5.
    EXPECT_EQ(a.state(448), 5);
    // The attribute still gives the 12 the program set, not the highest position 5. Qt's own
    // scroll bar maximum is the highest position, so the two must not be mixed up.
    EXPECT_EQ(a.attribute(448, Attribute::Maximum), 12);
    EXPECT_EQ(a.attribute(448, Attribute::PageLength), 8);
    a.setAttribute(448, Attribute::Maximum, 100);
    // With the new maximum the highest position is 100 - 8 + 1 = 93, so 90 is kept.
    a.setState(448, 90);
    EXPECT_EQ(a.state(448), 90);
    a.setAttribute(446, Attribute::Maximum, 50);
    EXPECT_EQ(a.attribute(446, Attribute::Maximum), 50);
}

TEST_F(GuiTest, DateFieldHoldsDateValues) {
    buildWindow();
    App &a = app();
    // The value comes back to the second although the mask shows only the day.
    EXPECT_EQ(a.state(451), 1700000000);
    a.setAttribute(451, Attribute::Minimum, 1700000000);
    a.setState(451, 1600000000);  // below the minimum
    EXPECT_EQ(a.state(451), 1700000000);
    // Moves the field as the user would, so this is the one step so far that queues an event; the
    // setState before it does not.
    EXPECT_TRUE(a.moveTo(451, 1800000000));
    EXPECT_EQ(a.state(451), 1800000000);
    EXPECT_EQ(a.text(451), "15.01.2027");
    EXPECT_EQ(events(), std::vector<Event>{gadgetEvent(20, 451, GadgetEvent::Change)});
    // Typed dates keep the time of day; the field holds only whole days a date value can hold
    // (a minimum or maximum beyond them is brought into them), so nothing wraps round into the
    // other century.
    const struct {
        const char *typed;
        const char *shown;
        // The first row keeps the 08:00 UTC that 1800000000 holds. The clamped rows end at the
        // edges of the range: 2147471999 is the last second of 18.01.2038, as a 32-bit value runs
        // out during the 19th, and -2147472000 is the first second of 14.12.1901.
        int32_t value;
    } typed[] = {
        {"24.12.2030", "24.12.2030", 1924329600},
        {"31.12.2040", "18.01.2038", 2147471999},
        {"01.01.1850", "14.12.1901", -2147472000},
    };
    // Without this the minimum set above would hold the 1850 row at 2023. The new value falls on
    // 13.12.1901, which is not wholly in range, so the first usable day is the 14th.
    a.setAttribute(451, Attribute::Minimum, -2147483647);
    // The order of the rows matters, since the time of day is carried on from the value before.
    for (const auto &c : typed) {
        SCOPED_TRACE(c.typed);
        EXPECT_TRUE(a.typeText(451, c.typed));
        EXPECT_EQ(a.text(451), c.shown);
        EXPECT_EQ(a.state(451), c.value);
    }
    EXPECT_FALSE(a.typeText(451, "kein Datum"));
    // Refused input leaves the date of the last row in place.
    EXPECT_EQ(a.text(451), "14.12.1901");
}

TEST_F(GuiTest, CloseButtonOnlyReportsTheRequest) {
    buildWindow();
    App &a = app();
    EXPECT_TRUE(a.requestClose(20));
    Event close;
    close.kind = EventKind::CloseWindow;
    close.window = 20;
    EXPECT_EQ(events(), std::vector<Event>{close});
    // The window stays open and visible after the request; it goes only when the program calls
    // closeWindow, and its gadgets go with it.
    EXPECT_TRUE(a.windowExists(20));
    EXPECT_TRUE(a.windowVisible(20));
    a.closeWindow(20);
    EXPECT_FALSE(a.windowExists(20));
    EXPECT_FALSE(a.gadgetExists(430));
    EXPECT_FALSE(a.requestClose(20));
}

TEST_F(GuiTest, OpeningAWindowNumberAgainReplacesIt) {
    App &a = app();
    a.openWindow(17, Rect{0, 0, 341, 428}, "KORVEX", kWinCentered);
    a.addButton(17, 421, Rect{10, 10, 50, 25}, "Ok");
    a.openWindow(17, Rect{0, 0, 200, 100}, "Neu", 0);
    EXPECT_EQ(a.windowTitle(17), "Neu");
    // The first window's gadgets are freed with it and do not move to the new window.
    EXPECT_FALSE(a.gadgetExists(421));
    // The number is listed once, so the old window has not stayed behind.
    EXPECT_EQ(a.windows(), std::vector<int>{17});
}

TEST_F(GuiTest, ShowingAndResizingAskForARepaint) {
    App &a = app();
    a.openWindow(8, Rect{0, 0, 600, 666}, "KORVEX (Sequenzansicht):", kWinInvisible | kWinMinimize);
    EXPECT_FALSE(a.windowVisible(8));
    // Handles whatever opening the window has caused and then drops the queue, so that the event
    // read below can only come from showing it.
    a.waitEvent(0);
    a.clearEvents();
    a.showWindow(8);
    Event e = a.waitEvent(10);
    EXPECT_EQ(e.kind, EventKind::Repaint);
    EXPECT_EQ(e.window, 8);
    EXPECT_EQ(a.activeWindow(), 8);
    a.resizeWindow(8, Rect{10, 20, 300, 200});
    EXPECT_EQ(a.windowRect(8).w, 300);
    EXPECT_EQ(a.windowRect(8).h, 200);
}

TEST_F(GuiTest, WaitEventWaitsOnTheClockAndReturnsAtOnceWhenSomethingIsQueued) {
    App &a = app();
    uint64_t before = guitest::clock().now;
    EXPECT_EQ(a.waitEvent(10).kind, EventKind::None);
    // The clock counts in thousandths of the unit waitEvent takes: a wait of 10 moves it by 10000,
    // with up to 1000 more allowed.
    EXPECT_GE(guitest::clock().now - before, 10000u);
    EXPECT_LE(guitest::clock().now - before, 11000u);

    Event posted;
    posted.kind = EventKind::TrayClick;
    posted.id = 11;
    a.postEvent(posted);
    before = guitest::clock().now;
    EXPECT_EQ(a.waitEvent(10).kind, EventKind::TrayClick);
    // Exact equality: with an event already queued the wait must not move the clock at all.
    EXPECT_EQ(guitest::clock().now, before);
}

TEST_F(GuiTest, FocusIsKnownPerWindow) {
    buildWindow();
    App &a = app();
    a.openWindow(12, Rect{0, 0, 574, 286}, "Notiz:", 0);
    a.addEditor(12, 352, Rect{5, 35, 565, 245});
    a.setFocus(434);
    a.setFocus(352);
    // Window 20 still names its own gadget although the focus has since gone to one in window 12.
    EXPECT_EQ(a.focusedGadget(20), 434);
    EXPECT_EQ(a.focusedGadget(12), 352);
    EXPECT_TRUE(a.hasFocus(352));
}

TEST_F(GuiTest, RightClickOnAWindowNamesTheGadgetBelow) {
    App &a = app();
    a.openWindow(12, Rect{0, 0, 574, 286}, "Notiz:", 0);
    a.addEditor(12, 352, Rect{5, 35, 565, 245});
    EXPECT_TRUE(a.rightClickWindow(12, 100, 100));
    // The editor covers x from 5 and y from 35, so 100, 100 falls on it and 2, 2 misses it.
    EXPECT_TRUE(a.rightClickWindow(12, 2, 2));
    std::vector<Event> got = events();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, EventKind::RightClick);
    EXPECT_EQ(got[0].id, 352);
    // Window coordinates: counted from the editor's left edge it would be 95.
    EXPECT_EQ(got[0].x, 100);
    // -1 stands for no gadget under the pointer.
    EXPECT_EQ(got[1].id, -1);
}

TEST_F(GuiTest, ColoursAndBalloonTips) {
    buildWindow();
    App &a = app();
    a.setColor(445, ColorRole::Back, Rgb(255, 0, 0));
    a.setColor(445, ColorRole::Front, kWhite);
    EXPECT_EQ(a.color(445, ColorRole::Back), Rgb(255, 0, 0));
    EXPECT_EQ(a.color(445, ColorRole::Front), kWhite);
    a.resetColor(445, ColorRole::Back);
    // After a reset the gadget reports the background of its window, not the red set before.
    EXPECT_EQ(a.color(445, ColorRole::Back), a.windowBackground(20));
    a.setToolTip(446, "Rot");
    EXPECT_EQ(a.toolTip(446), "Rot");
    a.setBalloonTip(430, "Indikation",
                    "Klicken Sie auf die entsprechende Zeile um mehr Informationen zu erhalten.");
    EXPECT_EQ(a.balloonTitle(430), "Indikation");
    EXPECT_EQ(a.balloonText(430),
              "Klicken Sie auf die entsprechende Zeile um mehr Informationen zu erhalten.");
}

namespace {

// Columns of a gadget that hold ink (dark pixels), as it is shown.
std::vector<int> inkColumns(App &a, int gadget) {
    const Rect r = a.gadgetRect(gadget);
    // The pixel rectangle is relative to the gadget, hence 0, 0, and takes its present size, which
    // may have grown. Pixels come row by row.
    const std::vector<Rgb> px = a.gadgetPixels(gadget, Rect{0, 0, r.w, r.h});
    std::vector<int> cols;
    for (int x = 0; x < r.w; ++x) {
        bool ink = false;
        for (int y = 0; y < r.h && !ink; ++y) {
            const Rgb c = px[size_t(y * r.w + x)];
            // Dark means the three components average below 110, a sum under 330: black gives 0
            // and counts, white gives 765 and does not.
            ink = c.r + c.g + c.b < 3 * 110;
        }
        if (ink) cols.push_back(x);
    }
    return cols;
}

}  // namespace

// A caption wider than its control: the control grows to the width its text needs, as far as its
// frame, its window and its right neighbour allow, and what still does not fit is drawn smaller;
// nothing of the text is cut off. Controls whose text fits keep their place and size.
TEST_F(GuiTest, CaptionsWiderThanTheirControlsAreShownWhole) {
    App &a = app();
    ASSERT_TRUE(a.openWindow(30, Rect{0, 0, 440, 200}, "Captions", 0));
    // The right edge lies at 10 + 250 = 260, so the options inside may reach 259 at most.
    a.addFrame(30, 900, Rect{10, 5, 250, 90}, "Rahmen:");
    const std::string long1 = "Nur Marker für Störungen setzen";
    struct Case {
        const char *what;
        int gadget;
        Rect asked;
        // Creation is put off into a function so that the gadgets are added one after another in
        // the loop, with the case's name in the trace.
        std::function<void(Rect)> add;
        int maxRight;  // the control never reaches past this
    } cases[] = {
        {"option with room in its frame",
         901,
         {20, 25, 110, 15},
         [&](Rect r) { a.addOption(30, 901, r, "In allen Sequenzen und Gruppen", 1); },
         259},
        {"option against the frame's edge",
         902,
         {20, 45, 175, 20},
         [&](Rect r) { a.addOption(30, 902, r, long1 + " und noch viel mehr", 1); },
         259},
        {"check box before a neighbour",
         903,
         {20, 70, 100, 15},
         [&](Rect r) {
             // The neighbour is added first, so that it is already there when the check box looks
             // for room. It starts at x 215, which is the limit for this case.
             a.addText(30, 904, Rect{215, 70, 40, 15}, "rechts");
             a.addCheckBox(30, 903, r, "Nur in Indikation suchen");
         },
         215},
        {"centred text in its window",
         905,
         {80, 110, 200, 13},
         [&](Rect r) {
             // Asked for x 80 to 280, but the only limit is the window's width of 440.
             a.addText(30, 905, r, "klicken Sie auf Gerät verbinden, oder wählen Sie ein Therapieprogramm",
                       kTextCenter);
         },
         438},
        {"button keeps its place",
         906,
         {20, 150, 75, 25},
         [&](Rect r) { a.addButton(30, 906, r, "Abbrechen jetzt"); },
         95},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.add(c.asked);
        // The window must be shown and its events handled before the size and the painted pixels
        // are read.
        a.showWindow(30);
        a.processEvents();
        const Rect got = a.gadgetRect(c.gadget);
        EXPECT_LE(got.x + got.w, c.maxRight);
        // The left edge may move left, as centred text can grow to both sides, but never right.
        // Top and height stay as asked; only the width may change.
        EXPECT_LE(got.x, c.asked.x);
        EXPECT_EQ(got.y, c.asked.y);
        EXPECT_EQ(got.h, c.asked.h);
        std::vector<int> ink = inkColumns(a, c.gadget);
        // A button's own border is no text.
        if (c.gadget == 906) std::erase_if(ink, [&](int x) { return x < 3 || x >= got.w - 3; });
        // Besides making back() below valid, this catches a caption that was not drawn at all,
        // which would otherwise pass as not cut off.
        ASSERT_FALSE(ink.empty());
        // The text ends before the control does: nothing was cut off at its right edge.
        EXPECT_LT(ink.back(), got.w - (c.gadget == 906 ? 4 : 1));
    }
    // A text that fits keeps what it was given; a longer text later makes it grow.
    a.addOption(30, 907, Rect{300, 25, 60, 15}, "Kurz", 2);
    EXPECT_EQ(a.gadgetRect(907).w, 60);
    a.setText(907, "Microstosswellen lang");
    EXPECT_GT(a.gadgetRect(907).w, 60);
    a.setText(907, "Kurz");
    // Growth starts from the width first asked for, not the last one reached, so the short text
    // brings back the 60.
    EXPECT_EQ(a.gadgetRect(907).w, 60);
}
