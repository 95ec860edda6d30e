#pragma once
// The main window (8): the sequence view of a light-sequence device, with menu 8, toolbar 9, the
// three sequence slots, the status line and the legend. It is built in windows.cpp, its enabling
// rules are main_state.cpp's; this object holds the handlers of its own commands (end, updates,
// help, links, program data) and its close box. The commands of the slots, the devices, the
// catalogue and the programs that its menu offers are routed by the windows that carry them out.
#include "core/window.h"

namespace wb {

class Context;

class MainWindow final : public Window {
public:
    explicit MainWindow(Context &ctx) : ctx_(ctx) {}
    void route(Router &router) override;

private:
    Context &ctx_;
};

}  // namespace wb
