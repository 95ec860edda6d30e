// The main window's slots: sequence export files opened into them and saved from them, the
// sequence view with its rows and scroll bars, the sequence-sequence view, the legend, closing
// all; checked by the pixels of the window's drawing surface.
#include <gtest/gtest.h>

#include <cstdio>

#include "common/date.h"
#include "sequence_support.h"
#include "sequences/sequence_view.h"

using namespace wbtest;
using gui::MsgResult;
using wb::elementColour;

namespace {

// Drives the main window through its toolbar buttons, menus, gadgets and scripted dialogs, then
// compares pixels, gadget texts and the records held by wb::sequenceView with what the opened
// sequences should give. A test calls openMainWindow first, queues the dialog answers before the
// command that asks for them, and lets turn() process the events before it checks; openSequence
// does the queueing of the file and the turn itself. The records of the slots stand in one list,
// slot after slot, so an index counts across the sequences opened before. The first rows of slots
// 1, 2 and 3 are at y 60, 225 and 390.
class SlotView : public SequenceViewTest {};

// Position 2 covers x 22 to 26. boxAt reads (26, 61) there, a pixel the mark of code 1 leaves in
// the element's colour, while (22, 60) and (26, 69) lie on the mark itself. Reading a gate's box
// at its left corner would give the mark's colour instead.
TEST_F(SlotView, OpenedFileIsDrawnIntoSlotOne) {
    openMainWindow();
    openSequence(writeSequence("Erste.KSQ", {2, 1, 5, 6}));

    EXPECT_EQ(app.text(wb::kGadSlotFrame1), "Erste.KSQ");
    EXPECT_EQ(app.text(wb::kGadMainStatus), "Gesamt: 4 Elemente geöffnet");
    EXPECT_TRUE(app.enabled(wb::kGadSlotOption1));
    EXPECT_TRUE(app.menuItemEnabled(wb::kMenuMain, wb::kCmdToSymbols));
    EXPECT_TRUE(app.toolBarButtonEnabled(wb::kToolBarMain, wb::kTbSave));
    EXPECT_EQ(wb::sequenceView(*ctx).openSequenceCount(), 1);

    // Boxes at x = 10 + 6 * position, y = 60; the gates carry their marks.
    EXPECT_TRUE(sameColour(boxAt(1, 60), elementColour(2)));
    EXPECT_TRUE(sameColour(boxAt(2, 60), elementColour(1)));
    EXPECT_TRUE(sameColour(boxAt(3, 60), elementColour(5)));
    EXPECT_TRUE(sameColour(boxAt(4, 60), elementColour(6)));
    EXPECT_TRUE(sameColour(boxAt(5, 60), background()));
    EXPECT_TRUE(sameColour(pixel(22, 60), gui::kWhite));   // mark of 1 from its top left corner
    EXPECT_TRUE(sameColour(pixel(26, 69), gui::kWhite));   // ... to (x + 4, y + 9)
    EXPECT_TRUE(sameColour(pixel(28, 60), gui::kBlack));   // mark of 5
    // Box 1 covers x 16 to 20 and y 60 to 69, so these two points are the first ones below it and
    // to its right. The column x 21 is the gap before box 2 at x 22.
    EXPECT_TRUE(sameColour(pixel(16, 70), background()));  // boxes are 10 high
    EXPECT_TRUE(sameColour(pixel(21, 65), background()));  // and 5 wide

    // The records carry the file's fields; the slot is the one opened into.
    ASSERT_EQ(wb::sequenceView(*ctx).state().elements.size(), 4u);
    // The fourth record is the one with code 6. writeSequence put 7 into its slot field, so the 1
    // expected here shows that the slot of opening replaces the file's value, while the filler
    // numbers 11 and 17 come through unchanged.
    const wb::SequenceElement &e = wb::sequenceView(*ctx).state().elements[3];
    EXPECT_EQ(e.slot, 1);
    EXPECT_EQ(e.code, 6);
    EXPECT_EQ(e.reserved1, 11);
    EXPECT_EQ(e.reserved7, 17);
    EXPECT_EQ(e.name, "Testsequenz");
}

// One sequence length with the place its last element must take. For n elements the position is (n
// - 1) % 88 + 1 and y is 60 + 13 * ((n - 1) / 88): for 200 elements, 199 % 88 = 23 gives position
// 24, and 199 / 88 = 2 gives y 86.
struct RowCase {
    const char *what;
    int elements;      // code 3, except the last one: code 8
    int lastPosition;  // where the last element stands
    int lastY;
};

// The last element has a colour of its own, so its box marks where the sequence ends. The
// neighbours before and after it and the row below are then enough to catch a shift by one
// position or one row.
TEST_F(SlotView, RowsOf88Elements) {
    const RowCase cases[] = {
        {"one element", 1, 1, 60},
        {"88 fill exactly one row", 88, 88, 60},
        {"the 89th starts a second row 13 lower", 89, 1, 73},
        {"three rows", 200, 24, 86},
    };
    openMainWindow();
    for (const RowCase &c : cases) {
        SCOPED_TRACE(c.what);
        // For a single element this list is empty, and the sequence consists of code 8 alone.
        std::vector<int> codes = repeated(3, c.elements - 1);
        codes.push_back(8);
        openSequence(writeSequence("Reihen.KSQ", codes));
        EXPECT_TRUE(sameColour(boxAt(c.lastPosition, c.lastY), elementColour(8)));
        // Position 1 has no neighbour to its left in the same row; the element before it closes
        // the row above. The check after the last element is left out at position 88 for the same
        // reason, as the row ends there.
        if (c.lastPosition > 1) {
            EXPECT_TRUE(sameColour(boxAt(c.lastPosition - 1, c.lastY), elementColour(3)));
        }
        if (c.lastPosition < 88) {
            EXPECT_TRUE(sameColour(boxAt(c.lastPosition + 1, c.lastY), background()));
        }
        EXPECT_TRUE(sameColour(boxAt(1, c.lastY + 13), background()));
        EXPECT_FALSE(app.visible(wb::kGadSlotScroll1));
        // Closing the sequence lets the next case open into slot 1 again. Without it the following
        // files would go into slots 2 and 3 while the checks still look at y 60.
        ASSERT_TRUE(app.chooseMenuItem(wb::kMenuMain, wb::kCmdCloseAll));
        turn();
    }
}

// 1000 elements make 11 full rows of 88 and a twelfth with the remaining 32, more than the nine
// rows the slot shows.
TEST_F(SlotView, ThousandElementsShowNineRowsAndScroll) {
    // Row r (from 1) of the sequence in its own colour.
    const int rowCodes[9] = {2, 3, 4, 6, 7, 8, 10, 11, 12};
    // The nine colours repeat from row 10 on, so rows 1 and 10 look alike. Scrolling by three
    // rows, as below, still gives each visible line a colour different from the one it had before.
    auto rowCode = [&](int row) { return rowCodes[(row - 1) % 9]; };
    std::vector<int> codes;
    for (int i = 0; i < 1000; ++i) codes.push_back(rowCode(i / 88 + 1));
    openMainWindow();
    openSequence(writeSequence("Lang.KSQ", codes));

    ASSERT_TRUE(app.visible(wb::kGadSlotScroll1));
    EXPECT_EQ(app.attribute(wb::kGadSlotScroll1, gui::Attribute::Minimum), 1);
    EXPECT_EQ(app.attribute(wb::kGadSlotScroll1, gui::Attribute::Maximum), 12);
    EXPECT_EQ(app.attribute(wb::kGadSlotScroll1, gui::Attribute::PageLength), 8);
    for (int r = 1; r <= 9; ++r)
        EXPECT_TRUE(sameColour(boxAt(88, 60 + 13 * (r - 1)), elementColour(rowCode(r)))) << r;
    EXPECT_TRUE(sameColour(boxAt(1, 60 + 13 * 9), background()));  // below the slot's area: nothing

    // With row 4 at the top, row r stands at y 60 + 13 * (r - 4), which puts row 12 at y 164. The
    // loop stops at row 11 because it reads position 88, and row 12 ends at position 32.
    ASSERT_TRUE(app.moveTo(wb::kGadSlotScroll1, 4));
    turn();
    for (int r = 4; r <= 11; ++r)
        EXPECT_TRUE(sameColour(boxAt(88, 60 + 13 * (r - 4)), elementColour(rowCode(r)))) << r;
    // Row 12 holds the last 32 elements.
    EXPECT_TRUE(sameColour(boxAt(32, 164), elementColour(rowCode(12))));
    EXPECT_TRUE(sameColour(boxAt(33, 164), background()));
    // Slot 2 is untouched by the scrolling of slot 1.
    EXPECT_TRUE(sameColour(boxAt(1, 225), background()));
}

// The totals tell which sequences are held: 2 + 3 + 1 = 6 elements with A, B and C, and 2 + 3 + 2
// = 7 once D has taken the place of C.
TEST_F(SlotView, ThreeSlotsAndTheQuestionBeforeAFourth) {
    openMainWindow();
    openSequence(writeSequence("A.KSQ", {2, 2}));
    openSequence(writeSequence("B.KSQ", {6, 6, 6}));
    openSequence(writeSequence("C.KSQ", {8}));
    EXPECT_EQ(app.text(wb::kGadSlotFrame2), "B.KSQ");
    EXPECT_EQ(app.text(wb::kGadSlotFrame3), "C.KSQ");
    EXPECT_EQ(app.state(wb::kGadSlotOption3), 1);
    EXPECT_EQ(app.text(wb::kGadMainStatus), "Gesamt: 6 Elemente geöffnet");
    EXPECT_TRUE(sameColour(boxAt(2, 60), elementColour(2)));
    EXPECT_TRUE(sameColour(boxAt(3, 225), elementColour(6)));
    EXPECT_TRUE(sameColour(boxAt(1, 390), elementColour(8)));
    EXPECT_TRUE(sameColour(boxAt(2, 390), background()));

    // The expected string joins the message's title and text with "|", the form in which asked()
    // gives it back.
    const std::string question =
        "Hinweis!|Es sind schon 3 Sequenzen geöffnet!\nSoll die letzte Sequenz geschlossen werden um die "
        "Neue "
        "anzuzeigen?";
    const std::string fourth = writeSequence("D.KSQ", {12, 12});
    // No: everything stays.
    dialogs.queueMessage(MsgResult::No);
    openSequence(fourth);
    EXPECT_EQ(asked().back(), question);
    EXPECT_EQ(app.text(wb::kGadSlotFrame3), "C.KSQ");
    EXPECT_TRUE(sameColour(boxAt(1, 390), elementColour(8)));
    // Yes, but the file is damaged: still everything stays.
    writeFile(dir / "Sequenz/Kaputt.KSQ", "nur Text\r\n");
    // Two messages come up on this path, so two answers are queued in order: Yes to the question
    // about the third sequence, then Ok to the load error.
    dialogs.queueMessage(MsgResult::Yes);
    dialogs.queueMessage(MsgResult::Ok);
    openSequence(dir / "Sequenz/Kaputt.KSQ");
    EXPECT_EQ(asked().back(), "Fehler! {Kaputt.KSQ}|Daten konnte nicht geladen werden!");
    EXPECT_EQ(app.text(wb::kGadSlotFrame3), "C.KSQ");
    // Still 6 records: agreeing to the question must not cost the third sequence when the new file
    // turns out to be unreadable.
    EXPECT_EQ(wb::sequenceView(*ctx).state().elements.size(), 6u);
    // Yes: the new sequence replaces the third.
    dialogs.queueMessage(MsgResult::Yes);
    openSequence(fourth);
    EXPECT_EQ(app.text(wb::kGadSlotFrame3), "D.KSQ");
    EXPECT_EQ(wb::sequenceView(*ctx).openSequenceCount(), 3);
    EXPECT_TRUE(sameColour(boxAt(2, 390), elementColour(12)));
    EXPECT_EQ(app.text(wb::kGadMainStatus), "Gesamt: 7 Elemente geöffnet");
}

// One file content that must be refused as a whole. A record needs 14 fields separated by
// semicolons, as writeSequence writes them; the case with too few fields has 12.
struct DamagedCase {
    const char *what;
    const char *content;  // nullptr: no file
};

// The last case matters most for the reader: its first line is valid, yet no record of it may stay
// behind when the second line fails.
TEST_F(SlotView, FilesThatCannotBeReadOpenNothing) {
    const DamagedCase cases[] = {
        {"missing", nullptr},
        {"empty", ""},
        {"element code 14", "0;0;1;0;0;14;0;0;0.00;0;0.00;0;01.01.2026 10:00.00;x\r\n"},
        {"too few fields", "0;0;1;0;0;2;0;0;0.00;0;0.00;0\r\n"},
        {"a good line and a damaged one",
         "0;0;1;0;0;2;0;0;0.00;0;0.00;0;01.01.2026 10:00.00;x\r\n0;0;1;0;0\r\n"},
    };
    openMainWindow();
    for (const DamagedCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the list of dialogs asked so far, so that the counts and indices below refer to
        // the current case alone.
        dialogs.clear();
        const std::string path = dir / "Sequenz/Fehler.KSQ";
        // A file left by the previous case would otherwise stand in for a missing one; with the
        // removal the cases do not depend on their order.
        std::filesystem::remove(path);
        if (c.content) writeFile(path, c.content);
        dialogs.queueMessage(MsgResult::Ok);
        openSequence(path);
        ASSERT_EQ(dialogs.asked().size(), 2u);  // the file dialog, then the message
        EXPECT_EQ(dialogs.asked()[1].title, "Fehler! {Fehler.KSQ}");
        EXPECT_EQ(dialogs.asked()[1].text, "Daten konnte nicht geladen werden!");
        EXPECT_EQ(dialogs.asked()[1].icon, gui::MsgIcon::Error);
        EXPECT_EQ(wb::sequenceView(*ctx).openSequenceCount(), 0);
        EXPECT_TRUE(wb::sequenceView(*ctx).state().elements.empty());
        // An empty slot shows its number as the frame's title, so "1" means that no file name was
        // set.
        EXPECT_EQ(app.text(wb::kGadSlotFrame1), "1");
        EXPECT_EQ(app.text(wb::kGadMainStatus), "");
    }
    // Cancelling the file dialog does nothing at all.
    dialogs.clear();
    openSequence("");
    EXPECT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].title, "Datei aus einem Ordner öffnen");
    EXPECT_EQ(dialogs.asked()[0].defaultValue, dir / "Sequenz/");
    EXPECT_EQ(dialogs.asked()[0].pattern, "Lumivane-Sequenz (*.KSQ)|*.KSQ");
}

// Of 3, 3, 4, 4, 4, 5, 2 the single 5 and 2 belong to no run. The five others close up from
// position 1, which leaves position 6 empty.
TEST_F(SlotView, SequenceSequenceViewShowsOnlyTheRuns) {
    openMainWindow();
    openSequence(writeSequence("Folgen.KSQ", {3, 3, 4, 4, 4, 5, 2}));
    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuMain, wb::kCmdViewRuns));
    turn();
    EXPECT_EQ(app.windowTitle(wb::kWinMain), "Lumivane  (Sequenzfolgenansicht)      ");
    EXPECT_TRUE(app.menuItemChecked(wb::kMenuMain, wb::kCmdViewRuns));
    EXPECT_FALSE(app.menuItemChecked(wb::kMenuMain, wb::kCmdViewSequence));
    const int expected[5] = {3, 3, 4, 4, 4};
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(sameColour(boxAt(i + 1, 60), elementColour(expected[i]))) << i;
    EXPECT_TRUE(sameColour(boxAt(6, 60), background()));

    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuMain, wb::kCmdViewSequence));
    turn();
    EXPECT_EQ(app.windowTitle(wb::kWinMain), "Lumivane  (Sequenzansicht)      ");
    EXPECT_TRUE(app.menuItemChecked(wb::kMenuMain, wb::kCmdViewSequence));
    // Back in the sequence view the single elements return to positions 6 and 7, so the runs view
    // has only hidden them.
    EXPECT_TRUE(sameColour(boxAt(6, 60), elementColour(5)));
    EXPECT_TRUE(sameColour(boxAt(7, 60), elementColour(2)));
}

// Twelve runs of 88 fill twelve whole rows, three more than fit. Drawn without a limit they would
// stand at y 177, 190 and 203, below the slot's nine rows.
TEST_F(SlotView, LongRunListsStayInTheirSlotAndScroll) {
    // Twelve rows of runs, each row one run of its own colour, and a short sequence in slot 2.
    const int rowCodes[9] = {2, 3, 4, 6, 7, 8, 10, 11, 12};
    auto rowCode = [&](int row) { return rowCodes[(row - 1) % 9]; };
    std::vector<int> codes;
    for (int r = 1; r <= 12; ++r)
        for (int i = 0; i < 88; ++i) codes.push_back(rowCode(r));
    openMainWindow();
    openSequence(writeSequence("Folgen.KSQ", codes));
    openSequence(writeSequence("Kurz.KSQ", {6, 6, 2}));
    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuMain, wb::kCmdViewRuns));
    turn();

    for (int r = 1; r <= 9; ++r)
        EXPECT_TRUE(sameColour(boxAt(88, 60 + 13 * (r - 1)), elementColour(rowCode(r)))) << r;
    // Rows 10 to 12 would reach the title and the runs of slot 2.
    for (int y : {60 + 13 * 9, 60 + 13 * 10, 60 + 13 * 11})
        EXPECT_TRUE(sameColour(boxAt(1, y), background())) << y;
    // The short sequence shows its run of two at positions 1 and 2; its single 2 is dropped, hence
    // the empty position 3.
    EXPECT_TRUE(sameColour(boxAt(1, 225), elementColour(6)));
    EXPECT_TRUE(sameColour(boxAt(3, 225), background()));

    ASSERT_TRUE(app.visible(wb::kGadSlotScroll1));
    // Both maxima tested fit the element count divided by 88 in whole numbers, plus one: 1056 / 88
    // + 1 = 13 here, and 1000 / 88 + 1 = 12 for the thousand elements above.
    EXPECT_EQ(app.attribute(wb::kGadSlotScroll1, gui::Attribute::Maximum), 13);
    ASSERT_TRUE(app.moveTo(wb::kGadSlotScroll1, 4));
    turn();
    // Unlike the thousand elements, row 12 is full here, so position 88 can be read in all nine
    // lines.
    for (int r = 4; r <= 12; ++r)
        EXPECT_TRUE(sameColour(boxAt(88, 60 + 13 * (r - 4)), elementColour(rowCode(r)))) << r;
    EXPECT_TRUE(sameColour(boxAt(1, 225), elementColour(6)));
    EXPECT_FALSE(app.visible(wb::kGadSlotScroll2));
}

// Checks the saved file byte by byte: the slot field becomes 1 instead of the 7 that was read, the
// time is the current one, the name is in code page 1252, and each record ends with CR LF.
TEST_F(SlotView, SaveWritesTheSelectedSlotWithTheCurrentTime) {
    openMainWindow();
    openSequence(writeSequence("Eins.KSQ", {2, 9}, "Größe"));
    openSequence(writeSequence("Zwei.KSQ", {6}));
    // Opening Zwei.KSQ put the selection on slot 2, so slot 1 has to be chosen before saving.
    ASSERT_TRUE(app.clickGadget(wb::kGadSlotOption1));
    turn();
    // The name is given without an extension; the file is expected as Kopie.KSQ.
    dialogs.queueSaveFile(dir / "KSQ/Kopie");
    ASSERT_TRUE(app.clickToolBarButton(wb::kToolBarMain, wb::kTbSave));
    turn();
    EXPECT_EQ(dialogs.asked().back().title, "Markierte Sequenz in einem Ordner speichern");
    EXPECT_EQ(dialogs.asked().back().defaultValue, dir / "KSQ/");

    // The expected time is taken from the test clock after the save. The comparison goes down to
    // the second, so it relies on the clock showing the same second at both moments.
    common::DateFields f = common::fromDateValue(testClock().localDateValue());
    char now[32];
    std::snprintf(now, sizeof now, "%02d.%02d.%04d %02d:%02d.%02d", f.day, f.month, f.year, f.hour, f.minute,
                  f.second);
    const std::string written = readFile(dir / "KSQ/Kopie.KSQ");
    EXPECT_EQ(written,
              common::utf8ToCp1252("0;11;1;12;13;2;14;15;1.50;16;2.25;17;" + std::string(now) +
                                   ";Größe\r\n0;11;1;12;13;9;14;15;1.50;16;2.25;17;" + now + ";Größe\r\n"));

    // Opened again, the copy goes into slot 3 and says so in its records.
    openSequence(dir / "KSQ/Kopie.KSQ");
    EXPECT_EQ(app.text(wb::kGadSlotFrame3), "Kopie.KSQ");
    // The copy's two records follow the 2 + 1 already open, at indices 3 and 4. The size is
    // asserted first because indexing past the end would be undefined behaviour.
    ASSERT_EQ(wb::sequenceView(*ctx).state().elements.size(), 5u);
    EXPECT_EQ(wb::sequenceView(*ctx).state().elements[3].slot, 3);
    EXPECT_EQ(wb::sequenceView(*ctx).state().elements[4].code, 9);
    EXPECT_EQ(wb::sequenceView(*ctx).state().elements[4].name, "Größe");
    EXPECT_TRUE(sameColour(boxAt(2, 390), elementColour(9)));
}

// The folder "gibtsnicht" is not created, so the file cannot be opened for writing. The title of
// the message carries the file name without its folder.
TEST_F(SlotView, SaveFailureIsReported) {
    openMainWindow();
    openSequence(writeSequence("Eins.KSQ", {2}));
    dialogs.queueSaveFile(dir / "gibtsnicht/X.KSQ");
    dialogs.queueMessage(MsgResult::Ok);
    ASSERT_TRUE(app.clickToolBarButton(wb::kToolBarMain, wb::kTbSave));
    turn();
    EXPECT_EQ(asked().back(), "Fehler! {X.KSQ}|Daten konnten nicht gespeichert werden!");
    EXPECT_EQ(dialogs.asked().back().icon, gui::MsgIcon::Error);
}

// Closing has to undo what opening did in several places: records, frame titles, status line,
// pixels, and the enabled state of menu, toolbar and slot options.
TEST_F(SlotView, CloseAllEmptiesTheSlots) {
    openMainWindow();
    openSequence(writeSequence("A.KSQ", {2, 3}));
    openSequence(writeSequence("B.KSQ", {4}));
    ASSERT_TRUE(app.clickToolBarButton(wb::kToolBarMain, wb::kTbCloseAll));
    turn();
    EXPECT_EQ(wb::sequenceView(*ctx).openSequenceCount(), 0);
    EXPECT_TRUE(wb::sequenceView(*ctx).state().elements.empty());
    EXPECT_EQ(app.text(wb::kGadSlotFrame1), "1");
    EXPECT_EQ(app.text(wb::kGadSlotFrame2), "2");
    EXPECT_EQ(app.text(wb::kGadMainStatus), "");
    EXPECT_TRUE(sameColour(boxAt(1, 60), background()));
    EXPECT_TRUE(sameColour(boxAt(1, 225), background()));
    EXPECT_FALSE(app.menuItemEnabled(wb::kMenuMain, wb::kCmdCloseAll));
    EXPECT_FALSE(app.toolBarButtonEnabled(wb::kToolBarMain, wb::kTbSave));
    EXPECT_FALSE(app.enabled(wb::kGadSlotOption2));
    // The legend stays.
    EXPECT_TRUE(sameColour(pixel(123 + 27 * 2 + 4, 603), elementColour(2)));
    // The next file goes into slot 1 again.
    openSequence(writeSequence("C.KSQ", {8}));
    EXPECT_EQ(app.text(wb::kGadSlotFrame1), "C.KSQ");
    EXPECT_TRUE(sameColour(boxAt(1, 60), elementColour(8)));
}

// Every number of the legend with its "=" stands in the gap before its box, none under a box.
TEST_F(SlotView, LegendNumbersStandBetweenTheBoxes) {
    openMainWindow();
    // True when column x has a dark pixel in the legend's band. The limit is a sum of 480 over the
    // three channels, an average of 160, so the faint edges of smoothed letters do not count as
    // ink.
    auto ink = [&](int x) {
        for (int y = 598; y <= 614; ++y) {
            const gui::Rgb c = pixel(x, y);
            if (c.r + c.g + c.b < 3 * 160) return true;
        }
        return false;
    };
    for (int i = 0; i < wb::kElementCount; ++i) {
        SCOPED_TRACE(i);
        // Boxes are 5 wide and 27 apart, which leaves 22 columns between them. The first of these,
        // box - 22, and the last, box - 1, must be free of ink; the 20 in between, box - 21 to box
        // - 2, hold the label.
        const int box = 123 + 27 * i;
        EXPECT_FALSE(ink(box - 1)) << "the label runs under its box";
        // The first label has no box before it, only the legend's words, which are checked
        // separately after the loop.
        if (i > 0) EXPECT_FALSE(ink(box - 27 + 5)) << "the label touches the box before it";
        int inked = 0;
        for (int x = box - 21; x < box - 1; ++x) inked += ink(x);
        // "0=" to "9=" take some 8 columns, "10=" to "13=" some 12.
        EXPECT_GE(inked, i < 10 ? 6 : 10);
    }
    // The words before the first number end before it, with room between.
    int labelStart = 121;
    while (labelStart > 15 && (ink(labelStart - 1) || ink(labelStart - 2))) --labelStart;
    EXPECT_GT(labelStart, 100);
    int title = 0;
    // Counts the inked columns of the words, so that an empty space before the label does not pass
    // as a correct legend.
    for (int x = 15; x < labelStart - 2; ++x) title += ink(x);
    EXPECT_GT(title, 40);
    EXPECT_EQ(app.text(wb::kGadMainLegend), wb::kLegendText);
}

// White is painted over the window first, so whatever shows its proper colour afterwards must come
// from handling the repaint event.
TEST_F(SlotView, RepaintDrawsTheSlotsAndTheLegendAgain) {
    openMainWindow();
    openSequence(writeSequence("A.KSQ", {1, 5, 9}));
    {
        // The inner block ends the painter's lifetime before the event is posted.
        gui::Painter p = app.windowPainter(wb::kWinMain);
        p.box(0, 0, 600, 666, gui::kWhite);
    }
    app.postEvent({gui::EventKind::Repaint, wb::kWinMain});
    turn();
    for (int i = 0; i < wb::kElementCount; ++i) {
        SCOPED_TRACE(i);
        // The column x + 4 is the right edge of the legend box, clear of a gate's mark, and x is
        // the left edge where the mark lies.
        const int x = 123 + 27 * i;
        EXPECT_TRUE(sameColour(pixel(x + 4, 603), elementColour(i)));
        if (wb::isGate(i)) {
            EXPECT_TRUE(sameColour(pixel(x, 602), wb::gateMarkColour(i)));
        }
        // The legend's band is drawn whole: beside a box only its number or the background.
        EXPECT_TRUE(sameColour(pixel(x + 5, 603), background()));
    }
    EXPECT_TRUE(sameColour(pixel(300, 590), gui::kWhite));  // above the legend: untouched
    EXPECT_TRUE(sameColour(boxAt(3, 60), elementColour(9)));
    EXPECT_TRUE(sameColour(boxAt(4, 60), background()));
}

}  // namespace

namespace {

// What decides between keeping and dropping the sequences is whether the main window is still open
// when Open_MainWindow is called; the two halves of the test take one case each.
TEST_F(SlotView, MainWindowCreatedOverTheOpenOneKeepsTheSequences) {
    openMainWindow();
    openSequence(writeSequence("A.KSQ", {2, 2, 3}));
    openSequence(writeSequence("B.KSQ", {6}));
    // The runs view is chosen so that its loss can be seen: the single 3 of A and the single 6 of
    // B are hidden in it, and the pixel checks after reopening expect both to be drawn.
    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuMain, wb::kCmdViewRuns));
    turn();
    // As device handling does when a device is connected while the window is open.
    wb::Open_MainWindow(*ctx);
    wb::Update_MainWindowState(*ctx, 0);
    wb::Update_MainWindowState(*ctx, 1);
    app.showWindow(wb::kWinMain);
    turn();
    EXPECT_EQ(wb::sequenceView(*ctx).openSequenceCount(), 2);
    EXPECT_EQ(app.text(wb::kGadSlotFrame1), "A.KSQ");
    EXPECT_EQ(app.text(wb::kGadSlotFrame2), "B.KSQ");
    EXPECT_EQ(app.text(wb::kGadMainStatus), "Gesamt: 4 Elemente geöffnet");
    EXPECT_TRUE(app.menuItemChecked(wb::kMenuMain, wb::kCmdViewSequence));  // the new window's view
    EXPECT_TRUE(sameColour(boxAt(3, 60), elementColour(3)));
    EXPECT_TRUE(sameColour(boxAt(1, 225), elementColour(6)));

    // A main window opened after the old one was closed starts empty.
    app.closeWindow(wb::kWinMain);
    wb::Open_MainWindow(*ctx);
    wb::Update_MainWindowState(*ctx, 0);
    app.showWindow(wb::kWinMain);
    turn();
    EXPECT_EQ(wb::sequenceView(*ctx).openSequenceCount(), 0);
    EXPECT_TRUE(wb::sequenceView(*ctx).state().elements.empty());
    EXPECT_EQ(app.text(wb::kGadSlotFrame1), "1");
    EXPECT_TRUE(sameColour(boxAt(1, 60), background()));
    // The new file must land in slot 1, which shows that the slots count from the beginning again.
    openSequence(writeSequence("C.KSQ", {8}));
    EXPECT_EQ(app.text(wb::kGadSlotFrame1), "C.KSQ");
}

}  // namespace
