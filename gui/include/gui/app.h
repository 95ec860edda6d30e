#pragma once
// The numbered-object GUI layer. One App exists per process; it starts Qt (no command-line
// arguments are taken from the user) and owns every window, gadget, menu, toolbar, tray icon and
// image, each addressed by the program's fixed numbers:
//
//   windows        their own number space (0, 1, 2, 6, 8, ...)
//   gadgets        one program-wide number space (336, 430, ...); a gadget lives in one window
//   menus          their own number space (menu bars and popup menus)
//   toolbars       their own number space
//   commands       menu items, toolbar buttons and keyboard shortcuts share one space; each of
//                  them arrives as an EventKind::Menu event with its command number
//   tray icons     their own number space
//   images         program-chosen numbers >= 0, standard images < 0 (types.h)
//
// Creating an object with a number in use replaces the old one. A call naming an object that
// does not exist does nothing and returns the neutral value ("", 0, -1, false).
//
// Events: waitEvent(ms) hands out one event at a time. Events come from the user's actions on
// the real widgets, and from the synthesising calls at the end of this class (what tests use to
// drive the program by number). Program-side changes (setText, setState, ...) never produce
// events.
//
// Everything runs on the GUI thread. Texts are UTF-8.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/dialogs.h"
#include "gui/painter.h"
#include "gui/types.h"

namespace common {
class Clock;
}

namespace gui {

// Rows of a list view produced on demand (App::setItemSource): the text of one cell of the row
// the program knows by `key`.
using CellSource = std::function<std::string(uint32_t key, int column)>;
// The picture of a row added by key alone (App::addSourcedItems with keys), asked for when the row
// is shown or itemImage asks.
using ImageSource = std::function<int(uint32_t key)>;
struct SourcedItem {
    uint32_t key = 0;
    int image = kNoImage;
    Check check = Check::None;  // kListCheckBoxes lists; other lists have no boxes
};

// The program's own names, which the layer shows or hands to the desktop; it names no program
// of its own.
struct AppIdentity {
    std::string name;             // the program name Qt starts with (the window class)
    std::string desktopEntry;     // the desktop entry's name (Wayland)
    std::string documentCreator;  // the creator printed documents name
    std::string helpTitle;        // the help window's title; " - " and the page's title follow
    std::string helpStartPage;    // the help folder's start page: first in the contents, "Startseite"
};

class App {
public:
    // Starts Qt. The clock measures the waits of waitEvent (tests may pass a virtual clock).
    explicit App(common::Clock &clock, AppIdentity identity = {});
    App();  // with common::systemClock()
    ~App();
    App(const App &) = delete;
    App &operator=(const App &) = delete;

    static App *instance();  // the one App, or nullptr
    const AppIdentity &identity() const;

    // ---- Events ---------------------------------------------------------------------------
    // Processes the window system's events and returns the next event; waits up to `ms`
    // milliseconds (measured with the clock) for one, then returns an event of kind None.
    // Returns at once when an event is already queued.
    Event waitEvent(int ms);
    // Processes pending window system events without taking an event from the queue.
    void processEvents();
    void postEvent(const Event &e);  // appends to the queue
    size_t pendingEvents() const;
    void clearEvents();

    // ---- Dialogs --------------------------------------------------------------------------
    Dialogs &dialogs();           // QtDialogs unless replaced
    void setDialogs(Dialogs *d);  // nullptr = back to QtDialogs; not owned

    // ---- Windows --------------------------------------------------------------------------
    // r: position and client size (w x h: the area below the menu bar). parent: -1 = none; a
    // child window stays above its parent. Returns false when Qt cannot create it.
    bool openWindow(int window, Rect r, const std::string &title, unsigned flags = 0, int parent = -1);
    void closeWindow(int window);  // destroys it with its gadgets, menu bar and toolbars
    void closeAllWindows();
    bool windowExists(int window) const;
    std::vector<int> windows() const;
    void setWindowTitle(int window, const std::string &title);
    std::string windowTitle(int window) const;
    void showWindow(int window, bool show = true);
    bool windowVisible(int window) const;
    void enableWindow(int window, bool enable);  // a disabled window takes no input
    bool windowEnabled(int window) const;
    void resizeWindow(int window, Rect r);  // w/h <= 0 keep the size
    Rect windowRect(int window) const;      // position and client size
    void setWindowIcon(int window, int image);
    void setStayOnTop(int window, bool onTop);
    void activateWindow(int window);
    int activeWindow() const;                // the window the user last activated, or -1
    Rgb windowBackground(int window) const;  // colour of an undrawn client area
    // The window's drawing surface: a picture of the client area that lies behind its gadgets
    // (frames are transparent, so drawings inside a frame show). It keeps what was drawn until
    // it is drawn over; a resize keeps the old part and fills the new part with the background.
    Painter windowPainter(int window);
    Rgb windowPixel(int window, int x, int y) const;
    // Renders the window (menu bar, toolbar, gadgets, drawings) into a PNG file.
    bool saveScreenshot(int window, const std::string &pngPath);

    // ---- Gadgets: creation (each returns false when the window does not exist) -------------
    bool addFrame(int window, int gadget, Rect r, const std::string &title);
    bool addText(int window, int gadget, Rect r, const std::string &text, unsigned flags = 0);
    bool addButton(int window, int gadget, Rect r, const std::string &text, unsigned flags = 0);
    bool addImageButton(int window, int gadget, Rect r, int image, unsigned flags = 0);
    // Options with the same group number in one window exclude each other.
    bool addOption(int window, int gadget, Rect r, const std::string &text, int group = 0);
    bool addCheckBox(int window, int gadget, Rect r, const std::string &text);
    // Combo box (kComboEditable: the user may type) or drop-down list (no flag).
    bool addComboBox(int window, int gadget, Rect r, unsigned flags = 0);
    // List view with columns; the first column is given here, more with addColumn.
    bool addListView(int window, int gadget, Rect r, const std::string &firstColumn, int firstWidth,
                     unsigned flags = 0);
    bool addTree(int window, int gadget, Rect r, unsigned flags = 0);
    bool addSpin(int window, int gadget, Rect r, int minimum, int maximum);
    bool addStringField(int window, int gadget, Rect r, const std::string &text, unsigned flags = 0);
    bool addTrackBar(int window, int gadget, Rect r, int minimum, int maximum, unsigned flags = 0);
    bool addProgressBar(int window, int gadget, Rect r, int minimum, int maximum);
    // Scroll bar over minimum..maximum with a page of `page` values: the position runs from
    // minimum to maximum - page + 1 (at least minimum).
    bool addScrollBar(int window, int gadget, Rect r, int minimum, int maximum, int page, unsigned flags = 0);
    // Date field; mask uses %dd %mm %yyyy %yy %hh %ii %ss ("%dd.%mm.%yyyy"); value is a date
    // value (seconds since 1970-01-01 00:00 local).
    bool addDateField(int window, int gadget, Rect r, const std::string &mask, int32_t value);
    // Rich-text editor; its content is exchanged as RTF (rtf.h) or as plain text.
    bool addEditor(int window, int gadget, Rect r, unsigned flags = 0);
    // Canvas: an image of the gadget's size (white at creation) that the program draws on.
    bool addCanvas(int window, int gadget, Rect r);
    // A picture (image number), scaled to the gadget; kNoImage = empty.
    bool addImage(int window, int gadget, Rect r, int image);

    // ---- Gadgets: common --------------------------------------------------------------------
    void freeGadget(int gadget);
    bool gadgetExists(int gadget) const;
    GadgetKind gadgetKind(int gadget) const;
    int gadgetWindow(int gadget) const;  // -1 when it does not exist
    void setEnabled(int gadget, bool enable);
    bool enabled(int gadget) const;
    void setVisible(int gadget, bool visible);
    bool visible(int gadget) const;         // the gadget's own visibility (not its window's)
    void resizeGadget(int gadget, Rect r);  // w/h <= 0 keep the size
    Rect gadgetRect(int gadget) const;
    void setToolTip(int gadget, const std::string &text);
    std::string toolTip(int gadget) const;
    // A balloon tooltip (list views): title, text and icon shown when hovering the gadget.
    void setBalloonTip(int gadget, const std::string &title, const std::string &text,
                       MsgIcon icon = MsgIcon::Information);
    std::string balloonTitle(int gadget) const;
    std::string balloonText(int gadget) const;
    void setColor(int gadget, ColorRole role, Rgb c);
    void resetColor(int gadget, ColorRole role);
    Rgb color(int gadget, ColorRole role) const;
    void setFont(int gadget, const Font &f);
    void setFocus(int gadget);
    bool hasFocus(int gadget) const;
    int focusedGadget(int window) const;  // the gadget of the window that has (or last had) focus

    // Text, by kind: frame title; text; button caption; field, spin and editor content (editor:
    // plain text); combo box: the shown text; date field: the formatted date; list view / tree:
    // the current row's text (first column). setText on an editable combo sets its edit text.
    void setText(int gadget, const std::string &text);
    std::string text(int gadget) const;

    // State, by kind: toggle button, image toggle button, option, check box: 0 / 1; combo box,
    // list view, tree: current item (-1 = none); spin, track bar, progress bar, scroll bar:
    // value (clamped to the range); date field: date value; editor: 1 when modified.
    void setState(int gadget, int value);
    int state(int gadget) const;
    void setAttribute(int gadget, Attribute a, int value);
    int attribute(int gadget, Attribute a) const;

    // Image of an image button or image gadget.
    void setImage(int gadget, int image);

    // ---- Items: combo boxes, list views, trees -------------------------------------------
    // Appends (position -1) or inserts an item. List views: the columns' texts are separated by
    // "\n"; a row of a kListCheckBoxes list starts with an unchecked check box.
    int addItem(int gadget, const std::string &text, int image = kNoImage, int position = -1);
    // Appends many items at once (combo boxes, list views), as addItem each; the first one's index.
    int addItems(int gadget, const std::vector<std::string> &texts);
    // Trees: appends an item at `level` (0 = top; deeper than the previous item + 1 is taken as
    // previous + 1). Items of a tree are numbered in display order from the top, children after
    // their parent. Returns the item's index.
    int addTreeItem(int gadget, int level, const std::string &text, int image = kNoImage);
    void removeItem(int gadget, int item);
    void clearItems(int gadget);
    int countItems(int gadget) const;
    void setItemText(int gadget, int item, const std::string &text, int column = 0);
    std::string itemText(int gadget, int item, int column = 0) const;
    void setItemImage(int gadget, int item, int image);
    int itemImage(int gadget, int item) const;
    void setItemColor(int gadget, int item, Rgb front);  // text colour of a row / tree item
    Rgb itemColor(int gadget, int item) const;
    // Colours of one cell of a list view row (Front: text, Back: background); a cell's own
    // colour goes before the row's text colour. A selected row shows in the selection colours.
    void setCellColor(int gadget, int item, int column, ColorRole role, Rgb c);
    void resetCellColor(int gadget, int item, int column, ColorRole role);
    // The colour the cell is drawn in when not selected (its own, else the row's or the list's).
    Rgb cellColor(int gadget, int item, int column, ColorRole role) const;
    void setItemData(int gadget, int item, int64_t data);
    int64_t itemData(int gadget, int item) const;
    void setItemSelected(int gadget, int item, bool selected);
    bool itemSelected(int gadget, int item) const;
    std::vector<int> selectedItems(int gadget) const;

    // Check boxes of list view and tree rows.
    // Trees: set freely. List views (kListCheckBoxes) follow the marker rule of the program's
    // window callback: every change of a row's check box, by the program or by the user, that
    // gives a row without check box one (None -> Unchecked / Checked) is refused unless the
    // one-shot allowance is set; the allowance is then used up. Other changes go through.
    // A refused user change is undone and reported as GadgetEvent::CheckRefused. Returns whether
    // the change was applied.
    bool setItemCheck(int gadget, int item, Check c);
    Check itemCheck(int gadget, int item) const;
    void allowNextMark();  // sets the one-shot allowance (program-wide)
    bool markAllowed() const;
    // Marks a row on behalf of the program: allowNextMark() + setItemCheck().
    bool markItem(int gadget, int item, Check c);

    // List views.
    // Rows whose texts are produced on demand: the list asks `source` for the cells of the rows
    // it shows (and itemText asks it too); nothing is kept per row but its key, image and check
    // box. setItemText on such a row keeps that text instead. Rows added with addItem keep their
    // own texts; both kinds can share a list. Appends the items and returns the first one's index.
    void setItemSource(int gadget, CellSource source);
    int addSourcedItems(int gadget, const std::vector<SourcedItem> &items);
    // Rows by key alone, all with the same check box, their pictures from the image source
    // (setItemImage on such a row keeps that picture instead).
    void setItemImageSource(int gadget, ImageSource source);
    int addSourcedItems(int gadget, const std::vector<uint32_t> &keys, Check check);
    // Where a cell is shown, in gadget coordinates (empty when the row is scrolled out of view).
    Rect itemRect(int gadget, int item, int column = 0) const;
    int addColumn(int gadget, const std::string &title, int width);  // returns its index
    void setColumnTitle(int gadget, int column, const std::string &title);
    std::string columnTitle(int gadget, int column) const;
    int columnWidth(int gadget, int column) const;
    int countColumns(int gadget) const;
    void sortItems(int gadget, int column, bool ascending);

    // Trees.
    int itemLevel(int gadget, int item) const;
    int itemParent(int gadget, int item) const;  // -1 for a top item
    void setItemExpanded(int gadget, int item, bool expanded);
    bool itemExpanded(int gadget, int item) const;

    // ---- Editor gadgets (rich text) ------------------------------------------------------
    void setRichText(int gadget, const std::string &rtf);  // RTF or plain text (rtf.h)
    std::string richText(int gadget) const;                // RTF (rtf.h)
    void setReadOnly(int gadget, bool readOnly);
    // Selection (character positions of the plain text; end -1 = to the end).
    void setSelection(int gadget, int start, int end);
    void selectAll(int gadget);
    // Formatting of the current selection.
    void setSelectionBold(int gadget);
    void setSelectionItalic(int gadget);
    void setSelectionUnderline(int gadget);
    void clearSelectionEffects(int gadget);  // bold, italic, underline and strike-through off
    void setSelectionColor(int gadget, Rgb c);
    void setSelectionBackground(int gadget, Rgb c);
    void setSelectionFontSize(int gadget, int points);

    // ---- Canvases and images --------------------------------------------------------------
    // Pixels of the gadget as it is shown on the screen (rendered for the call): one, or those
    // of a rectangle of gadget coordinates row by row (empty when it is not inside the gadget).
    Rgb gadgetPixel(int gadget, int x, int y) const;
    std::vector<Rgb> gadgetPixels(int gadget, Rect r) const;
    Painter canvasPainter(int gadget);  // invalid when gadget is not a canvas
    Rgb canvasPixel(int gadget, int x, int y) const;
    bool createImage(int image, int w, int h, Rgb fill = kWhite);
    bool loadImage(int image, const std::string &path);  // PNG, BMP, JPEG
    bool saveImage(int image, const std::string &pngPath) const;
    void freeImage(int image);
    bool imageExists(int image) const;  // standard images always exist
    int imageWidth(int image) const;
    int imageHeight(int image) const;
    Painter imagePainter(int image);  // program images only
    Rgb imagePixel(int image, int x, int y) const;

    // ---- Menus ------------------------------------------------------------------------------
    // A menu bar for a window (one per window; a new one replaces the old).
    bool createMenu(int menu, int window);
    // A popup menu (shown with showPopupMenu).
    bool createPopupMenu(int menu);
    void freeMenu(int menu);
    bool menuExists(int menu) const;
    // Building, in order: titles open a top-level menu of a menu bar; items, separators and
    // sub-menus go into the menu opened last. Text after "\t" is shown as the shortcut column
    // ("Hilfe\tF1"); it does not bind the key (see addShortcut).
    void addMenuTitle(int menu, const std::string &title);
    void addMenuItem(int menu, int command, const std::string &text);
    void addMenuSeparator(int menu);
    void openSubMenu(int menu, const std::string &text);
    void closeSubMenu(int menu);
    void setMenuItemEnabled(int menu, int command, bool enable);
    bool menuItemEnabled(int menu, int command) const;
    void setMenuItemChecked(int menu, int command, bool checked);
    bool menuItemChecked(int menu, int command) const;
    void setMenuItemText(int menu, int command, const std::string &text);
    std::string menuItemText(int menu, int command) const;
    bool menuItemExists(int menu, int command) const;
    std::vector<int> menuCommands(int menu) const;  // every item's command, in menu order
    // Shows a popup menu at (x, y) of the window's client area; x or y < 0: at the mouse. The
    // chosen item arrives as a Menu event of that window.
    void showPopupMenu(int menu, int window, int x = -1, int y = -1);
    int lastPopupMenu() const;  // the popup menu shown last, -1 none (for tests)
    void closePopupMenus();

    // ---- Toolbars ---------------------------------------------------------------------------
    bool createToolBar(int toolbar, int window);
    void freeToolBar(int toolbar);
    bool toolBarExists(int toolbar) const;
    // kButtonToggle in flags: the button stays pressed until clicked again.
    void addToolBarButton(int toolbar, int command, int image, const std::string &toolTip,
                          unsigned flags = 0);
    void addToolBarSeparator(int toolbar);
    void setToolBarButtonEnabled(int toolbar, int command, bool enable);
    bool toolBarButtonEnabled(int toolbar, int command) const;
    void setToolBarButtonState(int toolbar, int command, bool pressed);
    bool toolBarButtonState(int toolbar, int command) const;
    void setToolBarToolTip(int toolbar, int command, const std::string &text);
    std::string toolBarToolTip(int toolbar, int command) const;
    std::vector<int> toolBarCommands(int toolbar) const;  // in order; -1 stands for a separator
    int toolBarHeight(int toolbar) const;

    // ---- Keyboard shortcuts ---------------------------------------------------------------
    // key: "F1", "Return", "Escape", "Ctrl+A", ... (Qt key names). The key arrives in that
    // window as a Menu event with `command`.
    void addShortcut(int window, const std::string &key, int command);
    void removeShortcut(int window, const std::string &key);

    // ---- Tray icons ---------------------------------------------------------------------
    // The layer keeps each tray icon's state itself, so everything below works the same where
    // the desktop has no notification area (the offscreen platform); where it has one the icon
    // is shown there too.
    bool addTrayIcon(int tray, int window, int image, const std::string &toolTip);
    void removeTrayIcon(int tray);
    bool trayIconExists(int tray) const;
    void setTrayToolTip(int tray, const std::string &text);
    std::string trayToolTip(int tray) const;
    void setTrayImage(int tray, int image);
    int trayImage(int tray) const;
    bool trayShownOnDesktop(int tray) const;  // false where there is no notification area
    // Whether the desktop has a notification area, where a window can wait behind a tray icon.
    bool trayAreaAvailable() const;
    // Tests and demos: behave as on a desktop with (true) or without (false) a notification
    // area; nullopt: as the desktop says.
    void assumeTrayArea(std::optional<bool> present);

    // ---- Fonts ----------------------------------------------------------------------------
    // The family and weight the system actually uses for a font request (after the Arial
    // mapping of types.h).
    std::string resolvedFontFamily(const Font &f) const;
    bool resolvedFontBold(const Font &f) const;

    // ---- Synthesised user actions (tests, demos) -------------------------------------------
    // Each acts like the user: it changes what the user's action would change and queues the
    // same events. It returns false (and does nothing) when the user could not do it: the
    // object does not exist, is disabled or hidden, or its window is disabled or hidden.
    bool clickGadget(int gadget);                        // buttons, toggles, options, check boxes
    bool clickCanvas(int gadget, int x, int y);          // canvas / image gadget
    bool chooseItem(int gadget, int item);               // combo: Change; list/tree: ItemSelected+Click
    bool doubleClickItem(int gadget, int item);          // list/tree: ItemSelected (if new)+DoubleClick
    bool rightClickItem(int gadget, int item);           // list/tree: RightClick (item may be -1)
    bool clickItemCheckBox(int gadget, int item);        // list/tree: the user clicks the row's box
    bool typeText(int gadget, const std::string &text);  // field, editor, editable combo, spin, date
    bool moveTo(int gadget, int value);                  // spin, track bar, scroll bar, date field
    bool chooseMenuItem(int menu, int command);          // menu bar or popup menu item
    bool clickToolBarButton(int toolbar, int command);
    bool pressShortcut(int window, const std::string &key);
    bool requestClose(int window);  // the close button of the title bar
    bool rightClickWindow(int window, int x, int y);
    bool clickTrayIcon(int tray);

    struct Impl;

private:
    std::unique_ptr<Impl> d_;
};

}  // namespace gui
