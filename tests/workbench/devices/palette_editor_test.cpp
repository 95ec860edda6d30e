// The palette editor of the palette devices, driven by number through the GUI layer and the
// program's own dispatchers against the simulated QRM-A1 and QRM-B2: what the window shows, what
// editing changes, what reaches the device's memory and what the palette file holds.
#include "devices/palette_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <tuple>

#include "app/commands.h"
#include "app/event_loop.h"
#include "core/ids.h"
#include "core/palette_file.h"
#include "device_fixture.h"
#include "devices/device_manager.h"
#include "direct/direct_access_protocol.h"

using namespace wbtest;
using wb::PaletteColour;

namespace {

// Palette 1 "Standard" and palette 2 "Eigene": every colour different, position 3 of the standard
// palette pure red.
wb::PaletteModel samplePalettes(int palettes = 2) {
    wb::PaletteModel m;
    // Palette numbers start at 1. With `palettes` set to 1 the model holds "Standard" alone, which
    // gives a device whose file lacks the own palette.
    for (int n = 1; n <= palettes; ++n) {
        m.palettes.push_back({n == 1 ? "Standard" : "Eigene", n});
        for (int p = 0; p < wb::kPaletteColours; ++p) {
            PaletteColour c;
            c.name = (n == 1 ? "Farbe " : "Meine ") + std::to_string(p);
            c.palette = n;
            c.position = uint8_t(p);
            // Components stay within 0 to 63. Blue falls by one per position, so no two positions
            // of a palette match, and red differs between the palettes: position 4 is (5, 9, 59)
            // in palette 1 and (6, 10, 59) in palette 2.
            c.red = uint8_t((p + n) % 64);
            c.green = uint8_t((p * 2 + n) % 64);
            c.blue = uint8_t(63 - p);
            // The formula would give (4, 7, 60) here; a pure red is easier to recognise in the
            // cell text, the preview and the device's bytes.
            if (n == 1 && p == 3) c = {"Rot", 1, 3, 63, 0, 0};
            m.colours.push_back(c);
        }
    }
    return m;
}

// How the "Farbe" cell of a row is painted: the colour covering most of it, and whether some of
// its pixels (the text) are near `text`. Empty when the row is scrolled out of view.
struct CellPaint {
    // The background is the most frequent colour among the cell's pixels, which holds as long as
    // the text covers less of the cell than its background does.
    gui::Rgb back;
    bool hasText = false;
};
// Judges the cell by its drawn pixels and not by the colours set on the list, so a cell that was
// given the right colours but painted differently is noticed.
std::optional<CellPaint> colourCellPaint(gui::App &a, int row, gui::Rgb text) {
    // Column 1 is the "Farbe" column, the one painted in the row's colour.
    const gui::Rect r = a.itemRect(wb::kGadPalList, row, 1);
    // Only rows wholly in view.
    if (r.w <= 2 || r.h <= 2 || r.y + r.h > a.gadgetRect(wb::kGadPalList).h - 20) return std::nullopt;
    const std::vector<gui::Rgb> px = a.gadgetPixels(wb::kGadPalList, {r.x + 1, r.y + 1, r.w - 2, r.h - 2});
    std::map<std::tuple<int, int, int>, int> counts;
    for (gui::Rgb c : px) ++counts[{c.r, c.g, c.b}];
    CellPaint paint;
    int best = 0;
    // On a tie the colour that comes first in the map's order wins, because only a strictly larger
    // count replaces the best one.
    for (const auto &[c, n] : counts)
        if (n > best) best = n, paint.back = gui::Rgb(std::get<0>(c), std::get<1>(c), std::get<2>(c));
    // The tolerance of 60, summed over the three channels, also accepts pixels blended slightly
    // with the background. The background itself cannot match: black text needs a component sum of
    // at least 96, which is 384 on screen, and white text comes with at most 95, which is 380 and
    // so 385 away from white.
    for (gui::Rgb c : px)
        if (std::abs(c.r - text.r) + std::abs(c.g - text.g) + std::abs(c.b - text.b) < 60)
            paint.hasText = true;
    return paint;
}

// The returned reference points into `m`, so it lasts no longer than the model, and a result taken
// from a temporary model has to be copied or used within the same statement. The palette and
// position must exist, because the search result is dereferenced without a test.
const PaletteColour &colourOf(const wb::PaletteModel &m, int palette, int position) {
    return *std::find_if(m.colours.begin(), m.colours.end(), [&](const PaletteColour &c) {
        return c.palette == palette && c.position == position;
    });
}

// GUI actions in these tests queue events, and nothing in the editor reacts until they are
// dispatched. The helpers therefore pair each action with dispatch(), and a test that calls the
// GUI layer directly has to dispatch by itself before it checks a result.
class PaletteEditor : public DeviceTest {
protected:
    // Attaches the device, writes its palette file and runs the detection.
    int32_t connect(const std::string &model, const std::string &serial, int palettes = 2) {
        // The order matters: the device is attached and its palette file written before the
        // detection, which opens the editor from that file. The file is found by the serial
        // number, so the name must be built from the same serial the device reports.
        const int32_t dev = attachDirect(model, {"firmware=1.02.3", "device-serial=" + serial});
        writeFile(dir / (serial + "Config.ini"), wb::formatPaletteFile(samplePalettes(palettes)));
        wb::Detect_Device(context());
        dispatch();
        return dev;
    }
    // Hands every queued event to the frame's dispatchers.
    void dispatch() { wb::Dispatch_QueuedEvents(context()); }
    // A failed ASSERT leaves just this helper and not the calling test, so the checks after a
    // click still run. The same holds for the three helpers that follow.
    void click(int gadget) {
        ASSERT_TRUE(app().clickGadget(gadget)) << gadget;
        dispatch();
    }
    void chooseRow(int row) {
        ASSERT_TRUE(app().chooseItem(wb::kGadPalList, row)) << row;
        dispatch();
    }
    // Works for spin fields and track bars alike. The gadget has to be enabled, since a refused
    // move is a failure here.
    void move(int gadget, int value) {
        ASSERT_TRUE(app().moveTo(gadget, value)) << gadget;
        dispatch();
    }
    void toolbar(int command) {
        ASSERT_TRUE(app().clickToolBarButton(wb::kToolBarPaletteEditor, command)) << command;
        dispatch();
    }
    gui::App &app() { return deviceApp(); }
    // The first gadget's state is the answer, and each of the seven must share it, so a partly
    // enabled group is reported as a failure. The test button is left out because it can be
    // enabled while editing is not.
    bool editingEnabled() {
        const int gadgets[] = {wb::kGadPalRedSpin, wb::kGadPalGreenSpin, wb::kGadPalBlueSpin,
                               wb::kGadPalRedBar,  wb::kGadPalGreenBar,  wb::kGadPalBlueBar,
                               wb::kGadPalPreview};
        const bool first = app().enabled(gadgets[0]);
        for (int g : gadgets) EXPECT_EQ(app().enabled(g), first) << g;
        return first;
    }
    // The order is red, green, blue from the spin fields, then the same from the track bars. Equal
    // halves show that the two groups are in step.
    std::vector<int> components() {
        return {app().state(wb::kGadPalRedSpin),  app().state(wb::kGadPalGreenSpin),
                app().state(wb::kGadPalBlueSpin), app().state(wb::kGadPalRedBar),
                app().state(wb::kGadPalGreenBar), app().state(wb::kGadPalBlueBar)};
    }
    // The palette file on disk, read back.
    wb::PaletteModel fileOnDisk(const std::string &serial) {
        // Parsing the bytes on disk checks what was really saved, independent of the model the
        // open editor holds.
        return wb::parsePaletteFile(readFile(dir / (serial + "Config.ini")));
    }
    // Counts over the whole recorded trace of the device, so a count of 0 means the command was
    // not sent at any time since the recording began.
    size_t commandCount(int32_t dev, uint8_t command) {
        const auto cmds = commandsSent(dev);
        return size_t(std::count(cmds.begin(), cmds.end(), command));
    }
};

// ---- the colours as shown ------------------------------------------------------------------------

TEST(PaletteCells, TextsAndColours) {
    // The cell text holds the raw components in the order blue, green, red: (1, 2, 62) becomes
    // $3E0201, as 62 is 0x3E. On screen each component is multiplied by 4, so 62 gives 248 and the
    // brightest value is 252, not 255. The text turns black once the whole-number average reaches
    // 32.
    struct Case {
        uint8_t r, g, b;
        const char *cell;
        gui::Rgb screen, text;
    };
    const Case cases[] = {
        {63, 0, 0, "$00003F", {252, 0, 0}, gui::kWhite},  // average 21
        {0, 0, 0, "$000000", {0, 0, 0}, gui::kWhite},
        {32, 32, 32, "$202020", {128, 128, 128}, gui::kBlack},  // average exactly 32
        {31, 32, 32, "$20201F", {124, 128, 128}, gui::kWhite},  // 95 / 3 = 31
        {1, 2, 62, "$3E0201", {4, 8, 248}, gui::kWhite},
        {63, 63, 63, "$3F3F3F", {252, 252, 252}, gui::kBlack},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(wb::paletteRowColour(c.r, c.g, c.b), c.cell);
        EXPECT_EQ(wb::paletteScreenColour(c.r, c.g, c.b), c.screen) << c.cell;
        EXPECT_EQ(wb::paletteTextColour(c.r, c.g, c.b), c.text) << c.cell;
    }
    // Positions are padded to two digits; 0 and 63 are the two ends of a palette.
    EXPECT_EQ(wb::paletteRowPosition(0), "#00");
    EXPECT_EQ(wb::paletteRowPosition(63), "#63");
}

TEST(PaletteCells, EditablePositionsPerModel) {
    struct Case {
        const char *model;
        int first, last;
    };
    // Both bounds are inclusive. Testing all 64 positions covers the rows just outside them, such
    // as 0 and 9 for the QRM-A1 or 12 and 25 for the QRM-B2.
    for (const Case c : {Case{"QRM-A1", 1, 8}, Case{"QRM-B2", 13, 24}}) {
        for (int p = 0; p < 64; ++p)
            EXPECT_EQ(wb::isEditablePosition(c.model, p), p >= c.first && p <= c.last) << c.model << " " << p;
    }
    // Position 5 is editable on a QRM-A1, so the refusal here comes from the model and not from
    // the number.
    EXPECT_FALSE(wb::isEditablePosition("microKORVEX", 5));
}

// ---- opening at the connection -----------------------------------------------------------------

struct OpenCase {
    const char *model;
    const char *serial;
    // Inclusive bounds of the rows that must not be grey.
    int firstEditable, lastEditable;
};

// The fixture already derives from a test class through DeviceTest, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second test base.
class PaletteEditorOpens : public PaletteEditor, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(PaletteEditorOpens, StandardPaletteWithTheModelsEditableRows) {
    const OpenCase c = GetParam();
    connect(c.model, c.serial);
    ASSERT_TRUE(context().device.connected);
    gui::App &a = app();
    ASSERT_TRUE(a.windowVisible(wb::kWinPaletteEditor));
    EXPECT_EQ(a.windowTitle(wb::kWinPaletteEditor), std::string(c.model) + " Farbpaletten Editor:");
    // The editor takes the place of both the main window and the no-device window, and the log
    // must not claim that no window exists for the model.
    EXPECT_FALSE(a.windowExists(wb::kWinNoDevice));
    EXPECT_FALSE(a.windowExists(wb::kWinMain));
    EXPECT_FALSE(logged(std::string("* Kein Fenster für ") + c.model + " verfügbar"));

    EXPECT_EQ(a.state(wb::kGadPalStandard), 1);
    EXPECT_EQ(a.state(wb::kGadPalOwn), 0);
    EXPECT_EQ(a.text(wb::kGadPalListFrame), "Farben Standartpalette:");
    // No row has been chosen yet, so there is no colour to edit or to test and the six component
    // gadgets stand at 0.
    EXPECT_FALSE(editingEnabled());
    EXPECT_FALSE(a.enabled(wb::kGadPalTest));
    EXPECT_EQ(components(), std::vector<int>(6, 0));
    // The start state differs from the one after choosing a row outside the range: here the
    // preview says "Farbe: " on black, there it is empty on the window's background.
    EXPECT_EQ(a.text(wb::kGadPalPreview), "Farbe: ");
    EXPECT_EQ(a.color(wb::kGadPalPreview, gui::ColorRole::Back), gui::kBlack);
    EXPECT_EQ(a.color(wb::kGadPalRedSpin, gui::ColorRole::Back), gui::Rgb(255, 0, 0));
    EXPECT_EQ(a.color(wb::kGadPalRedSpin, gui::ColorRole::Front), gui::kWhite);
    EXPECT_EQ(a.color(wb::kGadPalGreenSpin, gui::ColorRole::Back), gui::Rgb(0, 255, 0));
    EXPECT_EQ(a.color(wb::kGadPalBlueSpin, gui::ColorRole::Back), gui::Rgb(0, 0, 255));
    EXPECT_EQ(a.color(wb::kGadPalBlueSpin, gui::ColorRole::Front), gui::kWhite);

    // The 64 rows of palette 1, grey outside the model's range.
    ASSERT_EQ(a.countItems(wb::kGadPalList), 64);
    EXPECT_EQ(a.columnTitle(wb::kGadPalList, 0), "Pos.");
    EXPECT_EQ(a.columnTitle(wb::kGadPalList, 1), "Farbe");
    EXPECT_EQ(a.columnTitle(wb::kGadPalList, 2), "Name");
    const wb::PaletteModel m = samplePalettes();
    // Pending GUI events are handled first, because the loop below reads the list's painted
    // pixels.
    a.processEvents();
    int shownRows = 0;
    for (int p = 0; p < 64; ++p) {
        const PaletteColour &col = colourOf(m, 1, p);
        EXPECT_EQ(a.itemText(wb::kGadPalList, p, 0), wb::paletteRowPosition(p));
        EXPECT_EQ(a.itemText(wb::kGadPalList, p, 1), wb::paletteRowColour(col.red, col.green, col.blue));
        EXPECT_EQ(a.itemText(wb::kGadPalList, p, 2), col.name);
        const bool editable = p >= c.firstEditable && p <= c.lastEditable;
        // The comparison is made in both directions: an editable row must not be grey and a locked
        // one must be. On a QRM-A1 rows 1 to 8 stay clear, while 0 and 9 to 63 are grey.
        EXPECT_EQ(a.itemColor(wb::kGadPalList, p) == wb::kPaletteGrey, !editable) << p;
        // The "Farbe" cell is painted in the colour as the screen shows it, its text black or
        // white by the colour's brightness.
        const gui::Rgb screen = wb::paletteScreenColour(col.red, col.green, col.blue);
        const gui::Rgb text = wb::paletteTextColour(col.red, col.green, col.blue);
        // This is the colour set on the cell; the pixel check further down covers what is actually
        // drawn.
        EXPECT_EQ(a.cellColor(wb::kGadPalList, p, 1, gui::ColorRole::Back), screen) << p;
        EXPECT_EQ(a.cellColor(wb::kGadPalList, p, 1, gui::ColorRole::Front), text) << p;
        if (p == a.state(wb::kGadPalList)) continue;  // a selected row shows the selection
        // Rows out of view give no value and are skipped, so `shownRows` counts those whose pixels
        // were really compared.
        if (const auto paint = colourCellPaint(a, p, text)) {
            ++shownRows;
            EXPECT_EQ(paint->back, screen) << p;
            EXPECT_TRUE(paint->hasText) << p;
        }
    }
    // Without this minimum a list that shows no rows would skip all pixel checks and still pass.
    EXPECT_GE(shownRows, 8);
    EXPECT_EQ(a.columnWidth(wb::kGadPalList, 0), 40);
    EXPECT_EQ(a.columnWidth(wb::kGadPalList, 1), 60);
    EXPECT_EQ(a.columnWidth(wb::kGadPalList, 2), 138);
    // Row 3 is the pure red of the sample: red 63 is 0x3F and stands last in the text.
    EXPECT_EQ(a.itemText(wb::kGadPalList, 3, 1), "$00003F");

    // The toolbar: every button has its handler.
    for (int cmd : {116, 117, 118, 119, 120}) {
        EXPECT_TRUE(a.toolBarButtonEnabled(wb::kToolBarPaletteEditor, cmd)) << cmd;
        EXPECT_TRUE(ctx->router.hasCommand(cmd)) << cmd;
    }
    EXPECT_EQ(a.toolBarToolTip(wb::kToolBarPaletteEditor, 116), "Farbpalette speichern");
    EXPECT_EQ(a.toolBarToolTip(wb::kToolBarPaletteEditor, 117), "Farbpalette zum Gerät übertragen");
    EXPECT_TRUE(unexpected.empty());
}

INSTANTIATE_TEST_SUITE_P(Models, PaletteEditorOpens,
                         ::testing::Values(OpenCase{"QRM-A1", "QA000001", 1, 8},
                                           OpenCase{"QRM-B2", "QB000002", 13, 24}));

TEST_F(PaletteEditor, MissingPaletteFileEndsTheProgram) {
    // connect() is not used because it would write the very file whose absence is tested.
    attachDirect("QRM-A1", {"device-serial=QA000077"});
    // One answer is enough to decline the download; the message that the program ends follows from
    // it.
    dialogs.queueMessage(gui::MsgResult::No);  // no download
    wb::Detect_Device(context());
    EXPECT_EQ(
        asked(),
        (std::vector<std::string>{
            "Fehler!|QA000077Config.ini nicht gefunden!\nSoll die Datei aus dem Internet geladen werden?",
            "Fehler!|QA000077Config.ini nicht gefunden!\nKORVEX wird beendet"}));
    // Ending here has to release everything the detection took: the direct port, the d2xx binding
    // and the windows.
    EXPECT_TRUE(context().ended);
    EXPECT_FALSE(context().directPort.isOpen());
    EXPECT_FALSE(context().d2xx.bound());
    EXPECT_TRUE(app().windows().empty());
}

// ---- selecting rows --------------------------------------------------------------------------

TEST_F(PaletteEditor, RowsOutsideTheRangeDisableEditing) {
    connect("QRM-A1", "QA000001");
    gui::App &a = app();
    // With the editable range 1 to 8 these are the rows just below and just above it, and the last
    // row of the list.
    for (int row : {0, 9, 63}) {
        // Row 5 fills and enables the fields first, so the empty state checked below must come
        // from leaving the range and cannot be left over from the start.
        chooseRow(5);  // something selected before
        chooseRow(row);
        EXPECT_EQ(a.text(wb::kGadPalEditFrame), "Pos.:") << row;
        EXPECT_FALSE(editingEnabled()) << row;
        EXPECT_FALSE(a.enabled(wb::kGadPalTest)) << row;
        EXPECT_EQ(a.text(wb::kGadPalPreview), "") << row;
        EXPECT_EQ(components(), std::vector<int>(6, 0)) << row;
        EXPECT_EQ(a.color(wb::kGadPalPreview, gui::ColorRole::Back),
                  a.windowBackground(wb::kWinPaletteEditor));
    }
}

TEST_F(PaletteEditor, StandardPaletteShowsTheColourForTestingOnly) {
    connect("QRM-A1", "QA000001");
    gui::App &a = app();
    // Row 3 lies inside the model's range, so it is the standard palette alone that keeps editing
    // off while the test button is enabled.
    chooseRow(3);
    EXPECT_EQ(a.text(wb::kGadPalEditFrame), "Pos. 03 Farbe bearbeiten:");
    EXPECT_FALSE(editingEnabled());
    EXPECT_TRUE(a.enabled(wb::kGadPalTest));
    EXPECT_EQ(components(), (std::vector<int>{63, 0, 0, 63, 0, 0}));
    EXPECT_EQ(a.text(wb::kGadPalPreview), "Rot");
    // Red 63 times 4 is 252. The average of (63, 0, 0) is 21, below 32, hence the white text.
    EXPECT_EQ(a.color(wb::kGadPalPreview, gui::ColorRole::Back), gui::Rgb(252, 0, 0));
    EXPECT_EQ(a.color(wb::kGadPalPreview, gui::ColorRole::Front), gui::kWhite);
    // The track bars cannot be moved on the standard palette.
    EXPECT_FALSE(a.moveTo(wb::kGadPalRedBar, 10));
}

// ---- the own palette -------------------------------------------------------------------------

TEST_F(PaletteEditor, EditingTheOwnPaletteChangesTheRowAtOnceAndTheFileOnlyWhenSaved) {
    connect("QRM-B2", "QB000002");
    gui::App &a = app();
    // Keeps the exact bytes so that a write during editing would show up even if it left the
    // colours the same.
    const std::string before = readFile(dir / "QB000002Config.ini");
    click(wb::kGadPalOwn);
    EXPECT_EQ(a.text(wb::kGadPalListFrame), "Auswahl Farbe bearbeiten:");
    // Switching palettes drops the chosen row, so the edit frame goes back to its bare title.
    EXPECT_EQ(a.text(wb::kGadPalEditFrame), "Pos.:");
    ASSERT_EQ(a.countItems(wb::kGadPalList), 64);
    EXPECT_EQ(a.itemText(wb::kGadPalList, 0, 2), "Meine 0");

    chooseRow(20);
    EXPECT_TRUE(editingEnabled());
    EXPECT_TRUE(a.enabled(wb::kGadPalTest));
    // A copy, because the model from samplePalettes() is gone after this statement. The values are
    // red 22, green 42 and blue 43.
    const PaletteColour was = colourOf(samplePalettes(), 2, 20);
    EXPECT_EQ(components(), (std::vector<int>{was.red, was.green, was.blue, was.red, was.green, was.blue}));

    // A track bar moves its spin field, a spin field its track bar.
    move(wb::kGadPalRedBar, 63);
    // Green is moved by its spin field and the other two by their track bars, so the coupling is
    // tested in both directions.
    move(wb::kGadPalGreenSpin, 0);
    move(wb::kGadPalBlueBar, 32);
    EXPECT_EQ(components(), (std::vector<int>{63, 0, 32, 63, 0, 32}));
    // Blue 32 is 0x20, green is 0 and red 63 is 0x3F. On screen, times 4, that is (252, 0, 128).
    EXPECT_EQ(a.itemText(wb::kGadPalList, 20, 1), "$20003F");
    EXPECT_EQ(a.cellColor(wb::kGadPalList, 20, 1, gui::ColorRole::Back), gui::Rgb(252, 0, 128));
    EXPECT_EQ(a.cellColor(wb::kGadPalList, 20, 1, gui::ColorRole::Front), gui::kWhite);
    EXPECT_EQ(a.color(wb::kGadPalPreview, gui::ColorRole::Back), gui::Rgb(252, 0, 128));
    EXPECT_EQ(a.color(wb::kGadPalPreview, gui::ColorRole::Front), gui::kWhite);  // average 31
    const PaletteColour &now = colourOf(context().get<wb::PaletteEditorWindow>().palettes(), 2, 20);
    EXPECT_EQ((std::vector<int>{now.red, now.green, now.blue}), (std::vector<int>{63, 0, 32}));
    // So far the edits exist only in the open editor; the file changes with the save further down.
    EXPECT_EQ(readFile(dir / "QB000002Config.ini"), before);

    // The standard palette is untouched; back on the own palette the change is still there.
    click(wb::kGadPalStandard);
    EXPECT_EQ(
        a.itemText(wb::kGadPalList, 20, 1),
        wb::paletteRowColour(colourOf(samplePalettes(), 1, 20).red, colourOf(samplePalettes(), 1, 20).green,
                             colourOf(samplePalettes(), 1, 20).blue));
    click(wb::kGadPalOwn);
    // Switching away and back refills the list, so the edited text can come only from the editor's
    // model.
    EXPECT_EQ(a.itemText(wb::kGadPalList, 20, 1), "$20003F");

    toolbar(wb::kTbPalSave);
    const wb::PaletteModel saved = fileOnDisk("QB000002");
    ASSERT_EQ(saved.palettes.size(), 2u);
    const PaletteColour &s = colourOf(saved, 2, 20);
    EXPECT_EQ((std::vector<int>{s.red, s.green, s.blue}), (std::vector<int>{63, 0, 32}));
    // Saving writes both palettes, and the one not edited has to keep its values.
    EXPECT_EQ(colourOf(saved, 1, 20).red, colourOf(samplePalettes(), 1, 20).red);
    EXPECT_TRUE(unexpected.empty());
}

TEST_F(PaletteEditor, ColourDialogAndNameOfAnOwnColour) {
    connect("QRM-A1", "QA000001");
    gui::App &a = app();
    click(wb::kGadPalOwn);
    // Dialog components are divided by 4 with the remainder dropped: 255 gives 63, 130 gives 32
    // and 3 gives 0.
    dialogs.queueColour(gui::Rgb(255, 130, 3));
    ASSERT_TRUE(a.doubleClickItem(wb::kGadPalList, 2));
    dispatch();
    // An ASSERT, because the next line reads the first entry, which must exist.
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].kind, gui::ScriptedDialogs::Kind::Colour);
    EXPECT_EQ(components(), (std::vector<int>{63, 32, 0, 63, 32, 0}));
    EXPECT_EQ(a.itemText(wb::kGadPalList, 2, 1), "$00203F");

    // A cancelled dialog changes nothing.
    dialogs.queueColour(std::nullopt);
    ASSERT_TRUE(a.doubleClickItem(wb::kGadPalList, 2));
    dispatch();
    EXPECT_EQ(a.itemText(wb::kGadPalList, 2, 1), "$00203F");

    // The name typed into the preview field is the colour's name.
    ASSERT_TRUE(a.typeText(wb::kGadPalPreview, "Orange"));
    dispatch();
    EXPECT_EQ(a.itemText(wb::kGadPalList, 2, 2), "Orange");
    // The name has to reach the model as well as the list, since the model is what is saved.
    EXPECT_EQ(colourOf(context().get<wb::PaletteEditorWindow>().palettes(), 2, 2).name, "Orange");

    // No dialog for a row the model does not let the user edit.
    dialogs.clear();
    ASSERT_TRUE(a.doubleClickItem(wb::kGadPalList, 9));
    dispatch();
    EXPECT_TRUE(dialogs.asked().empty());
}

// ---- the device --------------------------------------------------------------------------------

TEST_F(PaletteEditor, TransferWritesTheSelectedPaletteIntoTheDevice) {
    const int32_t dev = connect("QRM-A1", "QA000001");
    click(wb::kGadPalOwn);
    chooseRow(4);
    // Red at position 4 goes from 6 to 7 and is not saved, so finding 7 in the device later shows
    // that the transfer takes the editor's model and not the file.
    move(wb::kGadPalRedBar, 7);

    // No: nothing goes to the device.
    dialogs.queueMessage(gui::MsgResult::No);
    click(wb::kGadPalTransfer);
    EXPECT_EQ(commandCount(dev, 0x41), 0u);

    // Clearing removes the declined question, so the list compared below holds just the dialogs of
    // the second attempt.
    dialogs.clear();
    // Answers are used in the order they are queued: Yes for the question, Ok for the success
    // message.
    dialogs.queueMessage(gui::MsgResult::Yes);
    dialogs.queueMessage(gui::MsgResult::Ok);
    click(wb::kGadPalTransfer);
    EXPECT_EQ(asked(), (std::vector<std::string>{
                           "Farbpalette auf QRM-A1 übertragen!|Sollen die Farben Ihres Gerätes mit der neuen "
                           "Palette geändert werden?",
                           "Info:|Farbpalette wurde erfolgreich übertragen"}));
    EXPECT_EQ(dialogs.asked()[0].icon, gui::MsgIcon::Exclamation);
    EXPECT_EQ(dialogs.asked()[0].buttons, gui::MsgButtons::YesNo);
    EXPECT_EQ(dialogs.asked()[1].icon, gui::MsgIcon::Information);

    const auto area = deviceMemory(dev, kArea1, 0, 512);
    // The expected block is built from a fresh sample with the one edit applied, not from the
    // editor's own model, so an error in that model would show.
    wb::PaletteModel expected = samplePalettes();
    for (PaletteColour &c : expected.colours)
        if (c.palette == 2 && c.position == 4) c.red = 7;
    const auto block = wb::paletteBlock(expected.colours, 2);
    // The comparison runs over the 512 bytes read back, so paletteBlock() has to supply at least
    // that many.
    EXPECT_TRUE(std::equal(area.begin(), area.end(), block.begin()));
    // Each position takes three bytes with red first, so position 4 starts at 4 * 3 = 12.
    EXPECT_EQ(area[12], 7);
    // The 64 colours fill 64 * 3 = 192 bytes; the last byte of the area lies beyond them and must
    // be 0.
    EXPECT_EQ(area[511], 0);
    EXPECT_EQ(deviceMemory(dev, kStateSpace, 4, 1)[0], 1);  // the transfer was finished
    EXPECT_TRUE(logged("Erfolgreich: Kommando Farbpalette ins Gerät Schreiben."));

    // The toolbar button does the same with the standard palette.
    click(wb::kGadPalStandard);
    dialogs.queueMessage(gui::MsgResult::Yes);
    dialogs.queueMessage(gui::MsgResult::Ok);
    toolbar(wb::kTbPalTransfer);
    const auto area2 = deviceMemory(dev, kArea1, 0, 512);
    const auto block2 = wb::paletteBlock(samplePalettes().colours, 1);
    EXPECT_TRUE(std::equal(area2.begin(), area2.end(), block2.begin()));
    // Position 3 starts at byte 3 * 3 = 9. The value 63 replaces the one from the own palette sent
    // before, whose red there was 5.
    EXPECT_EQ(area2[9], 63);  // position 3 red
    EXPECT_TRUE(unexpected.empty());
}

TEST_F(PaletteEditor, AFileWithoutAnOwnPaletteIsNeverTransferredAsBlack) {
    // The last argument writes a file with the standard palette alone.
    const int32_t dev = connect("QRM-A1", "QA000001", 1);
    // The pattern of fives makes any write visible, above all a block of zeros, which would be
    // black.
    setDeviceMemory(dev, kArea1, 0, std::vector<uint8_t>(512, 5));
    click(wb::kGadPalOwn);
    EXPECT_EQ(app().countItems(wb::kGadPalList), 0);
    click(wb::kGadPalTransfer);
    // The error takes the place of the transfer question, so no answer could start a transfer.
    EXPECT_EQ(asked(), std::vector<std::string>{"Fehler|Die gewählte Farbpalette ist nicht vorhanden!"});
    EXPECT_EQ(commandCount(dev, 0x41), 0u);
    EXPECT_EQ(deviceMemory(dev, kArea1, 0, 512), std::vector<uint8_t>(512, 5));
}

TEST_F(PaletteEditor, TestShowsTheSpinValuesOnTheDevice) {
    const int32_t dev = connect("QRM-B2", "QB000002");
    // Row 13 is the first editable one of this model; its standard colour is (14, 27, 50).
    chooseRow(13);  // standard palette: testing only
    const PaletteColour c = colourOf(samplePalettes(), 1, 13);
    click(wb::kGadPalTest);
    EXPECT_EQ(deviceMemory(dev, kGlobals, 2, 3), (std::vector<uint8_t>{c.red, c.green, c.blue}));
    // The state space holds a leading 1 followed by the three components, which have to match
    // those in the globals.
    EXPECT_EQ(deviceMemory(dev, kStateSpace, 6, 4), (std::vector<uint8_t>{1, c.red, c.green, c.blue}));
    EXPECT_TRUE(logged("Erfolgreich: Kommando Farbe am Gerät testen."));

    // A device that went away: the direct-access messages, the editor as it was.
    click(wb::kGadPalOwn);
    chooseRow(14);
    move(wb::kGadPalGreenBar, 50);
    // Taken after the edit, so the snapshot already has green 50 where the sample had 30, and the
    // comparison below shows that the failed test does not roll the edit back.
    const wb::PaletteModel before = context().get<wb::PaletteEditorWindow>().palettes();
    SIM_Unplug(dev);
    dialogs.clear();
    click(wb::kGadPalTest);
    EXPECT_EQ(asked(),
              std::vector<std::string>{"Fehler|Die Verbindung zum Gerät konnte nicht hergestellt werden!"});
    // Index 1 is the green spin field.
    EXPECT_EQ(components()[1], 50);
    EXPECT_TRUE(editingEnabled());
    EXPECT_EQ(colourOf(context().get<wb::PaletteEditorWindow>().palettes(), 2, 14).green,
              colourOf(before, 2, 14).green);
}

// ---- closing -----------------------------------------------------------------------------------

TEST_F(PaletteEditor, ChoosingTheOwnPaletteAsksAtClosingEvenWithoutChanges) {
    connect("QRM-A1", "QA000001");
    // With the file gone, the one read back below can come only from the save at closing.
    std::filesystem::remove(dir / "QA000001Config.ini");
    click(wb::kGadPalOwn);
    dialogs.queueMessage(gui::MsgResult::Yes);
    ASSERT_TRUE(app().requestClose(wb::kWinPaletteEditor));
    dispatch();
    EXPECT_EQ(asked(), std::vector<std::string>{"Frage:|Farbpalette Speichern?"});
    EXPECT_TRUE(context().ended);
    const wb::PaletteModel saved = fileOnDisk("QA000001");
    EXPECT_EQ(saved.palettes.size(), 2u);
    // Two palettes of 64 colours each: the whole model is written, not just the palette that was
    // chosen.
    EXPECT_EQ(saved.colours.size(), 128u);
}

TEST_F(PaletteEditor, ClosingTheUntouchedStandardPaletteEndsWithoutAQuestion) {
    connect("QRM-A1", "QA000001");
    // Nothing was chosen or edited, so no answer is queued and the close has to go through by
    // itself.
    ASSERT_TRUE(app().requestClose(wb::kWinPaletteEditor));
    dispatch();
    EXPECT_TRUE(dialogs.asked().empty());
    EXPECT_TRUE(context().ended);
}

TEST_F(PaletteEditor, ASaveThatFailsAtClosingKeepsTheEditorAndItsEdits) {
    connect("QRM-A1", "QA000001");
    click(wb::kGadPalOwn);
    chooseRow(4);
    move(wb::kGadPalRedBar, 7);
    std::filesystem::remove(dir / "QA000001Config.ini");
    // A directory with an entry inside now stands where the file belongs, so the path can be
    // neither opened for writing nor replaced by a file.
    std::filesystem::create_directories(dir / "QA000001Config.ini/im-Weg");
    dialogs.queueMessage(gui::MsgResult::Yes);
    dialogs.queueMessage(gui::MsgResult::Ok);
    ASSERT_TRUE(app().requestClose(wb::kWinPaletteEditor));
    dispatch();
    EXPECT_EQ(asked(), (std::vector<std::string>{"Frage:|Farbpalette Speichern?",
                                                 "Fehler|Einstellungen konnten nicht gespeichert werden!"}));
    // The program must go on after the failed save, because the edits exist nowhere but in the
    // open editor.
    EXPECT_FALSE(context().ended);
    EXPECT_TRUE(app().windowVisible(wb::kWinPaletteEditor));
    EXPECT_EQ(colourOf(context().get<wb::PaletteEditorWindow>().palettes(), 2, 4).red, 7);
}

// The palette device is replaced while the editor is open: the palettes of the first device never
// go into the second one or its palette file; the edits go into the first one's file, and the
// editor then holds the palettes of the device that is connected.
TEST_F(PaletteEditor, ASwappedDeviceNeverGetsTheFirstDevicesPalettes) {
    // The first two values swap the device before the action; the third swaps it between the
    // question and the transfer, when the decision to write has already been made.
    enum How { kTransfer, kSave, kTransferSwappedWhileAsked };
    struct Case {
        const char *name;
        std::string model, serial;
        How how;
    };
    const Case cases[] = {
        {"same model, transfer", "QRM-A1", "QA000002", kTransfer},
        {"same model, save", "QRM-A1", "QA000002", kSave},
        {"same model, swapped while the transfer question is up", "QRM-A1", "QA000002",
         kTransferSwappedWhileAsked},
        {"other palette model, transfer", "QRM-B2", "QB000009", kTransfer},
        {"NF-wave device, transfer", "NFW-K50", "NF000001", kTransfer},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so the simulator, the editor window, the connection state
        // and the dialogs of the previous case are reset here before the next device is attached.
        SIM_Reset();
        app().closeWindow(wb::kWinPaletteEditor);
        context().device.connected = false;
        context().directPort.close();
        dialogs.clear();
        // Connecting also rewrites the first device's file with the sample, which removes the edit
        // saved by the previous case.
        const int32_t first = connect("QRM-A1", "QA000001");
        ASSERT_TRUE(app().windowExists(wb::kWinPaletteEditor));
        click(wb::kGadPalOwn);
        chooseRow(4);
        // Red at position 4 tells the sources apart: 6 is the untouched sample, 7 the edit made
        // for the first device, and 33 the second device's own palette.
        move(wb::kGadPalRedBar, 7);

        // The second device with its own palettes: position 4 of its own palette is 33 red.
        int32_t second = 0;
        const bool paletteDevice = c.model != "NFW-K50";
        wb::PaletteModel own = samplePalettes();
        for (PaletteColour &col : own.colours)
            if (col.palette == 2 && col.position == 4) col.red = 33;
        const std::string secondFile = wb::formatPaletteFile(own);
        // Captures by reference, so `second` is also set when the swap runs later from inside the
        // dialog. The second device's memory is filled with fives to reveal any write.
        auto swap = [&] {
            SIM_Remove(first);
            second = attachDirect(c.model, {"firmware=1.02.3", "device-serial=" + c.serial});
            setDeviceMemory(second, kArea1, 0, std::vector<uint8_t>(512, 5));
            if (paletteDevice) writeFile(dir / (c.serial + "Config.ini"), secondFile);
        };
        // The swap is attached to the Yes answer and so happens while the question is up. In the
        // other cases the devices are exchanged before the button is pressed.
        if (c.how == kTransferSwappedWhileAsked)
            dialogs.queueMessage(gui::MsgResult::Yes, swap);
        else
            swap();
        dialogs.queueMessage(gui::MsgResult::Ok);
        if (c.how == kSave)
            toolbar(wb::kTbPalSave);
        else
            click(wb::kGadPalTransfer);
        // In the swapped-while-asked case the transfer question is entry 0 and the message about
        // the other device comes after it.
        const size_t at = c.how == kTransferSwappedWhileAsked ? 1 : 0;  // after the transfer question
        ASSERT_EQ(asked().size(), at + 1);
        // Shows that the swap really ran, which matters where it depends on the question being
        // asked.
        ASSERT_GT(second, 0);
        EXPECT_EQ(asked()[at],
                  "Fehler|Es ist ein anderes Gerät verbunden (" + c.model + ", Ser.-Nr.:" + c.serial +
                      ").\nDie Farbpaletten von Ser.-Nr.:QA000001 werden nicht übertragen.\nIhre "
                      "Änderungen werden in QA000001Config.ini gespeichert." +
                      (paletteDevice ? "\nDie Farbpaletten des verbundenen Gerätes werden geladen." : ""));
        // Nothing reached the second device; its palette file is as it was.
        EXPECT_EQ(commandCount(second, 0x41), 0u);
        EXPECT_EQ(deviceMemory(second, kArea1, 0, 512), std::vector<uint8_t>(512, 5));
        // Comparing the bytes also catches a save that would put the first device's palettes under
        // the second one's name.
        if (paletteDevice) EXPECT_EQ(readFile(dir / (c.serial + "Config.ini")), secondFile);
        // The edit is in the first device's file.
        EXPECT_EQ(colourOf(fileOnDisk("QA000001"), 2, 4).red, 7);
        // This device has no palettes to load, so the checks of the reloaded editor do not apply.
        if (!paletteDevice) continue;
        // The editor now shows the connected device's palettes, and sends those.
        EXPECT_EQ(app().windowTitle(wb::kWinPaletteEditor), c.model + " Farbpaletten Editor:");
        // Loading the new palettes puts the editor back on the standard palette, so the own one
        // has to be chosen again before red 33 can be sent.
        EXPECT_EQ(app().state(wb::kGadPalStandard), 1);
        click(wb::kGadPalOwn);
        EXPECT_EQ(colourOf(context().get<wb::PaletteEditorWindow>().palettes(), 2, 4).red, 33);
        dialogs.queueMessage(gui::MsgResult::Yes);
        dialogs.queueMessage(gui::MsgResult::Ok);
        click(wb::kGadPalTransfer);
        // The dialogs were not cleared after the swap, so just the last one belongs to this
        // transfer.
        EXPECT_EQ(asked().back(), "Info:|Farbpalette wurde erfolgreich übertragen");
        const auto area = deviceMemory(second, kArea1, 0, 512);
        const auto block = wb::paletteBlock(own.colours, 2);
        EXPECT_TRUE(std::equal(area.begin(), area.end(), block.begin()));
        EXPECT_EQ(area[12], 33);
    }
    EXPECT_TRUE(unexpected.empty());
}

TEST_F(PaletteEditor, CancelAtClosingKeepsTheEditor) {
    connect("QRM-A1", "QA000001");
    // Choosing the own palette is enough to make closing ask, so no edit is needed to reach the
    // question.
    click(wb::kGadPalOwn);
    dialogs.queueMessage(gui::MsgResult::Cancel);
    ASSERT_TRUE(app().requestClose(wb::kWinPaletteEditor));
    dispatch();
    EXPECT_FALSE(context().ended);
    EXPECT_TRUE(app().windowVisible(wb::kWinPaletteEditor));
    // The choice made before the cancelled close has to survive it, so the window cannot have been
    // rebuilt in its start state.
    EXPECT_EQ(app().state(wb::kGadPalOwn), 1);
}

}  // namespace
