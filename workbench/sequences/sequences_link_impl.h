#pragma once
// The sequence views' answers to the other areas (core/sequences_link.h): the open sequences of
// the main window's slots, forwarded to the functions of sequence_view.h and sequence_commands.h.
#include "core/sequences_link.h"
#include "core/window.h"

namespace wb {

class Context;

class SequencesArea final : public SequencesLink, public Service {
public:
    explicit SequencesArea(Context &ctx) : ctx_(ctx) {}
    int openSequenceCount() const override;
    const std::vector<SequenceElement> &openElements() const override;
    int selectedSlot() override;
    void takeOpenedSequence(std::vector<SequenceElement> elements, int count, const std::string &title) override;

private:
    Context &ctx_;
};

}  // namespace wb
