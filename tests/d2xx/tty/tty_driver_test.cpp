// The tty driver: enumeration from sysfs, opening by description, serial and location, line
// settings, reads with time-out, status, purge, unplugging and the wire trace, with a pty as
// the bridge and the test on the device's side of it.
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "serial_line.h"
#include "tty_fixture.h"

namespace {

using namespace ttytest;
using tools::FakeBridge;

struct Listed {
    DWORD flags, type, id, location;
    std::string serial, description;
    FT_HANDLE handle;
};

std::vector<Listed> listed(Driver &d) {
    DWORD n = 99;
    EXPECT_EQ(d.FT_CreateDeviceInfoList(&n), FT_OK);
    std::vector<Listed> out;
    for (DWORD i = 0; i < n; ++i) {
        Listed l{};
        char serial[32] = {}, description[128] = {};
        EXPECT_EQ(d.FT_GetDeviceInfoDetail(i, &l.flags, &l.type, &l.id, &l.location, serial, description,
                                           &l.handle),
                  FT_OK);
        l.serial = serial;
        l.description = description;
        out.push_back(l);
    }
    DWORD f, t, id, loc;
    FT_HANDLE h;
    EXPECT_EQ(d.FT_GetDeviceInfoDetail(n, &f, &t, &id, &loc, nullptr, nullptr, &h), FT_DEVICE_NOT_FOUND);
    return out;
}

FT_HANDLE openBy(Driver &d, DWORD how, const void *arg, FT_STATUS expect = FT_OK) {
    FT_HANDLE h = nullptr;
    EXPECT_EQ(d.FT_OpenEx(const_cast<void *>(arg), how, &h), expect);
    return h;
}

void *location(uint32_t loc) {
    return reinterpret_cast<void *>(uintptr_t(loc));
}

class TtyDriver : public TtyTest {};

TEST_F(TtyDriver, ListsTheFtdiBridgesAmongTheSerialPortsInNameOrder) {
    FakeBridge k40d;
    k40d.port = "ttyUSB2";
    k40d.description = "KORVEX K40D";
    k40d.serial = "A1B2C3";
    k40d.bus = 2;
    k40d.devpath = "3";
    bridge(k40d);
    FakeBridge k10;
    k10.port = "ttyUSB10";
    k10.description = "KORVEX K10";
    k10.serial = "K10SERIAL0123456789";  // longer than the 15 characters a serial keeps
    k10.devpath = "1.4";
    k10.product = "6015";
    bridge(k10);
    FakeBridge other = k10;  // a Prolific bridge is no FTDI device
    other.port = "ttyUSB3";
    other.vendor = "067b";
    other.devpath = "5";
    bridge(other);
    FakeBridge orphan;  // a port without a USB device above it
    orphan.port = "ttyUSB4";
    orphan.usbParent = false;
    bridge(orphan);
    FakeBridge bare;  // an FTDI bridge without product string and serial
    bare.port = "ttyUSB5";
    bare.devpath = "2";
    bare.interfaceNumber = 1;
    bridge(bare);
    FakeBridge deep = bare;  // a port path too deep for the digits: a hashed id
    deep.port = "ttyUSB6";
    deep.devpath = "1.2.3.4.5.6.7";
    bridge(deep);

    const std::vector<Listed> l = listed(d);
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0].description, "KORVEX K40D");
    EXPECT_EQ(l[0].serial, "A1B2C3");
    EXPECT_EQ(l[0].location, 0x230u);
    EXPECT_EQ(l[0].type, 5u);
    EXPECT_EQ(l[0].id, 0x04036001u);
    EXPECT_EQ(l[0].flags, 0u);
    EXPECT_EQ(l[0].handle, nullptr);
    EXPECT_EQ(l[1].description, "");
    EXPECT_EQ(l[1].serial, "");
    EXPECT_EQ(l[1].location, 0x121u);
    EXPECT_NE(l[2].location & 0x80000000u, 0u);
    EXPECT_EQ(l[3].description, "KORVEX K10");
    EXPECT_EQ(l[3].serial, "K10SERIAL012345");
    EXPECT_EQ(l[3].location, 0x1140u);
    EXPECT_EQ(l[3].id, 0x04036015u);
    EXPECT_EQ(l[3].type, 9u);

    // The same port keeps its location when listed again; an empty root lists nothing.
    EXPECT_EQ(listed(d)[3].location, 0x1140u);
    setenv("KORVEX_TTY_ROOT", (root + "/nothing").c_str(), 1);
    EXPECT_TRUE(listed(d).empty());
}

// Attributes the kernel would never write: a pipe (no writer: opening it for reading would wait
// forever), a link to an endless device, a line far longer than a page. The listing still ends,
// at once, and takes from each no more than the kernel could have put there.
TEST_F(TtyDriver, OddAttributesNeitherBlockNorFloodTheListing) {
    Pty pty;
    FakeBridge b = k10(pty);
    bridge(b);
    const std::string device = root + "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1.4";
    std::filesystem::remove(device + "/product");
    ASSERT_EQ(mkfifo((device + "/product").c_str(), 0600), 0);
    std::filesystem::remove(device + "/serial");
    std::filesystem::create_symlink("/dev/zero", device + "/serial");
    std::ofstream(device + "/devpath") << std::string(10000, '1') << "\n";

    auto listing = std::make_shared<std::promise<std::vector<Listed>>>();
    std::future<std::vector<Listed>> done = listing->get_future();
    std::thread([this, listing] { listing->set_value(listed(d)); }).detach();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the listing hangs";
    const std::vector<Listed> l = done.get();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].description, "");
    EXPECT_EQ(l[0].serial, "");
    EXPECT_NE(l[0].location & 0x80000000u, 0u);  // a port path that fits no digits
    EXPECT_EQ(l[0].id, 0x04036001u);
}

TEST_F(TtyDriver, OpensByDescriptionSerialOrLocationOneHandleAtATime) {
    Pty pty;
    bridge(k10(pty));
    struct Case {
        DWORD how;
        const void *arg;
    } cases[] = {{FT_OPEN_BY_DESCRIPTION, "KORVEX K10"},
                 {FT_OPEN_BY_SERIAL_NUMBER, "K10TTY01"},
                 {FT_OPEN_BY_LOCATION, location(0x1140)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        FT_HANDLE h = openBy(d, c.how, c.arg);
        ASSERT_NE(h, nullptr);
        // Listed as opened with its handle; a second open of the same device is refused.
        const std::vector<Listed> l = listed(d);
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].flags & 1, 1u);
        EXPECT_EQ(l[0].handle, h);
        for (const Case &again : cases)
            EXPECT_EQ(openBy(d, again.how, again.arg, FT_DEVICE_NOT_OPENED), nullptr);
        // Plain opens of the terminal are refused while the handle is open, and only then (the
        // test keeps the terminal open, so it outlives the handle).
        int exclusive = -1;
        ASSERT_EQ(ioctl(pty.slave, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 1);
        EXPECT_EQ(d.FT_Close(h), FT_OK);
        ASSERT_EQ(ioctl(pty.slave, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 0);
        EXPECT_EQ(d.FT_Close(h), FT_INVALID_HANDLE);
        EXPECT_EQ(listed(d)[0].flags & 1, 0u);
    }
    EXPECT_EQ(openBy(d, FT_OPEN_BY_DESCRIPTION, "KORVEX K20", FT_DEVICE_NOT_FOUND), nullptr);
    EXPECT_EQ(openBy(d, FT_OPEN_BY_DESCRIPTION, "korvex k10", FT_DEVICE_NOT_FOUND), nullptr);
    EXPECT_EQ(openBy(d, FT_OPEN_BY_LOCATION, location(0x1141), FT_DEVICE_NOT_FOUND), nullptr);
    EXPECT_EQ(openBy(d, FT_OPEN_BY_DESCRIPTION, nullptr, FT_INVALID_PARAMETER), nullptr);
    EXPECT_EQ(openBy(d, 8, "KORVEX K10", FT_INVALID_PARAMETER), nullptr);
    EXPECT_EQ(d.FT_OpenEx(const_cast<char *>("KORVEX K10"), FT_OPEN_BY_DESCRIPTION, nullptr),
              FT_INVALID_PARAMETER);
}

TEST_F(TtyDriver, APortHeldByAnotherProgramOrGoneOrNoTtyIsNotOpened) {
    Pty pty;
    FakeBridge b = k10(pty);
    tools::FakeTree &tree = bridge(b);

    // Another program holds the port (its lock on the device node).
    const int other = open((root + "/dev/ttyUSB0").c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    ASSERT_EQ(listed(d).size(), 1u);
    EXPECT_EQ(openBy(d, FT_OPEN_BY_LOCATION, location(0x1140), FT_DEVICE_NOT_OPENED), nullptr);
    DWORD access = 99;
    char node[256];
    ASSERT_EQ(d.KORVEX_TTY_GetPortAccess(0, &access, node, sizeof node), FT_OK);
    EXPECT_EQ(access, DWORD(KORVEX_TTY_ACCESS_BUSY));
    EXPECT_EQ(std::string(node), root + "/dev/ttyUSB0");
    close(other);
    FT_HANDLE h = openBy(d, FT_OPEN_BY_LOCATION, location(0x1140));
    ASSERT_EQ(d.KORVEX_TTY_GetPortAccess(0, &access, node, sizeof node), FT_OK);
    EXPECT_EQ(access, DWORD(KORVEX_TTY_ACCESS_OK));
    EXPECT_EQ(d.KORVEX_TTY_GetPortAccess(1, &access, node, sizeof node), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(d.FT_Close(h), FT_OK);

    // Gone between the listing and the open.
    ASSERT_EQ(listed(d).size(), 1u);
    std::filesystem::remove(root + "/dev/ttyUSB0");
    ASSERT_EQ(d.KORVEX_TTY_GetPortAccess(0, &access, node, sizeof node), FT_OK);
    EXPECT_EQ(access, DWORD(KORVEX_TTY_ACCESS_NO_NODE));
    EXPECT_EQ(openBy(d, FT_OPEN_BY_LOCATION, location(0x1140), FT_DEVICE_NOT_FOUND), nullptr);
    tree.remove();
    EXPECT_EQ(openBy(d, FT_OPEN_BY_LOCATION, location(0x1140), FT_DEVICE_NOT_FOUND), nullptr);

    // A device node that is no terminal.
    const std::string plain = root + "/plain-file";
    std::ofstream(plain) << "x";
    b.node = plain;
    bridge(b);
    EXPECT_EQ(openBy(d, FT_OPEN_BY_LOCATION, location(0x1140), FT_DEVICE_NOT_OPENED), nullptr);
}

TEST_F(TtyDriver, LineSettingsReachTheTerminal) {
    Pty pty;
    bridge(k10(pty));
    FT_HANDLE h = openBy(d, FT_OPEN_BY_LOCATION, location(0x1140));
    ASSERT_NE(h, nullptr);
    tty::LineSettings s;
    ASSERT_EQ(tty::readLine(pty.slave, s), 0);
    EXPECT_EQ(s.baud, 9600u);  // a new port, as with the bridge
    for (uint32_t baud : {500000u, 250000u, 57600u, 123457u}) {
        EXPECT_EQ(d.FT_SetBaudRate(h, baud), FT_OK);
        ASSERT_EQ(tty::readLine(pty.slave, s), 0);
        EXPECT_EQ(s.baud, baud);
    }
    EXPECT_EQ(d.FT_SetBaudRate(h, 100), FT_INVALID_BAUD_RATE);
    EXPECT_EQ(d.FT_SetBaudRate(h, 3000001), FT_INVALID_BAUD_RATE);

    // A pty keeps the stop bits; it always takes 8 data bits without parity itself.
    EXPECT_EQ(d.FT_SetDataCharacteristics(h, 7, 2, 2), FT_OK);
    ASSERT_EQ(tty::readLine(pty.slave, s), 0);
    EXPECT_EQ(s.stopBits, 2);
    EXPECT_EQ(d.FT_SetDataCharacteristics(h, 8, 0, 0), FT_OK);
    ASSERT_EQ(tty::readLine(pty.slave, s), 0);
    EXPECT_EQ(s.dataBits, 8);
    EXPECT_EQ(s.stopBits, 1);
    EXPECT_EQ(s.parity, 0);
    EXPECT_EQ(s.baud, 123457u);
    for (auto [bits, stop, parity] : {std::tuple{6, 0, 0}, {8, 1, 0}, {8, 0, 5}})
        EXPECT_EQ(d.FT_SetDataCharacteristics(h, UCHAR(bits), UCHAR(stop), UCHAR(parity)),
                  FT_INVALID_PARAMETER);

    EXPECT_EQ(d.FT_SetFlowControl(h, 0x0100, 0, 0), FT_OK);
    ASSERT_EQ(tty::readLine(pty.slave, s), 0);
    EXPECT_TRUE(s.rtsCts);
    EXPECT_EQ(d.FT_SetFlowControl(h, FT_FLOW_NONE, 0, 0), FT_OK);
    ASSERT_EQ(tty::readLine(pty.slave, s), 0);
    EXPECT_FALSE(s.rtsCts);
    EXPECT_FALSE(s.xonXoff);
    EXPECT_EQ(d.FT_SetFlowControl(h, 0x0200, 0, 0), FT_INVALID_PARAMETER);

    UCHAR ms = 0;
    EXPECT_EQ(d.FT_GetLatencyTimer(h, &ms), FT_OK);
    EXPECT_EQ(ms, 1);
    EXPECT_EQ(d.KORVEX_TTY_GetLatencyTimer(0x1140, &ms), FT_OK);
    EXPECT_EQ(d.KORVEX_TTY_GetLatencyTimer(0x1141, &ms), FT_DEVICE_NOT_FOUND);
    char folder[512];
    EXPECT_EQ(d.KORVEX_TTY_GetDeviceFolder(folder, sizeof folder), FT_OK);
    EXPECT_EQ(std::string(folder), root + "/dev");
    EXPECT_EQ(d.FT_Close(h), FT_OK);
}

TEST_F(TtyDriver, ReadsWithTimeOutStatusAndPurge) {
    Pty pty;
    bridge(k10(pty));
    FT_HANDLE h = openBy(d, FT_OPEN_BY_LOCATION, location(0x1140));
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(d.FT_SetTimeouts(h, 300, 300), FT_OK);

    uint8_t request[] = {0xD1, 0x01, 0x01, 0x00};
    DWORD n = 0;
    ASSERT_EQ(d.FT_Write(h, request, sizeof request, &n), FT_OK);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(pty.readMaster(4), std::vector<uint8_t>(request, request + 4));
    ASSERT_EQ(d.FT_Write(h, request, 0, &n), FT_OK);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(d.FT_Write(h, nullptr, 3, &n), FT_INVALID_PARAMETER);

    // An answer that arrives in pieces, late: the read waits for all of it within its time-out.
    std::thread device([&] {
        pty.writeMaster({0x4B, 1, 2});
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        pty.writeMaster({3, 4});
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        pty.writeMaster({5});
    });
    uint8_t answer[6] = {};
    ASSERT_EQ(d.FT_Read(h, answer, 6, &n), FT_OK);
    device.join();
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(std::vector<uint8_t>(answer, answer + 6), (std::vector<uint8_t>{0x4B, 1, 2, 3, 4, 5}));

    // A silent device: the read returns what it has once the time-out has passed, not an error.
    pty.writeMaster({7, 8});
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(d.FT_Read(h, answer, 6, &n), FT_OK);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(answer[1], 8);

    // Status counts the bytes waiting; purge drops them.
    pty.writeMaster({1, 2, 3});
    DWORD rx = 0, tx = 0, ev = 0;
    for (int i = 0; i < 200 && rx < 3; ++i) {
        ASSERT_EQ(d.FT_GetStatus(h, &rx, &tx, &ev), FT_OK);
        if (rx < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(rx, 3u);
    EXPECT_EQ(d.FT_GetStatus(h, nullptr, &tx, &ev), FT_INVALID_PARAMETER);
    ASSERT_EQ(d.FT_Purge(h, FT_PURGE_RX), FT_OK);
    ASSERT_EQ(d.FT_GetStatus(h, &rx, &tx, &ev), FT_OK);
    EXPECT_EQ(rx, 0u);

    // Without a time-out (none set) a read takes what is there and does not wait.
    ASSERT_EQ(d.FT_SetTimeouts(h, 0, 0), FT_OK);
    ASSERT_EQ(d.FT_Read(h, answer, 6, &n), FT_OK);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(d.FT_Close(h), FT_OK);
}

TEST_F(TtyDriver, AnUnpluggedBridgeAnswersIoErrorsAndLeavesTheList) {
    Pty pty;
    tools::FakeTree &tree = bridge(k10(pty));
    FT_HANDLE h = openBy(d, FT_OPEN_BY_LOCATION, location(0x1140));
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(d.FT_SetTimeouts(h, 300, 300), FT_OK);
    DWORD rx, tx, ev, n;
    ASSERT_EQ(d.FT_GetStatus(h, &rx, &tx, &ev), FT_OK);

    // The kernel hangs the port up and takes its entries away.
    pty.closeMaster();
    tree.remove();
    uint8_t buf[8] = {1, 2, 3};
    EXPECT_EQ(d.FT_GetStatus(h, &rx, &tx, &ev), FT_IO_ERROR);
    EXPECT_EQ(d.FT_Read(h, buf, 8, &n), FT_IO_ERROR);
    EXPECT_EQ(d.FT_Write(h, buf, 3, &n), FT_IO_ERROR);
    EXPECT_EQ(d.FT_SetBaudRate(h, 500000), FT_IO_ERROR);
    EXPECT_EQ(d.FT_Purge(h, FT_PURGE_RX), FT_IO_ERROR);
    EXPECT_TRUE(listed(d).empty());
    EXPECT_EQ(d.FT_Close(h), FT_OK);

    // Unknown handles are refused, never used.
    FT_HANDLE bogus = reinterpret_cast<FT_HANDLE>(uintptr_t(0x1234));
    EXPECT_EQ(d.FT_GetStatus(bogus, &rx, &tx, &ev), FT_INVALID_HANDLE);
    EXPECT_EQ(d.FT_Write(bogus, buf, 3, &n), FT_INVALID_HANDLE);
    EXPECT_EQ(d.FT_Read(bogus, buf, 3, &n), FT_INVALID_HANDLE);
    EXPECT_EQ(d.FT_Close(bogus), FT_INVALID_HANDLE);
}

TEST_F(TtyDriver, WireTraceRecordsEveryByteWithTimeAndDirection) {
    const std::string file = root + "/wire.txt";
    setenv("KORVEX_WIRE_TRACE", file.c_str(), 1);
    Pty pty;
    bridge(k10(pty));
    FT_HANDLE h = openBy(d, FT_OPEN_BY_SERIAL_NUMBER, "K10TTY01");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(d.FT_SetBaudRate(h, 500000), FT_OK);
    ASSERT_EQ(d.FT_SetTimeouts(h, 300, 300), FT_OK);
    uint8_t out[40];
    for (int i = 0; i < 40; ++i) out[i] = uint8_t(i);
    DWORD n;
    ASSERT_EQ(d.FT_Write(h, out, 40, &n), FT_OK);
    pty.writeMaster({0x4B, 0xAB});
    uint8_t in[2];
    ASSERT_EQ(d.FT_Read(h, in, 2, &n), FT_OK);
    ASSERT_EQ(d.FT_Close(h), FT_OK);
    unsetenv("KORVEX_WIRE_TRACE");

    std::ifstream f(file);
    std::vector<std::string> lines;
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 6u);
    // "YYYY-MM-DD HH:MM:SS.uuuuuu ttyUSB0 ..."
    for (const std::string &l : lines) {
        ASSERT_GT(l.size(), 35u);
        EXPECT_EQ(l[4], '-');
        EXPECT_EQ(l[19], '.');
        EXPECT_EQ(l.substr(26, 9), " ttyUSB0 ");
    }
    EXPECT_EQ(lines[0].substr(35),
              "geöffnet location=0x00001140 node=" + root + "/dev/ttyUSB0 latency_timer=1 ms baud 9600 8N1");
    EXPECT_EQ(lines[1].substr(35), "baud 500000 8N1");
    EXPECT_EQ(
        lines[2].substr(35),
        "TX 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F");
    EXPECT_EQ(lines[3].substr(35), "TX 20 21 22 23 24 25 26 27");
    EXPECT_EQ(lines[4].substr(35), "RX 4B AB");
    EXPECT_EQ(lines[5].substr(35), "geschlossen");
}

}  // namespace
