/*
 * Keeps a microsecond time that callers can move forward: offset_, plus the steady-clock time
 * since realBase_ while real time is followed. The date is a base in seconds added to that time,
 * so advancing moves both.
 */
#include "sim/virtual_clock.h"

#include <chrono>

namespace sim {

namespace {
constexpr int32_t kDefaultDate = 1704067200;  // 2024-01-01 00:00
}

VirtualClock::VirtualClock() : dateAtZero_(kDefaultDate) {}

uint64_t VirtualClock::realUs() const {
    using namespace std::chrono;
    return uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

uint64_t VirtualClock::nowUs() {
    uint64_t t = offset_.load();
    if (follow_.load()) t += realUs() - realBase_.load();
    return t;
}

int32_t VirtualClock::localDateValue() {
    return dateAtZero_.load() + int32_t(nowUs() / 1000000);
}

void VirtualClock::advanceUs(uint64_t us) {
    offset_.fetch_add(us);
}

void VirtualClock::advanceTo(uint64_t t) {
    uint64_t n = nowUs();
    if (t > n) offset_.fetch_add(t - n);
}

void VirtualClock::reset() {
    offset_.store(0);
    realBase_.store(realUs());
}

void VirtualClock::setFollowRealTime(bool on) {
    if (on == follow_.load()) return;
    // The time is read under the old mode and becomes the new offset, so nowUs() carries on
    // without a jump.
    uint64_t n = nowUs();
    realBase_.store(realUs());
    offset_.store(n);
    follow_.store(on);
    if (on) setDateNow(common::systemClock().localDateValue());
}

void VirtualClock::setDateNow(int32_t dateValue) {
    // Elapsed seconds are taken off because localDateValue() adds them again.
    dateAtZero_.store(dateValue - int32_t(nowUs() / 1000000));
}

}  // namespace sim
