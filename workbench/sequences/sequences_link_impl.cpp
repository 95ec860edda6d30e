/*
 * Answers other areas' questions on the open sequences from the context, and takes over a sequence
 * opened elsewhere.
 */
#include "sequences/sequences_link_impl.h"

#include "core/context.h"
#include "core/ids.h"
#include "sequences/sequence_commands.h"
#include "sequences/sequence_view.h"

namespace wb {

int SequencesArea::openSequenceCount() const {
    return ctx_.openSequenceCount;
}

const std::vector<SequenceElement> &SequencesArea::openElements() const {
    return ctx_.sequences.elements;
}

int SequencesArea::selectedSlot() {
    return Selected_Slot(ctx_);
}

void SequencesArea::takeOpenedSequence(std::vector<SequenceElement> elements, int count, const std::string &title) {
    ctx_.sequences.elements = std::move(elements);
    // The new count also picks the slot's gadgets, so it must be at least 1: count 1 addresses
    // kGadSlotFrame1, count 3 the id two further on.
    ctx_.openSequenceCount = count;
    ctx_.app.setText(kGadSlotFrame1 + count - 1, title);
    ctx_.app.setVisible(kGadSlotScroll1 + count - 1, false);
    ctx_.app.setState(kGadSlotScroll1 + count - 1, 1);
    Sequences_Changed(ctx_);
}

}  // namespace wb
