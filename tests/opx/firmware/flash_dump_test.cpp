// Flash dumps into the system partition and the flash ID vector, through simulated devices.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../sim_fixture.h"
#include "firmware/firmware.h"
#include "hex_image.h"

namespace {

using fwtest::endRecord;
using fwtest::extendedAddress;
using fwtest::hexRecord;
using opxtest::Bytes;

// These tests drive the exported flash calls against a simulated device and judge them from three
// sides: return value and last error, the requests the device received, and the bytes left in its
// class 3 memory. Dump texts come from the hex_image.h builders or are written out by hand where a
// record has to be malformed. The trace is cleared just before a call under test, so that the
// requests of connecting are not counted with it. Message boxes go into a list shared by the
// tests, which each test starts empty. Image byte 0 belongs at the class 3 address below.
constexpr uint32_t kPartition = 0x80000;

// It lives outside the fixture because the message box hook is a plain function, which has no
// object to keep its calls in.
std::vector<std::string> shown;
void recordBox(const char *title, const char *text) {
    // Title and text are joined by a bar, so an expected entry such as "|0400..." also demands an
    // empty title.
    shown.push_back(std::string(title) + "|" + text);
}

class FlashDump : public opxtest::SimLibrary {
protected:
    void SetUp() override {
        SimLibrary::SetUp();
        shown.clear();
        // The box used before is kept because the hook outlives the test; TearDown puts it back
        // ahead of the base class's own clean-up.
        previous_ = opx::useMessageBox(recordBox);
    }
    void TearDown() override {
        opx::useMessageBox(previous_);
        SimLibrary::TearDown();
    }
    uint8_t load(OPX_CONNECTION c, const std::string &text) {
        // The length is passed separately, so the text may hold any byte, as the case with binary
        // junk does.
        return OPX_LoadFlashDump(c, &progress, text.data(), int32_t(text.size()));
    }
    Bytes partition(int32_t id, uint32_t offset, uint32_t length) {
        // Reads the simulated memory directly and leaves no request in the trace. The offset
        // counts from the start of the partition, so it equals the index in the image.
        return etp(id).memory().find(3)->read(kPartition + offset, length);
    }
    // The ETP requests as (operation, class, address, length).
    std::vector<std::vector<uint32_t>> requests(int32_t id) {
        std::vector<std::vector<uint32_t>> v;
        for (const Bytes &r : etpRequests(id))
            v.push_back({reqOp(r), reqClass(r), reqAddress(r), reqLength(r)});
        return v;
    }
    // Starts at a value that is no percentage, so a test can tell "never written" from a reported
    // 0.
    int32_t progress = -5;
    opx::MessageBoxFn previous_ = nullptr;
};

TEST_F(FlashDump, WritesTheImageIntoTheSystemPartition) {
    const int32_t id = attach("korvex-k10");
    const OPX_CONNECTION c = connectOnly();
    ASSERT_NE(c, 0u);
    // The second record lands at 0x10000 + 0x10 = 65552 and has 4 bytes, so the image is 65556
    // bytes long although the dump names only six of them.
    const std::string dump = hexRecord(0, 0x0000, {0xA0, 0xA1}) + "\r\n" + extendedAddress(1) + "\r\n" +
                             hexRecord(0, 0x0010, {1, 2, 3, 4}) + "\r\n" + endRecord() + "\r\n";
    bus().clearTrace();
    ASSERT_EQ(load(c, dump), 1) << lastText();
    EXPECT_EQ(lastError(), 0);
    EXPECT_EQ(progress, 100);
    // Task 0 (set and read back), the command [1, 3], access level 2, then the image.
    const std::vector<std::vector<uint32_t>> expected = {
        {2, 0, 2, 2}, {1, 0, 2, 1}, {2, 0, 0, 2}, {2, 0, 0, 1}, {2, 3, kPartition, 65556}};
    // Comparing the whole list fixes the order as well: task and access level come before the
    // image, and one request carries all 65556 bytes, gaps included.
    EXPECT_EQ(requests(id), expected);
    const std::vector<Bytes> data = etpWriteData(id);
    ASSERT_GE(data.size(), 3u);
    EXPECT_EQ(data[0], (Bytes{0, 0}));
    EXPECT_EQ(data[1], (Bytes{1, 3}));
    EXPECT_EQ(data[2], (Bytes{2}));
    // Addresses that no record covers are expected as zeros on the device.
    Bytes image(65556, 0);
    image[0] = 0xA0;
    image[1] = 0xA1;
    for (int k = 0; k < 4; ++k) image[65552 + k] = uint8_t(k + 1);
    EXPECT_EQ(partition(id, 0, 65556), image);
    EXPECT_TRUE(shown.empty());
}

// The limit is tried from both sides. 0x970000 + 0xFBFD + 4 is 9960449, one byte too many;
// starting at 0xFBFC gives exactly 9960448.
TEST_F(FlashDump, TheSystemPartitionTakesAtMost9960448Bytes) {
    const int32_t id = attach("korvex-micro5");
    const OPX_CONNECTION c = connectOnly();
    ASSERT_NE(c, 0u);
    // One byte more than the partition: refused before anything is sent.
    const std::string tooBig =
        extendedAddress(0x97) + "\r\n" + hexRecord(0, 0xFBFD, {9, 9, 9, 9}) + "\r\n" + endRecord();
    bus().clearTrace();
    EXPECT_EQ(load(c, tooBig), 0);
    EXPECT_EQ(lastError(), 4002);
    EXPECT_EQ(lastText(), "OPX: Der Flashdump ist zu groß für die Systempartition.");
    EXPECT_TRUE(hostBytes(id).empty());
    // The progress value still has its starting value, so a refused dump does not even report 0.
    EXPECT_EQ(progress, -5);
    // Exactly the partition: the whole image goes to the device.
    const std::string full = hexRecord(0, 0, {0x11}) + "\r\n" + extendedAddress(0x97) + "\r\n" +
                             hexRecord(0, 0xFBFC, {1, 2, 3, 4}) + "\r\n" + endRecord();
    // With the trace off the bus need not record nearly 10 MB; the checks below therefore use the
    // device memory and not the requests.
    bus().setTraceEnabled(false);
    ASSERT_EQ(load(c, full), 1) << lastText();
    EXPECT_EQ(progress, 100);
    EXPECT_EQ(partition(id, 0, 2), (Bytes{0x11, 0}));
    // Reading from one byte before the last record shows the zero fill right up to it: 0, then 1
    // to 4.
    EXPECT_EQ(partition(id, 9960448 - 5, 5), (Bytes{0, 1, 2, 3, 4}));
}

TEST_F(FlashDump, DamagedDumpsSendNothing) {
    const std::string data = hexRecord(0, 0, {1, 2, 3, 4}) + "\r\n";
    std::string badSum = hexRecord(0, 4, {1, 2, 3, 4});
    // Swapping the last digit for '0', or for '1' if it is '0' already, changes the checksum
    // whatever it was. Here the correct EE becomes E0.
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    std::string longBad = hexRecord(0, 8, std::vector<uint8_t>(200, 0x33));
    longBad.back() = longBad.back() == '0' ? '1' : '0';
    struct Case {
        std::string dump;
        // What the message box must show, with its empty title before the bar. An empty string
        // means that no box may appear: only a failed checksum or a character that is not
        // hexadecimal shows its record, while wrong lengths and a missing end record stay silent.
        std::string box;
    } cases[] = {
        {endRecord() + "\r\n", ""},                            // no data
        {data, ""},                                            // no end record
        {data + ":0000001\r\n" + endRecord(), ""},             // short record
        {data + ":08000000010203040C\r\n" + endRecord(), ""},  // shorter than its count
        {data + badSum + "\r\n" + endRecord(), "|" + badSum.substr(1)},
        {data + ":04000000010203G4F2\r\n" + endRecord(), "|04000000010203G4F2"},
        {"", ""},
        {data + ":0200000400010203040506070809\n" + endRecord(), ""},  // longer than its count
        {data + ":10000000\x01\xff\x7f junk\r\n" + endRecord(), ""},   // binary junk in a record
        {data + ":1000000001020304", ""},                              // ends inside a record
        {":" + std::string(10u << 20, '1'), ""},                       // 10 MB of one line
        // A long record with a wrong checksum is shown by its first 80 characters.
        {data + longBad + "\n" + endRecord(), "|" + longBad.substr(1, 80)},
    };
    const int32_t id = attach("korvex-k20");
    const OPX_CONNECTION c = connectOnly();
    ASSERT_NE(c, 0u);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.dump);
        shown.clear();
        bus().clearTrace();
        EXPECT_EQ(load(c, k.dump), 0);
        EXPECT_EQ(lastError(), 4003);
        EXPECT_EQ(lastText(), "OPX: Die Flashdump-Datei ist beschädigt.");
        // The good record in front of the damage must not reach the device either, so the whole
        // text has to be read before the first byte is sent.
        EXPECT_TRUE(hostBytes(id).empty());
        EXPECT_EQ(shown, k.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.box});
    }
}

TEST_F(FlashDump, TheRecordWithTheWrongChecksumGoesToStandardError) {
    opx::useMessageBox(nullptr);  // the platform's own
    attach("korvex-k10");
    const OPX_CONNECTION c = connectOnly();
    ASSERT_NE(c, 0u);
    // The bytes add up to 0x0E, so the right checksum would be F2; F3 is one off.
    const std::string bad = ":0400000001020304F3";
    testing::internal::CaptureStderr();
    EXPECT_EQ(load(c, bad + "\r\n" + endRecord()), 0);
    // The record appears without its colon and followed by one line feed; the empty title leaves
    // no trace.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), bad.substr(1) + "\n");
    EXPECT_EQ(lastError(), 4003);
}

// Both calls write 256 little-endian 16-bit entries in which entry i holds i; only entry 0
// differs, 1 after clearing and 0 after writing. Clearing runs first on the same device, so the
// second case must really overwrite that 1.
TEST_F(FlashDump, TheTwoFlashIdVectors) {
    struct Case {
        uint8_t (*write)(OPX_CONNECTION);
        uint16_t first;
    } cases[] = {{OPX_ClearFlashIDVector, 1}, {OPX_WriteFlashIDVector, 0}};
    const int32_t id = attach("korvex-k30");
    const OPX_CONNECTION c = connectOnly();
    ASSERT_NE(c, 0u);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.first);
        bus().clearTrace();
        ASSERT_EQ(k.write(c), 1) << lastText();
        EXPECT_EQ(lastError(), 0);
        // The same start as for a dump, but without the command [1, 3], and the 512 bytes go to
        // address 0 of class 3.
        const std::vector<std::vector<uint32_t>> expected = {
            {2, 0, 2, 2}, {1, 0, 2, 1}, {2, 0, 0, 1}, {2, 3, 0, 512}};
        EXPECT_EQ(requests(id), expected);
        const Bytes v = etp(id).memory().find(3)->read(0, 512);
        EXPECT_EQ(Bytes(v.begin(), v.begin() + 6), (Bytes{uint8_t(k.first), 0, 1, 0, 2, 0}));
        for (uint32_t i = 1; i < 256; ++i) EXPECT_EQ(common::le16(v.data() + 2 * i), i);
    }
}

TEST_F(FlashDump, Class3HoldsOnlyTheVectorAndThePartition) {
    attach("korvex-k10");
    const OPX_CONNECTION c = connectOnly();
    ASSERT_NE(c, 0u);
    // Task 0 and access level 2 are set first, as the exports do, so that the address alone
    // decides each case.
    ASSERT_EQ(ETP_SetDeviceTaskID(c, 0, 0, 0), 1);
    ASSERT_EQ(ETP_SetDeviceAccess(c, 2), 1);
    // A write must lie wholly inside one of the two ranges. 500 + 16 = 516 passes the end of the
    // vector at 512, and the last case ends 8 bytes after the partition.
    struct Case {
        uint32_t address, length;
        int32_t error;
    } cases[] = {
        {0, 512, 0},
        {500, 16, 6006},                       // runs past the vector
        {0x1000, 16, 6006},                    // between the two
        {kPartition, 16, 0},                   // the partition's first bytes
        {kPartition + 9960448 - 16, 16, 0},    // and its last
        {kPartition + 9960448 - 8, 16, 6006},  // beyond it
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.address);
        const Bytes data(k.length, 0x5A);
        EXPECT_EQ(ETP_WriteEndpointData(c, 3, k.address, data.data(), k.length, nullptr), k.error ? 0 : 1);
        // A success after a failure must read 0 again, so an old error does not linger.
        EXPECT_EQ(lastError(), k.error);
    }
}

TEST_F(FlashDump, ChecksOfTheExports) {
    const std::string dump = hexRecord(0, 0, {1}) + "\r\n" + endRecord();
    // A connection without identity (state 2).
    int32_t id = attach("korvex-k10");
    // The dump itself is valid here, so the refusal can only come from the state of the
    // connection.
    OPX_CONNECTION c = connectOnly(1, 8);
    ASSERT_NE(c, 0u);
    bus().clearTrace();
    EXPECT_EQ(load(c, dump), 0);
    EXPECT_EQ(lastError(), 6);
    EXPECT_EQ(OPX_ClearFlashIDVector(c), 0);
    EXPECT_EQ(lastError(), 6);
    EXPECT_EQ(OPX_WriteFlashIDVector(c), 0);
    EXPECT_EQ(lastError(), 6);
    EXPECT_TRUE(hostBytes(id).empty());
    OPX_CloseConnection(c);
    c = connectOnly();
    ASSERT_NE(c, 0u);
    // A negative length and a null text give the same error, and the connection stays usable: the
    // load after them succeeds.
    EXPECT_EQ(OPX_LoadFlashDump(c, &progress, dump.data(), -1), 0);
    EXPECT_EQ(lastError(), 1017);
    EXPECT_EQ(OPX_LoadFlashDump(c, &progress, nullptr, 4), 0);
    EXPECT_EQ(lastError(), 1017);
    // A progress value is not needed.
    EXPECT_EQ(OPX_LoadFlashDump(c, nullptr, dump.data(), int32_t(dump.size())), 1) << lastText();
    OPX_CloseConnection(c);

    bus().reset();
    attach("korvex-k40d", "", 0x1040, "FT1040");
    c = connectOnly();
    ASSERT_NE(c, 0u);
    EXPECT_EQ(load(c, dump), 0);
    EXPECT_EQ(lastError(), 5);
    EXPECT_EQ(OPX_ClearFlashIDVector(c), 0);
    EXPECT_EQ(lastError(), 5);
    EXPECT_EQ(OPX_WriteFlashIDVector(c), 0);
    EXPECT_EQ(lastError(), 5);
    OPX_CloseConnection(c);

    // The handle from before the reset is used on purpose; all three calls must answer it with
    // error 2.
    opx::resetForTests();
    EXPECT_EQ(load(c, dump), 0);
    EXPECT_EQ(lastError(), 2);
    EXPECT_EQ(OPX_ClearFlashIDVector(c), 0);
    EXPECT_EQ(lastError(), 2);
    EXPECT_EQ(OPX_WriteFlashIDVector(c), 0);
    EXPECT_EQ(lastError(), 2);
}

TEST_F(FlashDump, ADeviceThatRefusesOrGoesAway) {
    // A device that will not enter task 0 gets nothing written.
    int32_t id = attach("korvex-k10", "", 0x1011, "FT1011", {{"tasks", "1"}});
    OPX_CONNECTION c = connectOnly();
    ASSERT_NE(c, 0u);
    const std::string dump = hexRecord(0, 0, {1, 2, 3}) + "\r\n" + endRecord();
    EXPECT_EQ(load(c, dump), 0);
    EXPECT_EQ(lastError(), 6010);
    EXPECT_EQ(OPX_WriteFlashIDVector(c), 0);
    EXPECT_EQ(lastError(), 6010);
    // Class 3 holds both the vector and the partition, so no request to it means that neither was
    // touched.
    for (const Bytes &r : etpRequests(id)) EXPECT_NE(reqClass(r), 3);
    OPX_CloseConnection(c);

    // Unplugged in the middle of a dump.
    bus().reset();
    id = attach("korvex-k10");
    c = connectOnly();
    ASSERT_NE(c, 0u);
    std::map<uint32_t, uint8_t> bytes;
    // 20000 bytes make the transfer far longer than the point at which the device is pulled out.
    for (uint32_t a = 0; a < 20000; ++a) bytes[a] = uint8_t(a * 7);
    etp(id).faults().unplugAfter(5000, sim::Dir::HostToDevice);
    EXPECT_EQ(load(c, fwtest::flashDump(bytes)), 0);
    EXPECT_EQ(lastError(), 1005);
    // The loss also shows in the connection's state, not just in the result of the call.
    EXPECT_EQ(OPX_GetConnectionState(c), 0);
    // 100 is what a completed load reports, so a broken one must stay below it.
    EXPECT_LT(progress, 100);
}

}  // namespace
