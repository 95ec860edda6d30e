// The eight event timers of a connection in memory and their transfer (timer_image.h).
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "access/device.h"
#include "frame/entry.h"
#include "frame/runtime.h"
#include "opx.h"
#include "stores/stores.h"
#include "stores/timer_image.h"
#include "transport/transport.h"

namespace opx {

namespace {

using timers::Timer;
using TimerSet = Timer[timers::kTimerCount];

struct Timers {
    TimerSet t;
};

std::map<uintptr_t, Timers> &timerLists() {
    static std::map<uintptr_t, Timers> m;
    return m;
}

// The connection's timers; a timer nobody set or read yet is all zero.
TimerSet &timersOf(const Connection &c) {
    return timerLists()[c.handle].t;
}

bool timerDevice(const Connection &c) {
    return requireCapability(c, kCapTimers);
}

bool timerNumber(int32_t n) {
    if (n >= 0 && n < timers::kTimerCount) return true;
    setError(9001);
    return false;
}

// A timer device and a valid timer number; nullptr otherwise (error set).
Timer *timerArg(Connection &c, int32_t n) {
    if (!timerDevice(c) || !timerNumber(n)) return nullptr;
    return &timersOf(c)[n];
}

// The number getters give 0 before OPX_Init and -1 for every other refusal.
int32_t timerValue(uintptr_t handle, int32_t n, int32_t Timer::*field) {
    return enter(onKnown(), handle, rt().initialised ? int32_t(-1) : int32_t(0), [&](Connection &c) {
        const Timer *t = timerArg(c, n);
        return t ? t->*field : -1;
    });
}

bool readTimers(Connection &c) {
    std::vector<uint8_t> table(timers::kTableSize, 0), app(timers::kAppTableSize, 0);
    if (!etpSetTask(c, 0, 0, 0) || !etpSetAccess(c, 1) ||
        !etpRead(c, 4, timers::kTableAddress, table.data(), timers::kTableSize, nullptr) ||
        !etpRead(c, 4, timers::kAppAddress, app.data(), timers::kAppTableSize, nullptr) ||
        !etpSetTask(c, 1, 2, 1))
        return false;
    if (!timers::tableIntact(table.data())) {
        setError(9005);
        return false;
    }
    timers::decodeTables(table.data(), app.data(), timersOf(c));
    return true;
}

// The table's marker goes first and last: it is zeroed before anything else, the app data and the
// timer entries follow, and the marker is written again at the end. A write cut off anywhere
// leaves either the old timers whole or a table the next read reports as damaged (9005), never new
// entries beside old app data; a completed write leaves the same bytes as one pass would.
bool writeTimers(Connection &c) {
    std::vector<uint8_t> table(timers::kTableSize, 0), app(timers::kAppTableSize, 0);
    timers::encodeTables(timersOf(c), table.data(), app.data());
    const uint8_t zeros[timers::kMarkerSize] = {};
    const uint32_t entries = timers::kTableAddress + timers::kMarkerSize;
    auto writeTables = [&] {
        return etpWrite(c, 4, timers::kTableAddress, zeros, timers::kMarkerSize, nullptr) &&
               etpWrite(c, 4, timers::kAppAddress, app.data(), timers::kAppTableSize, nullptr) &&
               etpWrite(c, 4, entries, table.data() + timers::kMarkerSize,
                        timers::kTableSize - timers::kMarkerSize, nullptr) &&
               etpWrite(c, 4, timers::kTableAddress, table.data(), timers::kMarkerSize, nullptr);
    };
    if (!etpSetTask(c, 0, 0, 0) || !etpSetAccess(c, 1) || !writeTables()) return false;
    // With verification the tables are read back; tables that differ are written once more, and
    // when they still differ the marker is taken away, so that the timers read as damaged rather
    // than as something nobody set.
    for (int attempt = 1; rt().verifyWrites; ++attempt) {
        std::vector<uint8_t> tableBack(timers::kTableSize, 0), appBack(timers::kAppTableSize, 0);
        if (!etpRead(c, 4, timers::kTableAddress, tableBack.data(), timers::kTableSize, nullptr) ||
            !etpRead(c, 4, timers::kAppAddress, appBack.data(), timers::kAppTableSize, nullptr))
            return false;
        if (tableBack == table && appBack == app) break;
        if (attempt == 2) {
            if (!etpWrite(c, 4, timers::kTableAddress, zeros, timers::kMarkerSize, nullptr)) return false;
            setError(9007);
            return false;
        }
        if (!writeTables()) return false;
    }
    // Configuration variable 4 is cleared after every timer write; the configuration write hands
    // the device back. A configuration that could not be read is not written back, so that stale
    // values never replace the device's own. The timers are on the device by now, and a failure
    // here says so.
    const uintptr_t h = c.handle;
    if (!OPX_ReadConfiguration(h) || !OPX_SetConfigValue(h, 4, "0") || !OPX_WriteConfiguration(h)) {
        setError(9006);
        return false;
    }
    return true;
}

}  // namespace

bool initTimers() {
    timerLists().clear();
    return true;
}

void closeTimers(Connection &c) {
    timerLists().erase(c.handle);
}

void resetTimers() {
    timerLists().clear();
}

size_t timerRecordsHeld(uintptr_t handle) {
    return timerLists().count(handle) ? size_t(timers::kTimerCount) : 0;
}

}  // namespace opx

using namespace opx;

extern "C" {

OPX_API uint8_t OPX_CALL OPX_ReadTimer(OPX_CONNECTION connection) {
    return enter(onConnected(kCapTimers), connection, uint8_t(0),
                 [&](Connection &c) { return readTimers(c); });
}

OPX_API uint8_t OPX_CALL OPX_WriteTimer(OPX_CONNECTION connection) {
    return enter(onConnected(kCapTimers), connection, uint8_t(0),
                 [&](Connection &c) { return writeTimers(c); });
}

OPX_API uint8_t OPX_CALL OPX_SetTimer(OPX_CONNECTION connection, int32_t timer, int32_t state, int32_t time,
                                      int32_t interval, int32_t maxReleases, const char *event,
                                      const uint8_t *appData, int32_t appDataLength) {
    return enter(onKnown(), connection, uint8_t(0), [&](Connection &c) {
        Timer *t = timerArg(c, timer);
        if (!t) return false;
        if (maxReleases < 0 || maxReleases > 65535) {
            setError(9002);
            return false;
        }
        if (appData && appDataLength > timers::kAppDataSize) {
            setError(9003);
            return false;
        }
        if (!event || !timers::eventValid(event)) {
            setError(9004);
            return false;
        }
        t->state = state;
        t->time = time;
        t->interval = interval;
        t->maxReleases = maxReleases;
        t->event = event;
        if (appData && appDataLength >= 1) std::memcpy(t->app.data(), appData, size_t(appDataLength));
        return true;
    });
}

OPX_API int32_t OPX_CALL OPX_GetTimerState(OPX_CONNECTION connection, int32_t timer) {
    return timerValue(connection, timer, &Timer::state);
}

OPX_API int32_t OPX_CALL OPX_GetTimerTime(OPX_CONNECTION connection, int32_t timer) {
    return timerValue(connection, timer, &Timer::time);
}

OPX_API int32_t OPX_CALL OPX_GetTimerInterval(OPX_CONNECTION connection, int32_t timer) {
    return timerValue(connection, timer, &Timer::interval);
}

OPX_API int32_t OPX_CALL OPX_GetTimerMaxTrigger(OPX_CONNECTION connection, int32_t timer) {
    return timerValue(connection, timer, &Timer::maxReleases);
}

OPX_API const char *OPX_CALL OPX_GetTimerEvent(OPX_CONNECTION connection, int32_t timer) {
    static std::string buffer;
    buffer.clear();
    return enter(onKnown(), connection, buffer.c_str(), [&](Connection &c) {
        if (const Timer *t = timerArg(c, timer)) buffer = t->event;
        return buffer.c_str();
    });
}

OPX_API uint8_t OPX_CALL OPX_GetTimerAppData(OPX_CONNECTION connection, int32_t timer, uint8_t *buffer,
                                             int32_t length) {
    return enter(onKnown(), connection, uint8_t(0), [&](Connection &c) {
        const Timer *t = timerArg(c, timer);
        if (!t) return false;
        if (length > timers::kAppDataSize) {
            setError(9003);
            return false;
        }
        if (buffer && length >= 1) std::memcpy(buffer, t->app.data(), size_t(length));
        return true;
    });
}

}  // extern "C"
