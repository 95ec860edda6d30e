#pragma once
// The NF-wave program table in the device's flash (endpoint class 4, 0xC0000): eight slots of
// eight bytes. Pure functions; the transfers live in nfwave.cpp.
#include <cstdint>

namespace opx::nfwave {

constexpr uint32_t kAddress = 0xC0000;
constexpr int kSlots = 8;
constexpr int kImageSize = 64;

struct Program {
    int32_t wave = 0;
    int32_t frequency = 0;
    int32_t pulseWidth = 0;  // wave 3 only
    int32_t power = 0;
    int32_t duration = 0;
    int32_t puls = 0;   // waves 0-2: on-time of the interval
    int32_t pause = 0;  // waves 0-2: pause of the interval
};

// The first range a program breaks, as its error code (12002-12008), or 0. Fields that do not
// apply to the program's wave are not checked.
int32_t check(const Program &p);
// Slot bytes: wave, frequency, power, pause (0 for wave 3), puls or pulse width (16-bit),
// duration (16-bit).
void encodeSlot(const Program &p, uint8_t *slot);
// The values an 8-byte slot stands for: for wave 3 the pulse width (puls and pause 0), for the
// other waves puls and pause (pulse width 0).
Program decodeSlot(const uint8_t *slot);

}  // namespace opx::nfwave
