/*
 * Parses a complete string as a number; on failure the functions return false and leave the output
 * untouched.
 */
#include "util.h"

#include <cerrno>
#include <cstdlib>

namespace sim::detail {

bool parseUint(const std::string &s, uint64_t &out) {
    if (s.empty() || s[0] == '-' || s[0] == '+' || s[0] == ' ') return false;
    errno = 0;
    char *end = nullptr;
    // Base 0 lets the prefix decide: "0x10" gives 16, and a leading zero means octal, so "010"
    // gives 8.
    unsigned long long v = std::strtoull(s.c_str(), &end, 0);
    if (errno != 0 || end == s.c_str() || *end != '\0') return false;
    out = v;
    return true;
}

bool parseDouble(const std::string &s, double &out) {
    if (s.empty()) return false;
    errno = 0;
    char *end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (errno != 0 || end == s.c_str() || *end != '\0') return false;
    out = v;
    return true;
}

}  // namespace sim::detail
