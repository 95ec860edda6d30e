// The local index: whatever a damaged file holds is read or refused, and what was read is written
// back and read again unchanged.
#include <cstdlib>

#include "core/ksq_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> lines;
    if (!wb::parseLocalIndex(bytes, lines)) return 0;
    std::vector<std::string> back;
    if (!wb::parseLocalIndex(wb::serializeLocalIndex("V2.25", 1, lines), back) || back != lines) std::abort();
    return 0;
}
