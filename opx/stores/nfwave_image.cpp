/*
 * Checks programs against their ranges and packs each into an eight-byte flash slot and back. The
 * wave decides which fields count, and the ranges in check are tight enough that encodeSlot's
 * narrowing casts lose nothing.
 */
#include "stores/nfwave_image.h"

#include "common/checksum.h"

namespace opx::nfwave {

namespace {
bool within(int32_t v, int32_t lo, int32_t hi) {
    return v >= lo && v <= hi;
}
}  // namespace

int32_t check(const Program &p) {
    if (!within(p.wave, 0, 3)) return 12002;
    if (!within(p.frequency, 10, 100)) return 12003;
    if (p.wave == 3 && !within(p.pulseWidth, 10, 500)) return 12004;
    if (!within(p.power, 0, 100)) return 12005;
    if (!within(p.duration, 600, 3600)) return 12006;
    if (p.wave != 3 && !within(p.puls, 1, 60)) return 12007;
    if (p.wave != 3 && !within(p.pause, 0, 9)) return 12008;
    return 0;
}

void encodeSlot(const Program &p, uint8_t *slot) {
    const bool pulse = p.wave == 3;
    slot[0] = uint8_t(p.wave);
    slot[1] = uint8_t(p.frequency);
    slot[2] = uint8_t(p.power);
    slot[3] = pulse ? 0 : uint8_t(p.pause);
    // Bytes 4-5 hold one of two values, told apart by the wave in slot[0]; a pulse width of up to
    // 500 would not fit in one byte.
    common::putLe16(slot + 4, uint16_t(pulse ? p.pulseWidth : p.puls));
    common::putLe16(slot + 6, uint16_t(p.duration));
}

Program decodeSlot(const uint8_t *slot) {
    Program p;
    p.wave = slot[0];
    p.frequency = slot[1];
    p.power = slot[2];
    p.duration = common::le16(slot + 6);
    if (p.wave == 3) {
        p.pulseWidth = common::le16(slot + 4);
    } else {
        p.puls = common::le16(slot + 4);
        p.pause = slot[3];
    }
    return p;
}

}  // namespace opx::nfwave
