#pragma once
// The programs' answers to what the other areas ask of them (core/programs_link.h).
#include "core/programs_link.h"
#include "core/window.h"

namespace wb {

class Context;

class ProgramsArea final : public ProgramsLink, public Service {
public:
    explicit ProgramsArea(Context &ctx) : ctx_(ctx) {}
    void openNfWaveWindowForDevice() override;

private:
    Context &ctx_;
};

}  // namespace wb
