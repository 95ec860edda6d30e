// Starting the bootloader and programming simulated devices through it, end to end.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../sim_fixture.h"
#include "access/connection.h"
#include "hex_image.h"
#include "sim/bootloader.h"

namespace {

using opxtest::Bytes;

constexpr uint32_t kProtectedFirst = 1024, kProtectedEnd = 2048;  // the bootloader's page

uint32_t programAddress(uint32_t image) {
    return (image / 2) & ~1u;
}

// A firmware image for a flash of this size: an application vector at 0, a software version
// at 2032, instructions in the first page, in the bootloader's page (never written), over
// three pages after it, above 64 KiB and in the last page.
std::map<uint32_t, uint32_t> firmware(uint32_t flashSize, uint32_t seed) {
    std::map<uint32_t, uint32_t> w = fwtest::instructionPattern(8, 100, seed);
    w[0] = 0x040C00;
    w[4] = 0x000000;
    w[2032] = 0x000504;  // software version 4.5
    for (const auto &[a, v] : fwtest::instructionPattern(2048, 8, seed + 1)) w[a] = v;
    for (const auto &[a, v] : fwtest::instructionPattern(0x1800, 1500, seed + 2)) w[a] = v;
    for (const auto &[a, v] : fwtest::instructionPattern(0x10000, 200, seed + 3)) w[a] = v;
    for (const auto &[a, v] : fwtest::instructionPattern(2 * (flashSize - 1024) + 16, 5, seed + 4)) w[a] = v;
    return w;
}

// What the flash holds after programming the image with this version into a flash that held
// before: every page the run touches (the first, the last and the image's, not the
// bootloader's) erased and written, the bootloader's reset vector at 0, the version word at
// 1018, the image's vector at 1020.
std::vector<uint32_t> programmed(std::vector<uint32_t> flash, const std::map<uint32_t, uint32_t> &image,
                                 uint32_t flashSize, const uint8_t version[2]) {
    std::set<uint32_t> pages = {0, flashSize - 1024};
    for (const auto &[a, v] : image) pages.insert(programAddress(a) / 1024 * 1024);
    pages.erase(kProtectedFirst);
    for (uint32_t page : pages)
        for (uint32_t pa = page; pa < page + 1024; pa += 2) flash[pa / 2] = 0xFFFFFF;
    for (const auto &[a, v] : image) {
        const uint32_t pa = programAddress(a);
        if (pa < kProtectedFirst || pa >= kProtectedEnd) flash[pa / 2] = v & 0xFFFFFF;
    }
    auto at = [&](uint32_t a) { return image.count(a) ? image.at(a) & 0xFFFFFF : 0xFFFFFFu; };
    flash[1018 / 2] = uint32_t(version[1]) << 8 | version[0];
    flash[1020 / 2] = at(0);
    flash[1022 / 2] = at(4);
    flash[0] = 0x0403FC;
    flash[1] = 0;
    return flash;
}

// The PCB frames the host sent: the query (1 byte) and frames of 6 + count bytes.
struct Frame {
    uint8_t command;  // 0 for the query
    uint32_t address;
};
std::vector<Frame> pcbFrames(const Bytes &bytes) {
    std::vector<Frame> v;
    for (size_t i = 0; i < bytes.size();) {
        if (bytes[i] == 0xC1) {
            v.push_back({0, 0});
            ++i;
        } else if (bytes[i] == 0xC2 && i + 6 <= bytes.size()) {
            v.push_back(
                {bytes[i + 4], uint32_t(bytes[i + 1]) << 16 | uint32_t(bytes[i + 2]) << 8 | bytes[i + 3]});
            i += 6 + bytes[i + 5];
        } else {
            ++i;
        }
    }
    return v;
}

std::string text(const std::map<uint32_t, uint32_t> &image) {
    return fwtest::firmwareImage(image);
}

class Programming : public opxtest::SimLibrary {
protected:
    sim::PcbBootloader &boot(int32_t id) { return etp(id).bootloader(); }
    // Attaches a device of the model with the processor, connects and starts its bootloader.
    OPX_CONNECTION ready(int32_t &id, const std::string &model = "korvex-k10",
                         const char *processor = "213") {
        id = attach(model, "", 0x1011, "FT1011", {{"processor", processor}});
        const OPX_CONNECTION c = connectOnly();
        EXPECT_NE(c, 0u);
        EXPECT_EQ(OPX_InitBootloader(c), 1) << lastText();
        return c;
    }
    uint8_t program(OPX_CONNECTION c, const std::string &image, const uint8_t version[2]) {
        return OPX_ProgrammDevice(c, &progress, &critical, image.data(), int32_t(image.size()), version);
    }
    int32_t progress = -5, critical = -5;
};

TEST_F(Programming, ProgramsEveryModelAndTheDeviceRestartsWithTheNewVersion) {
    struct Case {
        const char *model, *processor;
        uint32_t flashSize;
    } cases[] = {{"korvex-k20", "223", 0x15800},
                 {"korvex-k10", "213", 0xAC00},
                 {"korvex-k30", "223", 0x15800},
                 {"korvex-micro5", "213", 0xAC00}};
    uint32_t seed = 11;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.model);
        bus().reset();
        const int32_t id = attach(k.model, "", 0x1011, "FT1011", {{"processor", k.processor}});
        OPX_CONNECTION c = connectOnly();
        ASSERT_NE(c, 0u);
        EXPECT_EQ(OPX_IsBootloaderAktive(c), 0);
        ASSERT_EQ(OPX_InitBootloader(c), 1) << lastText();
        EXPECT_EQ(OPX_IsBootloaderAktive(c), 1);
        // The connection took the versions from the bootloader's version row.
        OPX_VERSION sw{}, hw{};
        ASSERT_EQ(OPX_GetDeviceSVersion(c, &sw), 1);
        ASSERT_EQ(OPX_GetDeviceHVersion(c, &hw), 1);
        EXPECT_EQ(sw.major * 100 + sw.minor, 203);
        EXPECT_EQ(hw.major * 100 + hw.minor, 101);
        EXPECT_EQ(opx::findConnection(c)->bootloader.flashSize, k.flashSize);

        const std::vector<uint32_t> before = boot(id).flash();
        ASSERT_EQ(before.size(), k.flashSize / 2);
        const std::map<uint32_t, uint32_t> image = firmware(k.flashSize, seed++);
        const uint8_t version[2] = {7, 1};
        // (OPX_IsBootloaderAktive has set the normal speed again.)
        ASSERT_EQ(program(c, text(image), version), 1) << lastText();
        EXPECT_EQ(lastError(), 0);
        EXPECT_EQ(progress, 100);
        EXPECT_EQ(critical, 0);
        EXPECT_EQ(OPX_GetConnectionState(c), 0);

        EXPECT_EQ(boot(id).flash(), programmed(before, image, k.flashSize, version));
        EXPECT_EQ(boot(id).protectedAttempts(), 0u);
        EXPECT_FALSE(boot(id).active());

        // The device runs its new firmware: a new connection reads the version words.
        EXPECT_EQ(OPX_CloseConnection(c), 1);
        c = connectOnly();
        ASSERT_NE(c, 0u) << lastText();
        ASSERT_EQ(OPX_GetDeviceSVersion(c, &sw), 1);
        ASSERT_EQ(OPX_GetDeviceHVersion(c, &hw), 1);
        EXPECT_EQ(sw.major * 100 + sw.minor, 405);
        EXPECT_EQ(hw.major * 100 + hw.minor, 701);
        EXPECT_EQ(OPX_IsBootloaderAktive(c), 0);
        EXPECT_EQ(OPX_CloseConnection(c), 1);
    }
}

TEST_F(Programming, StartingTheBootloaderOnTheWire) {
    const int32_t id = attach("korvex-k30", "", 0x1011, "FT1011", {{"processor", "223"}});
    const OPX_CONNECTION c = connectOnly();
    ASSERT_NE(c, 0u);
    bus().clearTrace();
    ASSERT_EQ(OPX_InitBootloader(c), 1) << lastText();
    // The query at 250000 baud went unheard; then task 0, the commands [1, 3] and [2, 1].
    const std::vector<std::pair<uint8_t, uint8_t>> commands = {{1, 3}, {2, 1}};
    EXPECT_EQ(etp(id).commands(), commands);
    const std::vector<Bytes> writes = hostWrites(id);
    ASSERT_GE(writes.size(), 3u);
    EXPECT_EQ(writes.front(), Bytes{0xC1});
    EXPECT_EQ(writes[writes.size() - 2], Bytes{0xC1});
    EXPECT_EQ(writes.back(), (Bytes{0xC2, 0x00, 0x03, 0x80, 0x04, 0x01, 0xB6}));  // read row 896
    EXPECT_EQ(etp(id).baud(), sim::PcbBootloader::kBaud);

    // A second start finds the bootloader running and sends no ETP frame.
    bus().clearTrace();
    ASSERT_EQ(OPX_InitBootloader(c), 1);
    EXPECT_TRUE(etpRequests(id).empty());
    EXPECT_EQ(hostWrites(id).size(), 3u);  // query, query, read row
}

TEST_F(Programming, TheRunOnTheWire) {
    int32_t id = 0;
    const OPX_CONNECTION c = ready(id);
    bus().clearTrace();
    const uint8_t version[2] = {3, 0};
    // An image that touches no byte of the first page.
    const std::map<uint32_t, uint32_t> image = fwtest::instructionPattern(0x2000, 10, 3);
    ASSERT_EQ(program(c, text(image), version), 1) << lastText();
    const std::vector<Bytes> writes = hostWrites(id);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.front(), Bytes{0xC1});                                       // the same processor?
    EXPECT_EQ(writes[1], (Bytes{0xC2, 0x00, 0x00, 0x00, 0x01, 0x01, 0x3C}));      // erase page 0
    EXPECT_EQ(writes.back(), (Bytes{0xC2, 0x00, 0x00, 0x00, 0x08, 0x01, 0x35}));  // run application
    // Write row 0: the bootloader's reset vector, the rest of the row erased.
    ASSERT_EQ(writes[2].size(), 199u);
    EXPECT_EQ(Bytes(writes[2].begin(), writes[2].begin() + 12),
              (Bytes{0xC2, 0x00, 0x00, 0x00, 0x02, 0xC1, 0x04, 0xFC, 0x03, 0x00, 0x00, 0x00}));
    std::vector<Frame> frames = pcbFrames(hostBytes(id));
    std::vector<uint32_t> erased, written;
    for (const Frame &f : frames) {
        if (f.command == 1) erased.push_back(f.address);
        if (f.command == 2) written.push_back(f.address);
        EXPECT_FALSE(f.address >= kProtectedFirst && f.address < kProtectedEnd) << f.address;
    }
    EXPECT_EQ(erased, (std::vector<uint32_t>{0, 0xAC00 - 1024, 0x1000}));
    EXPECT_EQ(written.size(), 8u + 8u + 1u);
    EXPECT_EQ(written.back(), 0x1000u);
}

TEST_F(Programming, VerificationAndChecksumFailuresOfOneRow) {
    struct Case {
        uint8_t status;
        uint32_t times;
        uint8_t result;
        int32_t error;
        const char *text;
    } cases[] = {
        {'V', 3, 1, 0, ""},
        {'V', 4, 0, 5006, "Protokoll (PCB): Wiederholter Datenverifizierungsfehler."},
        {'N', 3, 1, 0, ""},
        {'N', 4, 0, 5005, "Protokoll (PCB): Wiederholter Checksummenfehler."},
    };
    const uint32_t row = 3072 + 128;  // the second row of the first page after the bootloader
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(1, char(k.status)) + std::to_string(k.times));
        bus().reset();
        int32_t id = 0;
        const OPX_CONNECTION c = ready(id);
        const std::vector<uint32_t> before = boot(id).flash();
        const std::map<uint32_t, uint32_t> image = firmware(0xAC00, 7);
        const uint8_t version[2] = {2, 9};
        boot(id).failRowWrite(row, k.times, k.status);
        bus().clearTrace();
        EXPECT_EQ(program(c, text(image), version), k.result);
        EXPECT_EQ(lastError(), k.error);
        EXPECT_EQ(lastText(), k.text);
        uint32_t erases = 0, writes = 0, firstRowWrites = 0;
        for (const Frame &f : pcbFrames(hostBytes(id))) {
            erases += f.command == 1 && f.address == 3072;
            writes += f.command == 2 && f.address == row;
            firstRowWrites += f.command == 2 && f.address == 3072 + 7 * 128;
        }
        EXPECT_EQ(erases, 1u);  // a page is never erased a second time
        EXPECT_EQ(writes, k.result ? k.times + 1 : k.times);
        // After a verification failure the page is written again from its first row (the row
        // touched last comes first); a checksum failure only repeats the frame.
        EXPECT_EQ(firstRowWrites, k.status == 'V' ? k.times + (k.result ? 1 : 0) : 1);
        if (k.result) {
            EXPECT_EQ(boot(id).flash(), programmed(before, image, 0xAC00, version));
            OPX_CloseConnection(c);
            continue;
        }
        // The device stays in its bootloader and the same connection can program it again.
        EXPECT_TRUE(boot(id).active());
        EXPECT_EQ(OPX_GetConnectionState(c), 1);
        EXPECT_LT(progress, 100);
        ASSERT_EQ(program(c, text(image), version), 1) << lastText();
        EXPECT_EQ(boot(id).flash(), programmed(before, image, 0xAC00, version));
        OPX_CloseConnection(c);
    }
}

TEST_F(Programming, VerificationFailuresAreCountedPerPage) {
    int32_t id = 0;
    const OPX_CONNECTION c = ready(id);
    const std::vector<uint32_t> before = boot(id).flash();
    const std::map<uint32_t, uint32_t> image = firmware(0xAC00, 8);
    boot(id).failRowWrite(3072 + 128, 3);  // three on one page
    boot(id).failRowWrite(4096 + 256, 3);  // and three on the next
    boot(id).failRowWrite(0x8000, 2);      // and two on the page above 64 KiB
    const uint8_t version[2] = {5, 5};
    ASSERT_EQ(program(c, text(image), version), 1) << lastText();
    EXPECT_EQ(lastError(), 0);
    EXPECT_EQ(boot(id).flash(), programmed(before, image, 0xAC00, version));
}

// A device that notes the caller's progress and critical flag whenever a PCB frame is complete.
class WatchedDevice : public sim::KorvexEtp {
public:
    WatchedDevice() : KorvexEtp("korvex-k10", 2) {
        usb().locationId = 0x1011;
        usb().serial = "FT1011";
        finishConfiguration();
    }
    void receive(uint8_t byte) override {
        if (bootloader().active() && progress && critical) {
            frame.push_back(byte);
            const bool complete =
                frame[0] == 0xC1 || (frame[0] == 0xC2 && frame.size() >= 6 && frame.size() == 6u + frame[5]);
            if (frame[0] != 0xC1 && frame[0] != 0xC2) frame.clear();
            if (complete) {
                const bool query = frame[0] == 0xC1;
                seen.push_back({query ? uint8_t(0) : frame[4],
                                query ? 0 : uint32_t(frame[1]) << 16 | uint32_t(frame[2]) << 8 | frame[3],
                                *progress, *critical});
                frame.clear();
            }
        }
        KorvexEtp::receive(byte);
    }
    struct Seen {
        uint8_t command;
        uint32_t address;
        int32_t progress, critical;
    };
    int32_t *progress = nullptr, *critical = nullptr;
    Bytes frame;
    std::vector<Seen> seen;
};

TEST_F(Programming, TheCriticalFlagCoversTheFirstPageAndTheLastPagesCriticalRow) {
    auto dev = std::make_shared<WatchedDevice>();
    const int32_t id = bus().attach(dev);
    ASSERT_GT(id, 0);
    const OPX_CONNECTION c = connectOnly();
    ASSERT_NE(c, 0u);
    ASSERT_EQ(OPX_InitBootloader(c), 1) << lastText();
    dev->progress = &progress;
    dev->critical = &critical;
    const uint8_t version[2] = {1, 0};
    ASSERT_EQ(program(c, text(firmware(0xAC00, 3)), version), 1) << lastText();
    const uint32_t last = 0xAC00 - 1024;
    int32_t previous = 0;
    ASSERT_GT(dev->seen.size(), 20u);
    for (const WatchedDevice::Seen &s : dev->seen) {
        if (s.command == 0) continue;  // the query before the run
        SCOPED_TRACE(std::to_string(s.command) + " at " + std::to_string(s.address));
        const bool critical = (s.command == 1 && (s.address == 0 || s.address == last)) ||
                              (s.command == 2 && (s.address < 1024 || s.address == last + 896));
        EXPECT_EQ(s.critical, critical ? 1 : 0);
        EXPECT_GE(s.progress, previous);
        previous = s.progress;
    }
    EXPECT_EQ(dev->seen.back().command, 8);
    EXPECT_EQ(dev->seen.back().progress, 100);
    EXPECT_EQ(critical, 0);
}

// A device whose bootloader answers the first run application frames with a status instead of
// starting the application.
class AnsweringDevice : public sim::KorvexEtp {
public:
    AnsweringDevice(uint8_t status, uint32_t times)
        : KorvexEtp("korvex-k10", 2), status_(status), left_(times) {
        usb().locationId = 0x1011;
        usb().serial = "FT1011";
        finishConfiguration();
    }
    void receive(uint8_t byte) override {
        if (bootloader().active()) {
            frame_.push_back(byte);
            if (frame_[0] != 0xC2) {
                frame_.clear();  // the query or noise
            } else if (frame_.size() >= 6 && frame_.size() == 6u + frame_[5]) {
                if (frame_[4] == 8) {
                    ++runFrames;
                    if (left_ > 0) {
                        --left_;
                        faults().status(sim::StatusPoint::Request, status_);
                    }
                }
                frame_.clear();
            }
        }
        KorvexEtp::receive(byte);
    }
    uint32_t runFrames = 0;

private:
    uint8_t status_;
    uint32_t left_;
    Bytes frame_;
};

TEST_F(Programming, RunApplicationIsSentAgainUntilTheBootloaderFallsSilent) {
    struct Case {
        uint8_t status;
        uint32_t answers;
        uint8_t result;
        int32_t error;
    } cases[] = {
        {'K', 1, 1, 0}, {'K', 3, 1, 0}, {'C', 2, 1, 0}, {'K', 4, 0, 5002}, {'C', 4, 0, 5007},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(1, char(k.status)) + std::to_string(k.answers));
        bus().reset();
        auto dev = std::make_shared<AnsweringDevice>(k.status, k.answers);
        ASSERT_GT(bus().attach(dev), 0);
        const OPX_CONNECTION c = connectOnly();
        ASSERT_NE(c, 0u);
        ASSERT_EQ(OPX_InitBootloader(c), 1) << lastText();
        const uint8_t version[2] = {3, 1};
        EXPECT_EQ(program(c, text(firmware(0xAC00, 5)), version), k.result);
        EXPECT_EQ(lastError(), k.error);
        EXPECT_EQ(dev->runFrames, k.result ? k.answers + 1 : 4u);
        // Success only once the device has left its bootloader.
        EXPECT_EQ(dev->bootloader().active(), k.result == 0);
        EXPECT_EQ(OPX_GetConnectionState(c), k.result ? 0 : 1);
        OPX_CloseConnection(c);
    }
}

TEST_F(Programming, AFailureInTheFirstPageLeavesTheCriticalFlagRaised) {
    int32_t id = 0;
    const OPX_CONNECTION c = ready(id);
    boot(id).failRowWrite(256, 4, 'V');
    const uint8_t version[2] = {1, 0};
    EXPECT_EQ(program(c, text(firmware(0xAC00, 4)), version), 0);
    EXPECT_EQ(lastError(), 5006);
    EXPECT_EQ(critical, 1);  // the device has no complete first page
    EXPECT_TRUE(boot(id).active());
}

TEST_F(Programming, DamagedImagesNameTheRecordAndSendNothing) {
    const std::string good = fwtest::hexRecord(0, 0x0100, {1, 2, 3, 4});
    std::string badSum = fwtest::hexRecord(0, 0x0104, {1, 2, 3, 4});
    badSum[badSum.size() - 1] = 'F';
    const std::string end = fwtest::endRecord() + "\r\n";
    const std::string beyond = fwtest::hexRecord(0, 0x5800, {1, 0, 0, 0});  // image 0x15800 after base 1
    std::string longBad = fwtest::hexRecord(0, 0x0200, std::vector<uint8_t>(120, 0x42));
    longBad.back() = longBad.back() == '0' ? '1' : '0';
    struct Case {
        std::string image;
        int32_t error;
        std::string text;
    } cases[] = {
        {good + "\r\n" + ":04000000FC\r\n" + end, 5008, "Error: LTS Line: 04000000FC"},
        {good + "\r\n" + ":100000000102030405060708CC\r\n" + end, 5008,
         "Error: LTS Line: 100000000102030405060708CC"},
        {good + "\r\n" + badSum + "\r\n" + end, 5008, "Error: CRC Line: " + badSum.substr(1)},
        {good + "\r\n" + ":04000000XY020304F2\r\n" + end, 5008, "Error: CRC Line: 04000000XY020304F2"},
        {good + "\r\n" + fwtest::hexRecord(0, 0, {1, 2}) + "\r\n" + end, 5008,
         "Error: IDL Line: 020000000102FB"},
        {good + "\r\n" + ":00000004FC\r\n" + end, 5008, "Error: IAL Line: 00000004FC"},
        {good + "\r\n" + ":020000060000F8\r\n" + end, 5008, "Error: IRE Line: 020000060000F8"},
        {good + "\r\n", 5008, "Error: AFE Line: " + good.substr(1)},
        // Images that would leave the device without a working application: no instruction at
        // all, or one between two instructions that would be merged into its neighbour.
        {end, 5008, "Error: NDR Line: 00000001FF"},
        {":0400000300000100F8\n:00000001FF\n", 5008, "Error: NDR Line: 00000001FF"},
        {good + "\r\n" + fwtest::hexRecord(0, 0x0202, {1, 2, 3, 0}) + "\r\n" + end, 5008,
         "Error: UAD Line: " + fwtest::hexRecord(0, 0x0202, {1, 2, 3, 0}).substr(1)},
        // A record longer than its count announces, and a long damaged one named by 80 characters.
        {good + "\r\n" + ":040200000102030405060708D6\r\n" + end, 5008,
         "Error: LTL Line: 040200000102030405060708D6"},
        {good + "\n" + longBad + "\n" + end, 5008, "Error: CRC Line: " + longBad.substr(1, 80)},
        // Binary junk, a file that ends inside a record, an empty file, 10 MB of one line.
        {good + "\n:0400\x01\x02\x7fjunk\n" + end, 5008, "Error: CRC Line: 0400\x01\x02\x7fjunk"},
        {good + "\n:1040000001", 5008, "Error: CRC Line: 1040000001"},
        {"", 5008, "Error: AFE Line: "},
        {":" + std::string(10u << 20, '0'), 5008, "Error: LTL Line: " + std::string(80, '0')},
        {fwtest::extendedAddress(1) + "\r\n" + beyond + "\r\n" + end, 5004, "Addressierungsfehler."},
    };
    int32_t id = 0;
    const OPX_CONNECTION c = ready(id);
    const std::vector<uint32_t> before = boot(id).flash();
    const uint8_t version[2] = {1, 2};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.image);
        bus().clearTrace();
        progress = -5;
        EXPECT_EQ(program(c, k.image, version), 0);
        EXPECT_EQ(lastError(), k.error);
        const std::string prefix =
            k.error == 5008 ? "Protokoll (PCB): Die Update-Datei ist beschädigt. " : "Protokoll (PCB): ";
        EXPECT_EQ(lastText(), prefix + k.text);
        EXPECT_TRUE(hostBytes(id).empty());
        EXPECT_EQ(progress, -5);
    }
    EXPECT_EQ(boot(id).flash(), before);
    EXPECT_TRUE(boot(id).active());
}

TEST_F(Programming, ChecksOfTheExports) {
    int32_t id = attach("korvex-k10");
    OPX_CONNECTION c = connectOnly();
    ASSERT_NE(c, 0u);
    const uint8_t version[2] = {1, 0};
    const std::string image = fwtest::hexRecord(0, 0x2000, {1, 0, 0, 0}) + "\r\n" + fwtest::endRecord();
    // Programming before the bootloader was started.
    bus().clearTrace();
    EXPECT_EQ(OPX_ProgrammDevice(c, &progress, &critical, image.data(), int32_t(image.size()), version), 0);
    EXPECT_EQ(lastError(), 4001);
    EXPECT_EQ(lastText(), "OPX: Bootloader ist nicht initialisiert.");
    EXPECT_TRUE(hostBytes(id).empty());
    // Arguments the library cannot use.
    EXPECT_EQ(OPX_ProgrammDevice(c, &progress, &critical, image.data(), -1, version), 0);
    EXPECT_EQ(lastError(), 1017);
    EXPECT_EQ(OPX_ProgrammDevice(c, &progress, &critical, image.data(), int32_t(image.size()), nullptr), 0);
    EXPECT_EQ(lastError(), 1017);
    // A handle the library did not hand out.
    EXPECT_EQ(OPX_IsBootloaderAktive(c + 1000), 0xFF);
    EXPECT_EQ(lastError(), 1002);
    EXPECT_EQ(OPX_InitBootloader(c + 1000), 0);
    EXPECT_EQ(lastError(), 1002);
    OPX_CloseConnection(c);

    // An RTT device has no such bootloader.
    bus().reset();
    id = attach("korvex-k40a", "", 0x1040, "FT1040");
    c = connectOnly();
    ASSERT_NE(c, 0u);
    EXPECT_EQ(OPX_IsBootloaderAktive(c), 0xFF);
    EXPECT_EQ(lastError(), 5);
    EXPECT_EQ(OPX_InitBootloader(c), 0);
    EXPECT_EQ(lastError(), 5);
    EXPECT_EQ(OPX_ProgrammDevice(c, &progress, &critical, image.data(), int32_t(image.size()), version), 0);
    EXPECT_EQ(lastError(), 5);
    OPX_CloseConnection(c);

    // A connection in state 0 (after programming) is refused with 6.
    bus().reset();
    c = ready(id);
    ASSERT_EQ(OPX_ProgrammDevice(c, &progress, &critical, image.data(), int32_t(image.size()), version), 1);
    EXPECT_EQ(OPX_IsBootloaderAktive(c), 0xFF);
    EXPECT_EQ(lastError(), 6);
    EXPECT_EQ(OPX_InitBootloader(c), 0);
    EXPECT_EQ(lastError(), 6);
    OPX_CloseConnection(c);

    opx::resetForTests();
    EXPECT_EQ(OPX_IsBootloaderAktive(c), 0xFF);
    EXPECT_EQ(lastError(), 2);
    EXPECT_EQ(OPX_InitBootloader(c), 0);
    EXPECT_EQ(lastError(), 2);
    EXPECT_EQ(OPX_ProgrammDevice(c, &progress, &critical, image.data(), int32_t(image.size()), version), 0);
    EXPECT_EQ(lastError(), 2);
}

TEST_F(Programming, AnUnknownProcessorIsRefused) {
    attach("korvex-k10", "", 0x1011, "FT1011", {{"processor", "200"}});
    const OPX_CONNECTION c = connectOnly();
    ASSERT_NE(c, 0u);
    EXPECT_EQ(OPX_InitBootloader(c), 0);
    EXPECT_EQ(lastError(), 5003);
    EXPECT_EQ(lastText(), "Protokoll (PCB): Unbekannter Geräteprozessor.");
    EXPECT_EQ(opx::findConnection(c)->bootloader.query[0], 0);
    const uint8_t version[2] = {1, 0};
    const std::string image = fwtest::endRecord();
    EXPECT_EQ(OPX_ProgrammDevice(c, &progress, &critical, image.data(), int32_t(image.size()), version), 0);
    EXPECT_EQ(lastError(), 4001);
}

TEST_F(Programming, DamagedAnswersToTheVersionRow) {
    // A second start in the running bootloader: two queries (5 answer bytes each), then the
    // read row, answered by status, 192 bytes and checksum (194 bytes an attempt).
    constexpr uint64_t kStatus = 10, kAttempt = 194;
    struct Case {
        const char *what;
        uint64_t offset;  // in the answer of an attempt
        uint8_t mask;
        int attempts;  // answers damaged in a row
        int32_t error;
    } cases[] = {
        {"one damaged data byte", 50, 0x40, 1, 0},      {"three damaged checksums", 193, 0x01, 3, 0},
        {"four damaged data bytes", 1, 0x01, 4, 5005},  {"status C four times", 0, 'K' ^ 'C', 4, 5007},
        {"status N four times", 0, 'K' ^ 'N', 4, 5005}, {"status X four times", 0, 'K' ^ 'X', 4, 5002},
        {"status V four times", 0, 'K' ^ 'V', 4, 5006},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        bus().reset();
        int32_t id = 0;
        const OPX_CONNECTION c = ready(id);
        for (int a = 0; a < k.attempts; ++a)
            etp(id).faults().byteAt(sim::ByteFault::Corrupt, kStatus + kAttempt * uint64_t(a) + k.offset,
                                    k.mask);
        bus().clearTrace();
        EXPECT_EQ(OPX_InitBootloader(c), k.error ? 0 : 1);
        EXPECT_EQ(lastError(), k.error);
        size_t reads = 0;
        for (const Frame &f : pcbFrames(hostBytes(id))) reads += f.command == 4;
        EXPECT_EQ(reads, size_t(k.error ? 4 : k.attempts + 1));
        OPX_CloseConnection(c);
    }
}

TEST_F(Programming, AnotherProcessorAnswersTheVerifyingQuery) {
    int32_t id = 0;
    const OPX_CONNECTION c = ready(id);
    ASSERT_TRUE(boot(id).setOption("processor", "223"));
    const uint8_t version[2] = {1, 0};
    bus().clearTrace();
    EXPECT_EQ(program(c, text(firmware(0xAC00, 2)), version), 0);
    EXPECT_EQ(lastError(), 5005);
    EXPECT_EQ(hostWrites(id), std::vector<Bytes>{Bytes{0xC1}});
    EXPECT_EQ(boot(id).erases(), 0u);
}

TEST_F(Programming, ASilentBootloaderAndAnUnpluggedDevice) {
    int32_t id = 0;
    OPX_CONNECTION c = ready(id);
    const uint8_t version[2] = {1, 0};
    const std::string image = text(firmware(0xAC00, 9));
    // The verifying query goes unanswered: time-out, nothing else sent.
    etp(id).faults().stall(1);
    bus().clearTrace();
    EXPECT_EQ(program(c, image, version), 0);
    EXPECT_EQ(lastError(), 5001);
    EXPECT_EQ(hostWrites(id).size(), 1u);
    // The erase of the first page is answered four times by silence (after the 5 bytes of the
    // query's answer).
    for (uint64_t k = 5; k < 9; ++k) etp(id).faults().byteAt(sim::ByteFault::Drop, k);
    const uint64_t start = bus().clock().nowUs();
    EXPECT_EQ(program(c, image, version), 0);
    EXPECT_EQ(lastError(), 5001);
    EXPECT_GE(bus().clock().nowUs() - start, 3 * 100000u + 4 * 300000u);
    // Unplugged in the middle of the run.
    etp(id).faults().unplugAfter(3000, sim::Dir::HostToDevice);
    EXPECT_EQ(program(c, image, version), 0);
    EXPECT_EQ(lastError(), 1005);
    EXPECT_EQ(OPX_GetConnectionState(c), 0);
}

TEST_F(Programming, AfterAnUnplugMidRunTheDeviceCanBeProgrammedAgain) {
    int32_t id = 0;
    OPX_CONNECTION c = ready(id);
    const std::vector<uint32_t> before = boot(id).flash();
    const std::map<uint32_t, uint32_t> image = firmware(0xAC00, 12);
    const uint8_t version[2] = {6, 6};
    etp(id).faults().unplugAfter(2500, sim::Dir::HostToDevice);
    EXPECT_EQ(program(c, text(image), version), 0);
    EXPECT_EQ(lastError(), 1005);
    OPX_CloseConnection(c);
    ASSERT_TRUE(bus().replug(id));
    c = connectOnly();
    ASSERT_NE(c, 0u) << lastText();
    EXPECT_EQ(OPX_IsBootloaderAktive(c), 0);
    ASSERT_EQ(OPX_InitBootloader(c), 1) << lastText();
    ASSERT_EQ(program(c, text(image), version), 1) << lastText();
    EXPECT_EQ(boot(id).flash(), programmed(before, image, 0xAC00, version));
    OPX_CloseConnection(c);
}

TEST_F(Programming, TheProgrammedFlashIsKeptInTheMemoryFile) {
    const std::string file = testing::TempDir() + "korvex_fw_flash.mem";
    std::remove(file.c_str());
    sim::DeviceParams p;
    p.model = "korvex-k20";
    p.serial = "FT2001";
    p.location = 0x1020;
    p.memoryFile = file;
    int32_t id = bus().attachModel(p);
    ASSERT_GT(id, 0);
    OPX_CONNECTION c = connectOnly();
    ASSERT_NE(c, 0u);
    ASSERT_EQ(OPX_InitBootloader(c), 1) << lastText();
    const std::vector<uint32_t> before = boot(id).flash();
    const std::map<uint32_t, uint32_t> image = firmware(0x15800, 13);
    const uint8_t version[2] = {8, 2};
    ASSERT_EQ(program(c, text(image), version), 1) << lastText();
    OPX_CloseConnection(c);
    ASSERT_TRUE(bus().remove(id));

    id = bus().attachModel(p);
    ASSERT_GT(id, 0);
    EXPECT_EQ(boot(id).flash(), programmed(before, image, 0x15800, version));
    c = connectOnly();
    ASSERT_NE(c, 0u);
    OPX_VERSION hw{};
    ASSERT_EQ(OPX_GetDeviceHVersion(c, &hw), 1);
    EXPECT_EQ(hw.major * 100 + hw.minor, 802);
    OPX_CloseConnection(c);
    bus().remove(id);
    std::remove(file.c_str());
}

// ---- Files as objcopy and srec_cat write them (tests/opx/firmware/files/make_files) ----

Bytes fileBytes(const std::string &name) {
    std::ifstream in(std::string(OPX_TEST_HEX_FILES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The pieces the files were made of, at their addresses.
std::map<uint32_t, Bytes> sourcePieces() {
    return {{0, fileBytes("vector.bin")}, {0x4000, fileBytes("low.bin")}, {0x14000, fileBytes("high.bin")}};
}

const char *const kToolFiles[] = {
    "objcopy_segment.hex",       // CR LF, extended segment addresses, start segment address
    "objcopy_linear_start.hex",  // ... start linear address
    "srec_lf16.hex",             // LF, 16-byte records, extended linear addresses, a blank line at the end
    "srec_crlf32_lower.hex",     // CR LF, 32-byte records, lower case, start linear address
    "srec_cr.hex",               // CR alone, no line end after the end record
};

TEST_F(Programming, FilesAsToolsWriteThemReachTheFlashAsTheirSourceBytes) {
    std::map<uint32_t, uint32_t> words;  // the instructions of the pieces
    for (const auto &[address, bytes] : sourcePieces())
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
            words[address + uint32_t(i)] = common::le32(bytes.data() + i);
    ASSERT_EQ(words.size(), 2u + 24u + 16u);
    const uint8_t version[2] = {4, 2};
    for (const char *name : kToolFiles) {
        SCOPED_TRACE(name);
        bus().reset();
        int32_t id = 0;
        const OPX_CONNECTION c = ready(id, "korvex-k20", "223");
        const std::vector<uint32_t> before = boot(id).flash();
        const Bytes file = fileBytes(name);
        const std::string image(file.begin(), file.end());
        ASSERT_EQ(program(c, image, version), 1) << lastText();
        // Every instruction where its source bytes put it; the reset vector moved to 1020/1022.
        EXPECT_EQ(boot(id).flash(), programmed(before, words, 0x15800, version));
        EXPECT_EQ(boot(id).flash()[1020 / 2], 0x044000u);
        OPX_CloseConnection(c);
    }
}

class FlashDumpFiles : public opxtest::SimLibrary {};

TEST_F(FlashDumpFiles, FilesAsToolsWriteThemReachTheSystemPartitionAsTheirSourceBytes) {
    // The memory image: the pieces at their addresses, zeros between them, up to the last byte.
    const std::map<uint32_t, Bytes> pieces = sourcePieces();
    Bytes expected(0x14000 + pieces.at(0x14000).size(), 0);
    for (const auto &[address, bytes] : pieces)
        std::copy(bytes.begin(), bytes.end(), expected.begin() + address);
    for (const char *name : kToolFiles) {
        SCOPED_TRACE(name);
        bus().reset();
        const int32_t id = attach("korvex-k20", "", 0x1020, "FT1020");
        const OPX_CONNECTION c = connectOnly();
        ASSERT_NE(c, 0u);
        // A marker in the partition, so that the zeros between the pieces are seen written.
        ASSERT_TRUE(bus().setMemory(id, 3, 0x80000, Bytes(expected.size() + 16, 0xA5)));
        const Bytes file = fileBytes(name);
        int32_t progress = 0;
        ASSERT_EQ(OPX_LoadFlashDump(c, &progress, reinterpret_cast<const char *>(file.data()),
                                    int32_t(file.size())),
                  1)
            << lastText();
        EXPECT_EQ(progress, 100);
        EXPECT_EQ(bus().memory(id, 3, 0x80000, expected.size()), expected);
        // Nothing was written beyond the image.
        EXPECT_EQ(bus().memory(id, 3, 0x80000 + uint32_t(expected.size()), 16), Bytes(16, 0xA5));
        OPX_CloseConnection(c);
    }
}

}  // namespace
