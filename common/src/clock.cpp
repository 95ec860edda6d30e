/*
 * Implements Clock on the system: a steady clock for ticks and the local time zone for dates,
 * shared as one instance.
 */
#include "common/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "common/date.h"

namespace common {

namespace {
class SystemClock final : public Clock {
public:
    uint64_t nowUs() override {
        using namespace std::chrono;
        return uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void sleepUs(uint64_t us) override { std::this_thread::sleep_for(std::chrono::microseconds(us)); }
    int32_t localDateValue() override {
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        // tm counts years from 1900 and months from 0, DateFields uses full years and months from
        // 1.
        DateFields f{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
        return toDateValue(f);
    }
};
}  // namespace

Clock &systemClock() {
    // Created on the first call, which C++ makes thread-safe.
    static SystemClock clock;
    return clock;
}

}  // namespace common
