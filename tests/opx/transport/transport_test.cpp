// SST, ETP and RTT against the simulated driver, on the virtual clock: exact frames from the wire
// trace, exact error codes, attempts, pauses and resume points.
#include "transport/transport.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "../sim_fixture.h"
#include "access/connection.h"
#include "common/checksum.h"
#include "common/cp1252.h"
#include "frame/runtime.h"
#include "opx.h"
#include "sim/bus.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One device on the bus and a connection record on its open port, as a connect leaves it.
class Wire : public ::testing::Test {
protected:
    // Opens the simulated port, sets it up by hand and registers a connection record on it, so the
    // tests start behind the connect step. Location 0x21 is given to the device and used again to
    // open it, so the two must stay equal. The 300 ms timeouts set here are what the silent-device
    // tests add up. The trace is cleared last to keep this setup out of their frame counts.
    void attach(const char *model, uint32_t baud = opx::kBaudNormal) {
        sim::DeviceParams p;
        p.model = model;
        p.description = "Testgerät";
        p.serial = "T1";
        p.location = 0x21;
        std::string err;
        dev = sim::bus().attachModel(p, &err);
        ASSERT_GT(dev, 0) << err;
        FT_HANDLE h = nullptr;
        ASSERT_EQ(FT_OpenEx(reinterpret_cast<void *>(uintptr_t(0x21)), FT_OPEN_BY_LOCATION, &h), FT_OK);
        ASSERT_EQ(FT_SetDataCharacteristics(h, 8, 0, 0), FT_OK);
        ASSERT_EQ(FT_SetFlowControl(h, 0, 0, 0), FT_OK);
        ASSERT_EQ(FT_SetTimeouts(h, 300, 300), FT_OK);
        ASSERT_EQ(FT_SetBaudRate(h, baud), FT_OK);
        auto c = std::make_unique<opx::Connection>();
        c->interfaceKind = opx::kInterfaceD2xx;
        c->node.handle = h;
        // The target number turns up as the second byte of the RTT read frame, which RttReadFrames
        // compares with 1.
        c->rttTarget = 1;
        // The raw pointer has to be taken before the move: afterwards the registry owns the record
        // and conn merely borrows it.
        conn = c.get();
        handle = opx::registerConnection(std::move(c));
        sim::bus().clearTrace();
    }
    // Simulator, library state and registry are emptied before the driver and the clock are
    // plugged in, so nothing carries over from the previous test. With the bus clock installed,
    // the library's waits advance virtual time, which is what lets the tests compare durations in
    // milliseconds.
    void SetUp() override {
        sim::bus().reset();
        opx::resetForTests();
        opx::clearConnectionRegistry();
        opx::useDriver(opxtest::simDriver());
        opx::useClock(&sim::bus().clock());
        const uint8_t v[3] = {1, 3, 4};
        ASSERT_EQ(OPX_Init(0, 0, v), 1);
    }
    // The connection records go first, while the bus behind the port handles they hold still has
    // its devices.
    void TearDown() override {
        opx::clearConnectionRegistry();
        opx::resetForTests();
        sim::bus().reset();
    }
    // Dereferences the lookup result, so it may be used after a successful attach, when dev names
    // a device on the bus.
    sim::Device &device() { return *sim::bus().device(dev); }
    sim::FaultPlan &faults() { return device().faults(); }
    void setMemory(uint32_t space, uint32_t address, const Bytes &b) {
        ASSERT_TRUE(sim::bus().setMemory(dev, space, address, b));
    }
    Bytes memory(uint32_t space, uint32_t address, size_t n) {
        return sim::bus().memory(dev, space, address, n);
    }
    // Keeps the bytes of each chunk the host wrote and drops the times. A test that needs the
    // times asks sim::bus().hostWrites directly.
    std::vector<Bytes> hostWrites() {
        std::vector<Bytes> v;
        for (auto &c : sim::bus().hostWrites(dev)) v.push_back(c.bytes);
        return v;
    }
    // The host's request frames (first byte 0xD1, 12 bytes) in order.
    std::vector<Bytes> etpRequests() {
        // Size and first byte are both needed: a write block with 10 data bytes is 12 bytes long
        // too, but it starts with 'K'.
        std::vector<Bytes> v;
        for (auto &w : hostWrites())
            if (w.size() == 12 && w[0] == 0xD1) v.push_back(w);
        return v;
    }
    // The address sits at offset 3 and the length at offset 7 of a request, both 32-bit
    // little-endian; the checksum closes the frame at offset 11.
    static uint32_t reqAddress(const Bytes &r) { return common::le32(r.data() + 3); }
    static uint32_t reqLength(const Bytes &r) { return common::le32(r.data() + 7); }
    uint64_t nowMs() { return sim::bus().clock().nowUs() / 1000; }
    // The library hands out its error text in code page 1252. Converting it lets the umlauts match
    // the UTF-8 literals in the tests.
    static std::string lastText() { return common::cp1252ToUtf8(OPX_GetLastErrorString()); }
    // Bytes rise by 13 modulo 256, so with seed 7 they run 7, 20, 33 and so on. Moving the data by
    // one 64-byte block changes each byte by 64 (64 * 13 = 832 = 3 * 256 + 64), which makes a
    // misplaced block visible. The pattern repeats after 256 bytes.
    static Bytes pattern(size_t n, uint8_t seed = 7) {
        Bytes b(n);
        for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 13);
        return b;
    }

    // Stays 0 until attach runs; attachModel reports success with a positive number.
    int32_t dev = 0;
    // Borrowed from the registry, and valid as long as the handle is registered.
    opx::Connection *conn = nullptr;
    uintptr_t handle = 0;
};

// ---- SST ----

TEST_F(Wire, SstMovesBytesAndTimesOutQuietly) {
    attach("etp");
    EXPECT_EQ(SST_WriteData(handle, nullptr, 0), 1);
    EXPECT_TRUE(hostWrites().empty());  // the driver was not called
    EXPECT_EQ(SST_GetRXLength(handle), 0);
    uint8_t buf[8];
    const uint64_t t0 = nowMs();
    EXPECT_EQ(SST_ReadData(handle, buf, 8), 0);  // a silent device: 0 bytes, no error
    EXPECT_EQ(OPX_GetLastError(), 0);
    // The lower bound is the 300 ms read timeout set in attach; the upper one leaves 50 ms of
    // slack on the virtual clock.
    EXPECT_GE(nowMs() - t0, 300u);
    EXPECT_LT(nowMs() - t0, 350u);
    EXPECT_EQ(SST_PurgeRX(handle), 1);
}

TEST_F(Wire, SstRefusesAConnectionWithoutInterface) {
    attach("etp");
    // The record stays registered, so the handle is still found and the refusal is 1001 rather
    // than the 1002 of an unknown handle.
    conn->interfaceKind = 0;
    uint8_t b[4] = {1, 2, 3, 4};
    // The five calls run in order while the array is initialised, and the loop below merely
    // compares. The empty write fails here as well, so the interface check comes before the
    // shortcut for length 0. The failure value depends on the function: 0 for write and purge, -1
    // for read and receive length.
    struct Call {
        const char *name;
        int32_t result, failure;
    } calls[] = {
        {"write", SST_WriteData(handle, b, 4), 0}, {"write0", SST_WriteData(handle, b, 0), 0},
        {"read", SST_ReadData(handle, b, 4), -1},  {"rx", SST_GetRXLength(handle), -1},
        {"purge", SST_PurgeRX(handle), 0},
    };
    for (const Call &c : calls) EXPECT_EQ(c.result, c.failure) << c.name;
    // Five calls have run by now, so this is the error left by the last of them, the purge.
    EXPECT_EQ(OPX_GetLastError(), 1001);
    EXPECT_EQ(lastText(), "Schnittstelle: Kein gültiges Interface selektiert.");
    EXPECT_TRUE(hostWrites().empty());
}

TEST_F(Wire, UnknownAndClosedHandlesAreRefused) {
    attach("etp");
    uint8_t b[4] = {};
    OPX_PROGRESS *none = nullptr;
    EXPECT_EQ(SST_WriteData(12345, b, 4), 0);
    EXPECT_EQ(OPX_GetLastError(), 1002);
    EXPECT_EQ(ETP_ReadEndpointData(0, 0, 0, b, 4, none), 0);
    EXPECT_EQ(OPX_GetLastError(), 1002);
    // A number right beside a registered handle must not be resolved to it.
    EXPECT_EQ(ETP_GetDeviceTaskID(handle + 1), -1);
    EXPECT_EQ(RTT_ReadData(handle + 1, 0, b, 4, none), 0);
    EXPECT_EQ(OPX_GetLastError(), 1002);
    opx::unregisterConnection(handle);
    // The very number that worked before is refused once its record has been unregistered.
    EXPECT_EQ(SST_ReadData(handle, b, 4), -1);
    EXPECT_EQ(OPX_GetLastError(), 1002);
}

TEST_F(Wire, UnpluggedDeviceGivesTheDriverStatus) {
    attach("etp");
    sim::bus().unplug(dev);
    uint8_t b[4] = {};
    EXPECT_EQ(SST_GetRXLength(handle), -1);
    // Driver failures are reported as 1001 plus the D2XX status. FT_IO_ERROR is 4, so the code
    // here is 1005.
    EXPECT_EQ(OPX_GetLastError(), 1001 + FT_IO_ERROR);
    EXPECT_EQ(ETP_ReadEndpointData(handle, 0, 0, b, 4, nullptr), 0);  // no retry at this layer
    EXPECT_EQ(OPX_GetLastError(), 1001 + FT_IO_ERROR);
}

// ---- ETP ----

TEST_F(Wire, EtpRequestFrameAndChecksum) {
    attach("etp");
    setMemory(0, 2, {9, 8});
    uint8_t b[2] = {};
    ASSERT_EQ(ETP_ReadEndpointData(handle, 0, 2, b, 2, nullptr), 1);
    EXPECT_EQ(b[0], 9);
    EXPECT_EQ(b[1], 8);
    auto reqs = etpRequests();
    ASSERT_EQ(reqs.size(), 1u);
    // The last byte brings the sum of the frame to 0 modulo 256: 0xD1 + 1 + 2 + 2 = 0xD6, and
    // 0x100 - 0xD6 = 0x2A.
    EXPECT_EQ(reqs[0], (Bytes{0xD1, 1, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0x2A}));
}

TEST_F(Wire, EtpReadsInBlocksOf64) {
    attach("etp");
    const Bytes data = pattern(200);
    setMemory(4, 0x100000, data);
    // One full block, one byte more than a block, and three blocks plus 8 bytes. The device
    // therefore sends 1 + 64 + 2 = 67, 1 + 65 + 4 = 70 and 1 + 200 + 8 = 209 bytes.
    for (uint32_t n : {64u, 65u, 200u}) {
        sim::bus().clearTrace();
        Bytes got(n);
        ASSERT_EQ(ETP_ReadEndpointData(handle, 4, 0x100000, got.data(), n, nullptr), 1) << n;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin())) << n;
        // The device answered status + ceil(n / 64) blocks of data, checksum and status.
        const size_t blocks = (n + 63) / 64;
        EXPECT_EQ(sim::bus().traceBytes(sim::Dir::DeviceToHost, dev).size(), 1 + n + 2 * blocks) << n;
    }
}

TEST_F(Wire, DamagedThirdBlockIsResumedAfterAnAbort) {
    attach("etp");
    const Bytes data = pattern(200);
    setMemory(4, 0x100000, data);
    // Device bytes: status (1), block 1 (66), block 2 (66), then block 3: damage its first byte.
    faults().byteAt(sim::ByteFault::Corrupt, 1 + 66 + 66, 0x01);
    Bytes got(200, 0);
    // Starting at -5, outside the range 0 to 100, makes sure that the 100 found at the end was
    // written by the call.
    int32_t value = -5;
    OPX_PROGRESS prog{&value, 0, 100};
    ASSERT_EQ(ETP_ReadEndpointData(handle, 4, 0x100000, got.data(), 200, &prog), 1);
    EXPECT_EQ(got, data);
    EXPECT_EQ(value, 100);
    auto writes = hostWrites();
    // Request, then "L", then the resumed request.
    ASSERT_GE(writes.size(), 3u);
    EXPECT_EQ(writes[1], Bytes{'L'});
    auto reqs = etpRequests();
    ASSERT_EQ(reqs.size(), 2u);
    // The two good blocks, 2 * 64 = 128 bytes, are kept. The second request asks for the remaining
    // 200 - 128 = 72 bytes and carries a checksum computed anew for its changed fields.
    EXPECT_EQ(reqAddress(reqs[1]), 0x100000u + 128);
    EXPECT_EQ(reqLength(reqs[1]), 72u);
    EXPECT_EQ(common::sum8(reqs[1].data(), 12), 0);
}

TEST_F(Wire, CallerBufferUntouchedOnFailure) {
    attach("etp");
    faults().status(sim::StatusPoint::ReadBlock, 'L', 1);
    // The fill value would show a partial copy: received data may reach the caller's buffer only
    // when the whole read has succeeded.
    Bytes got(100, 0xEE);
    EXPECT_EQ(ETP_ReadEndpointData(handle, 4, 0x100000, got.data(), 100, nullptr), 0);
    EXPECT_EQ(OPX_GetLastError(), 6009);  // "L" from the device ends at once
    EXPECT_EQ(got, Bytes(100, 0xEE));
    EXPECT_EQ(etpRequests().size(), 1u);
}

TEST_F(Wire, RefusalsEndAtOnce) {
    // The bridge at 1 ms: what is left is the library's own waiting.
    attach("etp");
    sim::bus().device(dev)->setLatencyTimerMs(1);
    struct Case {
        uint8_t status;
        int32_t code;
    } cases[] = {{'S', 6007}, {'E', 6005}, {'A', 6006}};
    for (const Case &c : cases) {
        sim::bus().clearTrace();
        // The fault is good for one request, so a retry would succeed and turn the expected
        // failure into a 1.
        faults().status(sim::StatusPoint::Request, c.status, 1);
        const uint64_t t0 = nowMs();
        uint8_t b[4];
        EXPECT_EQ(ETP_ReadEndpointData(handle, 0, 0, b, 4, nullptr), 0);
        EXPECT_EQ(OPX_GetLastError(), c.code);
        EXPECT_EQ(etpRequests().size(), 1u);  // no second attempt
        EXPECT_LT(nowMs() - t0, 5u);          // and no pause
    }
    // Belongs to the last case of the table, 'A' with code 6006; reordering the cases changes this
    // text.
    EXPECT_EQ(lastText(), "Protokoll (ETP): Addressierungsfehler.");
}

TEST_F(Wire, SixSilentAttemptsEndWithTimeOut) {
    attach("etp");
    faults().stall(6);
    uint8_t b[4];
    const uint64_t t0 = nowMs();
    EXPECT_EQ(ETP_ReadEndpointData(handle, 0, 0, b, 4, nullptr), 0);
    EXPECT_EQ(OPX_GetLastError(), 6001);
    EXPECT_EQ(lastText(), "Protokoll (ETP): Zeitüberschreitung beim warten auf Antwort.");
    EXPECT_EQ(etpRequests().size(), 6u);
    // Six attempts have five pauses between them: 1600 ms of pauses and 6 * 300 ms of read
    // timeouts make at least 3400 ms.
    EXPECT_GE(nowMs() - t0, 100u + 350 + 350 + 400 + 400 + 6 * 300);
    // The pauses lie between the requests: the second request goes out no sooner than 300 ms
    // (time-out) + 100 ms after the first.
    auto chunks = sim::bus().hostWrites(dev);
    ASSERT_GE(chunks.size(), 2u);
    EXPECT_GE(chunks[1].timeUs - chunks[0].timeUs, 400000u);
}

TEST_F(Wire, FiveSilentAttemptsThenSuccess) {
    attach("etp");
    setMemory(0, 4, {0x0D, 0});
    // One stall fewer than the attempts allowed, so the sixth request is answered. The errors of
    // the failed attempts must not remain behind as the last error.
    faults().stall(5);
    uint8_t b[2];
    EXPECT_EQ(ETP_ReadEndpointData(handle, 0, 4, b, 2, nullptr), 1);
    EXPECT_EQ(OPX_GetLastError(), 0);
    EXPECT_EQ(b[0], 0x0D);
    EXPECT_EQ(etpRequests().size(), 6u);
}

TEST_F(Wire, RepeatedChecksumErrorsKeepTheirCode) {
    attach("etp");
    // Six faults cover the six attempts, which leaves none over for the 'Q' round below. The code
    // of the device's answer must survive the retries and not end up as the time-out 6001.
    faults().status(sim::StatusPoint::Request, 'N', 6);
    uint8_t b[4];
    EXPECT_EQ(ETP_ReadEndpointData(handle, 0, 0, b, 4, nullptr), 0);
    EXPECT_EQ(OPX_GetLastError(), 6003);
    faults().status(sim::StatusPoint::Request, 'Q', 6);
    EXPECT_EQ(ETP_ReadEndpointData(handle, 0, 0, b, 4, nullptr), 0);
    EXPECT_EQ(OPX_GetLastError(), 6002);
}

TEST_F(Wire, WriteReachesDeviceMemoryWithProgress) {
    attach("etp");
    const Bytes data = pattern(300, 3);
    int32_t value = 0;
    // Progress is scaled to the caller's own range, here 10 to 20, so a finished transfer leaves
    // 20 and not 100.
    OPX_PROGRESS prog{&value, 10, 20};
    ASSERT_EQ(ETP_WriteEndpointData(handle, 4, 0x100000, data.data(), 300, &prog), 1);
    EXPECT_EQ(value, 20);
    EXPECT_EQ(memory(4, 0x100000, 300), data);
    // Request, then five blocks "K" + data + checksum.
    auto w = hostWrites();
    ASSERT_EQ(w.size(), 6u);
    EXPECT_EQ(w[1].size(), 66u);
    EXPECT_EQ(w[1][0], 'K');
    // The block checksum covers the 64 data bytes and itself, but not the leading 'K'.
    EXPECT_EQ(common::sum8(w[1].data() + 1, 65), 0);
    // 300 bytes are four full blocks and 44 bytes; with 'K' and the checksum the last frame has
    // 46.
    EXPECT_EQ(w[5].size(), 300u - 4 * 64 + 2);
}

TEST_F(Wire, WriteRestartAddress) {
    // The restart goes back 1024 bytes from the current address and down to a multiple of 512, but
    // not below the requested start. Offset 5000 gives 3976 and then 3584; a request starting at
    // 4000 keeps 4000; 1000 is less than 1024 and must give 0 instead of wrapping; 1536 gives 512,
    // which is aligned already.
    struct Case {
        uint32_t current, request, restart;
    } cases[] = {
        {0x100000 + 5000, 0x100000, 0x100000 + 3584},
        {0x100000 + 5000, 0x100000 + 4000, 0x100000 + 4000},
        {1000, 0, 0},
        {0x100000 + 1536, 0x100000, 0x100000 + 512},
    };
    for (const Case &c : cases) EXPECT_EQ(opx::etpRestartAddress(c.current, c.request), c.restart);
}

TEST_F(Wire, WriteRestartsFromTheAlignedAddressOnABadFinalStatus) {
    attach("etp");
    const Bytes data = pattern(5100, 1);
    faults().status(sim::StatusPoint::WriteFinal, 'O', 1);
    ASSERT_EQ(ETP_WriteEndpointData(handle, 4, 0x100000, data.data(), 5100, nullptr), 1);
    EXPECT_EQ(memory(4, 0x100000, 5100), data);
    auto reqs = etpRequests();
    ASSERT_EQ(reqs.size(), 2u);
    // The last block starts at 5056: 5056 - 1024 = 4032, down to a multiple of 512: 3584.
    EXPECT_EQ(reqAddress(reqs[1]), 0x100000u + 3584);
    // The resumed request covers the rest up to the original end: 5100 - 3584 = 1516 bytes.
    EXPECT_EQ(reqLength(reqs[1]), 5100u - 3584);
}

TEST_F(Wire, EmptyTransfersAreTheAcceptedRequestAlone) {
    attach("etp");
    sim::bus().device(dev)->setLatencyTimerMs(1);
    // A value other than 0, so that a byte written in spite of length 0 would show in the memory
    // check at the end.
    const uint8_t b[1] = {0x55};
    uint8_t got[1] = {0};
    const uint64_t t0 = nowMs();
    EXPECT_EQ(ETP_WriteEndpointData(handle, 0, 4, b, 0, nullptr), 1);
    EXPECT_EQ(OPX_GetLastError(), 0);
    EXPECT_EQ(ETP_ReadEndpointData(handle, 0, 4, got, 0, nullptr), 1);
    EXPECT_EQ(OPX_GetLastError(), 0);
    EXPECT_LT(nowMs() - t0, 5u);  // no attempt waited for an answer that never comes
    auto w = hostWrites();
    ASSERT_EQ(w.size(), 2u);  // the two requests, no data block
    EXPECT_EQ(reqLength(w[0]), 0u);
    // The second byte tells the operation: 2 for a write, 1 for a read.
    EXPECT_EQ(w[0][1], 2);
    EXPECT_EQ(w[1][1], 1);
    EXPECT_EQ(memory(0, 4, 1), Bytes{0});
}

// A read whose length the library cannot hold a copy of fails with error 3 before anything is
// sent, instead of throwing through the C interface. Run in a child with a bounded address space.
TEST_F(Wire, ReadTooLongToCollectRunsOutOfResources) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer aborts on an allocation it cannot serve instead of failing it";
#endif
    attach("etp");
    // The child limits its address space to its present size plus 256 MiB, so the copy for
    // 0xF0000000 bytes, 3.75 GiB, cannot be allocated. Its findings come back as the exit code,
    // because a failed expectation in the child would not be counted in the parent. std::_Exit
    // leaves without running destructors or exit handlers.
    EXPECT_EXIT(
        {
            long pages = 0;
            if (FILE *f = std::fopen("/proc/self/statm", "r")) {
                // The first number in statm is the total program size in pages, which the limit
                // below multiplies by the page size.
                if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
                std::fclose(f);
            }
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
            setrlimit(RLIMIT_AS, &limit);
            uint8_t b[1] = {0};
            const uint8_t r = ETP_ReadEndpointData(handle, 4, 0, b, 0xF0000000u, nullptr);
            std::_Exit(r == 0 && OPX_GetLastError() == 3 && hostWrites().empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Wire, WriteFailingAtTheSameSpotEndsAfterSixAttempts) {
    attach("etp");
    const Bytes data = pattern(3000, 2);
    // Every attempt gets through the blocks before the last one and fails at the end.
    faults().status(sim::StatusPoint::WriteFinal, 'O', 100);
    // The last block starts at 2944, so a retry restarts at 2944 - 1024 = 1920, rounded down to
    // 1536. The blocks sent again from there must not count as progress, or the attempts would not
    // end.
    EXPECT_EQ(ETP_WriteEndpointData(handle, 4, 0x100000, data.data(), 3000, nullptr), 0);
    EXPECT_EQ(OPX_GetLastError(), 6008);
    EXPECT_EQ(etpRequests().size(), 6u);
    // Five failures at the same spot leave the sixth attempt, which gets through.
    faults().clear();
    // The request count below is for the second write alone, so the six requests of the first have
    // to go.
    sim::bus().clearTrace();
    faults().status(sim::StatusPoint::WriteFinal, 'O', 5);
    EXPECT_EQ(ETP_WriteEndpointData(handle, 4, 0x100000, data.data(), 3000, nullptr), 1);
    EXPECT_EQ(etpRequests().size(), 6u);
    EXPECT_EQ(memory(4, 0x100000, 3000), data);
}

TEST_F(Wire, WriteAbortedByTheDeviceEndsAtOnce) {
    attach("etp");
    const Bytes data = pattern(100);
    faults().status(sim::StatusPoint::WriteFinal, 'L', 1);
    EXPECT_EQ(ETP_WriteEndpointData(handle, 4, 0x100000, data.data(), 100, nullptr), 0);
    EXPECT_EQ(OPX_GetLastError(), 6009);
    EXPECT_EQ(etpRequests().size(), 1u);
}

TEST_F(Wire, ControlWritesAndTheirPauses) {
    attach("etp");
    uint64_t t0 = nowMs();
    // The access byte and the command land at addresses 0 and 1 of space 0. The wait is part of
    // the call and depends on the command: at least 200 ms for 3, and 100 to 150 ms for 4.
    ASSERT_EQ(ETP_WriteDeviceCommand(handle, 1, 3), 1);
    EXPECT_GE(nowMs() - t0, 200u);
    EXPECT_EQ(memory(0, 0, 2), (Bytes{1, 3}));
    t0 = nowMs();
    ASSERT_EQ(ETP_WriteDeviceCommand(handle, 1, 4), 1);
    EXPECT_GE(nowMs() - t0, 100u);
    EXPECT_LT(nowMs() - t0, 150u);
    ASSERT_EQ(ETP_SetDeviceAccess(handle, 2), 1);
    EXPECT_EQ(memory(0, 0, 1), Bytes{2});
    auto reqs = etpRequests();
    ASSERT_EQ(reqs.size(), 3u);
    // Setting the access writes address 0 alone, so the command byte behind it is left as it was.
    EXPECT_EQ(reqLength(reqs[2]), 1u);
}

TEST_F(Wire, TaskIsVerifiedUnlessFlagBit0) {
    attach("etp");
    ASSERT_EQ(ETP_SetDeviceTaskID(handle, 0, 0, 0), 1);
    EXPECT_EQ(etpRequests().size(), 2u);  // write, then read back
    EXPECT_EQ(ETP_GetDeviceTaskID(handle), 0);
    sim::bus().clearTrace();
    // The last argument holds the flags. The two values before it arrive at addresses 2 and 3 of
    // space 0.
    ASSERT_EQ(ETP_SetDeviceTaskID(handle, 1, 2, 1), 1);
    EXPECT_EQ(etpRequests().size(), 1u);  // never read back
    EXPECT_EQ(memory(0, 2, 2), (Bytes{1, 2}));
}

// ---- RTT ----

TEST_F(Wire, RttReadFrames) {
    attach("rtt");
    setMemory(1, 0, pattern(100));
    Bytes b(100);
    ASSERT_EQ(RTT_ReadData(handle, 0, b.data(), 38, nullptr), 1);
    auto w = hostWrites();
    ASSERT_EQ(w.size(), 1u);
    // The length travels as a negative 16-bit number, low byte first: 65536 - 38 = 0xFFDA gives DA
    // FF. The address follows in the same byte order, then a checksum over the six bytes before
    // it.
    EXPECT_EQ(w[0], (Bytes{'R', 1, 0xDA, 0xFF, 0, 0, common::negSum8(w[0].data(), 6)}));
    sim::bus().clearTrace();
    int32_t value = 0;
    OPX_PROGRESS prog{&value, 0, 100};
    ASSERT_EQ(RTT_ReadData(handle, 0, b.data(), 100, &prog), 1);
    EXPECT_EQ(b, pattern(100));
    EXPECT_EQ(value, 100);
    w = hostWrites();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(common::le16(w[0].data() + 2), 65536 - 64);
    // 100 bytes are split into 64 and 36, and the second frame carries its own address, 64.
    EXPECT_EQ(common::le16(w[1].data() + 2), 65536 - 36);
    EXPECT_EQ(common::le16(w[1].data() + 4), 64);
}

TEST_F(Wire, RttWritesAndBits) {
    attach("rtt");
    const Bytes data = pattern(70);
    ASSERT_EQ(RTT_WriteData(handle, 0x200, data.data(), 70, nullptr), 1);
    EXPECT_EQ(memory(1, 0x200, 70), data);
    auto w = hostWrites();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0][0], 'W');
    // Seven header bytes, 64 data bytes and a data checksum make 72. Header and data are summed
    // separately, so both parts have to come to 0 on their own.
    EXPECT_EQ(w[0].size(), 64u + 8);
    EXPECT_EQ(common::sum8(w[0].data(), 7), 0);
    EXPECT_EQ(common::sum8(w[0].data() + 7, 65), 0);

    setMemory(1, 0x10, {0x80});
    // Neither 0 nor 1, so an output that was not written would be noticed.
    uint8_t bit = 9;
    ASSERT_EQ(RTT_ReadBit(handle, 0x10, 7, &bit), 1);
    EXPECT_EQ(bit, 1);
    ASSERT_EQ(RTT_ReadBit(handle, 0x10, 6, &bit), 1);
    EXPECT_EQ(bit, 0);

    sim::bus().clearTrace();
    setMemory(1, 0x11, {0x00});
    // The byte goes 0x00, 0x08, 0x88, 0x80: each call changes its own bit and leaves the others.
    ASSERT_EQ(RTT_WriteBit(handle, 0x11, 3, 1), 1);
    ASSERT_EQ(RTT_WriteBit(handle, 0x11, 7, 1), 1);
    ASSERT_EQ(RTT_WriteBit(handle, 0x11, 3, 0), 1);
    EXPECT_EQ(memory(1, 0x11, 1), Bytes{0x80});
    w = hostWrites();
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0][0], 'M');
    // The two bytes are the mask of bits to keep and the bits to set. Setting bit 3 keeps 0xFF and
    // adds 0x08; clearing it keeps 0xF7 and adds nothing. One frame per call is enough, with no
    // read before it.
    EXPECT_EQ(Bytes(w[0].begin() + 7, w[0].begin() + 9), (Bytes{0xFF, 0x08}));
    EXPECT_EQ(Bytes(w[2].begin() + 7, w[2].begin() + 9), (Bytes{0xF7, 0x00}));
}

TEST_F(Wire, RttAddressWrapsAt16Bits) {
    attach("rtt");
    setMemory(1, 0xFFC0, pattern(64));
    // A different seed from the block at 0xFFC0, so the second piece can be told from a repeat of
    // the first.
    setMemory(1, 0, pattern(36, 99));
    Bytes b(100);
    ASSERT_EQ(RTT_ReadData(handle, 0xFFC0, b.data(), 100, nullptr), 1);
    auto w = hostWrites();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(common::le16(w[0].data() + 4), 0xFFC0);
    EXPECT_EQ(common::le16(w[1].data() + 4), 0);  // 0xFFC0 + 64 wraps to 0
    EXPECT_TRUE(std::equal(b.begin() + 64, b.end(), pattern(36, 99).begin()));
}

TEST_F(Wire, RttFailures) {
    attach("rtt");
    uint8_t b[4];
    // An 'A' answer ends the call after two frames, the other statuses after five. The count of
    // faults equals the expected frames, so one more attempt would succeed and be noticed.
    struct Case {
        uint8_t status;
        uint32_t count;
        int32_t code;
        size_t frames;
    } cases[] = {
        {'U', 5, 13004, 5}, {'T', 5, 13005, 5}, {'C', 5, 13003, 5}, {'A', 2, 13001, 2}, {'Z', 5, 13008, 5},
    };
    for (const Case &c : cases) {
        sim::bus().clearTrace();
        faults().status(sim::StatusPoint::Request, c.status, c.count);
        const uint64_t t0 = nowMs();
        EXPECT_EQ(RTT_ReadData(handle, 0, b, 4, nullptr), 0) << c.status;
        EXPECT_EQ(OPX_GetLastError(), c.code) << c.status;
        EXPECT_EQ(hostWrites().size(), c.frames) << c.status;
        // There is at least 500 ms between attempts: 2000 ms for five frames, 500 ms for two.
        EXPECT_GE(nowMs() - t0, (c.frames - 1) * 500) << c.status;
        faults().clear();
    }
    faults().status(sim::StatusPoint::Request, 'U', 5);
    EXPECT_EQ(RTT_ReadData(handle, 0, b, 4, nullptr), 0);
    EXPECT_EQ(lastText(), "Protokoll (RTT): Unkekanntes Kommando.");
    faults().clear();
    faults().stall(5);
    EXPECT_EQ(RTT_WriteData(handle, 0, b, 4, nullptr), 0);
    EXPECT_EQ(OPX_GetLastError(), 13006);
    faults().clear();
    // A header whose two status bytes differ counts as a checksum failure.
    sim::bus().clearTrace();
    faults().byteAt(sim::ByteFault::Corrupt, 1, 0x04);
    EXPECT_EQ(RTT_ReadData(handle, 0, b, 4, nullptr), 1);  // the second attempt succeeds
    EXPECT_EQ(hostWrites().size(), 2u);
}

// Address, length, buffer and bit number are checked before anything is sent. Unlike ETP, where an
// empty transfer succeeds, RTT refuses a length of 0.
TEST_F(Wire, RttArgumentChecks) {
    attach("rtt");
    uint8_t b[4];
    EXPECT_EQ(RTT_ReadData(handle, -1, b, 4, nullptr), 0);
    EXPECT_EQ(OPX_GetLastError(), 13001);
    EXPECT_EQ(RTT_WriteData(handle, 0, b, 0, nullptr), 0);
    EXPECT_EQ(OPX_GetLastError(), 13001);
    EXPECT_EQ(RTT_ReadData(handle, 0, nullptr, 4, nullptr), 0);
    EXPECT_EQ(RTT_ReadBit(handle, 0, 8, b), 0);
    EXPECT_EQ(RTT_ReadBit(handle, 0, 1, nullptr), 0);
    EXPECT_TRUE(hostWrites().empty());
}

TEST_F(Wire, WrongBaudRateHearsNothingUseful) {
    // The port runs at a rate other than the default of attach. The caller gets the same time-out
    // code as for a silent device.
    attach("etp", 250000);
    uint8_t b[4];
    EXPECT_EQ(ETP_ReadEndpointData(handle, 0, 0, b, 4, nullptr), 0);
    EXPECT_EQ(OPX_GetLastError(), 6001);
}

}  // namespace
