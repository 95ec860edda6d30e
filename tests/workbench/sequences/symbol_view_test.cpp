// The symbol view of the selected slot: symbols 16 x 18 in lines of 25, pages, the outline by
// gates and the gate analysis below the last page; checked by the pixels of the window's drawing
// surface.
#include "sequences/symbol_view.h"

#include <gtest/gtest.h>

#include "sequence_support.h"

using namespace wbtest;
using wb::elementColour;

namespace {

class SymbolView : public SequenceViewTest {
protected:
    void openSymbolView() {
        ASSERT_TRUE(app.chooseMenuItem(wb::kMenuMain, wb::kCmdToSymbols));
        turn();
        ASSERT_TRUE(app.windowExists(wb::kWinSymbolView));
    }

    // The colour inside the symbol standing at (x, y).
    gui::Rgb symbolAt(int x, int y) const { return app.windowPixel(wb::kWinSymbolView, x + 8, y + 3); }
    gui::Rgb viewBackground() const { return app.windowBackground(wb::kWinSymbolView); }
};

TEST_F(SymbolView, ShowsTheSelectedSlot) {
    openMainWindow();
    openSequence(writeSequence("A.KSQ", {2, 3, 4}));
    openSequence(writeSequence("B.KSQ", {6, 7, 9}));
    ASSERT_TRUE(app.clickGadget(wb::kGadSlotOption1));
    turn();
    openSymbolView();
    EXPECT_EQ(app.windowTitle(wb::kWinSymbolView), "Lumivane Symbolansicht:");
    EXPECT_EQ(app.windowRect(wb::kWinSymbolView).w, 480);
    EXPECT_EQ(app.windowRect(wb::kWinSymbolView).h, 682);
    EXPECT_TRUE(app.menuItemChecked(wb::kMenuSymbolView, wb::kCmdOutlineNone));
    EXPECT_FALSE(app.menuItemChecked(wb::kMenuSymbolView, wb::kCmdOutlineGates));
    EXPECT_TRUE(app.menuItemChecked(wb::kMenuSymbolView, wb::kCmdDefaultPrinter));
    EXPECT_EQ(app.toolBarToolTip(wb::kToolBarSymbolView, wb::kTbSymbolHelp), "Hilfe");
    EXPECT_FALSE(app.visible(wb::kGadSymbolNext));
    EXPECT_FALSE(app.visible(wb::kGadSymbolPrevious));

    // The heading line at (5, 30), the symbols from (5, 48) on, 16 apart.
    bool headingInk = false;
    for (int x = 5; x < 120 && !headingInk; ++x)
        for (int y = 30; y < 46 && !headingInk; ++y)
            headingInk = !(app.windowPixel(wb::kWinSymbolView, x, y) == viewBackground());
    EXPECT_TRUE(headingInk);
    EXPECT_TRUE(sameColour(symbolAt(5, 48), elementColour(2)));
    EXPECT_TRUE(sameColour(symbolAt(21, 48), elementColour(3)));
    EXPECT_TRUE(sameColour(symbolAt(37, 48), elementColour(4)));
    EXPECT_TRUE(sameColour(symbolAt(53, 48), viewBackground()));
    EXPECT_EQ(wb::symbolView(*ctx).state().pages, 1);
    EXPECT_EQ(wb::symbolView(*ctx).state().analysis.length, 3);

    // Another slot selected: the next repaint shows it.
    ASSERT_TRUE(app.clickGadget(wb::kGadSlotOption2));
    turn();
    app.postEvent({gui::EventKind::Repaint, wb::kWinSymbolView});
    turn();
    EXPECT_TRUE(sameColour(symbolAt(5, 48), elementColour(6)));
    EXPECT_TRUE(sameColour(symbolAt(37, 48), elementColour(9)));

    // The help of the toolbar and of F1.
    ASSERT_TRUE(app.clickToolBarButton(wb::kToolBarSymbolView, wb::kTbSymbolHelp));
    ASSERT_TRUE(app.pressShortcut(wb::kWinSymbolView, "F1"));
    turn();
    const std::string help = helpDir() + "|KORVEX/KORVEX_KSQ/KORVEX_Symbolansicht.htm";
    EXPECT_EQ(dialogs.help(), (std::vector<std::string>{help, help}));
}

TEST_F(SymbolView, TwentyFiveSymbolsALineAndSevenHundredAPage) {
    // Page 1 in red, page 2 in blue, the rest in magenta; the 26th symbol of page 1 in yellow.
    std::vector<int> codes = repeated(2, 700);
    codes[25] = 4;
    for (int c : repeated(8, 700)) codes.push_back(c);
    for (int c : repeated(12, 100)) codes.push_back(c);
    openMainWindow();
    openSequence(writeSequence("Lang.KSQ", codes));
    openSymbolView();

    EXPECT_TRUE(sameColour(symbolAt(389, 48), elementColour(2)));            // the 25th
    EXPECT_TRUE(sameColour(symbolAt(5, 67), elementColour(4)));              // the 26th, one line lower
    EXPECT_TRUE(sameColour(symbolAt(389, 48 + 27 * 19), elementColour(2)));  // the 700th
    EXPECT_EQ(wb::symbolView(*ctx).state().pages, 3);
    EXPECT_TRUE(app.visible(wb::kGadSymbolNext));
    EXPECT_EQ(app.text(wb::kGadSymbolNext), "Seite 2 von 3 >");
    EXPECT_FALSE(app.visible(wb::kGadSymbolPrevious));

    ASSERT_TRUE(app.clickGadget(wb::kGadSymbolNext));
    turn();
    EXPECT_TRUE(sameColour(symbolAt(5, 48), elementColour(8)));
    EXPECT_EQ(app.text(wb::kGadSymbolNext), "Seite 3 von 3 >");
    EXPECT_TRUE(app.visible(wb::kGadSymbolPrevious));
    EXPECT_EQ(app.text(wb::kGadSymbolPrevious), "< Seite 1");

    ASSERT_TRUE(app.clickGadget(wb::kGadSymbolNext));
    turn();
    EXPECT_TRUE(sameColour(symbolAt(5, 48), elementColour(12)));
    EXPECT_TRUE(sameColour(symbolAt(5, 48 + 4 * 19), viewBackground()));  // 100 = four lines
    EXPECT_FALSE(app.visible(wb::kGadSymbolNext));
    EXPECT_EQ(app.text(wb::kGadSymbolPrevious), "< Seite 2");

    ASSERT_TRUE(app.clickGadget(wb::kGadSymbolPrevious));
    turn();
    EXPECT_EQ(wb::symbolView(*ctx).state().page, 2);
    EXPECT_TRUE(sameColour(symbolAt(5, 48), elementColour(8)));
}

TEST_F(SymbolView, OutlineByGatesStartsEveryRunOfGatesOnANewLine) {
    openMainWindow();
    openSequence(writeSequence("Tore.KSQ", {2, 2, 1, 5, 6, 9, 3}));
    openSymbolView();
    const int plain[7] = {5, 21, 37, 53, 69, 85, 101};
    const int codes[7] = {2, 2, 1, 5, 6, 9, 3};
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(sameColour(symbolAt(plain[i], 48), elementColour(codes[i]))) << i;

    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuSymbolView, wb::kCmdOutlineGates));
    turn();
    EXPECT_TRUE(app.menuItemChecked(wb::kMenuSymbolView, wb::kCmdOutlineGates));
    EXPECT_FALSE(app.menuItemChecked(wb::kMenuSymbolView, wb::kCmdOutlineNone));
    struct At {
        int x, y, code;
    };
    const At outlined[] = {{5, 48, 2},  {21, 48, 2}, {5, 67, 1},  {21, 67, 5},
                           {37, 67, 6}, {5, 86, 9},  {21, 86, 3}, {37, 86, -1}};
    for (const At &a : outlined)
        EXPECT_TRUE(sameColour(symbolAt(a.x, a.y), a.code < 0 ? viewBackground() : elementColour(a.code)))
            << a.x << "," << a.y;

    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuSymbolView, wb::kCmdOutlineNone));
    turn();
    EXPECT_TRUE(sameColour(symbolAt(37, 48), elementColour(1)));
}

TEST_F(SymbolView, AffectedAreasBelowTheLastPage) {
    openMainWindow();
    openSequence(writeSequence("Analyse.KSQ", {2, 1, 5, 6}));
    openSymbolView();
    const wb::GateAnalysis &a = wb::symbolView(*ctx).state().analysis;
    EXPECT_EQ(a.length, 4);
    EXPECT_EQ(a.disturbances, 1);
    // Symbols in one line at y 48; the length 19 lower, the disturbances 18 lower, then 19 lower
    // the symbol of each affected code, 42 apart.
    EXPECT_TRUE(sameColour(symbolAt(5, 104), elementColour(2)));
    EXPECT_TRUE(sameColour(symbolAt(47, 104), elementColour(6)));
    EXPECT_TRUE(sameColour(symbolAt(89, 104), viewBackground()));
    bool countInk = false;  // "=1" beside the first one
    for (int x = 21; x < 47 && !countInk; ++x)
        for (int y = 104; y < 120 && !countInk; ++y)
            countInk = !(app.windowPixel(wb::kWinSymbolView, x, y) == viewBackground());
    EXPECT_TRUE(countInk);
}

TEST_F(SymbolView, LongCountsAndLongNamesKeepTheirRoom) {
    // 150 runs of two gates between elements 2, then a 6: element 2 is affected some 300 times.
    std::vector<int> codes;
    for (int i = 0; i < 150; ++i) codes.insert(codes.end(), {2, 1, 5});
    codes.push_back(6);
    openMainWindow();
    openSequence(writeSequence(std::string(60, 'N') + ".KSQ", codes));
    openSymbolView();
    ASSERT_GE(wb::symbolView(*ctx).state().analysis.affected[2], 100);
    const auto ink = [&](int x, int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const gui::Rgb c = app.windowPixel(wb::kWinSymbolView, x, y);
            if (c.r + c.g + c.b < 3 * 120) return true;
        }
        return false;
    };
    // The heading ends inside the window, its page number last.
    int last = 0;
    for (int x = 5; x < 480; ++x)
        if (ink(x, 30, 46)) last = x;
    EXPECT_GT(last, 400);
    EXPECT_LT(last, 476);
    // The line of the affected areas: element 2's symbol at x 5, then "=300", then element 6's
    // symbol after the count's last column.
    // Found from below: the lowest red at x 13 is element 2's symbol in that line.
    int mid = -1;
    for (int y = 660; y > 100 && mid < 0; --y)
        if (sameColour(app.windowPixel(wb::kWinSymbolView, 13, y), elementColour(2))) mid = y;
    ASSERT_GE(mid, 0);
    const int line = mid - 9;
    int six = 0, countEnd = 0;
    for (int x = 21; x < 300 && !six; ++x)
        if (sameColour(app.windowPixel(wb::kWinSymbolView, x, mid), elementColour(6))) six = x;
    ASSERT_GT(six, 0);
    for (int x = 21; x < six - 4; ++x)
        if (ink(x, line, line + 18)) countEnd = x;
    EXPECT_GT(countEnd, 40);  // "=299" is wider than the 26 pixels a count had
    EXPECT_GT(six, countEnd + 2);
}

TEST_F(SymbolView, PrinterChoiceFollowsTheMenu) {
    openMainWindow();
    openSequence(writeSequence("A.KSQ", {2}));
    openSymbolView();
    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuSymbolView, wb::kCmdOtherPrinter));
    turn();
    EXPECT_TRUE(wb::symbolView(*ctx).state().otherPrinter);
    EXPECT_TRUE(app.menuItemChecked(wb::kMenuSymbolView, wb::kCmdOtherPrinter));
    EXPECT_FALSE(app.menuItemChecked(wb::kMenuSymbolView, wb::kCmdDefaultPrinter));
    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuSymbolView, wb::kCmdDefaultPrinter));
    turn();
    EXPECT_FALSE(wb::symbolView(*ctx).state().otherPrinter);
    EXPECT_TRUE(app.menuItemChecked(wb::kMenuSymbolView, wb::kCmdDefaultPrinter));
    // The close box closes the view.
    ASSERT_TRUE(app.requestClose(wb::kWinSymbolView));
    turn();
    EXPECT_FALSE(app.windowExists(wb::kWinSymbolView));
}

}  // namespace
