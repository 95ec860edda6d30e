/*
 * Builds and checks the byte layouts exchanged with the device: command frames, data answers, the
 * palette block and the sequence image. It does no input or output itself.
 */
#include "direct/direct_access_protocol.h"

#include <algorithm>

#include "common/checksum.h"
#include "common/cp1252.h"

namespace da {

namespace {
inline uint8_t rotl1(uint8_t c) {
    return uint8_t((c << 1) | (c >> 7));
}
}  // namespace

// For the single byte 0x01 the loop goes 1, 2, 3 and the last rotation gives 6. No data gives 0.
uint8_t checksum(const uint8_t *data, size_t length) {
    uint8_t c = 0;
    for (size_t i = 0; i < length; ++i) {
        c ^= data[i];
        c = rotl1(c);
        c ^= data[i];
    }
    return rotl1(c);
}

std::array<uint8_t, kFrameSize> commandFrame(uint8_t command, uint32_t value) {
    std::array<uint8_t, kFrameSize> f{};
    f[0] = kFrameStart;
    f[1] = command;
    common::putLe32(&f[2], value);
    f[6] = checksum(f.data(), 6);
    return f;
}

// The answer must hold dataLength + 3 bytes: two start bytes, the data and the checksum, which
// covers both.
bool dataAnswerValid(const uint8_t *answer, size_t dataLength) {
    return answerStartValid(answer) && checksum(answer, 2 + dataLength) == answer[2 + dataLength];
}

PaletteBlock paletteBlock(const std::vector<PaletteEntry> &colours) {
    PaletteBlock block{};
    for (const PaletteEntry &c : colours) {
        // Entries outside the 64 places are skipped. Position 5 fills bytes 15 to 17, a red of 200
        // is cut to 63, and a later entry for the same position wins.
        if (c.position >= 64) continue;
        const size_t at = size_t(c.position) * 3;
        block[at] = uint8_t(std::min<int>(c.red, 63));
        block[at + 1] = uint8_t(std::min<int>(c.green, 63));
        block[at + 2] = uint8_t(std::min<int>(c.blue, 63));
    }
    return block;
}

std::vector<uint8_t> sequenceImage(const std::string &name, const uint8_t *sequence, size_t length,
                                   int32_t dateValue) {
    const size_t used = kSequenceHeaderSize + length;
    // Rounded up to whole blocks, with zeros after the sequence: one byte over a block takes two.
    std::vector<uint8_t> image((used + kBlockSize - 1) / kBlockSize * kBlockSize, 0);
    std::string wire = common::utf8ToCp1252(name);
    // Cut after the conversion, when each character is one byte, so none is split.
    if (wire.size() > kSequenceNameSize) wire.resize(kSequenceNameSize);
    std::fill(image.begin(), image.begin() + kSequenceNameSize, uint8_t(' '));
    std::copy(wire.begin(), wire.end(), image.begin());
    image[kSequenceNameSize] = 0;
    common::putLe32(&image[32], uint32_t(dateValue));
    common::putLe16(&image[40], uint16_t(length));
    if (length) std::copy(sequence, sequence + length, image.begin() + kSequenceHeaderSize);
    return image;
}

}  // namespace da
