#include "frame/modules.h"

#include "access/device.h"
#include "frame/runtime.h"
#include "stores/stores.h"

namespace opx {

// Firmware programming (firmware/pcb.cpp): the bootloader record list.
bool initPcb();
void resetPcb();

namespace {
using InitFn = bool (*)();
using CloseFn = void (*)(Connection &);
using ResetFn = void (*)();

// Order of initialisation: serial interface, CRP, PCB, ETP, RTT, connections, bootloader and
// flash dump, global and local data, light-sequence database, event timers, device status,
// configuration, NF-wave programs. Modules without state have no entry.
const InitFn kInit[] = {
    bindDriver, initPcb, initConnections, initLightSeqDb, initTimers, initConfiguration, initNfWave,
};

// Modules that keep per-connection state, in the order a closing connection drops it: the
// light-sequence database, the configuration values, the event timers (and the NF-wave programs,
// whose handle can never be used again).
const CloseFn kClose[] = {
    closeLightSeqDb,
    closeConfiguration,
    closeTimers,
    closeNfWave,
};

// What resetForTests() discards, besides the initialisation.
const ResetFn kReset[] = {
    resetPcb, resetConnections, resetConfiguration, resetLightSeqDb, resetTimers, resetNfWave,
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

void resetModules() {
    for (ResetFn f : kReset)
        if (f) f();
}

}  // namespace opx
