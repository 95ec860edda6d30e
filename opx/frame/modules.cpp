#include "frame/modules.h"

#include "frame/runtime.h"

namespace opx {

namespace {
using InitFn = bool (*)();
using CloseFn = void (*)(Connection &);

// Order of initialisation: serial interface, CRP, PCB, ETP, RTT, connections, bootloader and
// flash dump, global and local data, light-sequence database, event timers, device status,
// configuration, NF-wave programs. Modules without state have no entry.
const InitFn kInit[] = {
    bindDriver,
};

// Modules that keep per-connection state.
const CloseFn kClose[] = {
    nullptr,
};
}  // namespace

bool initModules() {
    for (InitFn f : kInit)
        if (f && !f()) return false;
    return true;
}

void connectionClosing(Connection &c) {
    for (CloseFn f : kClose)
        if (f) f(c);
}

void resetModules() {}

}  // namespace opx
