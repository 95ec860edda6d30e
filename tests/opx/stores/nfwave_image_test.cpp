// NF-wave program checks and table slots, on byte buffers only.
#include "stores/nfwave_image.h"

#include <gtest/gtest.h>

#include "common/checksum.h"

namespace {

using namespace opx::nfwave;

// The codes 12002 to 12008 follow the field order wave, frequency, pulse width, power, duration,
// puls, pause, and the first field out of range decides. Rows sit on a limit or one step past it:
// frequency 10 passes, 9 gives 12003. Pulse width counts for wave 3 only, puls and pause for the
// others.
TEST(NfWaveImage, RangesInOrder) {
    struct Case {
        Program p;
        int32_t code;
    } cases[] = {
        {{0, 10, 0, 0, 600, 1, 0}, 0},       {{2, 100, 0, 100, 3600, 60, 9}, 0},
        {{3, 50, 10, 50, 600, 0, 0}, 0},     {{3, 50, 500, 50, 600, 99, 99}, 0},  // puls, break not checked
        {{0, 50, 0, 50, 600, 5, 5}, 0},                                           // pulse width not checked
        {{4, 50, 0, 50, 600, 5, 5}, 12002},  {{-1, 50, 0, 50, 600, 5, 5}, 12002},
        {{0, 9, 0, 50, 600, 5, 5}, 12003},   {{0, 101, 0, 50, 600, 5, 5}, 12003},
        {{3, 50, 9, 50, 600, 0, 0}, 12004},  {{3, 50, 501, 50, 600, 0, 0}, 12004},
        {{0, 50, 0, -1, 600, 5, 5}, 12005},  {{0, 50, 0, 101, 600, 5, 5}, 12005},
        {{0, 50, 0, 50, 599, 5, 5}, 12006},  {{0, 50, 0, 50, 3601, 5, 5}, 12006},
        {{0, 50, 0, 50, 600, 0, 5}, 12007},  {{1, 50, 0, 50, 600, 61, 5}, 12007},
        {{0, 50, 0, 50, 600, 5, -1}, 12008}, {{2, 50, 0, 50, 600, 5, 10}, 12008},
        {{9, 0, 0, 999, 0, 0, 0}, 12002},    {{0, 0, 0, 999, 0, 0, 0}, 12003},  // first failure wins
        {{0, 0, 0, 0, 0, 0, 0}, 12003},                                         // an empty slot
    };
    for (const Case &c : cases) {
        // Prints the fields in initializer order, so a failing row can be found in the table.
        SCOPED_TRACE(::testing::Message()
                     << c.p.wave << "/" << c.p.frequency << "/" << c.p.pulseWidth << "/" << c.p.power << "/"
                     << c.p.duration << "/" << c.p.puls << "/" << c.p.pause);
        EXPECT_EQ(check(c.p), c.code);
    }
}

// Bytes 4 and 5 are shared: they hold the pulse width for wave 3, otherwise puls.
TEST(NfWaveImage, SlotsByWave) {
    uint8_t slot[8];
    encodeSlot({1, 77, 123, 88, 1800, 45, 7}, slot);
    EXPECT_EQ(slot[0], 1);
    EXPECT_EQ(slot[1], 77);
    EXPECT_EQ(slot[2], 88);
    EXPECT_EQ(slot[3], 7);
    EXPECT_EQ(common::le16(slot + 4), 45);
    EXPECT_EQ(common::le16(slot + 6), 1800);
    Program p = decodeSlot(slot);
    EXPECT_EQ(p.wave, 1);
    EXPECT_EQ(p.puls, 45);
    EXPECT_EQ(p.pause, 7);
    // The 123 passed in has no place in a wave 1 slot, so it comes back as 0.
    EXPECT_EQ(p.pulseWidth, 0);

    encodeSlot({3, 20, 480, 10, 3600, 45, 7}, slot);
    // The buffer still held pause 7 from the first encoding, so the zero must really be written.
    EXPECT_EQ(slot[3], 0);
    // 480 is 0x01E0, which needs both bytes.
    EXPECT_EQ(common::le16(slot + 4), 480);
    EXPECT_EQ(common::le16(slot + 6), 3600);
    p = decodeSlot(slot);
    EXPECT_EQ(p.wave, 3);
    EXPECT_EQ(p.pulseWidth, 480);
    EXPECT_EQ(p.puls, 0);
    EXPECT_EQ(p.pause, 0);
}

}  // namespace
