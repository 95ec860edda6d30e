/*
 * Draws the open sequences into the three slots of the main window, either element by element or
 * as runs of equal elements, and answers which slot is selected and what it holds. The drawing
 * reads the shared state_: its element list feeds the sequence view, and the run list derived from
 * it feeds the run view. Redraw_MainWindow ties the steps together: it clears the slots, sets the
 * scroll bars, draws the current view and then the legend. The run list has to be rebuilt after
 * the elements change and before a redraw, and elements must be grouped by slot, since a change of
 * slot number restarts the layout.
 */
#include "sequences/sequence_view.h"

#include <algorithm>

#include "core/context.h"
#include "core/elements.h"
#include "core/ids.h"
#include "sequences/data_manager.h"

namespace wb {

SequenceView &sequenceView(Context &ctx) {
    return ctx.get<SequenceView>();
}

int SequenceView::selectedSlot() {
    return Selected_Slot();
}

void SequenceView::drawLegend() {
    Draw_Legend(kLegendY);
}

int SequenceView::readDeviceKSQ() {
    return ctx_.get<DataManagerWindow>().Read_DeviceKSQ();
}

int SequenceView::listDeviceKSQ(int timerTree) {
    return ctx_.get<DataManagerWindow>().List_DeviceKSQ(timerTree);
}

// Finds the runs in one pass, then expands each into single entries for drawing. In one slot, the
// codes 5 5 5 7 give one record of code 5 with length 3 and three run elements; the lone 7 leaves
// nothing.
void buildRunList(const std::vector<SequenceElement> &elements, std::vector<RunRecord> &runList,
                  std::vector<RunElement> &runElements) {
    runList.clear();
    int slot = -1;
    int previous = -1;  // none
    int length = 0;
    for (const SequenceElement &e : elements) {
        // Forgetting the previous code keeps a run from reaching across slots when one ends with
        // the element the next begins with.
        if (e.slot != slot) {
            slot = e.slot;
            previous = -1;
            length = 0;
        }
        if (e.code == previous) {
            // length stays 0 for an element seen once. Its first repeat makes it 1, which is
            // raised to 2 to count the run's first element too, and opens the record; later
            // repeats only update that last record.
            ++length;
            if (length == 1) {
                length = 2;
                runList.push_back({e.slot, e.code, 2});
            } else {
                runList.back().length = length;
            }
        } else {
            previous = e.code;
            length = 0;
        }
    }
    runElements.clear();
    for (const RunRecord &r : runList)
        for (int32_t i = 0; i < r.length; ++i) runElements.push_back({r.slot, r.code});
}

void SequenceView::Build_RunList() {
    if (state_.openSequenceCount <= 0) return;
    buildRunList(state_.elements, state_.runList, state_.runElements);
}

void SequenceView::Clear_Slots() {
    gui::App &app = ctx_.app;
    if (!app.windowExists(kWinMain)) return;
    const gui::Rgb bg = app.windowBackground(kWinMain);
    gui::Painter p = app.windowPainter(kWinMain);
    for (int s = 1; s <= 3; ++s) p.box(kSlotX, slotTop(s), kSlotWidth, kSlotHeight, bg);
}

int SequenceView::scrollPosition(int slot) {
    gui::App &app = ctx_.app;
    const int bar = kGadSlotScroll1 + slot - 1;
    // A hidden bar shows the first rows.
    if (!app.visible(bar)) return 1;
    return std::max(1, app.state(bar));
}

// Walks all elements to count rows but paints only those within kVisibleRows of the slot's scroll
// position, then fills what is left of the slot with the background.
void SequenceView::Draw_SequenceView() {
    gui::App &app = ctx_.app;
    if (!app.windowExists(kWinMain)) return;
    const gui::Rgb bg = app.windowBackground(kWinMain);
    gui::Painter p = app.windowPainter(kWinMain);

    int slot = -1;
    int position = 0, row = 1, y = 0, first = 1;
    bool rowDrawn = false;  // an element of the current row was drawn
    bool anyDrawn = false;
    int lastPosition = 0, lastY = 0;

    // The rest of the slot below its last drawn element, unless the rows reach its end.
    auto finish = [&](int s) {
        // Reads anyDrawn, lastY and lastPosition of the slot just ended, so it must run before the
        // loop resets them; the initial slot -1 falls out here.
        if (s < 1 || !anyDrawn || lastY >= 165 * s - 1) return;
        if (lastPosition > 1 && lastPosition < kElementsPerRow) {
            const int x = kSlotX + 6 * lastPosition + 6;
            p.box(x, lastY, 560 - x, 10, bg);
        }
        const int end = slotTop(s) + kSlotHeight;
        if (lastY + kRowStep < end) p.box(kSlotX, lastY + kRowStep, kSlotWidth, end - (lastY + kRowStep), bg);
    };

    for (const SequenceElement &e : state_.elements) {
        if (e.slot != slot) {
            finish(slot);
            slot = e.slot;
            position = 0;
            row = 1;
            y = slotTop(slot);
            first = scrollPosition(slot);
            rowDrawn = false;
            anyDrawn = false;
        }
        ++position;
        if (position > kElementsPerRow) {
            ++row;
            position = 1;
            const bool visible = row >= first && row < first + kVisibleRows;
            // y moves on only after a row that was drawn, so the first visible row lands at the
            // slot's top. Scrolled to 3, rows 1 and 2 leave y alone, row 3 is drawn at slotTop and
            // row 4 one kRowStep below.
            if (visible && rowDrawn) y += kRowStep;
            rowDrawn = false;
        }
        if (row >= first && row < first + kVisibleRows) {
            Draw_Element(p, kSlotX + 6 * position, y, e.code);
            rowDrawn = true;
            anyDrawn = true;
            lastPosition = position;
            lastY = y;
        }
    }
    // The loop finishes a slot only when the next one starts, so the last slot is finished here.
    finish(slot);
}

// Paints boxes only and relies on Clear_Slots having run before; otherwise boxes of an earlier,
// longer list would remain.
void SequenceView::Draw_RunView() {
    gui::App &app = ctx_.app;
    if (!app.windowExists(kWinMain)) return;
    gui::Painter p = app.windowPainter(kWinMain);
    // Each slot shows nine rows from its scroll position, as the sequence view does: a long run
    // list never reaches into the next slot.
    int slot = -1, position = 0, row = 1, first = 1;
    for (const RunElement &e : state_.runElements) {
        if (e.slot != slot) {
            slot = e.slot;
            position = 0;
            row = 1;
            first = scrollPosition(slot);
        }
        ++position;
        if (position > kElementsPerRow) {
            position = 1;
            ++row;
        }
        if (row >= first && row < first + kVisibleRows)
            Draw_Element(p, kSlotX + 6 * position, slotTop(slot) + kRowStep * (row - first), e.code);
    }
}

void SequenceView::Update_SlotScrollbars() {
    gui::App &app = ctx_.app;
    if (!app.windowExists(kWinMain)) return;
    // The boxes a slot shows: its elements, or in the sequence-sequence view its run elements.
    const SequenceState &st = state_;
    // Indexed directly by slot number, so entry 0 stays unused; the range tests below keep other
    // slot numbers from writing outside the array.
    int count[4] = {0, 0, 0, 0};
    if (st.viewMode == ViewMode::Sequence) {
        for (const SequenceElement &e : st.elements)
            if (e.slot >= 1 && e.slot <= 3) ++count[e.slot];
    } else {
        for (const RunElement &e : st.runElements)
            if (e.slot >= 1 && e.slot <= 3) ++count[e.slot];
    }
    for (int s = 1; s <= 3; ++s) {
        const int bar = kGadSlotScroll1 + s - 1;
        const int rows = count[s] / kElementsPerRow;
        app.setAttribute(bar, gui::Attribute::Minimum, 1);
        app.setAttribute(bar, gui::Attribute::Maximum, rows + 1);
        app.setAttribute(bar, gui::Attribute::PageLength, 8);
        if (app.state(bar) < 1) app.setState(bar, 1);
        app.setVisible(bar, rows >= kVisibleRows);
    }
}

void SequenceView::Draw_Legend(int y) {
    gui::App &app = ctx_.app;
    if (!app.windowExists(kWinMain)) return;
    gui::Painter p = app.windowPainter(kWinMain);
    // The legend's words and numbers are drawn here, each "i=" ending just before its box, in the
    // largest font in which they fit between the boxes: the blanks of the legend text (control
    // 346, kept for what it says) only fit the boxes in the font that text was made for.
    const gui::Rect text = app.gadgetRect(kGadMainLegend);
    if (text.w > 0) {
        app.setVisible(kGadMainLegend, false);
        const gui::Rgb bg = app.windowBackground(kWinMain);
        const std::string title = "Legende Elemente:";
        const int firstBox = kLegendX;
        gui::Font font{"Arial", 9};
        // Tries the sizes 9, 8 and 7 and takes the first that fits; size 6 ends the loop and is
        // used without a test.
        for (; font.size > 6; --font.size) {
            p.setFont(font);
            // The title must end before the "0=" label, which itself ends 2 before the first box.
            // Each later label has only the gap between two boxes, kLegendStep less the box width.
            bool fits = text.x + p.textWidth(title) + 2 <= firstBox - p.textWidth("0=") - 2;
            for (int i = 1; i < kElementCount && fits; ++i)
                fits = p.textWidth(std::to_string(i) + "=") <= kLegendStep - kElementBoxWidth - 3;
            if (fits) break;
        }
        p.setFont(font);
        // The background reaches below the legend boxes as well, so the boxes have to be drawn
        // after it.
        p.box(text.x, text.y, text.w, std::max(text.h, y + kElementBoxHeight - text.y + 1), bg);
        const int ty = y + (kElementBoxHeight - p.textHeight()) / 2;
        p.text(text.x, ty, title, gui::kBlack);
        for (int i = 0; i < kElementCount; ++i) {
            const std::string label = std::to_string(i) + "=";
            p.text(firstBox + kLegendStep * i - 2 - p.textWidth(label), ty, label, gui::kBlack);
        }
    }
    for (int i = 0; i < kElementCount; ++i) Draw_Element(p, kLegendX + kLegendStep * i, y, i);
}

void SequenceView::Redraw_MainWindow() {
    if (!ctx_.app.windowExists(kWinMain)) return;
    Clear_Slots();
    // Must come before the drawing: scrollPosition reads each bar's visibility and state, and a
    // hidden bar means row 1.
    Update_SlotScrollbars();
    if (state_.viewMode == ViewMode::Sequence)
        Draw_SequenceView();
    else
        Draw_RunView();
    Draw_Legend(kLegendY);
}

// Returns 0 when no slot option is set, so callers have to check before using the result as a slot
// number.
int SequenceView::Selected_Slot() {
    for (int s = 1; s <= 3; ++s)
        if (ctx_.app.state(kGadSlotOption1 + s - 1) == 1) return s;
    return 0;
}

// Filters by slot number and keeps the order; a slot without elements, or 0, gives an empty
// vector.
std::vector<uint8_t> SequenceView::Slot_Codes(int slot) const {
    std::vector<uint8_t> codes;
    for (const SequenceElement &e : state_.elements)
        if (e.slot == slot) codes.push_back(e.code);
    return codes;
}

}  // namespace wb
