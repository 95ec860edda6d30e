#pragma once
// What the sequence views keep for the whole run: the open sequence elements of the main
// window's three slots (the open sequence count is the context's openSequenceCount), the run
// list of the sequence-sequence view, the view mode and the state of the symbol view.
#include <cstdint>
#include <string>
#include <vector>

#include "core/sequence_file.h"
#include "sequences/gate_analysis.h"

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
enum class SymbolOutline { None, ByGates };

struct SequenceState {
    std::vector<SequenceElement> elements;  // grouped by slot, slot 1 first
    std::vector<RunRecord> runList;
    std::vector<RunElement> runElements;
    ViewMode viewMode = ViewMode::Sequence;
    // The slots' titles while the main window is created anew over the old one.
    std::string keptTitles[3];

    // Symbol view: the page shown (from 1), the pages counted while drawing it, the outline
    // mode, and the analysis of its last drawing (the element counters hold its affected
    // counts).
    int symbolPage = 1;
    int symbolPages = 1;
    SymbolOutline outline = SymbolOutline::None;
    GateAnalysis symbolAnalysis;
    // Printer choice of the symbol view's "Drucker" menu: false = the standard printer.
    bool otherPrinter = false;

    // The open sequences the combine window was opened for: the count and each slot's codes.
    int combineCount = 0;
    std::vector<uint8_t> combineCodes[3];
};

}  // namespace wb
