// The RTT engine answers the exact frames of the register protocol.
#include "sim_fixture.h"

using namespace simtest;

namespace {

class RttTest : public SimFixture {
protected:
    void SetUp() override {
        SimFixture::SetUp();
        auto d = std::make_shared<sim::RttDevice>();
        // Target 10 ends at 0x100, and the refusal cases count on it: a read of 4 bytes at 0xFE
        // would reach 0x102.
        d->addTarget(10, 0x100);
        plug(d);
    }
};

TEST_F(RttTest, ReadAnswersStatusTwiceLengthDataAndChecksum) {
    Bytes ident(38);
    for (size_t i = 0; i < ident.size(); ++i) ident[i] = uint8_t(0x30 + i);
    bus.setMemory(id, 1, 0, ident);
    Bytes req = rttRead(1, 0, 38);
    // A read request carries its length negated in 16 bits: 0x10000 - 38 = 0xFFDA, low byte first.
    EXPECT_EQ(Bytes(req.begin() + 2, req.begin() + 4), (Bytes{0xDA, 0xFF}));
    send(req);
    // The answer gives the length as a plain little-endian number, unlike the request, and its
    // checksum covers the data alone.
    Bytes want{'K', 'K', 38, 0};
    Bytes summed = withChecksum(ident);
    want.insert(want.end(), summed.begin(), summed.end());
    EXPECT_EQ(receive(4 + 38 + 1), want);
}

TEST_F(RttTest, WriteStoresAndEchoesTheLength) {
    send(rttWrite('W', 10, 0x20, {1, 2, 3}));
    EXPECT_EQ(receive(4), (Bytes{'K', 'K', 3, 0}));
    EXPECT_EQ(bus.memory(id, 10, 0x20, 3), (Bytes{1, 2, 3}));
    EXPECT_EQ(bus.memory(id, 1, 0x20, 3), (Bytes{0, 0, 0}));  // targets are separate
}

TEST_F(RttTest, MaskedWriteCombinesOldAndMaskOrMask) {
    // The expected value is (old & andMask) | orMask: 0xA5 & 0x0F = 0x05, then 0x05 | 0x30 = 0x35.
    // The first two cases set and clear bit 3 alone.
    struct Case {
        uint8_t old, andMask, orMask, now;
    } cases[] = {{0x00, 0xFF, 0x08, 0x08}, {0xFF, 0xF7, 0x00, 0xF7}, {0xA5, 0x0F, 0x30, 0x35}};
    for (const Case &c : cases) {
        bus.setMemory(id, 1, 0x44, {c.old});
        send(rttWrite('M', 1, 0x44, {c.andMask, c.orMask}));
        EXPECT_EQ(receive(4), (Bytes{'K', 'K', 2, 0}));
        EXPECT_EQ(bus.memory(id, 1, 0x44, 1), Bytes{c.now});
    }
}

TEST_F(RttTest, RefusalsCarryTheirStatus) {
    Bytes badHeader = rttRead(1, 0, 4);
    // Byte 6 is the header checksum, behind command, target, length and address.
    badHeader[6] ^= 1;
    Bytes badData = rttWrite('W', 1, 0, {9, 9});
    // The last byte is the checksum of the data; the header stays intact, so the refusal has to
    // come from the data check.
    badData.back() ^= 1;
    struct Case {
        const char *what;
        Bytes frame;
        char status;
    } cases[] = {
        {"unknown target", rttRead(7, 0, 4), 'T'},
        {"unknown target write", rttWrite('W', 7, 0, {1}), 'T'},
        {"header checksum", badHeader, 'C'},
        {"data checksum", badData, 'C'},
        {"unknown command", withChecksum({'X', 1, 0, 0, 0, 0}), 'U'},
        {"read longer than 64", rttRead(1, 0, 65), 'A'},
        {"read past the target", rttRead(10, 0xFE, 4), 'A'},
        {"masked write of 3", rttWrite('M', 1, 0, {1, 2, 3}), 'A'},
    };
    for (const Case &c : cases) {
        bus.clock().advanceUs(200000);  // a pause lets the device drop any half frame
        ASSERT_EQ(FT_Purge(h, FT_PURGE_RX), FT_OK);
        send(c.frame);
        // A refusal is four bytes long. Asking for five makes a stray fifth byte show up, at the
        // price of waiting for the read's time-out.
        EXPECT_EQ(receive(5), (Bytes{uint8_t(c.status), uint8_t(c.status), 0, 0})) << c.what;
    }
    // Two of the refused frames were writes to address 0 of target 1, so a refusal must come
    // before anything is stored.
    EXPECT_EQ(bus.memory(id, 1, 0, 2), (Bytes{0, 0}));
}

TEST_F(RttTest, TargetsComeFromTheOption) {
    ASSERT_TRUE(device->setOption("targets", "1,10,11"));
    send(rttRead(11, 0, 1));
    // The one data byte is zero, and so is its checksum.
    EXPECT_EQ(receive(6), (Bytes{'K', 'K', 1, 0, 0, 0}));
    EXPECT_FALSE(device->setOption("targets", "1,300"));
}

}  // namespace
