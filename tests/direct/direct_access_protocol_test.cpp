// The direct-access block protocol as pure byte functions: checksum, frames, answers, the
// palette block and the micro model's sequence image.
#include "direct/direct_access_protocol.h"

#include <gtest/gtest.h>

#include <numeric>

#include "common/checksum.h"
#include "direct/direct_access.h"

namespace {

using namespace da;

struct ChecksumCase {
    std::vector<uint8_t> bytes;
    uint8_t expected;
};

// Order matters: the running value is rotated left by one before each byte is XORed in. {1, 1} by
// hand: 0x01, rotated 0x02, XOR 1 gives 0x03; at the end rotated 0x06, XOR 0x03 gives 0x05, and
// the final rotation 0x0A.
TEST(DirectAccessProtocol, RotatingXorChecksum) {
    const ChecksumCase cases[] = {
        {{0x69, 0x30, 0, 0, 0, 0}, 0xE4},
        {{1, 1}, 0x0A},
        {{}, 0x00},
        // By hand: c = 0x80, rotated 0x01, XOR 0x80 gives 0x81, the final rotation 0x03.
        {{0x80}, 0x03},
    };
    for (const ChecksumCase &c : cases)
        EXPECT_EQ(da::checksum(c.bytes.data(), c.bytes.size()), c.expected) << c.bytes.size() << " bytes";
}

// A frame is 7 bytes: 0x69, the command, a little-endian 32-bit argument and the checksum of the
// six bytes before it. The second argument, 1 + 256 * 0x25 = 0x2501, fills two bytes, so a wrong
// byte order would show.
TEST(DirectAccessProtocol, CommandFrameLayout) {
    const auto f = da::commandFrame(0x30, 0);
    EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.end()), (std::vector<uint8_t>{0x69, 0x30, 0, 0, 0, 0, 0xE4}));
    const auto g = da::commandFrame(0x04, 1 + 256 * 0x25);
    EXPECT_EQ(g[1], 0x04);
    EXPECT_EQ(common::le32(&g[2]), 0x2501u);
    EXPECT_EQ(g[6], da::checksum(g.data(), 6));
}

TEST(DirectAccessProtocol, AnswerChecks) {
    uint8_t good[] = {1, 1, 0x42, 0x00, 0};
    good[4] = da::checksum(good, 4);
    EXPECT_TRUE(da::dataAnswerValid(good, 2));
    // The checksum is made to fit, so only the 1, 2 in place of 1, 1 can cause the refusal; badSum
    // has good start bytes and one wrong checksum bit.
    uint8_t badStart[] = {1, 2, 0x42, 0x00, 0};
    badStart[4] = da::checksum(badStart, 4);
    EXPECT_FALSE(da::dataAnswerValid(badStart, 2));
    uint8_t badSum[] = {1, 1, 0x42, 0x00, uint8_t(good[4] ^ 1)};
    EXPECT_FALSE(da::dataAnswerValid(badSum, 2));
}

TEST(DirectAccessProtocol, PaletteBlockPlacesEachColourAtItsPosition) {
    std::vector<PaletteEntry> colours = {
        {13, 63, 0, 32},
        {64, 1, 2, 3},   // no such position: left out
        {63, 0, 70, 0},  // the last position; a component above 63 goes out as 63
    };
    const auto block = da::paletteBlock(colours);
    std::vector<uint8_t> expected(512, 0);
    // Position p starts at byte 3 * p: 13 gives 39 to 41, 63 gives 189 to 191. Position 64 would
    // start at 192, which has to stay zero.
    expected[39] = 63;
    expected[40] = 0;
    expected[41] = 32;
    expected[189] = 0;
    expected[190] = 63;
    expected[191] = 0;
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.end()), expected);
}

struct ImageCase {
    size_t length;
    size_t imageSize;
};

TEST(DirectAccessProtocol, SequenceImageHeaderAndBlocks) {
    // A 64-byte header comes first and the sum is rounded up to 512-byte blocks: 448 + 64 = 512
    // just fits, 449 needs a second block, 7616 + 64 = 7680 is exactly 15.
    const ImageCase cases[] = {{1, 512}, {448, 512}, {449, 1024}, {7616, 7680}};
    for (const ImageCase &c : cases) {
        std::vector<uint8_t> seq(c.length);
        std::iota(seq.begin(), seq.end(), uint8_t(20));
        const auto image = da::sequenceImage("1012345", seq.data(), seq.size(), 0x12345678);
        ASSERT_EQ(image.size(), c.imageSize) << c.length;
        EXPECT_EQ(std::string(image.begin(), image.begin() + 31), "1012345" + std::string(24, ' '));
        EXPECT_EQ(image[31], 0);
        EXPECT_EQ(common::le32(&image[32]), 0x12345678u);
        EXPECT_EQ(common::le32(&image[36]), 0u);
        EXPECT_EQ(common::le16(&image[40]), c.length);
        EXPECT_TRUE(std::all_of(image.begin() + 42, image.begin() + 64, [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(std::equal(seq.begin(), seq.end(), image.begin() + 64));
        EXPECT_TRUE(
            std::all_of(image.begin() + 64 + long(c.length), image.end(), [](uint8_t b) { return b == 0; }));
    }
}

TEST(DirectAccessProtocol, SequenceNameIsCutAndConverted) {
    const uint8_t seq[] = {20};
    const auto image = da::sequenceImage("Größe einer sehr langen Sequenzbezeichnung", seq, 1, 0);
    // Windows-1252 on the wire, at most 31 characters, the zero byte after them.
    EXPECT_EQ(image[2], 0xF6);
    EXPECT_EQ(image[3], 0xDF);
    // The literal is split because an e straight after \xDF would be read as one more hex digit.
    EXPECT_EQ(std::string(image.begin(), image.begin() + 31),
              "Gr\xF6\xDF"
              "e einer sehr langen Sequenz");
    EXPECT_EQ(image[31], 0);
}

struct FirmwareCase {
    const char *text;
    int64_t number;
};

TEST(DirectAccessProtocol, FirmwareNumberJoinsTheDigits) {
    // The minor number is padded to two digits and the build appended as it stands: 1.1.351 gives
    // 1, 01, 351 = 101351, and 2.00.7 gives 2, 00, 7 = 2007. Text without all three parts gives 0.
    const FirmwareCase cases[] = {
        {"1.01.351", 101351}, {"1.01.350", 101350}, {"2.00.7", 2007}, {"1.1.351", 101351}, {"", 0},
        {"1.01", 0},
    };
    for (const FirmwareCase &c : cases) EXPECT_EQ(firmwareNumber(c.text), c.number) << c.text;
    DirectIdentity id;
    id.major = 1;
    id.minor = 1;
    id.build = 351;
    EXPECT_EQ(id.versionText(), "1.01.351");
}

}  // namespace
