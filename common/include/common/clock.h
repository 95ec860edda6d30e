#pragma once
// The one clock interface: every sleep, tick and "now" of the library, the simulator and the
// workbench goes through a Clock, so that tests can drive time. The shipped build uses
// systemClock().
#include <cstdint>

namespace common {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time in microseconds since an arbitrary start.
    virtual uint64_t nowUs() = 0;
    virtual void sleepUs(uint64_t us) = 0;
    // Local calendar time as a date value (seconds since 1970-01-01 00:00 local, no zone applied).
    virtual int32_t localDateValue() = 0;

    uint32_t tickMs() { return uint32_t(nowUs() / 1000); }
    void sleepMs(uint32_t ms) { sleepUs(uint64_t(ms) * 1000); }
};

Clock &systemClock();

}  // namespace common
