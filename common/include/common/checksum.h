#pragma once
// 8-bit checksums of the wire protocols and little-endian helpers.
#include <cstddef>
#include <cstdint>

namespace common {

inline uint8_t sum8(const uint8_t *p, size_t n) {
    unsigned s = 0;
    for (size_t i = 0; i < n; ++i) s += p[i];
    return uint8_t(s);
}
// Two's complement of the 8-bit sum: the bytes plus this value add up to 0 modulo 256.
inline uint8_t negSum8(const uint8_t *p, size_t n) {
    return uint8_t(0x100 - sum8(p, n));
}

inline uint16_t le16(const uint8_t *p) {
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t le32(const uint8_t *p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void putLe16(uint8_t *p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void putLe32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

}  // namespace common
