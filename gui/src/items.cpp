// Items of combo boxes, list views and trees; the check boxes of rows and the marker rule.
#include <algorithm>

#include "internal.h"

namespace gui {

namespace {
constexpr int kDataRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
}  // namespace

// ---- Rows -----------------------------------------------------------------------------------

Check RowItem::check() const {
    return checkOf(data(0, Qt::CheckStateRole));
}

void RowItem::initCheck(Check c) {
    QTreeWidgetItem::setData(0, Qt::CheckStateRole, variantOf(c));
    Qt::ItemFlags f = flags();
    setFlags(c == Check::None ? (f & ~Qt::ItemIsUserCheckable) : (f | Qt::ItemIsUserCheckable));
}

void RowItem::setData(int column, int role, const QVariant &value) {
    if (role != Qt::CheckStateRole || column != 0) {
        QTreeWidgetItem::setData(column, role, value);
        return;
    }
    Check from = check();
    Check to = checkOf(value);
    if (from == to) return;
    bool byUser = d_.programChange == 0;
    if (listRow_ && !d_.checkChanging(*this, from, to)) {
        if (byUser) {
            if (GadgetRec *g = d_.gad(gadget_))
                d_.pushGadget(*g, GadgetEvent::CheckRefused, d_.indexOf(*g, this));
        }
        return;
    }
    initCheck(to);
    if (byUser) {
        if (GadgetRec *g = d_.gad(gadget_))
            d_.pushGadget(*g, GadgetEvent::CheckToggled, d_.indexOf(*g, this));
    }
}

bool RowItem::operator<(const QTreeWidgetItem &other) const {
    int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    QString a = text(column), b = other.text(column);
    bool okA = false, okB = false;
    double na = a.toDouble(&okA), nb = b.toDouble(&okB);
    if (okA && okB) return na < nb;
    return QString::localeAwareCompare(a, b) < 0;
}

// The program's window callback for list views: a row without check box gets one only with the
// one-shot allowance, which the change then uses up. Everything else passes.
bool App::Impl::checkChanging(RowItem &, Check from, Check to) {
    if (from != Check::None || to == Check::None) return true;
    if (!markAllowance) return false;
    markAllowance = false;
    return true;
}

std::vector<QTreeWidgetItem *> App::Impl::treeItems(QTreeWidget *t) {
    std::vector<QTreeWidgetItem *> out;
    for (QTreeWidgetItemIterator it(t); *it; ++it) out.push_back(*it);
    return out;
}

QTreeWidgetItem *App::Impl::itemAt(GadgetRec &g, int item) const {
    if (item < 0) return nullptr;
    auto *tw = static_cast<QTreeWidget *>(g.w);
    if (g.kind == GadgetKind::ListView) return tw->topLevelItem(item);
    auto all = treeItems(tw);
    return item < int(all.size()) ? all[size_t(item)] : nullptr;
}

int App::Impl::indexOf(GadgetRec &g, QTreeWidgetItem *it) const {
    if (!it) return -1;
    auto *tw = static_cast<QTreeWidget *>(g.w);
    if (g.kind == GadgetKind::ListView) return tw->indexOfTopLevelItem(it);
    auto all = treeItems(tw);
    auto pos = std::find(all.begin(), all.end(), it);
    return pos == all.end() ? -1 : int(pos - all.begin());
}

static void wireItemView(App::Impl *d, QTreeWidget *w, int gadget) {
    QObject::connect(w, &QTreeWidget::currentItemChanged, w,
                     [d, gadget](QTreeWidgetItem *cur, QTreeWidgetItem *) {
                         if (d->programChange) return;
                         if (GadgetRec *g = d->gad(gadget))
                             d->pushGadget(*g, GadgetEvent::ItemSelected, d->indexOf(*g, cur));
                     });
    QObject::connect(w, &QTreeWidget::itemClicked, w, [d, gadget](QTreeWidgetItem *it, int) {
        if (d->programChange) return;
        if (GadgetRec *g = d->gad(gadget)) d->pushGadget(*g, GadgetEvent::Click, d->indexOf(*g, it));
    });
    QObject::connect(w, &QTreeWidget::itemDoubleClicked, w, [d, gadget](QTreeWidgetItem *it, int) {
        if (d->programChange) return;
        if (GadgetRec *g = d->gad(gadget)) d->pushGadget(*g, GadgetEvent::DoubleClick, d->indexOf(*g, it));
    });
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(w, &QWidget::customContextMenuRequested, w, [d, gadget, w](const QPoint &pos) {
        GadgetRec *g = d->gad(gadget);
        if (!g) return;
        d->pushGadget(*g, GadgetEvent::RightClick, d->indexOf(*g, w->itemAt(pos)), pos.x(), pos.y());
    });
}

bool App::addListView(int window, int gadget, Rect r, const std::string &firstColumn, int firstWidth,
                      unsigned flags) {
    auto *w = new QTreeWidget;
    w->setRootIsDecorated(false);
    w->setItemsExpandable(false);
    w->setUniformRowHeights(true);
    w->setAllColumnsShowFocus(flags & kListFullRowSelect);
    w->setSelectionMode((flags & kListMultiSelect) ? QAbstractItemView::ExtendedSelection
                                                   : QAbstractItemView::SingleSelection);
    w->setSelectionBehavior(QAbstractItemView::SelectRows);
    w->setColumnCount(1);
    w->setHeaderLabels({qs(firstColumn)});
    w->setColumnWidth(0, firstWidth);
    w->header()->setStretchLastSection(false);
    w->header()->setSectionsMovable(false);
    if (flags & kListNoHeader) w->setHeaderHidden(true);
    if (flags & kListGridLines)
        w->setStyleSheet(QStringLiteral(
            "QTreeView::item { border-right: 1px solid #d0d0d0; border-bottom: 1px solid #d0d0d0; }"));
    if (!d_->place(window, gadget, GadgetKind::ListView, w, r, flags)) return false;
    App::Impl *d = d_.get();
    wireItemView(d, w, gadget);
    if (flags & kListSortable) {
        w->header()->setSectionsClickable(true);
        w->header()->setSortIndicatorShown(true);
        QObject::connect(w->header(), &QHeaderView::sectionClicked, w, [w](int column) {
            bool ascending =
                !(w->sortColumn() == column && w->header()->sortIndicatorOrder() == Qt::AscendingOrder);
            w->sortItems(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        });
    }
    return true;
}

bool App::addTree(int window, int gadget, Rect r, unsigned flags) {
    auto *w = new QTreeWidget;
    w->setHeaderHidden(true);
    w->setColumnCount(1);
    w->setRootIsDecorated(true);
    w->setSelectionMode(QAbstractItemView::SingleSelection);
    if (!d_->place(window, gadget, GadgetKind::Tree, w, r, flags)) return false;
    wireItemView(d_.get(), w, gadget);
    return true;
}

// ---- Items ------------------------------------------------------------------------------------

int App::addItem(int gadget, const std::string &text, int image, int position) {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return -1;
    ProgramChange pc(*d_);
    if (g->kind == GadgetKind::ComboBox) {
        auto *cb = static_cast<QComboBox *>(g->w);
        int at = (position < 0 || position > cb->count()) ? cb->count() : position;
        cb->insertItem(at, d_->icon(image), qs(text));
        return at;
    }
    if (g->kind == GadgetKind::Tree) return addTreeItem(gadget, 0, text, image);
    if (g->kind != GadgetKind::ListView) return -1;
    auto *tw = static_cast<QTreeWidget *>(g->w);
    auto *row = new RowItem(*d_, gadget, true);
    QStringList cells = qs(text).split(QLatin1Char('\n'));
    for (int c = 0; c < cells.size() && c < tw->columnCount(); ++c) row->setText(c, cells[c]);
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (image != kNoImage) {
        row->setIcon(0, d_->icon(image));
        row->setData(0, kImageRole, image);
    }
    int at = (position < 0 || position > tw->topLevelItemCount()) ? tw->topLevelItemCount() : position;
    // A new row of a check-box list comes with its box.
    if (g->flags & kListCheckBoxes) row->initCheck(Check::Unchecked);
    tw->insertTopLevelItem(at, row);
    return at;
}

int App::addTreeItem(int gadget, int level, const std::string &text, int image) {
    GadgetRec *g = d_->gad(gadget, GadgetKind::Tree);
    if (!g) return -1;
    ProgramChange pc(*d_);
    auto *tw = static_cast<QTreeWidget *>(g->w);
    // The last item may have been removed meanwhile.
    if (g->treeLast && d_->indexOf(*g, g->treeLast) < 0) {
        g->treeLast = nullptr;
        g->treeLastLevel = -1;
    }
    level = std::clamp(level, 0, g->treeLastLevel + 1);
    QTreeWidgetItem *parent = nullptr;
    if (level > 0) {
        parent = g->treeLast;
        for (int l = g->treeLastLevel; l >= level && parent; --l) parent = parent->parent();
    }
    auto *item = new RowItem(*d_, gadget, false);
    item->setText(0, qs(text));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (image != kNoImage) {
        item->setIcon(0, d_->icon(image));
        item->setData(0, kImageRole, image);
    }
    if (g->flags & kTreeCheckBoxes) item->initCheck(Check::Unchecked);
    if (parent)
        parent->addChild(item);
    else
        tw->addTopLevelItem(item);
    g->treeLast = item;
    g->treeLastLevel = level;
    return d_->indexOf(*g, item);
}

void App::removeItem(int gadget, int item) {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return;
    ProgramChange pc(*d_);
    if (g->kind == GadgetKind::ComboBox) {
        static_cast<QComboBox *>(g->w)->removeItem(item);
        return;
    }
    if (g->kind != GadgetKind::ListView && g->kind != GadgetKind::Tree) return;
    QTreeWidgetItem *it = d_->itemAt(*g, item);
    if (!it) return;
    if (g->kind == GadgetKind::Tree) {
        // The item goes with its children; the next item appended continues after what is left.
        std::vector<QTreeWidgetItem *> all = Impl::treeItems(static_cast<QTreeWidget *>(g->w));
        g->treeLast = nullptr;
        g->treeLastLevel = -1;
        delete it;
        all = Impl::treeItems(static_cast<QTreeWidget *>(g->w));
        if (!all.empty()) {
            g->treeLast = all.back();
            int l = 0;
            for (QTreeWidgetItem *p = g->treeLast->parent(); p; p = p->parent()) ++l;
            g->treeLastLevel = l;
        }
        return;
    }
    delete it;
}

void App::clearItems(int gadget) {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return;
    ProgramChange pc(*d_);
    if (g->kind == GadgetKind::ComboBox) static_cast<QComboBox *>(g->w)->clear();
    if (g->kind == GadgetKind::ListView || g->kind == GadgetKind::Tree) {
        static_cast<QTreeWidget *>(g->w)->clear();
        g->treeLast = nullptr;
        g->treeLastLevel = -1;
    }
}

int App::countItems(int gadget) const {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return 0;
    if (g->kind == GadgetKind::ComboBox) return static_cast<QComboBox *>(g->w)->count();
    if (g->kind == GadgetKind::ListView) return static_cast<QTreeWidget *>(g->w)->topLevelItemCount();
    if (g->kind == GadgetKind::Tree) return int(Impl::treeItems(static_cast<QTreeWidget *>(g->w)).size());
    return 0;
}

void App::setItemText(int gadget, int item, const std::string &text, int column) {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return;
    ProgramChange pc(*d_);
    if (g->kind == GadgetKind::ComboBox) {
        auto *cb = static_cast<QComboBox *>(g->w);
        if (item >= 0 && item < cb->count()) cb->setItemText(item, qs(text));
        return;
    }
    if (g->kind != GadgetKind::ListView && g->kind != GadgetKind::Tree) return;
    if (QTreeWidgetItem *it = d_->itemAt(*g, item); it && column >= 0 && column < it->columnCount() + 1)
        it->setText(column, qs(text));
}

std::string App::itemText(int gadget, int item, int column) const {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return {};
    if (g->kind == GadgetKind::ComboBox) {
        auto *cb = static_cast<QComboBox *>(g->w);
        return item >= 0 && item < cb->count() ? ss(cb->itemText(item)) : std::string();
    }
    if (g->kind != GadgetKind::ListView && g->kind != GadgetKind::Tree) return {};
    QTreeWidgetItem *it = d_->itemAt(*g, item);
    return it && column >= 0 ? ss(it->text(column)) : std::string();
}

void App::setItemImage(int gadget, int item, int image) {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return;
    ProgramChange pc(*d_);
    if (g->kind == GadgetKind::ComboBox) {
        auto *cb = static_cast<QComboBox *>(g->w);
        if (item >= 0 && item < cb->count()) cb->setItemIcon(item, d_->icon(image));
        return;
    }
    if (g->kind != GadgetKind::ListView && g->kind != GadgetKind::Tree) return;
    if (QTreeWidgetItem *it = d_->itemAt(*g, item)) {
        it->setIcon(0, d_->icon(image));
        it->setData(0, kImageRole, image);
    }
}

int App::itemImage(int gadget, int item) const {
    GadgetRec *g = d_->gad(gadget);
    if (!g || (g->kind != GadgetKind::ListView && g->kind != GadgetKind::Tree)) return kNoImage;
    QTreeWidgetItem *it = d_->itemAt(*g, item);
    QVariant v = it ? it->data(0, kImageRole) : QVariant();
    return v.isValid() ? v.toInt() : kNoImage;
}

void App::setItemColor(int gadget, int item, Rgb front) {
    GadgetRec *g = d_->gad(gadget);
    if (!g || (g->kind != GadgetKind::ListView && g->kind != GadgetKind::Tree)) return;
    ProgramChange pc(*d_);
    if (QTreeWidgetItem *it = d_->itemAt(*g, item))
        for (int c = 0; c < std::max(1, it->columnCount()); ++c) it->setForeground(c, QBrush(qc(front)));
}

Rgb App::itemColor(int gadget, int item) const {
    GadgetRec *g = d_->gad(gadget);
    if (!g || (g->kind != GadgetKind::ListView && g->kind != GadgetKind::Tree)) return Rgb{};
    QTreeWidgetItem *it = d_->itemAt(*g, item);
    if (!it) return Rgb{};
    QVariant v = it->data(0, Qt::ForegroundRole);
    return v.isValid() ? rgbOf(v.value<QBrush>().color()) : rgbOf(g->w->palette().color(QPalette::Text));
}

void App::setItemData(int gadget, int item, int64_t data) {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return;
    ProgramChange pc(*d_);
    if (g->kind == GadgetKind::ComboBox) {
        auto *cb = static_cast<QComboBox *>(g->w);
        if (item >= 0 && item < cb->count()) cb->setItemData(item, qlonglong(data), kDataRole);
        return;
    }
    if (g->kind != GadgetKind::ListView && g->kind != GadgetKind::Tree) return;
    if (QTreeWidgetItem *it = d_->itemAt(*g, item)) it->setData(0, kDataRole, qlonglong(data));
}

int64_t App::itemData(int gadget, int item) const {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return 0;
    if (g->kind == GadgetKind::ComboBox) {
        auto *cb = static_cast<QComboBox *>(g->w);
        return item >= 0 && item < cb->count() ? cb->itemData(item, kDataRole).toLongLong() : 0;
    }
    if (g->kind != GadgetKind::ListView && g->kind != GadgetKind::Tree) return 0;
    QTreeWidgetItem *it = d_->itemAt(*g, item);
    return it ? it->data(0, kDataRole).toLongLong() : 0;
}

void App::setItemSelected(int gadget, int item, bool selected) {
    GadgetRec *g = d_->gad(gadget);
    if (!g || (g->kind != GadgetKind::ListView && g->kind != GadgetKind::Tree)) return;
    ProgramChange pc(*d_);
    auto *tw = static_cast<QTreeWidget *>(g->w);
    QTreeWidgetItem *it = d_->itemAt(*g, item);
    if (!it) return;
    if (selected && tw->selectionMode() == QAbstractItemView::SingleSelection) {
        tw->setCurrentItem(it);
    }
    it->setSelected(selected);
}

bool App::itemSelected(int gadget, int item) const {
    GadgetRec *g = d_->gad(gadget);
    if (!g || (g->kind != GadgetKind::ListView && g->kind != GadgetKind::Tree)) return false;
    QTreeWidgetItem *it = d_->itemAt(*g, item);
    return it && it->isSelected();
}

std::vector<int> App::selectedItems(int gadget) const {
    std::vector<int> out;
    GadgetRec *g = d_->gad(gadget);
    if (!g || (g->kind != GadgetKind::ListView && g->kind != GadgetKind::Tree)) return out;
    auto *tw = static_cast<QTreeWidget *>(g->w);
    if (g->kind == GadgetKind::ListView) {
        for (int i = 0; i < tw->topLevelItemCount(); ++i)
            if (tw->topLevelItem(i)->isSelected()) out.push_back(i);
    } else {
        auto all = Impl::treeItems(tw);
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i]->isSelected()) out.push_back(int(i));
    }
    return out;
}

bool App::setItemCheck(int gadget, int item, Check c) {
    GadgetRec *g = d_->gad(gadget);
    if (!g || (g->kind != GadgetKind::ListView && g->kind != GadgetKind::Tree)) return false;
    bool boxes =
        g->kind == GadgetKind::ListView ? (g->flags & kListCheckBoxes) : (g->flags & kTreeCheckBoxes);
    if (!boxes) return false;
    auto *row = static_cast<RowItem *>(d_->itemAt(*g, item));
    if (!row) return false;
    ProgramChange pc(*d_);
    row->setData(0, Qt::CheckStateRole, variantOf(c));
    return row->check() == c;
}

Check App::itemCheck(int gadget, int item) const {
    GadgetRec *g = d_->gad(gadget);
    if (!g || (g->kind != GadgetKind::ListView && g->kind != GadgetKind::Tree)) return Check::None;
    auto *row = static_cast<RowItem *>(d_->itemAt(*g, item));
    return row ? row->check() : Check::None;
}

void App::allowNextMark() {
    d_->markAllowance = true;
}
bool App::markAllowed() const {
    return d_->markAllowance;
}

bool App::markItem(int gadget, int item, Check c) {
    allowNextMark();
    bool ok = setItemCheck(gadget, item, c);
    // An allowance the change did not need (the row had a box) is not left lying around.
    d_->markAllowance = false;
    return ok;
}

// ---- Columns, sorting, tree structure ----------------------------------------------------------

int App::addColumn(int gadget, const std::string &title, int width) {
    GadgetRec *g = d_->gad(gadget, GadgetKind::ListView);
    if (!g) return -1;
    auto *tw = static_cast<QTreeWidget *>(g->w);
    int c = tw->columnCount();
    tw->setColumnCount(c + 1);
    tw->headerItem()->setText(c, qs(title));
    tw->setColumnWidth(c, width);
    return c;
}

void App::setColumnTitle(int gadget, int column, const std::string &title) {
    GadgetRec *g = d_->gad(gadget, GadgetKind::ListView);
    if (!g) return;
    auto *tw = static_cast<QTreeWidget *>(g->w);
    if (column >= 0 && column < tw->columnCount()) tw->headerItem()->setText(column, qs(title));
}

std::string App::columnTitle(int gadget, int column) const {
    GadgetRec *g = d_->gad(gadget, GadgetKind::ListView);
    if (!g) return {};
    auto *tw = static_cast<QTreeWidget *>(g->w);
    return column >= 0 && column < tw->columnCount() ? ss(tw->headerItem()->text(column)) : std::string();
}

int App::columnWidth(int gadget, int column) const {
    GadgetRec *g = d_->gad(gadget, GadgetKind::ListView);
    if (!g) return 0;
    auto *tw = static_cast<QTreeWidget *>(g->w);
    return column >= 0 && column < tw->columnCount() ? tw->columnWidth(column) : 0;
}

int App::countColumns(int gadget) const {
    GadgetRec *g = d_->gad(gadget, GadgetKind::ListView);
    return g ? static_cast<QTreeWidget *>(g->w)->columnCount() : 0;
}

void App::sortItems(int gadget, int column, bool ascending) {
    GadgetRec *g = d_->gad(gadget, GadgetKind::ListView);
    if (!g) return;
    ProgramChange pc(*d_);
    static_cast<QTreeWidget *>(g->w)->sortItems(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

int App::itemLevel(int gadget, int item) const {
    GadgetRec *g = d_->gad(gadget, GadgetKind::Tree);
    QTreeWidgetItem *it = g ? d_->itemAt(*g, item) : nullptr;
    if (!it) return -1;
    int level = 0;
    for (QTreeWidgetItem *p = it->parent(); p; p = p->parent()) ++level;
    return level;
}

int App::itemParent(int gadget, int item) const {
    GadgetRec *g = d_->gad(gadget, GadgetKind::Tree);
    QTreeWidgetItem *it = g ? d_->itemAt(*g, item) : nullptr;
    return it ? d_->indexOf(*g, it->parent()) : -1;
}

void App::setItemExpanded(int gadget, int item, bool expanded) {
    GadgetRec *g = d_->gad(gadget, GadgetKind::Tree);
    if (!g) return;
    ProgramChange pc(*d_);
    if (QTreeWidgetItem *it = d_->itemAt(*g, item)) it->setExpanded(expanded);
}

bool App::itemExpanded(int gadget, int item) const {
    GadgetRec *g = d_->gad(gadget, GadgetKind::Tree);
    QTreeWidgetItem *it = g ? d_->itemAt(*g, item) : nullptr;
    return it && it->isExpanded();
}

}  // namespace gui
