#pragma once
// Turns fuzzer bytes into Intel HEX text whose records mostly have correct checksums, so that the
// readers get past the checksum into their record handling, end records and images; the raw
// bytes are fed to the readers as well. One step per opcode byte:
//   0-3 data record (count, address and data from the input), 4 extended address record,
//   5 end record, 6 record of another type, 7 a raw piece of text.
// Flags of the opcode byte damage the record: wrong checksum, cut short, no line end, blanks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hex_image.h"

namespace fwfuzz {

class Input {
public:
    Input(const uint8_t *data, size_t size) : p_(data), n_(size) {}
    bool empty() const { return i_ >= n_; }
    uint8_t byte() { return i_ < n_ ? p_[i_++] : 0; }

private:
    const uint8_t *p_;
    size_t n_, i_ = 0;
};

// anyCount: false for firmware images (counts mostly multiples of 4), true for dumps.
inline std::string hexFromRecipe(const uint8_t *data, size_t size, bool anyCount) {
    Input in(data, size);
    std::string text;
    while (!in.empty()) {
        const uint8_t op = in.byte();
        std::string record;
        switch (op & 7) {
            case 0:
            case 1:
            case 2:
            case 3: {
                const uint8_t c = in.byte();
                const size_t count = anyCount ? c % 64 : (c & 0x80 ? c % 13 : 4 * (c % 9));
                const uint16_t address = uint16_t(in.byte() << 8 | in.byte());
                std::vector<uint8_t> bytes(count);
                for (uint8_t &b : bytes) b = in.byte();
                record = fwtest::hexRecord(0, address, bytes);
                break;
            }
            case 4: {
                const uint8_t hi = in.byte(), lo = in.byte();
                record = fwtest::hexRecord(4, 0, {uint8_t(hi & 0x3F), lo});  // far addresses now and then
                break;
            }
            case 5:
                record = fwtest::endRecord();
                break;
            case 6:
                record = fwtest::hexRecord(uint8_t(in.byte() % 8), 0, {in.byte(), in.byte()});
                break;
            default: {
                const size_t n = in.byte() % 16;
                for (size_t k = 0; k < n; ++k) record += char(in.byte());
                break;
            }
        }
        if (op & 0x08 && record.size() > 2) record[record.size() - 1] ^= 1;  // checksum wrong
        if (op & 0x10 && record.size() > 1) {                                // cut short
            const size_t cut = 1 + in.byte() % 8;
            record.resize(record.size() - (cut < record.size() ? cut : record.size() - 1));
        }
        if (op & 0x20) record = " " + record + "\t";
        text += record;
        if (!(op & 0x40)) text += "\r\n";
    }
    return text;
}

}  // namespace fwfuzz
