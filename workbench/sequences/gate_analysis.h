#pragma once
// The gate analysis of one sequence: a gate that directly follows another gate is an energetic
// gate disturbance, and the non-gate elements just before and just after a run of two or more
// gates are the affected areas, counted once per run.
#include <array>
#include <cstdint>
#include <vector>

#include "core/elements.h"

namespace wb {

struct GateAnalysis {
    int length = 0;                             // elements counted
    int disturbances = 0;                       // gates that directly follow a gate
    std::array<int, kElementCount> affected{};  // per element code
};

// The analysis one element at a time (the symbol view and the text export walk a sequence and
// lay it out as they go).
class GateAnalyser {
public:
    // Takes the next element; true when it is the first gate of a run of gates.
    bool step(uint8_t code);
    const GateAnalysis &result() const { return result_; }

private:
    enum class State { NoGate, GateSeen, Disturbed };
    GateAnalysis result_;
    State state_ = State::NoGate;
    int previous_ = -1;  // the last non-gate element (at first: the first element)
};

// The elements of one slot, in order.
GateAnalysis Analyse_Gates(const std::vector<uint8_t> &codes);

}  // namespace wb
