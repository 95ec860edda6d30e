// The NF-wave program table comes from the device's flash: any 64 bytes must decode without harm;
// a slot that passes the checks is written back to the same bytes the device would keep for it,
// and decodes again to the same program.
#include <cstdlib>
#include <cstring>

#include "stores/nfwave_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    uint8_t table[opx::nfwave::kImageSize] = {};
    std::memcpy(table, data, size < sizeof table ? size : sizeof table);
    for (int i = 0; i < opx::nfwave::kSlots; ++i) {
        const opx::nfwave::Program p = opx::nfwave::decodeSlot(table + 8 * i);
        if (opx::nfwave::check(p) != 0) continue;
        uint8_t slot[8];
        opx::nfwave::encodeSlot(p, slot);
        const opx::nfwave::Program q = opx::nfwave::decodeSlot(slot);
        if (q.wave != p.wave || q.frequency != p.frequency || q.power != p.power ||
            q.duration != p.duration || q.pulseWidth != p.pulseWidth || q.puls != p.puls ||
            q.pause != p.pause)
            std::abort();
        if (opx::nfwave::check(q) != 0) std::abort();
    }
    return 0;
}
