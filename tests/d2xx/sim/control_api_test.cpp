// The SIM_ control calls, in-process (the same code libftd2xx.so exports).
#include <filesystem>
#include <fstream>
#include <thread>

#include "sim/sim_control.h"
#include "sim_fixture.h"

using namespace simtest;

namespace {

// Drives the simulator through its C control calls and checks the effects through the FT_ driver
// calls and the C++ bus, which all act on the same simulated devices. SIM_Attach hands out a
// positive device id, and the later SIM_ calls name the device by it. Traffic then runs over the
// fixture's handle h, which has to be open before send or receive. Return values tell success from
// refusal, and SIM_GetLastError gives the reason for a refusal. The last test shares the open port
// between two threads.
class ControlApiTest : public SimFixture {};

TEST_F(ControlApiTest, RefusesBadArgumentsWithAReason) {
    int32_t dev = SIM_Attach("etp", "KORVEX K10", 0x11, "FT11");
    ASSERT_GT(dev, 0);
    uint8_t b[4] = {};
    struct Case {
        const char *what;
        // Filled while the table is built, so the calls have all run before the loop below looks
        // at the first result.
        int32_t result;
        const char *error;
    } cases[] = {
        {"unknown model", SIM_Attach("k99", "X", 1, ""), "unknown model: k99"},
        {"no model", SIM_Attach(nullptr, "X", 1, ""), "no model"},
        {"unknown device", SIM_FaultStall(dev + 100, 1), "no device with id 101"},
        {"bad fault kind", SIM_FaultByte(dev, 7, 0, 0), "bad fault kind"},
        {"bad status point", SIM_FaultStatus(dev, 9, 'S', 1), "bad status point"},
        {"bad direction", SIM_FaultUnplugAfter(dev, 3, 5), "bad direction"},
        {"bad rate", SIM_FaultBitErrors(dev, 1, 1.5, SIM_BITS_DEVICE_TO_HOST), "rate outside 0..1"},
        {"memory outside class 0", SIM_GetMemory(dev, 0, 0xFE, b, 4), "range outside the space"},
        {"unknown option", SIM_SetOption(dev, "colour", "red"), "unknown option or bad value: colour=red"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.result, 0) << c.what;
    }
    // The reason is that of the last failing call; check each on its own.
    SIM_Attach("k99", "X", 1, "");
    EXPECT_STREQ(SIM_GetLastError(), "unknown model: k99");
    SIM_FaultStall(dev + 100, 1);
    // The id is built from dev because the message must name the id that was asked for, here 100
    // above the real one.
    EXPECT_STREQ(SIM_GetLastError(), ("no device with id " + std::to_string(dev + 100)).c_str());
    SIM_FaultByte(dev, 7, 0, 0);
    EXPECT_STREQ(SIM_GetLastError(), "bad fault kind");
    // Four bytes from 0xFE would end at 0x101, so a range that starts inside class 0 is still
    // refused.
    SIM_GetMemory(dev, 0, 0xFE, b, 4);
    EXPECT_STREQ(SIM_GetLastError(), "range outside the space");
    SIM_SetOption(dev, "colour", "red");
    EXPECT_STREQ(SIM_GetLastError(), "unknown option or bad value: colour=red");
    // The refused attaches above must leave no trace on the bus: location 0x11 still finds the
    // first device, and an unused location gives 0.
    EXPECT_EQ(SIM_FindDevice(0x11), dev);
    EXPECT_EQ(SIM_FindDevice(0x12), 0);
}

TEST_F(ControlApiTest, FaultTraceAndClockThroughTheCCalls) {
    int32_t dev = SIM_Attach("etp", "KORVEX K10", 0x11, "FT11");
    const uint8_t data[3] = {1, 2, 3};
    ASSERT_EQ(SIM_SetMemory(dev, 2, 0x10, data, 3), 1);
    // With FT_OPEN_BY_LOCATION the pointer argument carries the location number itself, not the
    // address of one.
    ASSERT_EQ(FT_OpenEx(reinterpret_cast<void *>(uintptr_t(0x11)), FT_OPEN_BY_LOCATION, &h), FT_OK);
    ASSERT_EQ(FT_SetBaudRate(h, 500000), FT_OK);
    ASSERT_EQ(FT_SetTimeouts(h, 300, 300), FT_OK);
    // Offset 2 is the third byte of the answer, after "K" and the data byte 1. The mask 0x10 turns
    // the data byte 2 into 0x12.
    ASSERT_EQ(SIM_FaultByte(dev, SIM_FAULT_CORRUPT, 2, 0x10), 1);
    send(etpRequest(1, 2, 0x10, 3));
    // The checksum is still that of the undamaged data: 1 + 2 + 3 = 6, negated 0xFA. The fault
    // strikes after the device has computed it, as noise on the line would.
    EXPECT_EQ(receive(6), (Bytes{'K', 1, 2 ^ 0x10, 3, 0xFA, 'K'}));

    ASSERT_EQ(SIM_HostWriteCount(dev), 1u);
    uint8_t chunk[16];
    // Starts at 99 so that the 0 expected below can only come from the call.
    uint64_t at = 99;
    EXPECT_EQ(SIM_HostWriteGet(dev, 0, chunk, sizeof chunk, &at), 12);
    EXPECT_EQ(Bytes(chunk, chunk + 12), etpRequest(1, 2, 0x10, 3));
    EXPECT_EQ(at, 0u);
    // There was a single host write, so index 1 is past the end, which is reported as -1 and not
    // as an empty write.
    EXPECT_EQ(SIM_HostWriteGet(dev, 1, chunk, sizeof chunk, &at), -1);
    // 12 request bytes and 6 answer bytes.
    ASSERT_EQ(SIM_TraceCount(dev), 18u);
    SIM_TRACE_ENTRY e[20];
    // Starting at entry 12 skips the request. The array has room for 20, but the result counts the
    // entries really copied.
    ASSERT_EQ(SIM_TraceRead(dev, 12, e, 20), 6u);
    // The trace shows the byte as it crossed the wire, with the fault applied.
    EXPECT_EQ(e[2].value, 2 ^ 0x10);
    EXPECT_EQ(e[2].direction, SIM_DIR_DEVICE_TO_HOST);
    SIM_TraceClear();
    EXPECT_EQ(SIM_TraceCount(0), 0u);

    uint64_t t = SIM_ClockNowUs();
    SIM_ClockAdvanceUs(1500);
    // Compared with t and not with a fixed time, since the traffic above may have moved the clock
    // already.
    EXPECT_EQ(SIM_ClockNowUs(), t + 1500);
    SIM_ClockSetDate(1700000000);
    EXPECT_EQ(bus.clock().localDateValue(), 1700000000);

    ASSERT_EQ(SIM_FaultStatus(dev, SIM_STATUS_REQUEST, 'E', 1), 1);
    send(etpRequest(1, 2, 0x10, 3));
    // Asks for two bytes to show that nothing follows the refusal; receive returns what came
    // before the time-out.
    EXPECT_EQ(receive(2), Bytes{'E'});
    ASSERT_EQ(SIM_FaultStall(dev, 3), 1);
    // Clearing must also cancel a stall that has not been used up, or the next three requests
    // would stay unanswered.
    ASSERT_EQ(SIM_FaultClear(dev), 1);
    send(etpRequest(1, 2, 0x10, 1));
    EXPECT_EQ(receive(1), Bytes{'K'});
}

TEST_F(ControlApiTest, MemoryFileCalls) {
    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time from sharing the file.
    fs::path file = fs::temp_directory_path() / ("korvex_ctl_" + std::to_string(getpid()) + ".mem");
    int32_t dev = SIM_Attach("rtt", "KORVEX K40D", 0x40, "FT40");
    const uint8_t name[4] = {'K', '4', '0', 'D'};
    ASSERT_EQ(SIM_SetMemory(dev, 1, 22, name, 4), 1);
    ASSERT_EQ(SIM_SaveMemory(dev, file.c_str()), 1);
    int32_t other = SIM_Attach("rtt", "KORVEX K40D", 0x41, "FT41");
    ASSERT_EQ(SIM_SetMemoryFile(other, file.c_str()), 1);  // loads at once
    uint8_t back[4] = {};
    ASSERT_EQ(SIM_GetMemory(other, 1, 22, back, 4), 1);
    EXPECT_EQ(Bytes(back, back + 4), Bytes(name, name + 4));
    // Replaces the whole file, so both ways of loading it below must fail.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "garbage";
    EXPECT_EQ(SIM_LoadMemory(other, file.c_str()), 0);
    EXPECT_EQ(SIM_SetMemoryFile(dev, file.c_str()), 0);
    EXPECT_STREQ(SIM_GetLastError(), ("damaged memory file: " + file.string()).c_str());
    fs::remove(file);
}

TEST_F(ControlApiTest, UnplugAfterZeroBytesUnplugsAtOnce) {
    int32_t dev = SIM_Attach("etp", "KORVEX K10", 0x11, "");
    ASSERT_EQ(FT_OpenEx(reinterpret_cast<void *>(uintptr_t(0x11)), FT_OPEN_BY_LOCATION, &h), FT_OK);
    // A count of 0 is already reached, so the device goes without a single byte being sent.
    ASSERT_EQ(SIM_FaultUnplugAfter(dev, 0, SIM_DIR_DEVICE_TO_HOST), 1);
    DWORD rx, tx, ev;
    EXPECT_EQ(FT_GetStatus(h, &rx, &tx, &ev), FT_IO_ERROR);
    EXPECT_EQ(SIM_Replug(dev), 1);
    EXPECT_EQ(SIM_Unplug(dev), 1);
    // Unplugging reports 0 when the device is already unplugged. Removal still works in that
    // state, and afterwards the id is no longer known.
    EXPECT_EQ(SIM_Unplug(dev), 0);
    EXPECT_EQ(SIM_Remove(dev), 1);
    EXPECT_EQ(SIM_Replug(dev), 0);
}

// The workbench runs transfers on a worker thread while its GUI thread polls the port.
TEST_F(ControlApiTest, TransfersStayIntactWhileAnotherThreadPolls) {
    plug(std::make_shared<sim::EtpDevice>());
    Bytes data(200);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 3);
    bus.setMemory(id, 2, 0, data);
    // Both threads use these variables, so they are atomic. The poller holds references to them
    // and must be joined before they go out of scope.
    std::atomic<bool> done{false};
    std::atomic<int> polls{0}, pollFailures{0};
    std::thread poller([&] {
        while (!done) {
            DWORD rx, tx, ev;
            if (FT_GetStatus(h, &rx, &tx, &ev) != FT_OK) ++pollFailures;
            (void)bus.trace(id).size();
            ++polls;
        }
    });
    int good = 0;
    // Transfer i starts only once more than i polls are done. By the last one, i = 49, there have
    // been at least 50, which the final check relies on.
    for (int i = 0; i < 50; ++i) {
        while (polls <= i) std::this_thread::yield();  // interleave with the poller
        Bytes req = etpRequest(1, 2, 0, 200);
        DWORD n = 0;
        FT_Write(h, req.data(), 12, &n);
        Bytes a(209);
        FT_Read(h, a.data(), 209, &n);
        // 209 bytes are "K", three blocks of 66 and one of 10. The comparison skips the "K" at
        // index 0 and covers the 64 data bytes of the first block.
        if (n == 209 && Bytes(a.begin() + 1, a.begin() + 65) == Bytes(data.begin(), data.begin() + 64))
            ++good;
    }
    // Must come before the join, since the poller loops until it sees this flag.
    done = true;
    poller.join();
    EXPECT_EQ(good, 50);
    EXPECT_EQ(pollFailures, 0);
    EXPECT_GE(polls, 50);
}

}  // namespace
