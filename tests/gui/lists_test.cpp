// List views and trees: rows, columns, selection, sorting, check boxes and the marker rule.
#include <QtWidgets/QtWidgets>
#include <cmath>
#include <map>
#include <tuple>

#include "gui_fixture.h"
#include "internal.h"

using namespace gui;
using guitest::app;
using guitest::gadgetEvent;
using guitest::GuiTest;

namespace {

// The result list of the sequence database window: check boxes, two columns.
void buildResultList() {
    App &a = app();
    ASSERT_TRUE(a.openWindow(15, Rect{0, 0, 600, 399}, "Lumivane Sequenz Datenbank:", 0));
    ASSERT_TRUE(a.addListView(15, 380, Rect{245, 50, 345, 290}, "Sequenz", 240,
                              kListCheckBoxes | kListFullRowSelect | kListGridLines | kListSortable));
    a.addColumn(380, "ID", 100);
    a.addItem(380, "Feuer Basis\n1.02.0001.5", 1);
    a.addItem(380, "Licht\n1.02.0003.9", 2);
    a.addItem(380, "Allergie\n1.02.0010.2", 1);
}

}  // namespace

TEST_F(GuiTest, ListRowsCarryColumnsImagesAndData) {
    buildResultList();
    App &a = app();
    EXPECT_EQ(a.countItems(380), 3);
    EXPECT_EQ(a.countColumns(380), 2);
    EXPECT_EQ(a.columnTitle(380, 1), "ID");
    EXPECT_EQ(a.columnWidth(380, 0), 240);
    EXPECT_EQ(a.itemText(380, 1, 0), "Licht");
    EXPECT_EQ(a.itemText(380, 1, 1), "1.02.0003.9");
    EXPECT_EQ(a.itemImage(380, 1), 2);
    a.addItem(380, "Erste\n1.02.0000.1", kNoImage, 0);
    EXPECT_EQ(a.itemText(380, 0), "Erste");
    EXPECT_EQ(a.itemText(380, 1), "Feuer Basis");
    a.setItemText(380, 0, "1.02.0000.2", 1);
    a.setItemData(380, 0, 1020000);
    a.setItemColor(380, 0, Rgb(0, 0, 255));
    EXPECT_EQ(a.itemText(380, 0, 1), "1.02.0000.2");
    EXPECT_EQ(a.itemData(380, 0), 1020000);
    EXPECT_EQ(a.itemColor(380, 0), Rgb(0, 0, 255));
    a.removeItem(380, 0);
    EXPECT_EQ(a.itemText(380, 0), "Feuer Basis");
    a.clearItems(380);
    EXPECT_EQ(a.countItems(380), 0);
    EXPECT_EQ(a.state(380), -1);
}

TEST_F(GuiTest, ChoosingARowSelectsItAndReportsSelectionAndClick) {
    buildResultList();
    App &a = app();
    EXPECT_TRUE(a.chooseItem(380, 2));
    EXPECT_TRUE(a.doubleClickItem(380, 2));
    EXPECT_TRUE(a.rightClickItem(380, -1));
    std::vector<Event> expected = {
        gadgetEvent(15, 380, GadgetEvent::ItemSelected, 2),
        gadgetEvent(15, 380, GadgetEvent::Click, 2),
        gadgetEvent(15, 380, GadgetEvent::DoubleClick, 2),
        gadgetEvent(15, 380, GadgetEvent::RightClick, -1),
    };
    EXPECT_EQ(events(), expected);
    EXPECT_EQ(a.state(380), 2);
    EXPECT_EQ(a.text(380), "Allergie");
    EXPECT_TRUE(a.itemSelected(380, 2));
    // The program's selection says nothing.
    a.setState(380, 0);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(a.selectedItems(380), std::vector<int>{0});
    a.setState(380, -1);
    EXPECT_EQ(a.state(380), -1);
}

TEST_F(GuiTest, AHeaderClickSortsByThatColumnAndAgainReverses) {
    buildResultList();
    App &a = app();
    auto *view = qobject_cast<QTableView *>(gadgetWidget(380));
    ASSERT_NE(view, nullptr);
    emit view->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(a.itemText(380, 0), "Allergie");
    EXPECT_EQ(a.itemText(380, 2), "Licht");
    emit view->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(a.itemText(380, 0), "Licht");
    a.sortItems(380, 1, true);
    EXPECT_EQ(a.itemText(380, 0, 1), "1.02.0001.5");
    EXPECT_EQ(a.itemText(380, 2, 1), "1.02.0010.2");
}

// The marker rule: a row without a check box gets one only with the program's one-shot allowance.
TEST_F(GuiTest, ListCheckBoxesFollowTheMarkerRule) {
    struct Case {
        const char *what;
        Check start;     // the row's box before
        bool allowance;  // allowNextMark() before the change
        bool byUser;     // clickItemCheckBox instead of setItemCheck(Checked)
        Check after;
        bool applied;
        GadgetEvent event;  // None = no event
    } cases[] = {
        {"user ticks a box", Check::Unchecked, false, true, Check::Checked, true, GadgetEvent::CheckToggled},
        {"user unticks a box", Check::Checked, false, true, Check::Unchecked, true,
         GadgetEvent::CheckToggled},
        {"user clicks a row without box", Check::None, false, true, Check::None, false,
         GadgetEvent::CheckRefused},
        {"user with a stray allowance", Check::None, true, true, Check::Checked, true,
         GadgetEvent::CheckToggled},
        {"program ticks a box", Check::Unchecked, false, false, Check::Checked, true, GadgetEvent::None},
        {"program without allowance", Check::None, false, false, Check::None, false, GadgetEvent::None},
        {"program with allowance", Check::None, true, false, Check::Checked, true, GadgetEvent::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        buildResultList();
        App &a = app();
        // Set the starting box; taking a box away needs no allowance.
        if (c.start != Check::Unchecked) {
            ASSERT_TRUE(a.setItemCheck(380, 1, c.start));
        }
        ASSERT_EQ(a.itemCheck(380, 1), c.start);
        events();
        if (c.allowance) a.allowNextMark();
        bool applied = c.byUser ? (a.clickItemCheckBox(380, 1), a.itemCheck(380, 1) != c.start)
                                : a.setItemCheck(380, 1, Check::Checked);
        EXPECT_EQ(applied, c.applied);
        EXPECT_EQ(a.itemCheck(380, 1), c.after);
        std::vector<Event> want;
        if (c.event != GadgetEvent::None) want.push_back(gadgetEvent(15, 380, c.event, 1));
        EXPECT_EQ(events(), want);
        // The allowance is used up by the change that needed it, and only by that one.
        EXPECT_FALSE(a.markAllowed());
        a.closeWindow(15);
    }
}

TEST_F(GuiTest, MarkItemGivesARowItsBoxOnceAndLeavesNoAllowance) {
    buildResultList();
    App &a = app();
    a.setItemCheck(380, 0, Check::None);
    a.setItemCheck(380, 1, Check::None);
    EXPECT_TRUE(a.markItem(380, 0, Check::Unchecked));
    EXPECT_FALSE(a.setItemCheck(380, 1, Check::Checked));
    EXPECT_EQ(a.itemCheck(380, 0), Check::Unchecked);
    EXPECT_EQ(a.itemCheck(380, 1), Check::None);
    EXPECT_TRUE(a.markItem(380, 2, Check::Checked));  // had a box: no allowance needed or kept
    EXPECT_FALSE(a.markAllowed());
}

// The real list control: a mouse click on the check box of a row goes through the same rule.
TEST_F(GuiTest, MouseClicksOnTheListControlReachTheRule) {
    buildResultList();
    App &a = app();
    a.setItemCheck(380, 2, Check::None);
    events();
    auto *view = qobject_cast<QTableView *>(gadgetWidget(380));
    ASSERT_NE(view, nullptr);
    QWidget *port = view->viewport();
    auto clickBox = [&](int row) {
        QStyleOptionViewItem opt;
        opt.initFrom(view);
        opt.rect = view->visualRect(view->model()->index(row, 0));
        opt.features |= QStyleOptionViewItem::HasCheckIndicator;
        QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, view);
        QPoint at = box.isValid() ? box.center() : QPoint(opt.rect.left() + 10, opt.rect.center().y());
        QPointF local(at), global(port->mapToGlobal(at));
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(port, &press);
        QApplication::sendEvent(port, &release);
    };
    clickBox(0);
    EXPECT_EQ(a.itemCheck(380, 0), Check::Checked);
    clickBox(2);  // no box on this row: nothing to tick
    EXPECT_EQ(a.itemCheck(380, 2), Check::None);
    bool toggled = false;
    for (const Event &e : events()) {
        if (e.type == GadgetEvent::CheckToggled && e.item == 0) toggled = true;
        EXPECT_FALSE(e.type == GadgetEvent::CheckToggled && e.item == 2);
    }
    EXPECT_TRUE(toggled);
}

TEST_F(GuiTest, TreeItemsAreNumberedTopDownWithLevels) {
    App &a = app();
    a.openWindow(16, Rect{0, 0, 600, 520}, "Sequenzdaten Manager KORVEX K10", 0);
    a.addTree(16, 387, Rect{15, 50, 250, 415}, kTreeCheckBoxes);
    // medium, group, two sequences; a second group; a second medium
    struct Add {
        int level;
        const char *text;
    } adds[] = {{0, "Substanz {1}"},        {1, "Basis {1.02}"},    {2, "Feuer {1.02.0001.5}"},
                {2, "Licht {1.02.0003.9}"}, {1, "Komplexe {1.07}"}, {5, "Tief {1.07.0001.1}"},
                {0, "Mensch {2}"}};
    for (const Add &x : adds) a.addTreeItem(387, x.level, x.text);
    ASSERT_EQ(a.countItems(387), 7);
    int levels[] = {0, 1, 2, 2, 1, 2, 0};
    int parents[] = {-1, 0, 1, 1, 0, 4, -1};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.itemLevel(387, i), levels[i]);
        EXPECT_EQ(a.itemParent(387, i), parents[i]);
        EXPECT_EQ(a.itemText(387, i), adds[i].text);
    }
    // Checks are free in trees, by the program and by the user.
    EXPECT_TRUE(a.setItemCheck(387, 1, Check::Checked));
    EXPECT_TRUE(a.clickItemCheckBox(387, 3));
    EXPECT_EQ(a.itemCheck(387, 1), Check::Checked);
    EXPECT_EQ(a.itemCheck(387, 2), Check::Unchecked);
    EXPECT_EQ(a.itemCheck(387, 3), Check::Checked);
    a.setItemExpanded(387, 0, true);
    EXPECT_TRUE(a.itemExpanded(387, 0));
    EXPECT_TRUE(a.chooseItem(387, 5));
    EXPECT_EQ(a.state(387), 5);
    EXPECT_EQ(a.text(387), "Tief {1.07.0001.1}");
    std::vector<Event> expected = {
        gadgetEvent(16, 387, GadgetEvent::CheckToggled, 3),
        gadgetEvent(16, 387, GadgetEvent::ItemSelected, 5),
        gadgetEvent(16, 387, GadgetEvent::Click, 5),
    };
    EXPECT_EQ(events(), expected);
    // Removing a group takes its sequences; appending continues at the end.
    a.removeItem(387, 4);
    EXPECT_EQ(a.countItems(387), 5);
    a.addTreeItem(387, 1, "Individuelle {2.99}");
    EXPECT_EQ(a.itemParent(387, 5), 4);
}

TEST_F(GuiTest, ComboItemsAndEditableText) {
    App &a = app();
    a.openWindow(6, Rect{0, 0, 441, 567}, "lumivane NF-Wellen:", 0);
    a.addComboBox(6, 293, Rect{10, 55, 310, 21}, kComboEditable);
    a.addItem(293, "Vorlage A");
    a.addItem(293, "Vorlage B");
    a.setItemData(293, 1, 7);
    EXPECT_EQ(a.countItems(293), 2);
    EXPECT_EQ(a.itemData(293, 1), 7);
    a.setState(293, -1);
    EXPECT_EQ(a.state(293), -1);
    EXPECT_TRUE(a.typeText(293, "Neue Vorlage"));
    EXPECT_EQ(a.text(293), "Neue Vorlage");
    a.setState(293, 1);
    EXPECT_EQ(a.text(293), "Vorlage B");
    EXPECT_FALSE(a.chooseItem(293, 5));
    std::vector<Event> got = events();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().type, GadgetEvent::Change);
    // Many at once, as one by one; the program's adding says nothing.
    EXPECT_EQ(a.addItems(293, {"Vorlage C", "Vorlage D"}), 2);
    EXPECT_EQ(a.countItems(293), 4);
    EXPECT_EQ(a.itemText(293, 3), "Vorlage D");
    EXPECT_EQ(a.state(293), 1);
    EXPECT_TRUE(events().empty());
}

namespace {

// Contrast of two colours as the readability guidelines define it (1 = same, 21 = black on white).
double contrastOf(Rgb a, Rgb b) {
    auto lum = [](Rgb c) {
        auto ch = [](double v) {
            v /= 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * ch(c.r) + 0.7152 * ch(c.g) + 0.0722 * ch(c.b);
    };
    double x = lum(a), y = lum(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The colour that covers most of a cell, and the pixel of the cell that stands out most from it.
struct CellLook {
    Rgb back;
    double textContrast = 1;
};

CellLook lookOf(int gadget, int row, int column) {
    App &a = app();
    Rect r = a.itemRect(gadget, row, column);
    EXPECT_GT(r.w, 0);
    // Inside the grid lines.
    std::vector<Rgb> pixels = a.gadgetPixels(gadget, Rect{r.x + 1, r.y + 1, r.w - 2, r.h - 2});
    EXPECT_FALSE(pixels.empty());
    std::map<std::tuple<int, int, int>, int> counts;
    for (Rgb c : pixels) ++counts[{c.r, c.g, c.b}];
    CellLook look;
    int best = 0;
    for (auto &[c, n] : counts)
        if (n > best) best = n, look.back = Rgb(std::get<0>(c), std::get<1>(c), std::get<2>(c));
    for (Rgb c : pixels) look.textContrast = std::max(look.textContrast, contrastOf(c, look.back));
    return look;
}

}  // namespace

// A selected row of a grid-line list is highlighted and its text readable, in the window that
// has the focus and in one that has not; a cell's own colours show on the rows not selected.
TEST_F(GuiTest, SelectedRowsOfGridListsAreHighlightedAndReadable) {
    buildResultList();
    App &a = app();
    a.setCellColor(380, 2, 1, ColorRole::Back, Rgb(255, 0, 0));
    a.setCellColor(380, 2, 1, ColorRole::Front, Rgb(255, 255, 0));
    a.showWindow(15);
    a.activateWindow(15);
    a.setState(380, 1);
    a.processEvents();
    for (bool otherWindowActive : {false, true}) {
        SCOPED_TRACE(otherWindowActive ? "another window active" : "list window active");
        if (otherWindowActive) {
            a.openWindow(16, Rect{700, 0, 200, 100}, "Andere", 0);
            a.activateWindow(16);
            a.processEvents();
        }
        CellLook plain = lookOf(380, 0, 0), selected = lookOf(380, 1, 0), selectedId = lookOf(380, 1, 1);
        EXPECT_GE(contrastOf(selected.back, plain.back), 1.6) << "selection does not stand out";
        EXPECT_EQ(selected.back, selectedId.back) << "the whole row is selected";
        EXPECT_GE(selected.textContrast, 3.0) << "selected text unreadable";
        EXPECT_GE(selectedId.textContrast, 3.0);
        EXPECT_GE(plain.textContrast, 3.0);
        CellLook red = lookOf(380, 2, 1);
        EXPECT_EQ(red.back, Rgb(255, 0, 0));
        EXPECT_EQ(a.cellColor(380, 2, 1, ColorRole::Back), Rgb(255, 0, 0));
        EXPECT_EQ(a.cellColor(380, 2, 1, ColorRole::Front), Rgb(255, 255, 0));
        EXPECT_EQ(lookOf(380, 2, 0).back, plain.back);
    }
    // Selected, the coloured cell shows the selection like the rest of its row.
    a.setState(380, 2);
    a.processEvents();
    EXPECT_EQ(lookOf(380, 2, 1).back, lookOf(380, 2, 0).back);
    a.resetCellColor(380, 2, 1, ColorRole::Back);
    EXPECT_EQ(a.cellColor(380, 2, 1, ColorRole::Back), a.cellColor(380, 0, 1, ColorRole::Back));
}

// Rows produced on demand: a list of 200,000 rows asks its sources only for the rows it shows;
// by number they behave as rows of their own (texts, pictures, check boxes and the marker rule,
// selection, removal), and what the program sets on one row stays with that row.
TEST_F(GuiTest, SourcedRowsAreProducedOnlyWhenShown) {
    buildResultList();
    App &a = app();
    a.clearItems(380);
    size_t cellCalls = 0, imageCalls = 0;
    a.setItemSource(380, [&](uint32_t key, int column) {
        ++cellCalls;
        return column == 0 ? "Sequenz " + std::to_string(key) : "1.01." + std::to_string(key);
    });
    a.setItemImageSource(380, [&](uint32_t key) {
        ++imageCalls;
        return key % 2 ? 2 : 1;
    });
    std::vector<uint32_t> keys(200000);
    for (uint32_t k = 0; k < keys.size(); ++k) keys[k] = k * 3;
    EXPECT_EQ(a.addSourcedItems(380, keys, Check::None), 0);
    EXPECT_EQ(a.addSourcedItems(380, {{7, 5, Check::Unchecked}}), 200000);
    a.showWindow(15);
    a.processEvents();
    (void)a.gadgetPixel(380, 5, 5);  // paints the shown rows
    EXPECT_GT(cellCalls, 0u);
    EXPECT_LT(cellCalls + imageCalls, 1000u) << "rows that are not shown were produced";
    EXPECT_EQ(a.countItems(380), 200001);
    EXPECT_EQ(a.itemText(380, 150000, 0), "Sequenz 450000");
    EXPECT_EQ(a.itemText(380, 150000, 1), "1.01.450000");
    EXPECT_EQ(a.itemImage(380, 150001), 2);
    EXPECT_EQ(a.itemImage(380, 200000), 5);
    EXPECT_EQ(a.itemCheck(380, 200000), Check::Unchecked);
    // The marker rule holds for these rows as for any: no box without the allowance.
    EXPECT_FALSE(a.setItemCheck(380, 3, Check::Checked));
    EXPECT_TRUE(a.markItem(380, 3, Check::Checked));
    // What the program sets on a row stays with it when rows before it go.
    a.setItemText(380, 10, "Eigener Text");
    a.setItemImage(380, 10, 7);
    a.setItemData(380, 10, 42);
    a.removeItem(380, 0);
    EXPECT_EQ(a.itemText(380, 9), "Eigener Text");
    EXPECT_EQ(a.itemText(380, 9, 1), "1.01.30");
    EXPECT_EQ(a.itemImage(380, 9), 7);
    EXPECT_EQ(a.itemData(380, 9), 42);
    EXPECT_EQ(a.itemCheck(380, 2), Check::Checked);
    EXPECT_TRUE(a.chooseItem(380, 199999));
    EXPECT_EQ(a.text(380), "Sequenz 7");
    a.clearItems(380);
    EXPECT_EQ(a.countItems(380), 0);
}
