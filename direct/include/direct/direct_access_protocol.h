#pragma once
// The block protocol of the devices the program drives itself (microKORVEX, NFW-K50, QRM-A1,
// QRM-B2): command frames, answer checks and the images written into the device memory (MMA).
// Pure functions over byte buffers; the exchange with its attempts lives in direct_access.h.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace da {

inline constexpr uint32_t kBaud = 57600;
inline constexpr uint8_t kFrameStart = 0x69;  // "i"
inline constexpr size_t kFrameSize = 7;
inline constexpr size_t kBlockSize = 512;
inline constexpr size_t kAckSize = 3;                       // 1, 1 and one byte nobody checks
inline constexpr size_t kBlockAnswerSize = kBlockSize + 3;  // 1, 1, 512 data bytes, checksum

// Commands of the frame's second byte.
enum Command : uint8_t {
    kReadMode = 0x01,
    kSetMode = 0x02,
    kReadGlobal = 0x03,
    kWriteGlobal = 0x04,
    kReadInfo = 0x05,
    kWriteInfo = 0x06,
    kReadBlockArea2 = 0x10,
    kWriteBlockArea2 = 0x11,
    kFinishPalette = 0x30,
    kReadBlockArea1 = 0x40,
    kWriteBlockArea1 = 0x41,
};

// Bits of global data 1, the control byte.
enum ControlBit : uint8_t {
    kCtlTransferBegin = 0x01,
    kCtlTransferEnd = 0x02,
    kCtlStartOrShow = 0x04,  // start charging (micro model) / show the test colour (palette models)
    kCtlStopCharging = 0x08,
    kCtlCharging = 0x10,  // reads 1 while charging
    kCtlBeepOn = 0x20,
    kCtlBeepOff = 0x40,
    kCtlBeepIsOn = 0x80,  // reads 1 while the beep is on
};

// Global data and information values the program uses.
inline constexpr uint8_t kGlobalControl = 1;
inline constexpr uint8_t kGlobalBattery = 10;
inline constexpr uint8_t kInfoSerialLow = 0x10;
inline constexpr uint8_t kInfoSerialHigh = 0x14;
inline constexpr uint8_t kInfoMajor = 0x22;
inline constexpr uint8_t kInfoMinor = 0x23;
inline constexpr uint8_t kInfoBuild = 0x24;

// Rotating XOR: c = 0; per byte x: c ^= x, rotate c left by one, c ^= x; finally rotate once more.
uint8_t checksum(const uint8_t *data, size_t length);

// "i", command, value (32-bit little endian), checksum over the six bytes before it.
std::array<uint8_t, kFrameSize> commandFrame(uint8_t command, uint32_t value);

// The host takes an answer only when its first two bytes are both 1.
inline bool answerStartValid(const uint8_t *first2) {
    return first2[0] == 1 && first2[1] == 1;
}
// A data answer of n data bytes (2 + n + 1 bytes): valid start and checksum over the 2 + n bytes.
bool dataAnswerValid(const uint8_t *answer, size_t dataLength);

// One colour of a palette as the device holds it: position 0-63, components 6 bits.
struct PaletteEntry {
    uint8_t position = 0;
    uint8_t red = 0, green = 0, blue = 0;
};
using PaletteBlock = std::array<uint8_t, kBlockSize>;

// The 512-byte palette block: three bytes red, green, blue at offset 3 x position for every
// colour (positions above 63 left out, components above 63 as 63), zero everywhere else.
PaletteBlock paletteBlock(const std::vector<PaletteEntry> &colours);

// The micro model's sequence image: a 64-byte header (name in 31 blanks-filled characters and a
// zero byte, date value, 4 zero bytes, length 16-bit, 22 zero bytes) and the sequence, padded with
// zeros to whole blocks. The name is given in UTF-8 and goes out in Windows-1252.
inline constexpr size_t kSequenceHeaderSize = 64;
inline constexpr size_t kSequenceNameSize = 31;
inline constexpr size_t kMaxSequenceLength = 7616;  // so that the image fits in 15 blocks
std::vector<uint8_t> sequenceImage(const std::string &name, const uint8_t *sequence, size_t length,
                                   int32_t dateValue);

}  // namespace da
