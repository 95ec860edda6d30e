#pragma once
// Value types of the GUI layer: colours, rectangles, fonts, events and the creation flags of
// windows and gadgets. Nothing here depends on Qt.
//
// All texts are UTF-8. All coordinates are pixels of the window's client area (the area below
// the menu bar; a toolbar lies inside it at the top, so gadgets start at y >= 30 in a window
// with a toolbar) unless a function says otherwise.
#include <cstdint>
#include <string>

namespace gui {

// A colour, 8 bits per channel.
struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    constexpr Rgb() = default;
    constexpr Rgb(int red, int green, int blue) : r(uint8_t(red)), g(uint8_t(green)), b(uint8_t(blue)) {}
    friend constexpr bool operator==(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
};

inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kWhite{255, 255, 255};

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    friend constexpr bool operator==(const Rect &a, const Rect &b) {
        return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
    }
};

// A font request. "Arial" maps to Liberation Sans, "Arial Black" to Liberation Sans in its
// heaviest weight (bold), "Times New Roman" to Liberation Serif, "Courier New" to Liberation Mono.
// size is in points at 96 dots per inch: the character height in device pixels is size * 96 / 72
// on every device, so a size-60 font on a 600 dpi page is 80 dots high (the way the program's
// printed pages are laid out).
struct Font {
    std::string name = "Arial";
    int size = 9;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

// Images are addressed by program-chosen numbers >= 0 (App::createImage, App::loadImage).
// The standard images below are always available; they have fixed negative numbers.
inline constexpr int kNoImage = -1;
inline constexpr int kImageNew = -10;
inline constexpr int kImageOpen = -11;
inline constexpr int kImageSave = -12;
inline constexpr int kImagePrint = -13;
inline constexpr int kImageHelp = -14;
inline constexpr int kImageFind = -15;
inline constexpr int kImageDelete = -16;
inline constexpr int kImageInfo = -17;
inline constexpr int kImageWarning = -18;
inline constexpr int kImageError = -19;
inline constexpr int kImageQuestion = -20;
inline constexpr int kImageCut = -21;
inline constexpr int kImageCopy = -22;
inline constexpr int kImagePaste = -23;

// ---- Events ---------------------------------------------------------------------------------

enum class EventKind {
    None,         // waitEvent timed out
    Menu,         // menu item, toolbar button or keyboard shortcut: id = command number
    Gadget,       // control event: id = gadget number, type says what happened
    CloseWindow,  // the user asked to close window `window` (nothing is closed by the layer)
    SizeWindow,   // window `window` was resized (a Repaint follows)
    Repaint,      // window `window` was shown, resized or restored: redraw its drawings
    RightClick,   // right mouse button in window `window` at (x, y), over gadget `id` or -1
    TrayClick,    // the tray icon `id` was clicked
};

enum class GadgetEvent {
    None,
    Click,         // buttons, toggles, options, check boxes, image buttons; a click on a row of a
                   // list view or tree (item = row); a click on a canvas or image (x, y)
    Change,        // the user changed the value: fields, editor, spin, track bar, scroll bar,
                   // date field; combo boxes and drop-down lists: an item was chosen (item)
    DoubleClick,   // list view / tree row (item), canvas
    CheckToggled,  // the user toggled the check box of a list view or tree row (item)
    CheckRefused,  // the user tried to give a list row without check box one; it was undone
    ItemSelected,  // the current row of a list view or tree changed (item, -1 = none)
    RightClick,    // list view / tree row (item, -1 = empty area), canvas; x, y in the gadget
};

struct Event {
    EventKind kind = EventKind::None;
    int window = -1;  // window the event belongs to (for Menu: the window of the menu/toolbar)
    int id = -1;      // command number, gadget number or tray icon number; see EventKind
    GadgetEvent type = GadgetEvent::None;
    int item = -1;     // row / item index concerned, or -1
    int x = 0, y = 0;  // mouse position for RightClick (window) and canvas / gadget clicks
};

// ---- Creation flags -------------------------------------------------------------------------

// openWindow
enum WindowFlags : unsigned {
    kWinTitleBar = 0,                // plain window with a title bar and a close button
    kWinSystemMenu = 1u << 0,        // (kept for the layouts' sake; every window has a close box)
    kWinMinimize = 1u << 1,          // minimise button
    kWinMaximize = 1u << 2,          // maximise button
    kWinSizeable = 1u << 3,          // the user may resize the window
    kWinCentered = 1u << 4,          // centred on the screen (x, y ignored)
    kWinCenteredOnParent = 1u << 5,  // centred on the parent window
    kWinInvisible = 1u << 6,         // created hidden; showWindow() shows it
    kWinTool = 1u << 7,              // tool window (small title, no task bar entry)
    kWinStayOnTop = 1u << 8,         // kept above the other windows
    kWinNoClose = 1u << 9,           // no close button (title bar only)
    kWinModal = 1u << 10,            // while shown, the other windows take no input
};

// addText
enum TextFlags : unsigned { kTextCenter = 1u << 0, kTextRight = 1u << 1, kTextBorder = 1u << 2 };
// addButton / addImageButton
enum ButtonFlags : unsigned { kButtonToggle = 1u << 0 };
// addComboBox
enum ComboFlags : unsigned { kComboEditable = 1u << 0 };
// addListView
enum ListFlags : unsigned {
    kListCheckBoxes = 1u << 0,  // rows carry check boxes (see App::setItemCheck)
    kListFullRowSelect = 1u << 1,
    kListGridLines = 1u << 2,
    kListMultiSelect = 1u << 3,
    kListSortable = 1u << 4,             // a click on a column header sorts the rows by that column
    kListAlwaysShowSelection = 1u << 5,  // (the selection always shows, with or without focus)
    kListNoHeader = 1u << 6,
};
// addTree
// kTreeAlwaysShowSelection: as kListAlwaysShowSelection, the selection always shows.
enum TreeFlags : unsigned { kTreeCheckBoxes = 1u << 0, kTreeAlwaysShowSelection = 1u << 1 };
// addStringField
enum FieldFlags : unsigned {
    kFieldNumeric = 1u << 0,  // digits only
    kFieldReadOnly = 1u << 1,
    kFieldPassword = 1u << 2,
    kFieldMultiLine = 1u << 3,  // several lines (with kFieldReadOnly: a read-only text box)
};
// addTrackBar / addScrollBar
enum BarFlags : unsigned { kBarVertical = 1u << 0, kBarTicks = 1u << 1 };
// addEditor
enum EditorFlags : unsigned { kEditorReadOnly = 1u << 0 };

enum class GadgetKind {
    None,
    Frame,
    Text,
    Button,
    ImageButton,
    Option,
    CheckBox,
    ComboBox,
    ListView,
    Tree,
    Spin,
    StringField,
    TrackBar,
    ProgressBar,
    ScrollBar,
    DateField,
    Editor,
    Canvas,
    Image,
};

// Numeric attributes (App::setAttribute / App::attribute).
enum class Attribute {
    Minimum,     // spin, track bar, progress bar, scroll bar, date field (date value)
    Maximum,     // as Minimum; for a scroll bar the largest value of the range, see addScrollBar
    PageLength,  // scroll bar
};

// Check state of a list view or tree row.
enum class Check { None, Unchecked, Checked };

// Colour roles of a gadget (texts, fields, spins, editors, frames, check boxes, options).
enum class ColorRole { Front, Back };

// Message box parts.
enum class MsgIcon { None, Error, Exclamation, Question, Information };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgResult { Ok, Cancel, Yes, No };

}  // namespace gui
