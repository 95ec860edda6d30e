#pragma once
// Commands of windows whose objects do not carry them yet (help pages, settings flags, the small
// windows' close boxes): each section moves into its window's table as that window becomes one
// object.
#include "core/window.h"

namespace wb {

class Context;

class FrameCommands final : public Window {
public:
    explicit FrameCommands(Context &ctx) : ctx_(ctx) {}
    void route(Router &router) override;

private:
    Context &ctx_;
};

}  // namespace wb
