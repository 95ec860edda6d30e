#pragma once
// The one way in from the C interface. Every export runs its body through enter(), which clears
// the last error, makes the checks the export asks for in a fixed order and catches whatever the
// body throws:
//
//   1. initialised (error 2), unless the gate leaves it out;
//   2. the connection handle: one the library handed out and has not closed (1002);
//   3. the connection's state: not 0 (open) or 1 (connected), error 6;
//   4. the capability of the connection's device profile (5);
//   5. the pointers the caller must pass (1017).
//
// An exception leaving the body (running out of memory above all) sets error 3 and gives the
// export's failure value, so nothing but a result ever crosses the C interface.
//
//   OPX_API uint8_t OPX_CALL OPX_ReadDeviceTime(OPX_CONNECTION connection, int32_t *date) {
//       return enter(onConnected(kCapClock), connection, {date}, uint8_t(0), [&](Connection &c) { ... });
//   }
#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "access/connection.h"
#include "access/profile.h"

namespace opx {

enum class Reach : uint8_t {
    none,       // the export takes no connection
    handle,     // a handle the library handed out, without the init check
    known,      // initialised and a handle the library handed out
    open,       // ... whose connection is not in state 0
    connected,  // ... whose connection is connected and identified (state 1)
};

struct Gate {
    Reach reach = Reach::none;
    uint32_t needs = kCapNone;  // a capability of the device profile
    bool init = true;           // the init check (for Reach::none and Reach::known and beyond)
    bool clears = true;         // the last error is cleared first
};

// Exports without a connection: with or without the init check.
constexpr Gate library() {
    return Gate{Reach::none, kCapNone, true, true};
}
constexpr Gate anytime() {
    return Gate{Reach::none, kCapNone, false, true};
}
// Exports that leave the last error as it is (the error and version queries).
constexpr Gate untouched() {
    return Gate{Reach::none, kCapNone, false, false};
}
// Exports with a connection.
constexpr Gate onAnyHandle() {
    return Gate{Reach::handle, kCapNone, false, true};
}
constexpr Gate onKnown(uint32_t needs = kCapNone) {
    return Gate{Reach::known, needs, true, true};
}
constexpr Gate onOpen(uint32_t needs = kCapNone) {
    return Gate{Reach::open, needs, true, true};
}
constexpr Gate onConnected(uint32_t needs = kCapNone) {
    return Gate{Reach::connected, needs, true, true};
}

// The checks of a gate; false with the error set. c receives the connection (Reach other than
// none).
bool admit(const Gate &g, uintptr_t handle, std::initializer_list<const void *> pointers, Connection *&c);
// Sets error 3 after an exception; never throws.
void exceptionCaught() noexcept;

// True when the connection's device profile has the capability.
bool hasCapability(const Connection &c, uint32_t capability);
// The same, setting error 5 when it has not.
bool requireCapability(const Connection &c, uint32_t capability);

template <class R, class Body>
R enter(const Gate &g, uintptr_t handle, std::initializer_list<const void *> pointers, R failure,
        Body &&body) noexcept {
    try {
        Connection *c = nullptr;
        if (!admit(g, handle, pointers, c)) return failure;
        if constexpr (std::is_invocable_v<Body &, Connection &>) {
            return R(body(*c));
        } else {
            return R(body());
        }
    } catch (...) {
        exceptionCaught();
        return failure;
    }
}

template <class R, class Body>
R enter(const Gate &g, uintptr_t handle, R failure, Body &&body) noexcept {
    return enter(g, handle, {}, failure, static_cast<Body &&>(body));
}

template <class R, class Body>
R enter(const Gate &g, R failure, Body &&body) noexcept {
    return enter(g, 0, {}, failure, static_cast<Body &&>(body));
}

}  // namespace opx
