/*
 * Runs a gate's checks in a fixed order and ends at the first failure, so later checks can rely on
 * earlier ones: the state and the capability are read only after connectionArg has given a
 * connection.
 */
#include "frame/entry.h"

#include "frame/runtime.h"

namespace opx {

bool admit(const Gate &g, uintptr_t handle, std::initializer_list<const void *> pointers, Connection *&c) {
    if (g.clears) clearError();
    if (g.init && !initCheck(2)) return false;
    if (g.reach != Reach::none) {
        c = connectionArg(handle);
        if (!c) return false;
        const bool stateBad = (g.reach == Reach::open && c->state == kStateNotConnected) ||
                              (g.reach == Reach::connected && c->state != kStateConnected);
        if (stateBad) {
            setError(6);
            return false;
        }
        // hasCapability is false without a profile, so a gate that needs nothing must skip the
        // test.
        if (g.needs != kCapNone && !requireCapability(*c, g.needs)) return false;
    }
    for (const void *p : pointers)
        if (!p) {
            setError(1017);
            return false;
        }
    return true;
}

void exceptionCaught() noexcept {
    try {
        // Storing the text may itself throw when memory is short, hence the inner try.
        setError(3);
    } catch (...) {
        // Not even the message could be stored: the code alone tells the caller.
        rt().lastErrorText.clear();
        rt().lastError = 3;
    }
}

bool hasCapability(const Connection &c, uint32_t capability) {
    return c.profile && (c.profile->capabilities & capability) == capability;
}

bool requireCapability(const Connection &c, uint32_t capability) {
    if (hasCapability(c, capability)) return true;
    setError(5);
    return false;
}

}  // namespace opx
