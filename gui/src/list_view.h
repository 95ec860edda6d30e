#pragma once
// The list view gadget: a flat table model that produces its cells when the view asks for them,
// and the view that paints it (grid lines, a selection that stays readable, cell colours).
//
// A row is a small fixed record. Its texts are either the program's own (addItem: the "\n"-joined
// text kept in one string per row) or produced on demand by the gadget's cell source from the
// row's key (addSourcedItems); only what the program sets on one row (a text, a colour, data)
// gets a record of its own. So a list of a million sourced rows holds a million 16-byte records
// and nothing else, and the view asks for the cells of the rows it shows.
#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/app.h"
#include "qt_headers.h"

namespace gui {

class ListModel : public QAbstractTableModel {
public:
    ListModel(App::Impl &d, int gadget, bool checkBoxes) : d_(d), gadget_(gadget), checkBoxes_(checkBoxes) {}

    // ---- Qt's side --------------------------------------------------------------------------
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

    // ---- The layer's side -------------------------------------------------------------------
    int count() const { return int(rows_.size()); }
    bool valid(int row) const { return row >= 0 && row < count(); }
    int addColumn(const std::string &title);
    void setColumnTitle(int column, const std::string &title);
    std::string columnTitle(int column) const;

    int insertOwn(int position, const std::string &text, int image);
    void setSource(CellSource source);
    void setImageSource(ImageSource source);
    int appendSourced(const std::vector<SourcedItem> &items);
    int appendSourced(const std::vector<uint32_t> &keys, Check check);
    void remove(int row);
    void clear();

    std::string text(int row, int column) const;
    void setText(int row, int column, const std::string &text);
    int image(int row) const;
    void setImage(int row, int image);
    std::optional<Rgb> rowFront(int row) const;
    void setRowFront(int row, Rgb c);
    std::optional<Rgb> cellColor(int row, int column, ColorRole role) const;
    void setCellColor(int row, int column, ColorRole role, std::optional<Rgb> c);
    int64_t itemData(int row) const;
    void setItemData(int row, int64_t v);
    Check check(int row) const { return valid(row) ? Check(rows_[size_t(row)].check) : Check::None; }
    // Every change of a row's box passes here (program and user); the marker rule applies.
    // Returns whether the change was applied.
    bool changeCheck(int row, Check to, bool byUser);

private:
    static constexpr int32_t kImageOfSource = INT32_MIN;  // the row's picture comes from imageSource_
    struct Row {
        uint32_t key = 0;  // own rows: index into own_; sourced rows: the source's key
        int32_t image = kNoImage;
        int32_t extra = -1;  // index into extras_, -1 none
        uint8_t check = uint8_t(Check::None);
        bool own = true;
    };
    struct CellExtra {
        std::optional<std::string> text;
        std::optional<Rgb> front, back;
    };
    struct Extra {
        std::vector<CellExtra> cells;  // by column, grown on demand
        std::optional<Rgb> front;      // the row's text colour
        int64_t data = 0;
    };
    Extra &extraOf(int row);
    const Extra *extraOf(int row) const;
    CellExtra &cellOf(int row, int column);
    std::string baseText(const Row &r, int column) const;
    void changed(int row, int column = -1);

    App::Impl &d_;
    int gadget_;
    bool checkBoxes_;
    std::vector<QString> headers_;
    std::vector<Row> rows_;
    std::vector<std::string> own_;  // texts of own rows ("\n"-joined)
    std::vector<Extra> extras_;
    CellSource source_;
    ImageSource imageSource_;
};

// Paints the rows: the selection in the highlight colours (taken from the palette when they
// stand out from the list's background, else a fixed blue with white text), a cell's own
// colours, grid lines when asked for. In a list with check boxes a row without one keeps the
// box's place empty, so that its picture and text line up with the other rows.
class ListDelegate : public QStyledItemDelegate {
public:
    ListDelegate(QObject *parent, bool gridLines, bool checkBoxes)
        : QStyledItemDelegate(parent), grid_(gridLines), checkBoxes_(checkBoxes) {}
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    bool grid_, checkBoxes_;
};

class ListViewWidget : public QTableView {
public:
    ListViewWidget() = default;
    ListModel *listModel() const { return static_cast<ListModel *>(model()); }
};

// Asks for large pages behind a large buffer about to be filled (a hint).
void adviseLargePages(const void *data, size_t size);

// The selection colours a list paints with: its palette's when they are readable against its
// background, a fixed pair otherwise.
void listSelectionColours(const QPalette &pal, QColor &back, QColor &text);

}  // namespace gui
