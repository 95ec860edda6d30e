#pragma once
// What the other areas ask of the NF-wave and timer programs (core/programs_link.h), answered
// by the program windows.
#include "core/programs_link.h"
#include "core/window.h"

namespace wb {

class Context;

class ProgramsArea final : public ProgramsLink, public Service {
public:
    explicit ProgramsArea(Context &ctx) : ctx_(ctx) {}
    void openNfWaveWindowForDevice() override;
    std::string timerProgramsModel() override;

private:
    Context &ctx_;
};

}  // namespace wb
