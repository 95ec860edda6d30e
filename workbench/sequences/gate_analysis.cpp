/*
 * Counts gate disturbances and affected areas with a small state machine that is fed one code at a
 * time.
 */
#include "sequences/gate_analysis.h"

namespace wb {

// Codes 2, 1, 5, 9, 3 give two disturbances and one count each for 2 and 3: the second gate books
// the element before the run, the first non-gate the one after it.
bool GateAnalyser::step(uint8_t code) {
    ++result_.length;
    if (previous_ < 0) previous_ = code;
    if (!isGate(code)) {
        if (state_ == State::Disturbed && isElementCode(code)) ++result_.affected[code];
        previous_ = code;
        state_ = State::NoGate;
        return false;
    }
    switch (state_) {
        case State::NoGate:
            state_ = State::GateSeen;
            return true;
        case State::GateSeen:
            if (isElementCode(previous_)) ++result_.affected[previous_];
            ++result_.disturbances;
            state_ = State::Disturbed;
            return false;
        case State::Disturbed:
            ++result_.disturbances;
            return false;
    }
    return false;
}

GateAnalysis Analyse_Gates(const std::vector<uint8_t> &codes) {
    GateAnalyser a;
    for (uint8_t c : codes) a.step(c);
    return a.result();
}

}  // namespace wb
