#pragma once
// The no-device window (18): shown while no device is connected, with menu 19, toolbar 20, the
// connect button and the choice of a therapy program. It is built in windows.cpp; this object
// holds the handlers of its own commands and its close box (the connect button and "Therapiegerät
// verbinden" belong to the device detection, "NF-Wellen" to the NF-wave window).
#include "core/window.h"

namespace wb {

class Context;

class NoDeviceWindow final : public Window {
public:
    explicit NoDeviceWindow(Context &ctx) : ctx_(ctx) {}
    void route(Router &router) override;

private:
    Context &ctx_;
};

}  // namespace wb
