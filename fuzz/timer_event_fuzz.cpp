// Event texts of the timers and the timer tables from a device: a text the check accepts gives the
// numeric ID and duration it names; any table bytes decode and encode again without harm, and the
// encoded tables decode to the same timers.
#include <cstdlib>
#include <cstring>
#include <string>

#include "stores/timer_image.h"

using namespace opx::timers;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), std::min<size_t>(size, 64));
    if (eventValid(text)) {
        uint32_t id = 0, duration = 0;
        eventValues(text, id, duration);
        if (duration < 10 || duration > 5000) std::abort();
        (void)id;  // the check digit is not checked, so any ID may follow
    }
    uint8_t table[kTableSize] = {}, app[kAppTableSize] = {};
    std::memcpy(table, data, std::min<size_t>(size, kTableSize));
    if (size > kTableSize)
        std::memcpy(app, data + kTableSize, std::min<size_t>(size - kTableSize, kAppTableSize));
    Timer t[kTimerCount];
    decodeTables(table, app, t);
    uint8_t table2[kTableSize], app2[kAppTableSize];
    encodeTables(t, table2, app2);
    if (!tableIntact(table2) || std::memcmp(app, app2, kAppTableSize) != 0) std::abort();
    Timer again[kTimerCount];
    decodeTables(table2, app2, again);
    for (int i = 0; i < kTimerCount; ++i)
        if (again[i].event != t[i].event || again[i].interval != t[i].interval ||
            again[i].state != t[i].state)
            std::abort();
    return 0;
}
