#pragma once
// The drawings of the main window's three slots: the sequence view (every element as a box, 88
// per row, nine rows visible, scrolled by the slot's scroll bar), the sequence-sequence view
// (only the runs of two or more equal elements) and the element legend. Slot s (1 to 3) owns the
// area x 10, y 165 * s - 105, 560 x 120 of the main window's drawing surface.
//
// SequenceView is the object of the slots: it owns the open sequences (sequence_state.h), takes
// the main window's commands on them (open a sequence export file into the next slot, save the
// selected slot to one, close all, the view modes, the symbol view, printing and the text
// export), their scroll bars and the main window's repaint, and answers the other areas'
// questions (core/sequences_link.h): on the open sequences itself, on the device's sequence list
// through the data manager. Its commands are in sequence_commands.cpp; printing and the text
// export in printing.h and text_export.h.
#include <cstdint>
#include <string>
#include <vector>

#include "core/sequences_link.h"
#include "core/window.h"
#include "sequences/sequence_state.h"

namespace wb {

class Context;

inline constexpr int kSlotX = 10;
inline constexpr int kSlotWidth = 560;
inline constexpr int kSlotHeight = 120;
inline constexpr int kElementsPerRow = 88;
inline constexpr int kVisibleRows = 9;
inline constexpr int kRowStep = 13;
inline constexpr int kLegendY = 602;
// The legend's box of element code i stands at x = kLegendX + kLegendStep * i.
inline constexpr int kLegendX = 123;
inline constexpr int kLegendStep = 27;
// An element box is 5 x 10 pixels.
inline constexpr int kElementBoxWidth = 5;
inline constexpr int kElementBoxHeight = 10;

inline int slotTop(int slot) {
    return 165 * slot - 105;
}

class SequenceView final : public Window, public SequencesLink {
public:
    explicit SequenceView(Context &ctx) : ctx_(ctx) {}
    void route(Router &router) override;

    SequenceState &state() { return state_; }
    const SequenceState &state() const { return state_; }

    int openSequenceCount() const override { return state_.openSequenceCount; }
    int openElementCount() const override { return state_.openElementCount; }
    const std::vector<SequenceElement> &openElements() const override { return state_.elements; }
    int selectedSlot() override;
    void takeOpenedSequence(std::vector<SequenceElement> elements, int count,
                            const std::string &title) override;
    void drawLegend() override;
    int readDeviceKSQ() override;
    int listDeviceKSQ(int timerTree) override;

    // Drops the open sequences (and closes the symbol view).
    void reset();
    // Called before the main window is created and after its gadgets are: a main window that
    // replaces an open one (a device connected while sequences are shown) keeps the open
    // sequences with their slot titles; one opened anew starts without any. Both start in the
    // sequence view.
    void mainWindowOpening();
    void mainWindowOpened();
    // After the set of open sequences changed: the run list, the counts, the drawing and the main
    // window state (mode 1).
    void changed();

    // ---- The drawings
    // Rebuilds the run list; nothing is rebuilt while no sequence is open.
    void Build_RunList();
    // Fills the three slot areas with the window's background colour.
    void Clear_Slots();
    // All three slots from the open sequence elements, each at its scroll position.
    void Draw_SequenceView();
    // All three slots from the run elements.
    void Draw_RunView();
    // Scroll bar ranges of the three slots (shown from 792 elements on).
    void Update_SlotScrollbars();
    // The 14 element boxes of the legend at height y.
    void Draw_Legend(int y);
    // Everything the main window shows of the open sequences: the slots in the view mode and the
    // legend.
    void Redraw_MainWindow();

    // The slot whose option is selected in the main window (1 to 3), 0 when none is.
    int Selected_Slot();
    // The element codes of one slot, in order.
    std::vector<uint8_t> Slot_Codes(int slot) const;

private:
    void openFromFolder();
    void saveSelected();
    void closeAll();
    void setViewMode(bool sequenceRuns);
    // The main window's title and "Ansicht" check marks carry the view mode.
    void applyViewMode();
    // The first row a slot shows.
    int scrollPosition(int slot);

    Context &ctx_;
    SequenceState state_;
};

// The slots' object of this program.
SequenceView &sequenceView(Context &ctx);

// The run list and its expansion from the open sequence elements (pure).
void buildRunList(const std::vector<SequenceElement> &elements, std::vector<RunRecord> &runList,
                  std::vector<RunElement> &runElements);

}  // namespace wb
