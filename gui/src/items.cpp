// Items of combo boxes, list views and trees; the check boxes of rows and the marker rule.
#include <algorithm>

#include "internal.h"
#include "list_view.h"

namespace gui {

namespace {
// Roles for what the program attaches to an item: its 64-bit number on combo box and tree items,
// and the image number on tree items, since an icon can't be turned back into its number. List
// views keep both in ListModel.
constexpr int kDataRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
}  // namespace

// ---- Rows -----------------------------------------------------------------------------------

Check RowItem::check() const {
    return checkOf(data(0, Qt::CheckStateRole));
}

void RowItem::initCheck(Check c) {
    // Calls the base class on purpose: RowItem::setData() would come back to this method and could
    // queue an event for a change that is not the user's.
    QTreeWidgetItem::setData(0, Qt::CheckStateRole, variantOf(c));
    Qt::ItemFlags f = flags();
    // The flag goes with the state: a row without a box must not react to a click as if it had
    // one.
    setFlags(c == Check::None ? (f & ~Qt::ItemIsUserCheckable) : (f | Qt::ItemIsUserCheckable));
}

void RowItem::setData(int column, int role, const QVariant &value) {
    // Text, icon, colour and data pass straight through; only the check state of column 0 gets the
    // handling below.
    if (role != Qt::CheckStateRole || column != 0) {
        QTreeWidgetItem::setData(column, role, value);
        return;
    }
    Check from = check();
    Check to = checkOf(value);
    // Writing the state a row already has is not a change and queues no event.
    if (from == to) return;
    // No ProgramChange guard is alive, so the change comes from a click or key of the user.
    bool byUser = d_.programChange == 0;
    // The box changes before the event is queued, so itemCheck() already gives the new state when
    // the program handles CheckToggled.
    initCheck(to);
    if (byUser) {
        if (GadgetRec *g = d_.gad(gadget_))
            d_.pushGadget(*g, GadgetEvent::CheckToggled, d_.indexOf(*g, this));
    }
}

bool RowItem::operator<(const QTreeWidgetItem &other) const {
    // An item outside a tree has no sort column to ask for and is compared by its first one.
    int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    QString a = text(column), b = other.text(column);
    bool okA = false, okB = false;
    double na = a.toDouble(&okA), nb = b.toDouble(&okB);
    // Two numbers compare by value, so 9 comes before 10, where text order would put "10" first.
    // If just one of them is a number, both are compared as text.
    if (okA && okB) return na < nb;
    return QString::localeAwareCompare(a, b) < 0;
}

// The program's window callback for list views: a row without check box gets one only with the
// one-shot allowance, which the change then uses up. Everything else passes.
bool App::Impl::checkChanging(Check from, Check to) {
    // From None to Checked needs the allowance. From Unchecked to Checked, or from any state to
    // None, passes and leaves the allowance unspent.
    if (from != Check::None || to == Check::None) return true;
    if (!markAllowance) return false;
    markAllowance = false;
    return true;
}

// Walks depth first, collapsed branches included. The place in the result is the item's number: A
// with child B, followed by C, gives A 0, B 1 and C 2.
std::vector<QTreeWidgetItem *> App::Impl::treeItems(QTreeWidget *t) {
    std::vector<QTreeWidgetItem *> out;
    for (QTreeWidgetItemIterator it(t); *it; ++it) out.push_back(*it);
    return out;
}

// The kind is checked before the cast, so callers can use the null result as their test for "not a
// list view".
ListViewWidget *App::Impl::listView(const GadgetRec &g) {
    return g.kind == GadgetKind::ListView ? static_cast<ListViewWidget *>(g.w) : nullptr;
}

ListModel *App::Impl::listModel(const GadgetRec &g) {
    return g.kind == GadgetKind::ListView ? static_cast<ListViewWidget *>(g.w)->listModel() : nullptr;
}

// Rebuilds the numbering only when it is marked stale. The reference points into the record, so it
// must not be kept across a change to the tree.
const std::vector<QTreeWidgetItem *> &App::Impl::treeOrder(GadgetRec &g) {
    if (!g.treeOrderValid) {
        g.treeOrder = treeItems(static_cast<QTreeWidget *>(g.w));
        g.treeOrderValid = true;
    }
    return g.treeOrder;
}

// Gives nullptr for a negative number, one past the end or a gadget that is no tree, so callers
// need just the one null test.
QTreeWidgetItem *App::Impl::itemAt(GadgetRec &g, int item) const {
    if (item < 0 || g.kind != GadgetKind::Tree) return nullptr;
    const auto &all = treeOrder(g);
    return item < int(all.size()) ? all[size_t(item)] : nullptr;
}

// A linear search through the numbering. A null or unknown item gives -1, which the events use for
// "no item" and itemParent() for "no parent".
int App::Impl::indexOf(GadgetRec &g, QTreeWidgetItem *it) const {
    if (!it || g.kind != GadgetKind::Tree) return -1;
    const auto &all = treeOrder(g);
    auto pos = std::find(all.begin(), all.end(), it);
    return pos == all.end() ? -1 : int(pos - all.begin());
}

// Turns the tree's signals into queued events. The handlers hold the gadget number instead of its
// record and look it up each time, so a signal without a record is dropped. With w as context the
// connections end when the widget does.
static void wireItemView(App::Impl *d, QTreeWidget *w, int gadget) {
    QObject::connect(w, &QTreeWidget::currentItemChanged, w,
                     [d, gadget](QTreeWidgetItem *cur, QTreeWidgetItem *) {
                         // Adding, removing or selecting items by program moves the current item
                         // too; such signals are not passed on as the user's.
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
    // With this policy Qt emits the signal below instead of handling the menu request itself.
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(w, &QWidget::customContextMenuRequested, w, [d, gadget, w](const QPoint &pos) {
        GadgetRec *g = d->gad(gadget);
        if (!g) return;
        // A right click on empty space is reported as well, with item -1 and its position.
        d->pushGadget(*g, GadgetEvent::RightClick, d->indexOf(*g, w->itemAt(pos)), pos.x(), pos.y());
    });
}

// Does the same for list views. Items there are model rows, so the row is the item number and no
// search is needed.
static void wireListView(App::Impl *d, ListViewWidget *w, int gadget) {
    // The selection model is made by setModel(), and another setModel() would replace it. So this
    // must run after the model is set, or the connection would hang on the wrong object.
    QObject::connect(w->selectionModel(), &QItemSelectionModel::currentRowChanged, w,
                     [d, gadget](const QModelIndex &cur, const QModelIndex &) {
                         if (d->programChange) return;
                         if (GadgetRec *g = d->gad(gadget))
                             d->pushGadget(*g, GadgetEvent::ItemSelected, cur.isValid() ? cur.row() : -1);
                     });
    QObject::connect(w, &QAbstractItemView::clicked, w, [d, gadget](const QModelIndex &i) {
        if (d->programChange) return;
        if (GadgetRec *g = d->gad(gadget)) d->pushGadget(*g, GadgetEvent::Click, i.row());
    });
    QObject::connect(w, &QAbstractItemView::doubleClicked, w, [d, gadget](const QModelIndex &i) {
        if (d->programChange) return;
        if (GadgetRec *g = d->gad(gadget)) d->pushGadget(*g, GadgetEvent::DoubleClick, i.row());
    });
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(w, &QWidget::customContextMenuRequested, w, [d, gadget, w](const QPoint &pos) {
        GadgetRec *g = d->gad(gadget);
        if (!g) return;
        const QModelIndex i = w->indexAt(w->viewport()->mapFrom(w, pos));
        d->pushGadget(*g, GadgetEvent::RightClick, i.isValid() ? i.row() : -1, pos.x(), pos.y());
    });
}

bool App::addListView(int window, int gadget, Rect r, const std::string &firstColumn, int firstWidth,
                      unsigned flags) {
    auto *w = new ListViewWidget;
    auto *model = new ListModel(*d_, gadget, flags & kListCheckBoxes);
    // A view does not own its model; with w as parent the model is deleted along with it.
    model->setParent(w);
    // The first column has to exist before resizeSection(0, ...) below can set its width; the
    // others come later through addColumn().
    model->addColumn(firstColumn);
    w->setModel(model);
    w->setItemDelegate(new ListDelegate(w, flags & kListGridLines, flags & kListCheckBoxes));
    // The table's own grid stays off because kListGridLines is handed to the delegate.
    w->setShowGrid(false);
    w->setWordWrap(false);
    w->setCornerButtonEnabled(false);
    w->setEditTriggers(QAbstractItemView::NoEditTriggers);
    w->setSelectionMode((flags & kListMultiSelect) ? QAbstractItemView::ExtendedSelection
                                                   : QAbstractItemView::SingleSelection);
    w->setSelectionBehavior(QAbstractItemView::SelectRows);
    w->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QHeaderView *rowsHeader = w->verticalHeader();
    rowsHeader->hide();
    rowsHeader->setSectionResizeMode(QHeaderView::Fixed);
    // The style's own minimum could otherwise override the row height set next.
    rowsHeader->setMinimumSectionSize(1);
    // Room for the text plus 4 pixels, but at least 18: a font height of 13 gives 18, one of 20
    // gives 24. All rows share this height and none is measured by its contents.
    rowsHeader->setDefaultSectionSize(std::max(18, w->fontMetrics().height() + 4));
    QHeaderView *header = w->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    // Without kListSortable the header does not react to clicks, so there is no sectionClicked to
    // handle.
    header->setSectionsClickable(flags & kListSortable);
    header->resizeSection(0, firstWidth);
    if (flags & kListNoHeader) header->hide();
    // Whatever the platform's theme, a selected row is drawn in readable highlight colours, also
    // while the list's window is not the active one.
    QPalette pal = w->palette();
    QColor back, text;
    listSelectionColours(pal, back, text);
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Highlight, back);
        pal.setColor(group, QPalette::HighlightedText, text);
    }
    w->setPalette(pal);
    // Wiring waits until place() has accepted the gadget; a refused list gets no handlers.
    if (!d_->place(window, gadget, GadgetKind::ListView, w, r, flags)) return false;
    wireListView(d_.get(), w, gadget);
    if (flags & kListSortable) {
        header->setSortIndicatorShown(true);
        // Section -1 stands for no column: the list starts in the order its items were added and
        // shows no arrow.
        header->setSortIndicator(-1, Qt::AscendingOrder);
        QObject::connect(header, &QHeaderView::sectionClicked, w, [w, header](int column) {
            bool ascending = !(header->sortIndicatorSection() == column &&
                               header->sortIndicatorOrder() == Qt::AscendingOrder);
            header->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
            w->listModel()->sort(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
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
    // An item wider than the tree is never cut short ("Name {ID}" would lose its ID): the
    // column takes the width of its widest item and the tree scrolls sideways.
    w->setTextElideMode(Qt::ElideNone);
    // A stretched last section would override the resize mode set next, and this single column is
    // the last one.
    w->header()->setStretchLastSection(false);
    w->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    w->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    w->setIndentation(14);
    // As with list views, the handlers are connected only once the gadget has been placed.
    if (!d_->place(window, gadget, GadgetKind::Tree, w, r, flags)) return false;
    wireItemView(d_.get(), w, gadget);
    return true;
}

// ---- Items ------------------------------------------------------------------------------------

int App::addItem(int gadget, const std::string &text, int image, int position) {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return -1;
    // A combo box makes the first item it receives the current one. The guard keeps such side
    // effects from counting as the user's choice.
    ProgramChange pc(*d_);
    if (g->kind == GadgetKind::ComboBox) {
        auto *cb = static_cast<QComboBox *>(g->w);
        // Any position outside the list appends: with 3 items, -1 and 7 both become 3. The return
        // value is the place actually used.
        int at = (position < 0 || position > cb->count()) ? cb->count() : position;
        cb->insertItem(at, d_->icon(image), qs(text));
        return at;
    }
    // position has no effect for trees: the item is appended at the top level.
    if (g->kind == GadgetKind::Tree) return addTreeItem(gadget, 0, text, image);
    if (ListModel *m = Impl::listModel(*g)) return m->insertOwn(position, text, image);
    return -1;
}

int App::addItems(int gadget, const std::vector<std::string> &texts) {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return -1;
    if (g->kind == GadgetKind::ComboBox) {
        ProgramChange pc(*d_);
        auto *cb = static_cast<QComboBox *>(g->w);
        // The items go to the end, so the old count is the number of the first new one; for an
        // empty input it is the number the next item would get.
        const int first = cb->count();
        QStringList list;
        list.reserve(qsizetype(texts.size()));
        for (const auto &t : texts) list.push_back(qs(t));
        // One insertion into the box's model instead of one per item.
        cb->insertItems(first, list);
        return first;
    }
    // Lists and trees take the items one by one, and addItem() sets its own guard each time.
    int first = -1;
    for (const auto &t : texts) {
        const int at = addItem(gadget, t);
        if (first < 0) first = at;
    }
    // With an empty input nothing was added, and the count gives the same answer as the combo box
    // branch.
    return first < 0 ? countItems(gadget) : first;
}

int App::addTreeItem(int gadget, int level, const std::string &text, int image) {
    GadgetRec *g = d_->gad(gadget, GadgetKind::Tree);
    if (!g) return -1;
    // Items are given in display order with their level, and each one's parent follows from the
    // item added before it.
    ProgramChange pc(*d_);
    auto *tw = static_cast<QTreeWidget *>(g->w);
    // (Removing and clearing items forget the last one.)
    level = std::clamp(level, 0, g->treeLastLevel + 1);
    // The clamp allows at most one level below the last item; in an empty tree treeLastLevel is
    // -1, so only level 0 is left.
    QTreeWidgetItem *parent = nullptr;
    if (level > 0) {
        // Climbs from the last item to the one just above the new level. Last item at level 2, new
        // level 1: two steps up, to its ancestor at level 0. New level 3: no step, and the last
        // item itself becomes the parent.
        parent = g->treeLast;
        for (int l = g->treeLastLevel; l >= level && parent; --l) parent = parent->parent();
    }
    auto *item = new RowItem(*d_, gadget);
    item->setText(0, qs(text));
    // Must come before initCheck(), which adds the checkable flag to these; afterwards it would
    // wipe that flag out again.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (image != kNoImage) {
        item->setIcon(0, d_->icon(image));
        // Kept beside the icon so that itemImage() can give the number back.
        item->setData(0, kImageRole, image);
    }
    if (g->flags & kTreeCheckBoxes) item->initCheck(Check::Unchecked);
    if (parent)
        parent->addChild(item);
    else
        tw->addTopLevelItem(item);
    g->treeLast = item;
    g->treeLastLevel = level;
    // The new item is the last of the numbering: it hangs below the last item's line of parents.
    if (g->treeOrderValid) {
        // Appending to a valid numbering avoids walking the whole tree for each new item.
        g->treeOrder.push_back(item);
        return int(g->treeOrder.size()) - 1;
    }
    // The numbering was stale: indexOf() builds it anew, with the new item in it, and finds the
    // place.
    return d_->indexOf(*g, item);
}

void App::removeItem(int gadget, int item) {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return;
    ProgramChange pc(*d_);
    if (g->kind == GadgetKind::ComboBox) {
        // Qt ignores an index outside the box, so no range check is needed here.
        static_cast<QComboBox *>(g->w)->removeItem(item);
        return;
    }
    if (ListModel *m = Impl::listModel(*g)) {
        m->remove(item);
        return;
    }
    if (g->kind != GadgetKind::Tree) return;
    QTreeWidgetItem *it = d_->itemAt(*g, item);
    if (!it) return;
    // The item goes with its children; the next item appended continues after what is left.
    g->treeLast = nullptr;
    // Reset before the delete, because the last item may be the removed one or one of its
    // children.
    g->treeLastLevel = -1;
    // Deleting a tree item detaches it from its parent and from the tree, and deletes its children
    // with it.
    delete it;
    // The numbering still holds pointers to deleted items here, so it must be marked stale before
    // anything reads it.
    g->treeOrderValid = false;
    const std::vector<QTreeWidgetItem *> &all = Impl::treeOrder(*g);
    if (!all.empty()) {
        g->treeLast = all.back();
        // The level is the number of parents. With A, its child B and B's child C, removing C
        // makes B the last item with level 1, so the next item may go to level 2 at most.
        int l = 0;
        for (QTreeWidgetItem *p = g->treeLast->parent(); p; p = p->parent()) ++l;
        g->treeLastLevel = l;
    }
}

void App::clearItems(int gadget) {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return;
    ProgramChange pc(*d_);
    if (g->kind == GadgetKind::ComboBox) static_cast<QComboBox *>(g->w)->clear();
    if (ListModel *m = Impl::listModel(*g)) m->clear();
    if (g->kind == GadgetKind::Tree) {
        // Deletes all items, so every pointer kept in the record is dropped right after it.
        static_cast<QTreeWidget *>(g->w)->clear();
        g->treeLast = nullptr;
        g->treeLastLevel = -1;
        g->treeOrder.clear();
        // An empty numbering is the right one for an empty tree, so the next items can simply be
        // appended to it.
        g->treeOrderValid = true;
    }
}

int App::countItems(int gadget) const {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return 0;
    if (g->kind == GadgetKind::ComboBox) return static_cast<QComboBox *>(g->w)->count();
    if (ListModel *m = Impl::listModel(*g)) return m->count();
    // Counts the items of all levels, inside collapsed branches too.
    if (g->kind == GadgetKind::Tree) return int(Impl::treeOrder(*g).size());
    return 0;
}

void App::setItemText(int gadget, int item, const std::string &text, int column) {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return;
    ProgramChange pc(*d_);
    if (g->kind == GadgetKind::ComboBox) {
        auto *cb = static_cast<QComboBox *>(g->w);
        // An item number outside the box is ignored without a message, as it is for trees through
        // itemAt().
        if (item >= 0 && item < cb->count()) cb->setItemText(item, qs(text));
        return;
    }
    if (ListModel *m = Impl::listModel(*g)) {
        m->setText(item, column, text);
        return;
    }
    if (g->kind != GadgetKind::Tree) return;
    // A tree has a single column; text for any other is dropped.
    if (QTreeWidgetItem *it = d_->itemAt(*g, item); it && column == 0) it->setText(column, qs(text));
}

std::string App::itemText(int gadget, int item, int column) const {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return {};
    if (g->kind == GadgetKind::ComboBox) {
        auto *cb = static_cast<QComboBox *>(g->w);
        return item >= 0 && item < cb->count() ? ss(cb->itemText(item)) : std::string();
    }
    if (ListModel *m = Impl::listModel(*g)) return m->text(item, column);
    if (g->kind != GadgetKind::Tree) return {};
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
    if (ListModel *m = Impl::listModel(*g)) {
        m->setImage(item, image);
        return;
    }
    if (g->kind != GadgetKind::Tree) return;
    if (QTreeWidgetItem *it = d_->itemAt(*g, item)) {
        it->setIcon(0, d_->icon(image));
        // Icon and number are written together, or itemImage() would report the image the item had
        // before.
        it->setData(0, kImageRole, image);
    }
}

int App::itemImage(int gadget, int item) const {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return kNoImage;
    if (ListModel *m = Impl::listModel(*g)) return m->image(item);
    // No image number is stored for combo boxes, so they give kNoImage even when their items show
    // icons.
    if (g->kind != GadgetKind::Tree) return kNoImage;
    QTreeWidgetItem *it = d_->itemAt(*g, item);
    QVariant v = it ? it->data(0, kImageRole) : QVariant();
    // An item added without an image has no value under this role, which is not the same as image
    // 0.
    return v.isValid() ? v.toInt() : kNoImage;
}

void App::setItemColor(int gadget, int item, Rgb front) {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return;
    ProgramChange pc(*d_);
    if (ListModel *m = Impl::listModel(*g)) {
        m->setRowFront(item, front);
        return;
    }
    if (g->kind != GadgetKind::Tree) return;
    // max() makes sure that at least column 0 is coloured, the one itemColor() reads back.
    if (QTreeWidgetItem *it = d_->itemAt(*g, item))
        for (int c = 0; c < std::max(1, it->columnCount()); ++c) it->setForeground(c, QBrush(qc(front)));
}

Rgb App::itemColor(int gadget, int item) const {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return Rgb{};
    if (ListModel *m = Impl::listModel(*g)) {
        if (!m->valid(item)) return Rgb{};
        // A row without a colour of its own answers with the widget's normal text colour, while an
        // item that does not exist gives a default Rgb.
        return m->rowFront(item).value_or(rgbOf(g->w->palette().color(QPalette::Text)));
    }
    if (g->kind != GadgetKind::Tree) return Rgb{};
    QTreeWidgetItem *it = d_->itemAt(*g, item);
    if (!it) return Rgb{};
    QVariant v = it->data(0, Qt::ForegroundRole);
    return v.isValid() ? rgbOf(v.value<QBrush>().color()) : rgbOf(g->w->palette().color(QPalette::Text));
}

void App::setCellColor(int gadget, int item, int column, ColorRole role, Rgb c) {
    GadgetRec *g = d_->gad(gadget);
    // A missing gadget and a gadget of another kind both end as a null model, and the call does
    // nothing.
    if (ListModel *m = g ? Impl::listModel(*g) : nullptr) m->setCellColor(item, column, role, c);
}

void App::resetCellColor(int gadget, int item, int column, ColorRole role) {
    GadgetRec *g = d_->gad(gadget);
    // No value takes the cell's own colour away, so cellColor() falls back to the row or the
    // palette again.
    if (ListModel *m = g ? Impl::listModel(*g) : nullptr) m->setCellColor(item, column, role, std::nullopt);
}

Rgb App::cellColor(int gadget, int item, int column, ColorRole role) const {
    GadgetRec *g = d_->gad(gadget);
    ListModel *m = g ? Impl::listModel(*g) : nullptr;
    if (!m || !m->valid(item)) return Rgb{};
    // The cell's own colour comes first. For the front the row's colour follows and then the
    // palette; a background has no row colour here and goes straight to the palette.
    if (auto c = m->cellColor(item, column, role)) return *c;
    if (role == ColorRole::Front)
        return m->rowFront(item).value_or(rgbOf(g->w->palette().color(QPalette::Text)));
    return rgbOf(g->w->palette().color(QPalette::Base));
}

void App::setItemSource(int gadget, CellSource source) {
    GadgetRec *g = d_->gad(gadget);
    // The guard needs just the App, so it may stand before the gadget is known to exist.
    ProgramChange pc(*d_);
    if (ListModel *m = g ? Impl::listModel(*g) : nullptr) m->setSource(std::move(source));
}

void App::setItemImageSource(int gadget, ImageSource source) {
    GadgetRec *g = d_->gad(gadget);
    ProgramChange pc(*d_);
    if (ListModel *m = g ? Impl::listModel(*g) : nullptr) m->setImageSource(std::move(source));
}

int App::addSourcedItems(int gadget, const std::vector<uint32_t> &keys, Check check) {
    GadgetRec *g = d_->gad(gadget);
    ProgramChange pc(*d_);
    ListModel *m = g ? Impl::listModel(*g) : nullptr;
    // -1 tells the caller that the gadget is missing or is no list view, as in the overload below.
    return m ? m->appendSourced(keys, check) : -1;
}

int App::addSourcedItems(int gadget, const std::vector<SourcedItem> &items) {
    GadgetRec *g = d_->gad(gadget);
    ProgramChange pc(*d_);
    ListModel *m = g ? Impl::listModel(*g) : nullptr;
    return m ? m->appendSourced(items) : -1;
}

Rect App::itemRect(int gadget, int item, int column) const {
    GadgetRec *g = d_->gad(gadget);
    QRect r;
    if (ListViewWidget *v = g ? Impl::listView(*g) : nullptr) {
        if (!v->listModel()->valid(item)) return {};
        r = v->visualRect(v->listModel()->index(item, column));
        // visualRect() counts from the viewport, callers from the widget. Below a header 20 pixels
        // high, a row at y 0 of the viewport is at y 20 of the widget, plus any frame.
        r.translate(v->viewport()->mapTo(v, QPoint(0, 0)));
    } else if (g && g->kind == GadgetKind::Tree) {
        auto *tw = static_cast<QTreeWidget *>(g->w);
        QTreeWidgetItem *it = d_->itemAt(*g, item);
        if (!it) return {};
        // A tree has one column, so column is not looked at.
        r = tw->visualItemRect(it);
        r.translate(tw->viewport()->mapTo(tw, QPoint(0, 0)));
    }
    // An item scrolled out of sight or inside a collapsed branch gives an empty Rect. One that is
    // partly visible gives its full rectangle, not cut to the widget.
    if (!g || r.isEmpty() || !r.intersects(g->w->rect())) return {};
    return Rect{r.x(), r.y(), r.width(), r.height()};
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
    if (ListModel *m = Impl::listModel(*g)) {
        m->setItemData(item, data);
        return;
    }
    if (g->kind != GadgetKind::Tree) return;
    if (QTreeWidgetItem *it = d_->itemAt(*g, item)) it->setData(0, kDataRole, qlonglong(data));
}

int64_t App::itemData(int gadget, int item) const {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return 0;
    if (g->kind == GadgetKind::ComboBox) {
        auto *cb = static_cast<QComboBox *>(g->w);
        // 0 stands both for an item that does not exist and for one whose data was not set.
        return item >= 0 && item < cb->count() ? cb->itemData(item, kDataRole).toLongLong() : 0;
    }
    if (ListModel *m = Impl::listModel(*g)) return m->itemData(item);
    if (g->kind != GadgetKind::Tree) return 0;
    QTreeWidgetItem *it = d_->itemAt(*g, item);
    return it ? it->data(0, kDataRole).toLongLong() : 0;
}

void App::setItemSelected(int gadget, int item, bool selected) {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return;
    ProgramChange pc(*d_);
    if (ListViewWidget *v = Impl::listView(*g)) {
        if (!v->listModel()->valid(item)) return;
        const QModelIndex i = v->listModel()->index(item, 0);
        // With single selection the current row moves along, so the arrow keys go on from there.
        // Otherwise the row is just added to or taken from the selection, and the other rows keep
        // their state.
        if (selected && v->selectionMode() == QAbstractItemView::SingleSelection)
            v->selectionModel()->setCurrentIndex(
                i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        else
            v->selectionModel()->select(
                i, (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                       QItemSelectionModel::Rows);
        return;
    }
    if (g->kind != GadgetKind::Tree) return;
    auto *tw = static_cast<QTreeWidget *>(g->w);
    QTreeWidgetItem *it = d_->itemAt(*g, item);
    if (!it) return;
    if (selected && tw->selectionMode() == QAbstractItemView::SingleSelection) {
        // Makes the item current as well, for the same reason as in list views; deselecting leaves
        // the current item where it is.
        tw->setCurrentItem(it);
    }
    it->setSelected(selected);
}

bool App::itemSelected(int gadget, int item) const {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return false;
    if (ListViewWidget *v = Impl::listView(*g))
        return v->listModel()->valid(item) && v->selectionModel()->isRowSelected(item, QModelIndex());
    if (g->kind != GadgetKind::Tree) return false;
    QTreeWidgetItem *it = d_->itemAt(*g, item);
    return it && it->isSelected();
}

std::vector<int> App::selectedItems(int gadget) const {
    std::vector<int> out;
    GadgetRec *g = d_->gad(gadget);
    if (!g) return out;
    if (ListViewWidget *v = Impl::listView(*g)) {
        for (const QModelIndex &i : v->selectionModel()->selectedRows()) out.push_back(i.row());
        // The selection model gives the rows in no fixed order, while callers get ascending
        // numbers. The tree branch below walks the numbering and needs no sort.
        std::sort(out.begin(), out.end());
        return out;
    }
    if (g->kind != GadgetKind::Tree) return out;
    const auto &all = Impl::treeOrder(*g);
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i]->isSelected()) out.push_back(int(i));
    return out;
}

bool App::setItemCheck(int gadget, int item, Check c) {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return false;
    ProgramChange pc(*d_);
    if (ListModel *m = Impl::listModel(*g))
        return (g->flags & kListCheckBoxes) && m->changeCheck(item, c, false);
    // A tree made without kTreeCheckBoxes refuses, so no row gets a box that its neighbours lack.
    if (g->kind != GadgetKind::Tree || !(g->flags & kTreeCheckBoxes)) return false;
    // The cast holds because addTreeItem() puts nothing but RowItem objects into a tree; a null
    // pointer stays null.
    auto *row = static_cast<RowItem *>(d_->itemAt(*g, item));
    if (!row) return false;
    // Takes the same way as a user's click, through RowItem::setData(), but the guard above keeps
    // it from queuing CheckToggled.
    row->setData(0, Qt::CheckStateRole, variantOf(c));
    return row->check() == c;
}

Check App::itemCheck(int gadget, int item) const {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return Check::None;
    if (ListModel *m = Impl::listModel(*g)) return m->check(item);
    if (g->kind != GadgetKind::Tree) return Check::None;
    auto *row = static_cast<RowItem *>(d_->itemAt(*g, item));
    // None can mean a row without a box, a missing item or a gadget without rows of this kind.
    return row ? row->check() : Check::None;
}

void App::allowNextMark() {
    // One flag serves the whole App, not one gadget. It stays set until checkChanging() spends it
    // on a row going from no box to a box, or markItem() clears it.
    d_->markAllowance = true;
}
bool App::markAllowed() const {
    return d_->markAllowance;
}

bool App::markItem(int gadget, int item, Check c) {
    allowNextMark();
    // Trees do not ask checkChanging(), so there the allowance stays unspent and the reset below
    // takes it away.
    bool ok = setItemCheck(gadget, item, c);
    // An allowance the change did not need (the row had a box) is not left lying around.
    d_->markAllowance = false;
    return ok;
}

// ---- Columns, sorting, tree structure ----------------------------------------------------------

int App::addColumn(int gadget, const std::string &title, int width) {
    GadgetRec *g = d_->gad(gadget, GadgetKind::ListView);
    if (!g) return -1;
    ListViewWidget *v = Impl::listView(*g);
    // The model has to know the column before the header can size its section; the result is the
    // number of the new column.
    int c = v->listModel()->addColumn(title);
    v->horizontalHeader()->resizeSection(c, width);
    return c;
}

void App::setColumnTitle(int gadget, int column, const std::string &title) {
    GadgetRec *g = d_->gad(gadget, GadgetKind::ListView);
    if (g) Impl::listModel(*g)->setColumnTitle(column, title);
}

std::string App::columnTitle(int gadget, int column) const {
    GadgetRec *g = d_->gad(gadget, GadgetKind::ListView);
    return g ? Impl::listModel(*g)->columnTitle(column) : std::string();
}

int App::columnWidth(int gadget, int column) const {
    GadgetRec *g = d_->gad(gadget, GadgetKind::ListView);
    if (!g) return 0;
    ListViewWidget *v = Impl::listView(*g);
    // The header is asked only for a column the model has; any other gives 0.
    return column >= 0 && column < v->listModel()->columnCount() ? v->horizontalHeader()->sectionSize(column)
                                                                 : 0;
}

int App::countColumns(int gadget) const {
    GadgetRec *g = d_->gad(gadget, GadgetKind::ListView);
    return g ? Impl::listModel(*g)->columnCount() : 0;
}

void App::sortItems(int gadget, int column, bool ascending) {
    GadgetRec *g = d_->gad(gadget, GadgetKind::ListView);
    if (!g) return;
    ProgramChange pc(*d_);
    const Qt::SortOrder order = ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
    ListViewWidget *v = Impl::listView(*g);
    // The arrow shows only on lists made with kListSortable, so only there is it moved to match.
    // The rows are sorted either way.
    if (g->flags & kListSortable) v->horizontalHeader()->setSortIndicator(column, order);
    v->listModel()->sort(column, order);
}

int App::itemLevel(int gadget, int item) const {
    GadgetRec *g = d_->gad(gadget, GadgetKind::Tree);
    QTreeWidgetItem *it = g ? d_->itemAt(*g, item) : nullptr;
    if (!it) return -1;
    int level = 0;
    // Counts the parents up to the top: an item at the top level has level 0, a missing one gives
    // -1.
    for (QTreeWidgetItem *p = it->parent(); p; p = p->parent()) ++level;
    return level;
}

int App::itemParent(int gadget, int item) const {
    GadgetRec *g = d_->gad(gadget, GadgetKind::Tree);
    QTreeWidgetItem *it = g ? d_->itemAt(*g, item) : nullptr;
    // A top-level item has no parent, and indexOf() turns that into -1, the same answer as for a
    // missing item.
    return it ? d_->indexOf(*g, it->parent()) : -1;
}

void App::setItemExpanded(int gadget, int item, bool expanded) {
    GadgetRec *g = d_->gad(gadget, GadgetKind::Tree);
    if (!g) return;
    // Opening or closing a branch by program can make the tree emit signals as well; the guard
    // keeps them from becoming events.
    ProgramChange pc(*d_);
    if (QTreeWidgetItem *it = d_->itemAt(*g, item)) it->setExpanded(expanded);
}

bool App::itemExpanded(int gadget, int item) const {
    GadgetRec *g = d_->gad(gadget, GadgetKind::Tree);
    QTreeWidgetItem *it = g ? d_->itemAt(*g, item) : nullptr;
    return it && it->isExpanded();
}

}  // namespace gui
