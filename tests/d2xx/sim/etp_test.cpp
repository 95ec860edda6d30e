// The ETP engine answers the exact frames of the endpoint protocol.
#include "common/checksum.h"
#include "sim_fixture.h"

using namespace simtest;

namespace {

// Plays the host side of the endpoint protocol against a freshly plugged device and compares its
// answers byte for byte. A test fills device memory through the bus or writes it over the wire,
// sends a request frame and reads the reply. Expected read replies come from readAnswer, which
// builds them independently of the engine. Time is simulated, so pauses are made by advancing the
// bus clock. The hook tests at the end use a device class of their own to refuse writes.
class EtpTest : public SimFixture {
protected:
    // The fixture's own set-up has to run first, because plug needs the bus.
    void SetUp() override {
        SimFixture::SetUp();
        plug(std::make_shared<sim::EtpDevice>());
    }
    // Steps of 7 modulo 256 repeat only after 256 bytes, so neighbouring blocks differ and a
    // swapped or shifted one shows up. For example, pattern(65, 9) ends with 9 + 64 * 7 = 457,
    // stored as 201.
    static Bytes pattern(size_t n, uint8_t seed) {
        Bytes b(n);
        for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7);
        return b;
    }
    // The device's answer to a read of data: "K", then blocks of <= 64 + checksum + "K".
    static Bytes readAnswer(const Bytes &data) {
        Bytes a{'K'};
        // 200 bytes give blocks of 64, 64, 64 and 8, so the answer has 1 + 3 * 66 + 10 = 209
        // bytes. Empty data gives just the leading "K".
        for (size_t off = 0; off < data.size(); off += 64) {
            size_t n = std::min<size_t>(64, data.size() - off);
            unsigned sum = 0;
            for (size_t i = 0; i < n; ++i) {
                a.push_back(data[off + i]);
                sum += data[off + i];
            }
            // The negated sum makes the data and checksum of a block add up to 0 modulo 256: {1,
            // 2} gets 0xFD.
            a.push_back(uint8_t(-sum));
            a.push_back('K');
        }
        return a;
    }
};

TEST_F(EtpTest, ReadOf200BytesStreamsFourChecksummedBlocks) {
    Bytes data = pattern(200, 3);
    bus.setMemory(id, 4, 0x100000, data);
    send(etpRequest(1, 4, 0x100000, 200));
    Bytes got = receive(1 + 3 * 66 + 10);
    EXPECT_EQ(got, readAnswer(data));
    // Block boundaries as the host sees them: 64, 64, 64, 8.
    for (size_t block = 0; block < 4; ++block) {
        // Blocks start at 1, 67, 133 and 199: the leading "K" shifts them by one, and each full
        // block takes 66 bytes.
        size_t start = 1 + block * 66, n = block < 3 ? 64 : 8;
        EXPECT_EQ(common::sum8(&got[start], n + 1), 0) << block;
        EXPECT_EQ(got[start + n + 1], 'K') << block;
    }
    EXPECT_TRUE(receive(1).empty());
}

TEST_F(EtpTest, ReadOfOneBlockAndOneMore) {
    Bytes data = pattern(65, 9);
    bus.setMemory(id, 2, 0, data);
    // The 65th byte travels in a block of its own, with its own checksum and "K", which makes 3
    // bytes.
    send(etpRequest(1, 2, 0, 65));
    EXPECT_EQ(receive(1 + 66 + 3), readAnswer(data));
}

TEST_F(EtpTest, RefusesBadRequestsWithTheirStatus) {
    // Each frame but the first has a valid checksum, so its refusal comes from the field under
    // test. In the last one 0xFFFFFFFF + 2 wraps to 1 in 32 bits, which a plain end-of-range
    // comparison would accept.
    struct Case {
        Bytes frame;
        char status;
    } cases[] = {
        {[] {
             Bytes f = etpRequest(1, 0, 2, 2);
             // Byte 11 is the last of the 12-byte frame, its checksum.
             f[11] ^= 1;
             return f;
         }(),
         'N'},                                   // checksum
        {etpRequest(3, 0, 0, 1), 'C'},           // operation
        {etpRequest(1, 7, 0, 1), 'E'},           // class
        {etpRequest(1, 0, 0xFF, 2), 'A'},        // past class 0
        {etpRequest(2, 4, 0x1E900000, 1), 'A'},  // past class 4
        {etpRequest(1, 2, 0xFFFFFFFF, 2), 'A'},  // wraps
    };
    for (const Case &c : cases) {
        // Empties the receive buffer so that a leftover byte can't pass for the status of the next
        // case.
        ASSERT_EQ(FT_Purge(h, FT_PURGE_RX), FT_OK);
        send(c.frame);
        EXPECT_EQ(receive(2), Bytes{uint8_t(c.status)}) << c.status;
    }
    // The device is still in step afterwards.
    send(etpRequest(1, 0, 2, 2));
    EXPECT_EQ(receive(1), Bytes{'K'});
}

TEST_F(EtpTest, RequestChecksumIsTheNegatedSum) {
    // Pins the test's own frame builder to a fixed value: the first eleven bytes add up to 0xD6
    // modulo 256, and 0xD6 + 0x2A = 0x100.
    EXPECT_EQ(etpRequest(1, 0, 2, 2)[11], 0x2A);
}

TEST_F(EtpTest, HostAbortStopsTheStreamAndAShortenedRequestResumes) {
    Bytes data = pattern(640, 1);
    bus.setMemory(id, 4, 0x2000, data);
    send(etpRequest(1, 4, 0x2000, 640));
    ASSERT_EQ(receive(1 + 66).size(), 67u);
    send({'L'});
    // Drops bytes that were already on their way when the abort arrived, so the next read shows
    // whether the device really went silent.
    ASSERT_EQ(FT_Purge(h, FT_PURGE_RX), FT_OK);
    EXPECT_TRUE(receive(1).empty());
    // Much less than the full answer (1 + 10 * 66) went over the wire.
    EXPECT_LT(bus.traceBytes(sim::Dir::DeviceToHost).size(), 80u);
    // Resumes after the one block that was received: 576 bytes remain, which is 9 full blocks.
    send(etpRequest(1, 4, 0x2000 + 64, 640 - 64));
    Bytes rest(data.begin() + 64, data.end());
    EXPECT_EQ(receive(1 + 9 * 66), readAnswer(rest));
}

TEST_F(EtpTest, AbortAfterTheStreamEndedIsIgnored) {
    bus.setMemory(id, 0, 0, {1, 2});
    send(etpRequest(1, 0, 0, 2));
    ASSERT_EQ(receive(5).size(), 5u);
    // The answer is complete, so this byte must be swallowed. Taken as the start of a frame, it
    // would put the next request out of step.
    send({'L'});
    send(etpRequest(1, 0, 0, 2));
    EXPECT_EQ(receive(5), (Bytes{'K', 1, 2, 0xFD, 'K'}));
}

TEST_F(EtpTest, WriteBlocksAreSilentUntilTheFinalStatus) {
    Bytes data = pattern(100, 5);
    send(etpRequest(2, 2, 0x10, 100));
    EXPECT_EQ(receive(1), Bytes{'K'});
    send(etpWriteBlock(Bytes(data.begin(), data.begin() + 64)));
    // Gives the device time to answer, so that an empty buffer means silence and not a status
    // still under way.
    bus.clock().advanceUs(1000);
    EXPECT_EQ(rxWaiting(), 0u);
    send(etpWriteBlock(Bytes(data.begin() + 64, data.end())));
    EXPECT_EQ(receive(1), Bytes{'K'});
    EXPECT_EQ(bus.memory(id, 2, 0x10, 100), data);
    ASSERT_EQ(device->memory().dirty(), true);
}

TEST_F(EtpTest, DamagedWriteBlockIsAnsweredWithN) {
    send(etpRequest(2, 2, 0, 128));
    EXPECT_EQ(receive(1), Bytes{'K'});
    send(etpWriteBlock(pattern(64, 1)));
    Bytes bad = etpWriteBlock(pattern(64, 2));
    // Damages a data byte after the checksum was computed, so the two no longer agree.
    bad[10] ^= 0x40;
    send(bad);
    EXPECT_EQ(receive(2), Bytes{'N'});
    EXPECT_EQ(bus.memory(id, 2, 0, 64), pattern(64, 1));  // the good block was stored
    // The damaged block must leave its target range untouched, which still reads as zeros.
    EXPECT_EQ(bus.memory(id, 2, 64, 64), Bytes(64, 0));
}

TEST_F(EtpTest, PauseDropsAHalfReceivedFrame) {
    Bytes req = etpRequest(1, 0, 0, 1);
    send(Bytes(req.begin(), req.begin() + 6));
    // After 300 ms of silence the six bytes are stale. If they were kept, they would join the
    // first six of the next request into one wrong frame.
    bus.clock().advanceUs(300000);
    send(req);
    EXPECT_EQ(receive(5), (Bytes{'K', 0, 0, 'K'}));
}

TEST_F(EtpTest, ClassFourIsSparseUpToItsEnd) {
    Bytes data = pattern(64, 8);
    // The write ends exactly at the limit, so the last valid address is covered. One byte further
    // is refused, as the bad-request table shows.
    send(etpRequest(2, 4, 0x1E900000 - 64, 64));
    EXPECT_EQ(receive(1), Bytes{'K'});
    send(etpWriteBlock(data));
    EXPECT_EQ(receive(1), Bytes{'K'});
    EXPECT_EQ(bus.memory(id, 4, 0x1E900000 - 64, 64), data);
    // A write at the far end allocates one page and not the whole range below it.
    EXPECT_EQ(device->memory().find(4)->pageCount(), 1u);
}

// A model refuses through the hooks.
class LockedDevice : public sim::EtpDevice {
protected:
    // The returned letter goes to the host as the status. Other classes go on to the base class,
    // so its checks still apply.
    char acceptWrite(uint8_t cls, uint32_t address, uint32_t length) override {
        if (cls == 1) return 'S';
        return EtpDevice::acceptWrite(cls, address, length);
    }
    // Called once the data is in, so class 3 accepts the request with "K" and fails only in the
    // final status.
    char finishWrite(uint8_t cls, uint32_t, uint32_t) override { return cls == 3 ? 'O' : 'K'; }
};

// Plugs nothing itself, since the test brings its own device model.
class EtpHookTest : public SimFixture {};

TEST_F(EtpHookTest, RefusalsComeFromTheModel) {
    plug(std::make_shared<LockedDevice>());
    send(etpRequest(2, 1, 20, 4));
    // Asking for two bytes shows that the refusal is not followed by a "K".
    EXPECT_EQ(receive(2), Bytes{'S'});
    send(etpRequest(2, 3, 0, 2));
    EXPECT_EQ(receive(1), Bytes{'K'});
    send(etpWriteBlock({1, 2}));
    EXPECT_EQ(receive(2), Bytes{'O'});
}

}  // namespace
