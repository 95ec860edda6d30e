#pragma once
// SHA-256 (FIPS 180-4) over byte buffers: the checksum published beside downloadable programs.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace common {

class Sha256 {
public:
    Sha256();
    void update(const void *data, size_t n);
    std::array<uint8_t, 32> finish();

private:
    void block(const uint8_t *p);
    uint32_t h_[8];
    uint8_t buf_[64];
    size_t bufLen_ = 0;
    uint64_t total_ = 0;
};

// Lower-case hex of the digest of the whole buffer.
std::string sha256Hex(std::string_view data);

}  // namespace common
