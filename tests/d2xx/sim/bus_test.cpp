// The virtual bus and the D2XX calls: enumeration, opening, time model, trace, unplugging.
#include <cstring>

#include "sim_fixture.h"

using namespace simtest;

namespace {

std::shared_ptr<sim::EtpDevice> etp(const char *description, uint32_t location, const char *serial) {
    auto d = std::make_shared<sim::EtpDevice>();
    d->usb().description = description;
    d->usb().locationId = location;
    d->usb().serial = serial;
    return d;
}

class BusTest : public SimFixture {};

TEST_F(BusTest, ListsAttachedDevicesWithTheirUsbDetails) {
    bus.attach(etp("KORVEX K10", 0x21, "FT0021"));
    bus.attach(etp("KORVEX K20", 0x22, "FT0022"));
    DWORD n = 0;
    ASSERT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
    ASSERT_EQ(n, 2u);
    struct Want {
        uint32_t location;
        const char *serial, *description;
    } want[] = {{0x21, "FT0021", "KORVEX K10"}, {0x22, "FT0022", "KORVEX K20"}};
    for (DWORD i = 0; i < n; ++i) {
        DWORD flags = 9, type = 0, devId = 0, loc = 0;
        char serial[32], desc[128];
        FT_HANDLE fh = reinterpret_cast<FT_HANDLE>(1);
        ASSERT_EQ(FT_GetDeviceInfoDetail(i, &flags, &type, &devId, &loc, serial, desc, &fh), FT_OK);
        EXPECT_EQ(flags, 0u);
        EXPECT_EQ(loc, want[i].location);
        EXPECT_STREQ(serial, want[i].serial);
        EXPECT_STREQ(desc, want[i].description);
        EXPECT_EQ(fh, nullptr);
    }
    DWORD loc = 0;
    EXPECT_EQ(FT_GetDeviceInfoDetail(2, nullptr, nullptr, nullptr, &loc, nullptr, nullptr, nullptr),
              FT_DEVICE_NOT_FOUND);
}

TEST_F(BusTest, OpensByLocationOrDescriptionAndOnlyOnce) {
    bus.attach(etp("KORVEX K10", 0x21, "FT0021"));
    FT_HANDLE a = nullptr, b = nullptr;
    EXPECT_EQ(FT_OpenEx(reinterpret_cast<void *>(uintptr_t(0x99)), FT_OPEN_BY_LOCATION, &a),
              FT_DEVICE_NOT_FOUND);
    ASSERT_EQ(FT_OpenEx(const_cast<char *>("KORVEX K10"), FT_OPEN_BY_DESCRIPTION, &a), FT_OK);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(FT_OpenEx(reinterpret_cast<void *>(uintptr_t(0x21)), FT_OPEN_BY_LOCATION, &b),
              FT_DEVICE_NOT_OPENED);
    // The list shows the device as opened, with its handle.
    DWORD n = 0, flags = 0;
    FT_HANDLE listed = nullptr;
    FT_CreateDeviceInfoList(&n);
    ASSERT_EQ(FT_GetDeviceInfoDetail(0, &flags, nullptr, nullptr, nullptr, nullptr, nullptr, &listed), FT_OK);
    EXPECT_EQ(flags & 1u, 1u);
    EXPECT_EQ(listed, a);
    EXPECT_EQ(FT_Close(a), FT_OK);
    EXPECT_EQ(FT_Close(a), FT_INVALID_HANDLE);
    DWORD rx, tx, ev;
    EXPECT_EQ(FT_GetStatus(a, &rx, &tx, &ev), FT_INVALID_HANDLE);
    ASSERT_EQ(FT_OpenEx(reinterpret_cast<void *>(uintptr_t(0x21)), FT_OPEN_BY_LOCATION, &b), FT_OK);
    EXPECT_NE(a, b);
    FT_Close(b);
}

TEST_F(BusTest, LibraryVersionIsConfigurable) {
    DWORD v = 0;
    ASSERT_EQ(FT_GetLibraryVersion(&v), FT_OK);
    EXPECT_EQ(v, 0x00030115u);
    bus.setLibraryVersion(0x00030204);
    ASSERT_EQ(FT_GetLibraryVersion(&v), FT_OK);
    EXPECT_EQ(v, 0x00030204u);
}

TEST_F(BusTest, TraceRecordsBothDirectionsAtWireTimes) {
    plug(std::make_shared<sim::EtpDevice>());
    bus.setMemory(id, 2, 0x40, {0x12, 0x34});
    Bytes req = etpRequest(1, 2, 0x40, 2);
    send(req);  // 12 bytes at 20 us each
    EXPECT_EQ(bus.clock().nowUs(), 240u);
    EXPECT_EQ(receive(1), Bytes{'K'});
    EXPECT_EQ(bus.clock().nowUs(), 270u);  // 10 us turnaround + 20 us on the wire
    Bytes block = receive(4);
    EXPECT_EQ(block, (Bytes{0x12, 0x34, uint8_t(0x100 - 0x46), 'K'}));
    std::vector<sim::TraceEntry> t = bus.trace(id);
    ASSERT_EQ(t.size(), 17u);
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(t[i], (sim::TraceEntry{20 * (i + 1), id, sim::Dir::HostToDevice, req[i]})) << i;
    }
    Bytes answer{'K', 0x12, 0x34, uint8_t(0x100 - 0x46), 'K'};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(t[12 + i], (sim::TraceEntry{270 + 20 * i, id, sim::Dir::DeviceToHost, answer[i]})) << i;
    }
    std::vector<sim::HostChunk> w = bus.hostWrites();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].bytes, req);
    EXPECT_EQ(w[0].timeUs, 0u);
    bus.clearTrace();
    EXPECT_TRUE(bus.trace().empty());
}

TEST_F(BusTest, ReadTimesOutInVirtualTime) {
    plug(std::make_shared<sim::EtpDevice>());
    uint64_t t0 = bus.clock().nowUs();
    EXPECT_TRUE(receive(4).empty());
    EXPECT_EQ(bus.clock().nowUs() - t0, 300000u);
    // A short answer: the bytes that came, after the full time-out.
    bus.setMemory(id, 0, 0, {7});
    send(etpRequest(1, 0, 0, 1));
    t0 = bus.clock().nowUs();
    EXPECT_EQ(receive(10), (Bytes{'K', 7, 0xF9, 'K'}));
    EXPECT_EQ(bus.clock().nowUs() - t0, 300000u);
}

TEST_F(BusTest, WithoutTimeOutReadTakesWhatIsOnItsWay) {
    plug(std::make_shared<sim::EtpDevice>());
    ASSERT_EQ(FT_SetTimeouts(h, 0, 0), FT_OK);
    bus.setMemory(id, 2, 0, {1, 2, 3, 4});
    send(etpRequest(1, 2, 0, 4));  // 7 answer bytes on their way
    Bytes a = receive(3);
    EXPECT_EQ(a, (Bytes{'K', 1, 2}));
    EXPECT_EQ(receive(10), (Bytes{3, 4, 0xF6, 'K'}));
    uint64_t t = bus.clock().nowUs();
    EXPECT_TRUE(receive(1).empty());
    EXPECT_EQ(bus.clock().nowUs(), t);
}

TEST_F(BusTest, StatusCountsOnlyArrivedBytes) {
    plug(std::make_shared<sim::EtpDevice>());
    bus.setPollCostUs(0);
    send(etpRequest(1, 0, 0, 64));  // answer: 1 + 66 bytes, the first at +30 us
    EXPECT_EQ(rxWaiting(), 0u);
    bus.clock().advanceUs(30);
    EXPECT_EQ(rxWaiting(), 1u);
    bus.clock().advanceUs(20 * 10);
    EXPECT_EQ(rxWaiting(), 11u);
    bus.clock().advanceUs(1000000);
    EXPECT_EQ(rxWaiting(), 67u);
    ASSERT_EQ(FT_Purge(h, FT_PURGE_RX), FT_OK);
    EXPECT_EQ(rxWaiting(), 0u);
}

// The bridge hands the host what the device sent in USB packets of up to 62 bytes: a full
// packet at once, a short one when the latency timer runs out (it restarts with each packet and
// runs out every period while the bridge is idle).
TEST_F(BusTest, BridgeHandsOverFullPacketsAtOnceAndShortOnesWhenItsTimerRunsOut) {
    plug(std::make_shared<sim::EtpDevice>());
    bus.setPollCostUs(0);
    device->setLatencyTimerMs(16);
    auto waitingAt = [&](uint64_t t) {
        bus.clock().advanceTo(t);
        return rxWaiting();
    };
    // 67 answer bytes on the wire from 270 us, one every 20 us: the 62nd at 270 + 61 * 20.
    send(etpRequest(1, 0, 0, 64));
    EXPECT_EQ(waitingAt(1489), 0u);
    EXPECT_EQ(waitingAt(1490), 62u);
    // The other 5 when the timer, restarted by that packet, runs out.
    EXPECT_EQ(waitingAt(1490 + 15999), 62u);
    EXPECT_EQ(waitingAt(1490 + 16000), 67u);
    ASSERT_EQ(FT_Purge(h, FT_PURGE_RX), FT_OK);

    // A short answer after a pause: at the next expiry of the idle timer (every 16 ms from
    // 17490), not 16 ms after its arrival.
    bus.clock().advanceTo(40000);
    send(etpRequest(1, 0, 0, 1));  // 12 bytes: the answer on the wire from 40270 to 40350
    EXPECT_EQ(waitingAt(49489), 0u);
    EXPECT_EQ(waitingAt(49490), 4u);  // 17490 + 2 * 16000
    ASSERT_EQ(FT_Purge(h, FT_PURGE_RX), FT_OK);

    // At 1 ms the same answer waits at most a millisecond; a read with time-out returns then.
    device->setLatencyTimerMs(1);
    send(etpRequest(1, 0, 0, 1));
    const uint64_t sent = bus.clock().nowUs();
    EXPECT_EQ(receive(4).size(), 4u);
    EXPECT_LE(bus.clock().nowUs() - sent, 1000u);
    EXPECT_GT(bus.clock().nowUs() - sent, 110u);  // later than the answer's wire time
}

// A device only understands the host at its own speed and 8N1; otherwise it hears garbage and
// the host hears garbage.
TEST_F(BusTest, WrongLineSettingsGiveNoValidAnswer) {
    struct Case {
        uint32_t baud;
        UCHAR bits, stop, parity;
    } cases[] = {
        {250000, 8, 0, 0}, {57600, 8, 0, 0}, {500000, 7, 0, 0}, {500000, 8, 2, 0}, {500000, 8, 0, 2}};
    for (const Case &c : cases) {
        bus.reset();
        h = nullptr;
        plug(std::make_shared<sim::EtpDevice>(), c.baud);
        ASSERT_EQ(FT_SetDataCharacteristics(h, c.bits, c.stop, c.parity), FT_OK);
        send(etpRequest(1, 0, 0, 4));
        EXPECT_TRUE(receive(1).empty()) << c.baud;
        send(etpRequest(2, 0, 0, 1));
        send(etpWriteBlock({0x55}));
        EXPECT_TRUE(receive(1).empty()) << c.baud;
        EXPECT_EQ(bus.memory(id, 0, 0, 1), Bytes{0});
        FT_Close(h);
    }
    h = nullptr;
    // 3 % off still works, as with a real bridge's divisor error.
    bus.reset();
    plug(std::make_shared<sim::EtpDevice>(), 510000);
    send(etpRequest(1, 0, 0, 1));
    EXPECT_EQ(receive(1), Bytes{'K'});
}

TEST_F(BusTest, AnswerHeardAtAnotherSpeedIsGarbage) {
    plug(std::make_shared<sim::EtpDevice>());
    send(etpRequest(1, 0, 0, 1));
    ASSERT_EQ(FT_SetBaudRate(h, 250000), FT_OK);
    Bytes got = receive(4);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_NE(got[0], 'K');
}

TEST_F(BusTest, UnpluggedDeviceFailsEveryCallAndLeavesTheList) {
    plug(std::make_shared<sim::EtpDevice>());
    send(etpRequest(1, 0, 0, 1));
    ASSERT_TRUE(bus.unplug(id));
    DWORD rx, tx, ev, n = 9, got = 0;
    uint8_t buf[4];
    EXPECT_EQ(FT_GetStatus(h, &rx, &tx, &ev), FT_IO_ERROR);
    EXPECT_EQ(FT_Read(h, buf, 1, &got), FT_IO_ERROR);
    EXPECT_EQ(FT_Write(h, buf, 1, &got), FT_IO_ERROR);
    EXPECT_EQ(FT_Purge(h, FT_PURGE_RX), FT_IO_ERROR);
    EXPECT_EQ(FT_SetBaudRate(h, 500000), FT_IO_ERROR);
    ASSERT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
    EXPECT_EQ(n, 0u);
    // Plugged in again: the old handle stays dead, a new one works.
    ASSERT_TRUE(bus.replug(id));
    EXPECT_EQ(FT_GetStatus(h, &rx, &tx, &ev), FT_IO_ERROR);
    EXPECT_EQ(FT_Close(h), FT_OK);
    h = nullptr;
    ASSERT_EQ(FT_OpenEx(reinterpret_cast<void *>(uintptr_t(0x11)), FT_OPEN_BY_LOCATION, &h), FT_OK);
    EXPECT_EQ(FT_GetStatus(h, &rx, &tx, &ev), FT_OK);
}

TEST_F(BusTest, RealTimeModeSkipsDriverWaits) {
    bus.clock().setFollowRealTime(true);
    plug(std::make_shared<sim::EtpDevice>());
    uint64_t t0 = bus.clock().nowUs();
    EXPECT_TRUE(receive(1).empty());
    EXPECT_GE(bus.clock().nowUs() - t0, 300000u);
    bus.clock().setFollowRealTime(false);
}

TEST_F(BusTest, ClockDateFollowsVirtualTime) {
    sim::VirtualClock &c = bus.clock();
    c.setDateNow(1000000);
    c.sleepUs(2500000);
    EXPECT_EQ(c.localDateValue(), 1000002);
    EXPECT_EQ(c.tickMs(), 2500u);
}

}  // namespace
