#include "devices/device_state.h"

#include <map>
#include <memory>
#include <utility>

#include "frame/context.h"

namespace wb {

namespace {

// One state per context. A context is known by its address and its program directory (tests
// make one context after another, each with a directory of its own, possibly at the same address).
struct Entry {
    std::string programDir;
    std::unique_ptr<DeviceState> state;
};

std::map<const Context *, Entry> &registry() {
    static std::map<const Context *, Entry> r;
    return r;
}

}  // namespace

DeviceState &deviceState(Context &ctx) {
    Entry &e = registry()[&ctx];
    if (!e.state || e.programDir != ctx.programDir) {
        e.state = std::make_unique<DeviceState>();
        e.programDir = ctx.programDir;
    }
    return *e.state;
}

void setChargingFlag(Context &ctx, uint8_t flag) {
    deviceState(ctx).chargingFlag = flag;
    ctx.charging = flag != 0;
}

}  // namespace wb
