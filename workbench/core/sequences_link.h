#pragma once
// What the other areas ask of the sequence views and the data manager: the open sequences of
// the main window's three slots, the element legend, and the device's sequence list.
// Set by the app layer when it puts the program together (app/assembly.cpp).
#include <string>
#include <vector>

#include "core/sequence_file.h"

namespace wb {

class SequencesLink {
public:
    virtual ~SequencesLink() = default;

    // ---- The main window's three slots
    // The open sequences and their elements (grouped by slot, slot 1 first).
    virtual int openSequenceCount() const = 0;
    virtual int openElementCount() const = 0;
    virtual const std::vector<SequenceElement> &openElements() const = 0;
    // The slot whose option is selected (1 to 3), 0 when none is.
    virtual int selectedSlot() = 0;
    // Takes `elements` as the open sequences, `count` of them, the last one just opened: its slot
    // gets the title and shows its first rows; then the run list, the drawing and the main
    // window's state follow.
    virtual void takeOpenedSequence(std::vector<SequenceElement> elements, int count,
                                    const std::string &title) = 0;
    // The element legend below the slots.
    virtual void drawLegend() = 0;

    // ---- The device's light-sequence database (the data manager's operations)
    virtual int readDeviceKSQ() = 0;
    // The timer programs window's tree of sequences (when the data manager is not open).
    virtual int listDeviceKSQ(int timerTree) = 0;
};

}  // namespace wb
