#pragma once
// Small parsing helpers of the simulator (not part of its API).
#include <cstdint>
#include <string>

namespace sim::detail {

// Decimal or 0x-hex unsigned number, whole string.
bool parseUint(const std::string &s, uint64_t &out);
bool parseDouble(const std::string &s, double &out);

}  // namespace sim::detail
