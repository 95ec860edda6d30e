#pragma once
// What the other areas ask of the NF-wave and timer programs.
// Set by the app layer when it puts the program together (app/assembly.cpp).
#include <string>

namespace wb {

class ProgramsLink {
public:
    virtual ~ProgramsLink() = default;

    // The NF-wave window as the first window of a connected NFW-K50.
    virtual void openNfWaveWindowForDevice() = 0;
    // The model whose timer programs the timer programs window holds (the device they were read
    // from, also while it is not connected); the current device's before any were read.
    virtual std::string timerProgramsModel() = 0;
};

}  // namespace wb
