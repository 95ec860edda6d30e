#pragma once
// The wire trace: every byte in both directions with its virtual time, and the host's FT_Write
// and FT_Read chunks for convenient frame assertions.
#include <cstdint>
#include <vector>

#include "sim/faults.h"

namespace sim {

struct TraceEntry {
    uint64_t timeUs;  // when the byte had fully arrived at the other side
    int32_t device;   // device id
    Dir dir;
    uint8_t value;  // as on the wire (after injected faults)
    bool operator==(const TraceEntry &) const = default;
};

struct HostChunk {
    uint64_t timeUs;  // start of the call
    int32_t device;
    std::vector<uint8_t> bytes;
};

}  // namespace sim
