#pragma once
// The simulator's clock. In virtual mode time only moves when someone advances it: sleeping
// costs no real time, and the simulated driver moves it forward by wire time and by read
// time-outs. In real-time mode it also follows the system's monotonic clock (for a library
// that runs on the system clock): real pauses are seen by the devices, while waits inside the
// driver (a silent read time-out) are still skipped instead of waited.
#include <atomic>
#include <cstdint>

#include "common/clock.h"

namespace sim {

class VirtualClock final : public common::Clock {
public:
    VirtualClock();

    uint64_t nowUs() override;
    void sleepUs(uint64_t us) override { advanceUs(us); }
    int32_t localDateValue() override;

    void advanceUs(uint64_t us);
    // Moves time forward to t (never backwards).
    void advanceTo(uint64_t t);
    // Back to time 0 (keeps the mode).
    void reset();

    // Real-time mode on/off. Switching on anchors the date to the system's local time.
    void setFollowRealTime(bool on);
    bool followsRealTime() const { return follow_.load(); }

    // The date value at time 0 (virtual mode default: 2024-01-01 00:00).
    void setDateAtZero(int32_t dateValue) { dateAtZero_.store(dateValue); }
    // Sets the calendar so that localDateValue() answers dateValue now.
    void setDateNow(int32_t dateValue);

private:
    uint64_t realUs() const;
    std::atomic<bool> follow_{false};
    std::atomic<uint64_t> offset_{0};    // virtual part of the time
    std::atomic<uint64_t> realBase_{0};  // system time that counts as real zero
    std::atomic<int32_t> dateAtZero_;
};

}  // namespace sim
