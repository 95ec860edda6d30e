#pragma once
// Inside of the GUI layer: the records behind the numbers and the Qt widgets that carry them.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "gui/app.h"
#include "qt_headers.h"

namespace gui {

QString qs(const std::string &s);
// The identity the App was started with (an empty one without an App).
const AppIdentity &appIdentity();
std::string ss(const QString &s);
QColor qc(Rgb c);
Rgb rgbOf(const QColor &c);
QString escapeMnemonic(const std::string &s);   // "&" -> "&&" for captions
QFont makeQFont(const Font &f);                 // Arial mapping, size in points at 96 dpi
QImage standardImage(int image);                // kImage... pictograms
QString qtDateFormat(const std::string &mask);  // "%dd.%mm.%yyyy" -> "dd.MM.yyyy"
QDateTime dateTimeOfValue(int32_t value);       // naive calendar time (UTC spec)
// The range of a date field: from the first to the end of the last whole day a date value holds.
inline constexpr int32_t kFirstWholeDay = -2147472000;   // 14.12.1901 00:00:00
inline constexpr int32_t kLastWholeDayEnd = 2147471999;  // 18.01.2038 23:59:59
int32_t valueOfDateTime(const QDateTime &dt);

class ClientWidget;
class KWindow;
class RowItem;
class ListModel;
class ListViewWidget;

struct WindowRec {
    int id = -1;
    KWindow *win = nullptr;  // top-level widget (owns everything below)
    ClientWidget *client = nullptr;
    QMenuBar *menuBar = nullptr;  // nullptr when the window has no menu
    int menu = -1;
    unsigned flags = 0;
    int parent = -1;
    QSize clientSize;  // as last set by the program or seen after a user resize
    QImage surface;    // drawing surface of the client area
    std::vector<int> toolbars;
    std::map<std::string, std::pair<QShortcut *, int>> shortcuts;  // key -> (shortcut, command)
    std::map<int, QButtonGroup *> optionGroups;
    int lastFocus = -1;
};

struct GadgetRec {
    int id = -1;
    int window = -1;
    GadgetKind kind = GadgetKind::None;
    unsigned flags = 0;
    QWidget *w = nullptr;
    QImage canvas;         // Canvas
    int image = kNoImage;  // ImageButton, Image
    int scrollMax = 0;     // ScrollBar: the maximum as the program gave it
    int scrollPage = 1;
    std::string balloonTitle, balloonText;
    std::string mask;  // DateField
    bool hasFront = false, hasBack = false;
    Rgb front, back;
    QRect asked;     // position and size as the program gave them
    QFont baseFont;  // the font as the program gave it (a caption may be drawn smaller)
    bool hasBaseFont = false;
    int group = 0;           // Option
    int treeLastLevel = -1;  // Tree: level of the item added last
    QTreeWidgetItem *treeLast = nullptr;
    // Tree: the items in their numbering (display order, children after their parent), kept
    // while items are appended and made again after a removal.
    std::vector<QTreeWidgetItem *> treeOrder;
    bool treeOrderValid = false;
};

struct MenuRec {
    int id = -1;
    bool popup = false;
    int window = -1;                               // owner (menu bar) or window of the last showing (popup)
    QMenuBar *bar = nullptr;                       // menu bar: owned by the window
    QMenu *root = nullptr;                         // popup: owned here
    std::vector<QMenu *> stack;                    // menus being built
    std::vector<std::pair<int, QAction *>> items;  // command -> action, in menu order
};

struct ToolBarRec {
    int id = -1;
    int window = -1;
    QToolBar *bar = nullptr;
    std::vector<std::pair<int, QAction *>> buttons;  // command (-1 separator) -> action
};

struct TrayRec {
    int id = -1;
    int window = -1;
    int image = kNoImage;
    std::string toolTip;
    QSystemTrayIcon *icon = nullptr;  // only where the desktop has a notification area
};

struct App::Impl {
    App *self = nullptr;
    common::Clock *clock = nullptr;
    AppIdentity identity;
    std::unique_ptr<QApplication> qapp;
    std::deque<Event> queue;
    QtDialogs qtDialogs;
    Dialogs *dialogs = nullptr;
    std::map<int, std::unique_ptr<WindowRec>> windows;
    std::map<int, std::unique_ptr<GadgetRec>> gadgets;
    std::map<int, std::unique_ptr<MenuRec>> menus;
    std::map<int, std::unique_ptr<ToolBarRec>> toolbars;
    std::map<int, std::unique_ptr<TrayRec>> trays;
    int trayArea = -1;  // -1 as the desktop says, 0 / 1 as set by assumeTrayArea()
    std::map<int, QImage> images;
    std::map<int, QImage> stdImages;  // built on first use
    int activeWindow = -1;
    int lastPopup = -1;
    bool markAllowance = false;
    int programChange = 0;  // > 0 while the program (not the user) changes widgets

    // Lookups.
    WindowRec *win(int id) const;
    GadgetRec *gad(int id) const;
    GadgetRec *gad(int id, GadgetKind kind) const;
    MenuRec *menu(int id) const;
    ToolBarRec *toolbar(int id) const;
    const QImage *image(int id);
    QIcon icon(int id);
    int gadgetOf(QObject *o) const;       // gadget number of a widget or one of its children
    bool userCanReach(int gadget) const;  // exists, enabled, visible, window enabled and shown
    bool userCanReachWindow(int window) const;

    void push(const Event &e) { queue.push_back(e); }
    void pushGadget(const GadgetRec &g, GadgetEvent type, int item = -1, int x = 0, int y = 0);

    // Windows (app.cpp).
    void applyClientSize(WindowRec &w, QSize size);
    void layoutToolBars(WindowRec &w);
    void clientResized(WindowRec &w, QSize size);
    void destroyWindow(int id);

    // Gadgets (gadgets.cpp).
    bool place(int window, int gadget, GadgetKind kind, QWidget *w, Rect r, unsigned flags);
    // Captions wider than their controls (see gadgets.cpp).
    void fitCaption(GadgetRec &g);
    void fitCaptions(int window);
    void wireContextMenu(GadgetRec &g);
    static std::vector<QTreeWidgetItem *> treeItems(QTreeWidget *t);
    static const std::vector<QTreeWidgetItem *> &treeOrder(GadgetRec &g);
    // List views (list_view.h): the widget and its model.
    static ListViewWidget *listView(const GadgetRec &g);
    static ListModel *listModel(const GadgetRec &g);
    QTreeWidgetItem *itemAt(GadgetRec &g, int item) const;
    int indexOf(GadgetRec &g, QTreeWidgetItem *it) const;
    // The marker rule of list check boxes; returns whether the change may happen.
    bool checkChanging(Check from, Check to);
    void repaintCanvas(GadgetRec &g);

    // Menus (menus.cpp).
    void freeMenuRec(int id);
    QAction *menuAction(int menu, int command) const;
    QAction *toolAction(int toolbar, int command) const;
};

App::Impl *currentImpl();  // the one App's inside, or nullptr

// Guard for program-side changes: signals seen meanwhile are not the user's.
struct ProgramChange {
    explicit ProgramChange(App::Impl &d) : d_(d) { ++d_.programChange; }
    ~ProgramChange() { --d_.programChange; }
    App::Impl &d_;
};

// The client area of a window: paints the drawing surface, reports resizes and right clicks.
class ClientWidget : public QWidget {
public:
    ClientWidget(App::Impl &d, int window) : d_(d), window_(window) {}

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;

private:
    App::Impl &d_;
    int window_;
};

// A top-level window: its close button asks the program instead of closing.
class KWindow : public QMainWindow {
public:
    KWindow(App::Impl &d, int window, QWidget *parent, Qt::WindowFlags f)
        : QMainWindow(parent, f), d_(d), window_(window) {}
    int number() const { return window_; }

protected:
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    App::Impl &d_;
    int window_;
};

// Canvas and image gadgets: paint an image, report mouse clicks.
class PictureWidget : public QWidget {
public:
    PictureWidget(App::Impl &d, int gadget) : d_(d), gadget_(gadget) {}

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    App::Impl &d_;
    int gadget_;
};

// An item of a tree; every change of its check box passes setData.
class RowItem : public QTreeWidgetItem {
public:
    RowItem(App::Impl &d, int gadget) : d_(d), gadget_(gadget) {}
    void setData(int column, int role, const QVariant &value) override;
    bool operator<(const QTreeWidgetItem &other) const override;  // numbers sort numerically
    Check check() const;
    void initCheck(Check c);  // sets the box without the rule (new rows)

private:
    App::Impl &d_;
    int gadget_;
};

Check checkOf(const QVariant &v);
QVariant variantOf(Check c);

}  // namespace gui

namespace gui {
// The widget behind a gadget number, for the layer's own tests (real mouse and key events).
QWidget *gadgetWidget(int gadget);
QWidget *windowWidget(int window);
}  // namespace gui
