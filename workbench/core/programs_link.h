#pragma once
// What the other areas ask of the NF-wave and timer programs.
// Set by the app layer when it puts the program together (app/assembly.cpp).

namespace wb {

class ProgramsLink {
public:
    virtual ~ProgramsLink() = default;

    // The NF-wave window as the first window of a connected NFW-K50.
    virtual void openNfWaveWindowForDevice() = 0;
};

}  // namespace wb
