#pragma once
// The sequence doctor (window 21): from the sequence of the selected slot (1 or 2) a generated
// treatment sequence in the next free slot, a copy in which every gate disturbance is marked by
// the elements 0 and 13, optionally preceded by a treatment complex, a catalogue sequence of the
// group "1.07." picked from the window's list. SequenceDoctor is the window's object: it routes
// the main window's commands that open it, its gadgets and its close box.
#include <cstdint>
#include <string>
#include <vector>

#include "core/ids.h"
#include "core/window.h"

namespace wb {

class Context;

inline constexpr const char *kTreatmentTitlePrefix = "Generierte Behandlungssequenz aus ";

// The marked copy: a gate that directly follows a gate gets the markers 0, 13 in front of it,
// unless it is the same gate as the last one marked in this run (it is then left out).
std::vector<uint8_t> markDisturbances(const std::vector<uint8_t> &codes);

class SequenceDoctor final : public Window {
public:
    explicit SequenceDoctor(Context &ctx) : ctx_(ctx) {}
    void route(Router &router) override;

    // Command 70 / 109: opens the window while slot option 1 or 2 is selected.
    void Open_SequenceDoctor();
    // List 439: every catalogue sequence of group "1.07." (name, ID), its picture telling
    // whether it is held locally.
    void Fill_ComplexList();
    // 1 done; 0 nothing chosen; -1 the download of the complex failed; -2 reading its group file
    // failed. The doctor window is closed in every case; on 0, -1, -2 the open sequences stay as
    // they were.
    int Generate_TreatmentSequence(const std::string &title, int sourceSlot);

private:
    Context &ctx_;
};

}  // namespace wb
