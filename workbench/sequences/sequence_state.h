#pragma once
// What the sequence views keep for the whole run: the open sequence elements of the main
// window's three slots with their counts, the run list of the sequence-sequence view and the
// view mode.
#include <cstdint>
#include <string>
#include <vector>

#include "core/sequence_file.h"

namespace wb {

// A run of two or more equal consecutive elements of a slot.
struct RunRecord {
    uint8_t slot = 0;
    uint8_t code = 0;
    int32_t length = 0;
};

// One entry of the expanded run list.
struct RunElement {
    uint8_t slot = 0;
    uint8_t code = 0;
};

enum class ViewMode { Sequence, SequenceRuns };

struct SequenceState {
    std::vector<SequenceElement> elements;  // grouped by slot, slot 1 first
    int openSequenceCount = 0;              // slots holding a sequence (1 to 3 from the first)
    int openElementCount = 0;               // the elements as of the last change
    std::vector<RunRecord> runList;
    std::vector<RunElement> runElements;
    ViewMode viewMode = ViewMode::Sequence;
    // The slots' titles while the main window is created anew over the old one.
    std::string keptTitles[3];
};

}  // namespace wb
