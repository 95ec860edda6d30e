#pragma once
// The frame's own commands: the main window's and the no-device window's items that belong to no
// other window (end, updates, help, about box, links, program data and backups), and the
// commands of other windows that only open a help page or toggle a setting.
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
