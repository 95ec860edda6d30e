#pragma once
// Version record (5 bytes, packed) and version quad.
#include <cstdint>
#include <string>

namespace common {

#pragma pack(push, 1)
struct VersionRecord {
    uint8_t major;
    uint8_t minor;
    uint8_t patch;
    uint16_t build;
};
#pragma pack(pop)
static_assert(sizeof(VersionRecord) == 5, "version record is 5 packed bytes");

// major * 100000000000 + minor * 100000000 + patch * 100000 + build; larger is newer.
inline int64_t versionQuad(const VersionRecord &v) {
    return int64_t(v.major) * 100000000000LL + int64_t(v.minor) * 100000000LL + int64_t(v.patch) * 100000LL +
           int64_t(v.build);
}

// Replaces "%ma", "%mi", "%pa" and "%bu" (in that order) by the decimal fields.
std::string formatVersion(const VersionRecord &v, const std::string &format);

}  // namespace common
