// Fault injection: byte faults on the device's answers, request faults, unplugging, bit errors.
#include "sim_fixture.h"

using namespace simtest;

namespace {

// Injects faults into a plugged device and checks what the host sees of them. Memory class 2 is
// filled so that each byte equals its address, which makes a damaged or missing byte easy to
// place. Tests arm a rule through faults() and only then send the request it should hit. The
// result is judged from the answer, from the driver's return codes or from the bus trace.
// Repeating the request afterwards shows whether a rule has been used up.
class FaultTest : public SimFixture {
protected:
    void SetUp() override {
        SimFixture::SetUp();
        plug(std::make_shared<sim::EtpDevice>());
        Bytes data(200);
        for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i);
        bus.setMemory(id, 2, 0, data);
    }
    // A reference to the plugged device's own plan, so rules set here act on its next traffic.
    sim::FaultPlan &faults() { return device->faults(); }
    // Reads 200 bytes; returns the answer as the host got it within the time-out.
    Bytes read200() {
        send(etpRequest(1, 2, 0, 200));
        // Asks for the full 209 bytes. A shortened answer comes back as it is once the time-out
        // ends the read.
        return receive(1 + 3 * 66 + 10);
    }
    static bool blockGood(const Bytes &a, size_t block) {
        size_t start = 1 + block * 66, n = block < 3 ? 64 : 8;
        unsigned sum = 0;
        // Runs to i = n, one past the data, to include the checksum; an intact block then sums to
        // 0 modulo 256.
        for (size_t i = 0; i <= n; ++i) sum += a[start + i];
        return uint8_t(sum) == 0 && a[start + n + 1] == 'K';
    }
};

TEST_F(FaultTest, CorruptingTheThirdBlockOnceSpoilsOnlyThatBlock) {
    // Offset 133 is the first data byte of the third block: the leading "K" and two blocks of 66
    // come before it. It holds 128 and arrives as 129.
    faults().byteAt(sim::ByteFault::Corrupt, 1 + 2 * 66, 0x01);
    Bytes a = read200();
    ASSERT_EQ(a.size(), 209u);
    EXPECT_TRUE(blockGood(a, 0));
    EXPECT_TRUE(blockGood(a, 1));
    EXPECT_FALSE(blockGood(a, 2));
    EXPECT_EQ(a[1 + 2 * 66], 128 ^ 0x01);
    EXPECT_TRUE(blockGood(a, 3));
    Bytes again = read200();  // once only
    EXPECT_TRUE(blockGood(again, 2));
}

TEST_F(FaultTest, DroppedByteShortensTheAnswer) {
    faults().byteAt(sim::ByteFault::Drop, 0);
    Bytes a = read200();
    // Only the one byte is missing; the rest of the stream is still sent.
    ASSERT_EQ(a.size(), 208u);
    EXPECT_EQ(a[0], 0);  // the "K" never came; the first data byte is first
}

TEST_F(FaultTest, DelayedByteShiftsEverythingAfterIt) {
    send(etpRequest(1, 2, 0, 1));
    (void)receive(4);
    // Entries 0 to 11 are the request, so entry 12 is the "K" of the answer. The difference is the
    // time from there to the last byte.
    uint64_t normal = bus.trace(id).back().timeUs - bus.trace(id)[12].timeUs;
    // Puts the next request at entry 0 again, so that index 12 means the same byte in both
    // measurements.
    bus.clearTrace();
    // Offset 1 is the second byte of the coming answer, although the device has already sent four
    // bytes.
    faults().byteAt(sim::ByteFault::Delay, 1, 5000);
    send(etpRequest(1, 2, 0, 1));
    (void)receive(4);
    std::vector<sim::TraceEntry> t = bus.trace(id);
    EXPECT_EQ(t.back().timeUs - t[12].timeUs, normal + 5000);
}

TEST_F(FaultTest, MatchingRuleHitsTheChosenOccurrence) {
    // The second "K" from now is the status after the first block.
    faults().byteMatching(sim::ByteFault::Corrupt, 'K', 1, 0x20);
    Bytes a = read200();
    EXPECT_EQ(a[0], 'K');
    EXPECT_EQ(a[66], 'k');
    EXPECT_EQ(a[132], 'K');
}

TEST_F(FaultTest, StatusOverrideForTheNextRequests) {
    // The count of 2 covers two requests; the third is answered normally.
    faults().status(sim::StatusPoint::Request, 'S', 2);
    for (int i = 0; i < 2; ++i) {
        send(etpRequest(1, 2, 0, 4));
        EXPECT_EQ(receive(2), Bytes{'S'});
    }
    send(etpRequest(1, 2, 0, 4));
    EXPECT_EQ(receive(1), Bytes{'K'});
}

TEST_F(FaultTest, StatusOverrideAtReadBlockAndWriteFinal) {
    faults().status(sim::StatusPoint::ReadBlock, 'O', 1);
    Bytes a = read200();
    ASSERT_EQ(a.size(), 67u);  // the device stops after the block it reported
    EXPECT_EQ(a[66], 'O');
    // Replaces only the status after the data. The "K" that accepts the request still comes.
    faults().status(sim::StatusPoint::WriteFinal, 'O', 1);
    send(etpRequest(2, 2, 0, 2));
    EXPECT_EQ(receive(1), Bytes{'K'});
    send(etpWriteBlock({7, 7}));
    EXPECT_EQ(receive(1), Bytes{'O'});
}

TEST_F(FaultTest, StallSilencesTheNextRequests) {
    faults().stall(1);
    send(etpRequest(1, 2, 0, 4));
    // A stalled request gets no answer at all, not even a refusal, so the host runs into its
    // time-out.
    EXPECT_TRUE(receive(1).empty());
    send(etpRequest(1, 2, 0, 4));
    EXPECT_EQ(receive(1), Bytes{'K'});
}

TEST_F(FaultTest, UnplugAfterDeviceBytes) {
    faults().unplugAfter(5, sim::Dir::DeviceToHost);
    send(etpRequest(1, 2, 0, 200));
    EXPECT_EQ(receive(1), Bytes{'K'});
    Bytes buf(66);
    DWORD got = 0;
    // Four more bytes follow the "K" before the device goes, so the read fails instead of merely
    // coming up short.
    EXPECT_EQ(FT_Read(h, buf.data(), 66, &got), FT_IO_ERROR);
    DWORD rx, tx, ev, n = 0;
    EXPECT_EQ(FT_GetStatus(h, &rx, &tx, &ev), FT_IO_ERROR);
    FT_CreateDeviceInfoList(&n);
    // The unplugged device also disappears from the driver's device list.
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(bus.traceBytes(sim::Dir::DeviceToHost).size(), 5u);
}

TEST_F(FaultTest, UnplugAfterHostBytes) {
    faults().unplugAfter(5, sim::Dir::HostToDevice);
    Bytes req = etpRequest(1, 2, 0, 4);
    DWORD written = 0;
    EXPECT_EQ(FT_Write(h, req.data(), DWORD(req.size()), &written), FT_IO_ERROR);
    // The count is filled in although the call fails: 5 of the 12 request bytes went out.
    EXPECT_EQ(written, 5u);
    DWORD rx, tx, ev;
    EXPECT_EQ(FT_GetStatus(h, &rx, &tx, &ev), FT_IO_ERROR);
}

TEST_F(FaultTest, BitErrorsAreRepeatableBySeed) {
    Bytes clean = read200();
    faults().bitErrors(42, 1.0, false, true);
    Bytes first = read200();
    // Setting the same seed again restarts the sequence, so the second answer is damaged in the
    // same places as the first.
    faults().bitErrors(42, 1.0, false, true);
    Bytes second = read200();
    EXPECT_EQ(first, second);
    ASSERT_EQ(first.size(), clean.size());
    // At rate 1.0 each byte is hit, with exactly one bit flipped.
    for (size_t i = 0; i < clean.size(); ++i) EXPECT_EQ(__builtin_popcount(first[i] ^ clean[i]), 1) << i;
    faults().clear();
    EXPECT_EQ(read200(), clean);
}

TEST_F(FaultTest, HostBitErrorsDamageWhatTheDeviceHears) {
    faults().bitErrors(7, 1.0, true, false);
    Bytes req = etpRequest(1, 2, 0, 4);
    send(req);
    // The host-side trace holds the bytes after the damage, as the device received them.
    Bytes heard = bus.traceBytes(sim::Dir::HostToDevice);
    ASSERT_EQ(heard.size(), req.size());
    for (size_t i = 0; i < req.size(); ++i) EXPECT_EQ(__builtin_popcount(heard[i] ^ req[i]), 1) << i;
    // With the whole frame damaged, silence and a refusal are both acceptable here; only an
    // accepting "K" is not.
    Bytes a = receive(1);
    EXPECT_NE(a, Bytes{'K'});
}

}  // namespace
