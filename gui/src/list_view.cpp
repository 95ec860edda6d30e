// The list view gadget's model, its painting and its widget (see list_view.h).
#include "list_view.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "internal.h"

namespace gui {

namespace {

// Field `column` of a "\n"-joined row text.
std::string fieldOf(const std::string &text, int column) {
    // Skips one newline per column to find the start: in "a\nb\nc", column 1 starts at offset 2
    // and ends before offset 3, giving "b". A row with fewer fields than asked for yields an empty
    // string.
    size_t start = 0;
    for (int c = 0; c < column; ++c) {
        size_t p = text.find('\n', start);
        if (p == std::string::npos) return {};
        start = p + 1;
    }
    // The last field has no newline after it, so it runs to the end of the text.
    size_t end = text.find('\n', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Undoes the sRGB gamma of each channel before weighting them, so the result follows perceived
// brightness: 0 for black, 1 for white.
double relativeLuminance(const QColor &c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The ratio runs from 1 (equal luminance) to 21 (black against white), and the order of the two
// colours does not matter. The 0.05 also keeps the divisor above zero for black.
double contrast(const QColor &a, const QColor &b) {
    double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

void adviseLargePages(const void *data, size_t size) {
#ifdef MADV_HUGEPAGE
    // A long list's rows: large pages save a page fault per 4 KB (a hint only).
    constexpr uintptr_t kLarge = uintptr_t(2) << 20;
    // The start is rounded up and the end down to 2 MB, so the hint covers just the whole large
    // pages inside the buffer. A buffer at 3 MB of size 4 MB gives 4 MB to 6 MB; one too small to
    // hold an aligned large page gives an empty range and no call.
    const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + size) & ~(kLarge - 1);
    if (to > from) ::madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

// All three colours are read from the palette's active group, so the result does not change when
// the window loses focus.
void listSelectionColours(const QPalette &pal, QColor &back, QColor &text) {
    back = pal.color(QPalette::Active, QPalette::Highlight);
    text = pal.color(QPalette::Active, QPalette::HighlightedText);
    const QColor base = pal.color(QPalette::Active, QPalette::Base);
    // The selection must stand out from the rows and carry readable text.
    if (contrast(back, base) < 1.6 || contrast(text, back) < 3.0) {
        // Both colours are replaced even if one test failed, because text chosen for one
        // background may be unreadable on another. White on this blue has a ratio of about 4.5.
        back = QColor(0, 120, 215);
        text = QColor(255, 255, 255);
    }
}

// ---- Model: Qt's side ---------------------------------------------------------------------------

int ListModel::rowCount(const QModelIndex &parent) const {
    // Qt asks for the children of a cell with a valid parent; a flat table must answer zero there.
    return parent.isValid() ? 0 : count();
}

int ListModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(headers_.size());
}

QVariant ListModel::data(const QModelIndex &index, int role) const {
    const int row = index.row(), column = index.column();
    if (!index.isValid() || !valid(row)) return {};
    const Row &r = rows_[size_t(row)];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return role == Qt::DisplayRole ? QVariant(qs(text(row, column))) : QVariant();
        case Qt::DecorationRole:
            if (column == 0) {
                // image() settles whether the picture is the row's own or comes from the image
                // source.
                const int img = image(row);
                if (img != kNoImage) return d_.icon(img);
            }
            return {};
        case Qt::CheckStateRole:
            // An empty answer, unlike Unchecked, means that the row has no box at all; the
            // delegate relies on this to tell such rows apart.
            if (column == 0 && checkBoxes_ && Check(r.check) != Check::None)
                return Check(r.check) == Check::Checked ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::ForegroundRole:
            // A cell's own text colour wins over the colour set for its whole row.
            if (auto c = cellColor(row, column, ColorRole::Front)) return QBrush(qc(*c));
            if (auto c = rowFront(row)) return QBrush(qc(*c));
            return {};
        case Qt::BackgroundRole:
            if (auto c = cellColor(row, column, ColorRole::Back)) return QBrush(qc(*c));
            return {};
        default:
            return {};
    }
}

bool ListModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    // Only the check box is the user's to change (a click on it, or the space key).
    if (role != Qt::CheckStateRole || index.column() != 0) return false;
    // While programChange is not zero the change is still applied, but it counts as the program's
    // and raises no gadget event.
    return changeCheck(index.row(), checkOf(value), d_.programChange == 0);
}

Qt::ItemFlags ListModel::flags(const QModelIndex &index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == 0 && checkBoxes_ && check(index.row()) != Check::None) f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant ListModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || section < 0 || section >= int(headers_.size())) return {};
    if (role == Qt::DisplayRole) return headers_[size_t(section)];
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

void ListModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= columnCount() || rows_.size() < 2) return;
    // Numbers sort numerically, everything else as the user's locale has it.
    struct Key {
        QString text;
        double number = 0;
        bool numeric = false;
    };
    // The texts are fetched once per row up front; a sourced cell is produced on each request, and
    // asking from the comparison would repeat that work many times.
    std::vector<Key> keys(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) {
        keys[i].text = qs(text(int(i), column));
        keys[i].number = keys[i].text.toDouble(&keys[i].numeric);
    }
    auto less = [&](size_t a, size_t b) {
        const Key &x = keys[a], &y = keys[b];
        // By value 9 comes before 10, where a text comparison would put 10 first.
        if (x.numeric && y.numeric) return x.number < y.number;
        return QString::localeAwareCompare(x.text, y.text) < 0;
    };
    std::vector<size_t> perm(rows_.size());
    std::iota(perm.begin(), perm.end(), size_t(0));
    // Row numbers are sorted, not rows. Descending order swaps the arguments instead of reversing
    // the result, so rows with equal keys keep their present order in both directions.
    std::stable_sort(perm.begin(), perm.end(), [&](size_t a, size_t b) {
        return order == Qt::AscendingOrder ? less(a, b) : less(b, a);
    });
    // Must go out before rows_ changes, so that views can save what they hold by the old
    // positions.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The inverse of perm. Texts "c", "a", "b" sorted ascending give perm {1, 2, 0} and newRowOf
    // {2, 0, 1}: old row 0 is now row 2.
    std::vector<int> newRowOf(rows_.size());
    std::vector<Row> sorted;
    sorted.reserve(rows_.size());
    for (size_t k = 0; k < perm.size(); ++k) {
        // The record carries its key and extra index along, so own_ and extras_ stay as they are.
        sorted.push_back(rows_[perm[k]]);
        newRowOf[perm[k]] = int(k);
    }
    rows_ = std::move(sorted);
    // Read only after the first signal, since views may create persistent indexes in response to
    // it. Remapping them keeps the selection and the current cell on the same items.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    for (const QModelIndex &i : from) to.push_back(index(newRowOf[size_t(i.row())], i.column()));
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---- Model: the layer's side ----------------------------------------------------------------------

int ListModel::addColumn(const std::string &title) {
    const int c = columnCount();
    // columnCount() reads headers_, so the title is added between the begin and end calls, as Qt
    // requires.
    beginInsertColumns({}, c, c);
    headers_.push_back(qs(title));
    endInsertColumns();
    return c;
}

void ListModel::setColumnTitle(int column, const std::string &title) {
    if (column < 0 || column >= columnCount()) return;
    headers_[size_t(column)] = qs(title);
    emit headerDataChanged(Qt::Horizontal, column, column);
}

std::string ListModel::columnTitle(int column) const {
    return column >= 0 && column < columnCount() ? ss(headers_[size_t(column)]) : std::string();
}

int ListModel::insertOwn(int position, const std::string &text, int image) {
    // A negative position or one past the end appends: with 5 rows, both -1 and 9 become 5.
    const int at = (position < 0 || position > count()) ? count() : position;
    Row r;
    // The key is the slot the text is about to take in own_, so it must be read before the
    // push_back. Slots follow the order of insertion, not the row's position.
    r.key = uint32_t(own_.size());
    r.own = true;
    r.image = image;
    // A new row of a check-box list comes with its box.
    r.check = uint8_t(checkBoxes_ ? Check::Unchecked : Check::None);
    own_.push_back(text);
    beginInsertRows({}, at, at);
    rows_.insert(rows_.begin() + at, r);
    endInsertRows();
    return at;
}

void ListModel::setSource(CellSource source) {
    // The keys stay, but any sourced cell may now read differently, so the views are told to fetch
    // everything again.
    beginResetModel();
    source_ = std::move(source);
    endResetModel();
}

void ListModel::setImageSource(ImageSource source) {
    beginResetModel();
    imageSource_ = std::move(source);
    endResetModel();
}

int ListModel::image(int row) const {
    if (!valid(row)) return kNoImage;
    const Row &r = rows_[size_t(row)];
    // A picture set on the row itself wins; the source is asked only for rows still marked with
    // kImageOfSource.
    if (r.image != kImageOfSource) return r.image;
    return imageSource_ ? imageSource_(r.key) : kNoImage;
}

int ListModel::appendSourced(const std::vector<uint32_t> &keys, Check check) {
    const int first = count();
    // Leaving early also avoids beginInsertRows with a last row before the first, as its range is
    // inclusive.
    if (keys.empty()) return first;
    const bool fresh = first == 0;
    if (fresh)
        beginResetModel();
    else
        beginInsertRows({}, first, first + int(keys.size()) - 1);
    // clear() leaves the old buffer in place, and only a swap surely frees it. With a capacity of
    // 1,000,000, a batch of 100,000 frees it (250,000 is more), while one of 300,000 keeps it.
    // Nothing is lost, as a fresh list has no rows.
    if (fresh && rows_.capacity() > (size_t(1) << 16) && rows_.capacity() / 4 > keys.size())
        std::vector<Row>().swap(rows_);
    if (rows_.capacity() < rows_.size() + keys.size()) {
        rows_.reserve(rows_.size() + keys.size());
        // Comes before the rows are written, so that the first touch of the new memory can already
        // use large pages.
        adviseLargePages(rows_.data(), rows_.capacity() * sizeof(Row));
    }
    Row r;
    r.own = false;
    r.image = kImageOfSource;
    // In a list without check boxes the caller's state is dropped.
    r.check = uint8_t(checkBoxes_ ? check : Check::None);
    for (const uint32_t key : keys) {
        r.key = key;
        rows_.push_back(r);
    }
    if (fresh)
        endResetModel();
    else
        endInsertRows();
    return first;
}

// Here each item brings its own picture and check state, where the overload for bare keys shares
// one state and leaves pictures to the image source.
int ListModel::appendSourced(const std::vector<SourcedItem> &items) {
    const int first = count();
    if (items.empty()) return first;
    // Into an empty list (a new search result) the rows come as a new content: the view takes
    // that in one step, where an insertion would walk its row records once more.
    const bool fresh = first == 0;
    if (fresh)
        beginResetModel();
    else
        beginInsertRows({}, first, first + int(items.size()) - 1);
    if (fresh && rows_.capacity() > (size_t(1) << 16) && rows_.capacity() / 4 > items.size())
        std::vector<Row>().swap(rows_);
    if (rows_.capacity() < rows_.size() + items.size()) {
        rows_.reserve(rows_.size() + items.size());
        adviseLargePages(rows_.data(), rows_.capacity() * sizeof(Row));
    }
    for (const SourcedItem &it : items) {
        Row r;
        r.key = it.key;
        r.own = false;
        r.image = it.image;
        r.check = uint8_t(checkBoxes_ ? it.check : Check::None);
        rows_.push_back(r);
    }
    if (fresh)
        endResetModel();
    else
        endInsertRows();
    return first;
}

void ListModel::remove(int row) {
    if (!valid(row)) return;
    beginRemoveRows({}, row, row);
    // Copied because the erase below destroys the record.
    const Row r = rows_[size_t(row)];
    // The text's memory is freed but its slot stays: erasing it would shift the later slots and
    // break the keys of other own rows. The extras_ slot below is emptied in place for the same
    // reason.
    if (r.own) std::string().swap(own_[r.key]);
    if (r.extra >= 0) extras_[size_t(r.extra)] = Extra{};
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

void ListModel::clear() {
    beginResetModel();
    // The row records' memory is kept for the next content (a list that is filled again and
    // again, such as a search result, would otherwise take its pages anew every time); it is
    // given back when the next content is much smaller.
    rows_.clear();
    // Keys and extra indexes start again from zero, which is possible only because no row is left
    // to refer to the old slots.
    std::vector<std::string>().swap(own_);
    std::vector<Extra>().swap(extras_);
    endResetModel();
}

// Creates the row's record on first use. The caller must have checked the row, and must not hold
// the reference across a call that may create another record, since extras_ can move.
ListModel::Extra &ListModel::extraOf(int row) {
    Row &r = rows_[size_t(row)];
    if (r.extra < 0) {
        r.extra = int32_t(extras_.size());
        extras_.emplace_back();
    }
    return extras_[size_t(r.extra)];
}

// The reading side never creates a record, so looking at a plain row costs no memory.
const ListModel::Extra *ListModel::extraOf(int row) const {
    const Row &r = rows_[size_t(row)];
    return r.extra < 0 ? nullptr : &extras_[size_t(r.extra)];
}

ListModel::CellExtra &ListModel::cellOf(int row, int column) {
    Extra &e = extraOf(row);
    // Setting column 3 first makes four cells, the first three with nothing set.
    if (int(e.cells.size()) <= column) e.cells.resize(size_t(column) + 1);
    return e.cells[size_t(column)];
}

std::string ListModel::baseText(const Row &r, int column) const {
    if (r.own) return fieldOf(own_[r.key], column);
    return source_ ? source_(r.key, column) : std::string();
}

std::string ListModel::text(int row, int column) const {
    if (!valid(row) || column < 0) return {};
    // A text set on the cell hides the base text even when it is empty, because the test is
    // whether one was set.
    if (const Extra *e = extraOf(row); e && column < int(e->cells.size()) && e->cells[size_t(column)].text)
        return *e->cells[size_t(column)].text;
    return baseText(rows_[size_t(row)], column);
}

void ListModel::changed(int row, int column) {
    if (column < 0)
        emit dataChanged(index(row, 0), index(row, std::max(0, columnCount() - 1)));
    else
        emit dataChanged(index(row, column), index(row, column));
}

void ListModel::setText(int row, int column, const std::string &text) {
    // Column 0 is accepted even before a column has been added.
    if (!valid(row) || column < 0 || column >= std::max(1, columnCount())) return;
    cellOf(row, column).text = text;
    changed(row, column);
}

void ListModel::setImage(int row, int image) {
    if (!valid(row)) return;
    // This also replaces the kImageOfSource mark, so the image source is no longer asked for this
    // row.
    rows_[size_t(row)].image = image;
    changed(row, 0);
}

std::optional<Rgb> ListModel::rowFront(int row) const {
    const Extra *e = valid(row) ? extraOf(row) : nullptr;
    return e ? e->front : std::nullopt;
}

void ListModel::setRowFront(int row, Rgb c) {
    if (!valid(row)) return;
    extraOf(row).front = c;
    changed(row);
}

std::optional<Rgb> ListModel::cellColor(int row, int column, ColorRole role) const {
    const Extra *e = valid(row) ? extraOf(row) : nullptr;
    if (!e || column < 0 || column >= int(e->cells.size())) return std::nullopt;
    const CellExtra &c = e->cells[size_t(column)];
    return role == ColorRole::Front ? c.front : c.back;
}

void ListModel::setCellColor(int row, int column, ColorRole role, std::optional<Rgb> c) {
    if (!valid(row) || column < 0 || column >= columnCount()) return;
    // Clearing a colour that was never set stops here, before cellOf() would create a record for
    // nothing.
    if (!c && !cellColor(row, column, role)) return;
    CellExtra &cell = cellOf(row, column);
    (role == ColorRole::Front ? cell.front : cell.back) = c;
    changed(row, column);
}

int64_t ListModel::itemData(int row) const {
    const Extra *e = valid(row) ? extraOf(row) : nullptr;
    return e ? e->data : 0;
}

void ListModel::setItemData(int row, int64_t v) {
    // No change signal is sent, as data() does not show this value.
    if (valid(row)) extraOf(row).data = v;
}

bool ListModel::changeCheck(int row, Check to, bool byUser) {
    if (!valid(row) || !checkBoxes_) return false;
    const Check from = check(row);
    // Asking for the state the row already has succeeds without an event.
    if (from == to) return true;
    GadgetRec *g = d_.gad(gadget_);
    // checkChanging() can veto the change. A refusal is reported only to a user's attempt; the
    // program learns of it from the return value.
    if (!d_.checkChanging(from, to)) {
        if (byUser && g) d_.pushGadget(*g, GadgetEvent::CheckRefused, row);
        return false;
    }
    // Stored before the signal and the event, so whoever reacts to them reads the new state.
    rows_[size_t(row)].check = uint8_t(to);
    changed(row, 0);
    if (byUser && g) d_.pushGadget(*g, GadgetEvent::CheckToggled, row);
    return true;
}

// ---- Painting ---------------------------------------------------------------------------------

void ListDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    QStyleOptionViewItem opt = option;
    // Fills the option from data(), including the cell's colours, picture and check box, which the
    // code below then overrides.
    initStyleOption(&opt, index);
    const QWidget *w = opt.widget;
    QStyle *style = w ? w->style() : QApplication::style();
    if (opt.state & QStyle::State_Selected) {
        // The selection is painted here, in colours that are known to be readable, instead of
        // leaving it to a style that may paint it in the row's own colours.
        QColor back, text;
        listSelectionColours(opt.palette, back, text);
        p->fillRect(opt.rect, back);
        // A focus frame around one cell of a selected row is left out: the row is the selection.
        opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        // Otherwise the cell's own background would be painted over the selection just filled.
        opt.backgroundBrush = Qt::NoBrush;
        // The style picks a colour group by the widget's state, so all three are set. This also
        // replaces a text colour that came from the cell or row.
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            opt.palette.setColor(group, QPalette::Text, text);
            opt.palette.setColor(group, QPalette::HighlightedText, text);
            opt.palette.setColor(group, QPalette::Highlight, back);
        }
    }
    if (checkBoxes_ && index.column() == 0 && !(opt.features & QStyleOptionViewItem::HasCheckIndicator)) {
        QStyleOptionViewItem boxed = opt;
        boxed.features |= QStyleOptionViewItem::HasCheckIndicator;
        // Measures the box's room by asking the style where the picture starts with and without
        // one: 24 against 4 gives a shift of 20.
        const int shift = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &boxed, w).left() -
                          style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, w).left();
        // Filled before the rectangle shrinks, or the strip left of the shifted content would miss
        // the cell's background.
        if (opt.backgroundBrush.style() != Qt::NoBrush) p->fillRect(opt.rect, opt.backgroundBrush);
        opt.rect.setLeft(opt.rect.left() + std::max(0, shift));
    }
    style->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);
    // Drawn last so that neither background nor selection covers the lines. Each cell draws only
    // its right and bottom edges, so neighbours do not double them.
    if (grid_) {
        p->save();
        p->setPen(QColor(0xD0, 0xD0, 0xD0));
        p->drawLine(opt.rect.topRight(), opt.rect.bottomRight());
        p->drawLine(opt.rect.bottomLeft(), opt.rect.bottomRight());
        p->restore();
    }
}

}  // namespace gui
