// PCB frames and the write list of a programming run, without a device.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/cp1252.h"
#include "firmware/pcb.h"
#include "frame/runtime.h"
#include "hex_image.h"

namespace {

// Checks PCB frames byte by byte, and the write list that buildWriteList makes from a hex image, a
// processor description and two version bytes. processor() supplies the description, the fixture's
// build() fills the list, and apply() replays its row records into a map, so tests can compare
// flash contents as well as record order. Image addresses advance by 4 per instruction and program
// addresses by 2, so image 0x2000 is program 0x1000. Errors are read from the library's runtime
// state, which the fixture resets around a test.
opx::BootloaderInfo processor(uint8_t model) {
    opx::BootloaderInfo info;
    info.query[0] = 4;
    info.query[1] = model;
    info.query[2] = 0x12;
    info.query[3] = 0x34;
    info.flashSize = opx::flashSizeOf(model);
    info.erasePage = 512;
    info.writeRow = 64;
    return info;
}

std::vector<uint8_t> bytes(const uint8_t *p, size_t n) {
    return std::vector<uint8_t>(p, p + n);
}

// Applies a write list to a blank flash of program addresses (erase sets 0xFFFFFF).
std::map<uint32_t, uint32_t> apply(const opx::WriteList &list) {
    std::map<uint32_t, uint32_t> flash;
    for (const opx::WriteRecord &r : list.records()) {
        if (r.kind != opx::kPcbWriteRow) continue;
        for (uint32_t k = 0; k < 64; ++k) {
            // An instruction takes three bytes in a row, ordered high, low, middle. The bytes 00
            // 21 43 therefore give 0x004321, and reading them in plain big-endian order would swap
            // the lower two.
            const uint8_t *b = r.row.data() + 3 * k;
            const uint32_t v = uint32_t(b[0]) << 16 | uint32_t(b[2]) << 8 | b[1];
            // Blank instructions get no entry, so a map cannot tell a row written with 0xFFFFFF
            // from a row that was never written. Tests that care about this look at the records
            // themselves.
            if (v != 0xFFFFFF) flash[r.address + 2 * k] = v;
        }
    }
    return flash;
}

class WriteList : public ::testing::Test {
protected:
    void SetUp() override { opx::resetForTests(); }
    void TearDown() override { opx::resetForTests(); }
    // The version bytes end up in one flash word with v0 as its low byte: the defaults 7 and 9
    // would read back as 0x0907.
    bool build(const opx::BootloaderInfo &info, const std::string &image, uint8_t v0 = 7, uint8_t v1 = 9) {
        const uint8_t version[2] = {v0, v1};
        return opx::buildWriteList(list, info, image.data(), image.size(), version);
    }
    static std::string lastText() { return common::cp1252ToUtf8(opx::rt().lastErrorText); }
    opx::WriteList list;
};

// The frames are 0xC2, a three-byte big-endian address, the command, a length and then the data
// with a closing checksum. The length counts the checksum too: 0x01 for a bare command, 0xC1 for
// the 192 bytes of a row plus one. The checksum brings the byte sum to a multiple of 256:
// C2+04+01+01 is 0xC8, so 0x38 follows.
TEST(PcbFrames, CommandFramesAddUpToZero) {
    EXPECT_EQ(bytes(opx::pcbCommandFrame(0x400, opx::kPcbErasePage).data(), 7),
              (std::vector<uint8_t>{0xC2, 0x00, 0x04, 0x00, 0x01, 0x01, 0x38}));
    EXPECT_EQ(bytes(opx::pcbCommandFrame(0x15400, opx::kPcbReadRow).data(), 7),
              (std::vector<uint8_t>{0xC2, 0x01, 0x54, 0x00, 0x04, 0x01, 0xE4}));
    opx::RowData row;
    for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i);
    const opx::PcbRowFrame f = opx::pcbWriteRowFrame(0x0380, row);
    EXPECT_EQ(bytes(f.data(), 6), (std::vector<uint8_t>{0xC2, 0x00, 0x03, 0x80, 0x02, 0xC1}));
    EXPECT_EQ(bytes(f.data() + 6, 192), bytes(row.data(), 192));
    unsigned sum = 0;
    for (uint8_t b : f) sum += b;
    EXPECT_EQ(sum % 256, 0u);
}

// A page spans 1024 program addresses (512 instructions) and a row 128 (64 instructions); the
// start functions round down to these. Image 4092 is program 2046, which lies in page 1024 and in
// row 15 * 128 = 1920. Image address 6 is inside the instruction at 4 and so maps to the same
// program address, 2.
TEST(PcbFrames, AddressesOfImagePagesAndRows) {
    struct Case {
        uint32_t image, program, page, row;
    } cases[] = {
        {0, 0, 0, 0},
        {4, 2, 0, 0},
        {6, 2, 0, 0},
        {0x700, 0x380, 0, 0x380},
        {2036, 1018, 0, 896},
        {2048, 1024, 1024, 1024},
        {4092, 2046, 1024, 1920},
        {0x10000, 0x8000, 0x8000, 0x8000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.image);
        EXPECT_EQ(opx::programAddress(c.image), c.program);
        EXPECT_EQ(opx::pageStart(c.program), c.page);
        EXPECT_EQ(opx::rowStart(c.program), c.row);
    }
}

TEST_F(WriteList, AnImageOutsideThemStillRewritesTheFirstAndTheLastPage) {
    for (uint8_t model : {213, 223}) {
        SCOPED_TRACE(int(model));
        const opx::BootloaderInfo info = processor(model);
        // One instruction, in the page at program address 0x1000.
        ASSERT_TRUE(build(info, fwtest::hexRecord(0, 0x2000, {7, 0, 0, 0}) + "\r\n" + fwtest::endRecord(),
                          0x21, 0x43));
        const std::vector<opx::WriteRecord> &r = list.records();
        // One erase and eight rows for the first page, the same for the last page, then one erase
        // and one row for the image's page: 9 + 9 + 2 = 20.
        ASSERT_EQ(r.size(), 20u);
        const uint32_t o = info.flashSize - 1024;
        // The first page: erased, then its rows in ascending order, the last one critical.
        EXPECT_EQ(r[0].kind, opx::kPcbErasePage);
        EXPECT_EQ(r[0].address, 0u);
        EXPECT_EQ(r[0].critical, 1);
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(r[1 + k].kind, opx::kPcbWriteRow);
            EXPECT_EQ(r[1 + k].address, uint32_t(128 * k));
            EXPECT_EQ(r[1 + k].critical, k == 7 ? 1 : 0);
        }
        // The last page: its critical last row was put last, so it comes first.
        EXPECT_EQ(r[9].kind, opx::kPcbErasePage);
        EXPECT_EQ(r[9].address, o);
        EXPECT_EQ(r[9].critical, 1);
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(r[10 + k].address, o + 128 * uint32_t(7 - k));
            EXPECT_EQ(r[10 + k].critical, k == 0 ? 1 : 0);
        }
        // The image's page follows them.
        EXPECT_EQ(r[18].kind, opx::kPcbErasePage);
        EXPECT_EQ(r[18].address, 0x1000u);
        EXPECT_EQ(r[19].address, 0x1000u);
        // The reset vector of the bootloader, the version word, the (blank) moved vector and the
        // instruction.
        const std::map<uint32_t, uint32_t> expected = {{0, 0x0403FC}, {2, 0}, {1018, 0x4321}, {0x1000, 7}};
        EXPECT_EQ(apply(list), expected);
        EXPECT_EQ(
            bytes(r[8].row.data() + 180, 12),
            (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x00, 0x21, 0x43, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    }
}

TEST_F(WriteList, TheImageIsPlacedItsVectorMovedAndTheBootloaderPageDropped) {
    const opx::BootloaderInfo info = processor(213);
    // The keys are image addresses. The pattern starts at 4096, which is program address 2048, the
    // first one after the bootloader's page at 1024 to 2047.
    std::map<uint32_t, uint32_t> words =
        fwtest::instructionPattern(0x800 * 2, 600, 5);  // beyond the bootloader
    words[0] = 0x040C00;                                // goto the application
    words[4] = 0x000000;
    words[2032] = 0x000302;  // the image's own software version
    // This entry and the one at 4092 are the first and the last instruction of the bootloader's
    // page (program 1024 and 2046), so both of its edges are tested. Neither may reach the list.
    words[2048] = 0x123456;  // inside the bootloader's page
    words[4092] = 0x654321;
    ASSERT_TRUE(build(info, fwtest::firmwareImage(words), 1, 2));
    for (const opx::WriteRecord &r : list.records())
        EXPECT_FALSE(r.address >= 1024 && r.address < 2048) << r.address;
    std::map<uint32_t, uint32_t> expected;
    for (const auto &[a, v] : words)
        if (a >= 4096) expected[opx::programAddress(a)] = v;
    expected[0] = 0x0403FC;
    expected[2] = 0;
    // The image's own version keeps its place at 2032 / 2 = 1016; the version passed to build()
    // goes into the next instruction, 1018, so the two do not collide.
    expected[1016] = 0x000302;
    expected[1018] = 0x0201;
    // The two instructions of the image's reset vector, from 0 and 2, land here and at 1022,
    // because the bootloader's vector takes their place.
    expected[1020] = 0x040C00;
    expected[1022] = 0;
    std::map<uint32_t, uint32_t> flash = apply(list);
    for (auto it = flash.begin(); it != flash.end();)
        it = it->second == 0xFFFFFF ? flash.erase(it) : std::next(it);
    EXPECT_EQ(flash, expected);
}

TEST_F(WriteList, RowsOfAPageFollowItsEraseRecordNewestFirst) {
    const opx::BootloaderInfo info = processor(223);
    std::string image = fwtest::hexRecord(0, 0x2100, {1, 0, 0, 0}) + "\r\n" +  // page 0x1000, row 0x1080
                        fwtest::hexRecord(0, 0x2000, {2, 0, 0, 0}) + "\r\n" +  // same page, row 0x1000
                        fwtest::hexRecord(0, 0x2104, {3, 0, 0, 0}) + "\r\n" + fwtest::endRecord();
    ASSERT_TRUE(build(info, image));
    const std::vector<opx::WriteRecord> &r = list.records();
    // The 18 records of the first and last page, then one erase and two rows. The third record of
    // the image, at program 0x1082, falls into the row at 0x1080 that already exists and adds
    // nothing.
    ASSERT_EQ(r.size(), 21u);
    EXPECT_EQ(r[18].kind, opx::kPcbErasePage);
    EXPECT_EQ(r[18].address, 0x1000u);
    EXPECT_EQ(r[18].critical, 0);
    // The row at 0x1000 came second in the image, yet it precedes 0x1080: a new row goes directly
    // behind the erase record. It must not go before it, as the erase would wipe what was just
    // written.
    EXPECT_EQ(r[19].address, 0x1000u);
    EXPECT_EQ(r[20].address, 0x1080u);
    EXPECT_EQ(list.read(0x2100), 1);
    EXPECT_EQ(list.read(0x2104), 3);
    // read() takes image addresses. An instruction that was not set, in a row that is in the list,
    // reads as blank; an address that no row covers gives -1.
    EXPECT_EQ(list.read(0x2108), 0xFFFFFF);
    EXPECT_EQ(list.read(0x3000), -1);
}

TEST_F(WriteList, ImageFaultsSetTheirErrorsAndTexts) {
    const opx::BootloaderInfo info = processor(213);
    std::string bad = fwtest::hexRecord(0, 0x0010, {1, 2, 3, 4});
    // Changing the last hex digit spoils only the checksum, here E2 to E0, so the record stays
    // well formed and must fail with CRC. The expected text quotes the line without its leading
    // colon.
    bad.back() = bad.back() == '0' ? '1' : '0';
    struct Case {
        std::string image;
        int32_t code;
        std::string text;
    } cases[] = {
        {fwtest::hexRecord(0, 0, {1, 2, 3, 4}) + "\r\n" + bad + "\r\n" + fwtest::endRecord(), 5008,
         "Protokoll (PCB): Die Update-Datei ist beschädigt. Error: CRC Line: " + bad.substr(1)},
        {fwtest::hexRecord(0, 0, {1, 2, 3, 4}) + "\r\n", 5008,
         "Protokoll (PCB): Die Update-Datei ist beschädigt. Error: AFE Line: 0400000001020304F2"},
        {"", 5008, "Protokoll (PCB): Die Update-Datei ist beschädigt. Error: AFE Line: "},
        // No instruction at all; an instruction that does not start on an instruction.
        {fwtest::endRecord() + "\n", 5008,
         "Protokoll (PCB): Die Update-Datei ist beschädigt. Error: NDR Line: 00000001FF"},
        {fwtest::hexRecord(0, 0x0206, {1, 2, 3, 0}) + "\n" + fwtest::endRecord(), 5008,
         "Protokoll (PCB): Die Update-Datei ist beschädigt. Error: UAD Line: 0402060001020300EE"},
        // The first instruction beyond the flash of model 213 (program address 0xAC00).
        {fwtest::extendedAddress(1) + "\r\n" + fwtest::hexRecord(0, 0x5800, {1, 0, 0, 0}) + "\r\n" +
             fwtest::endRecord(),
         5004, "Protokoll (PCB): Addressierungsfehler."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.image);
        // Several cases expect 5008, so an error left by the case before could hide a build that
        // set none.
        opx::clearError();
        EXPECT_FALSE(build(info, c.image));
        EXPECT_EQ(opx::rt().lastError, c.code);
        EXPECT_EQ(lastText(), c.text);
    }
    // The last instruction of the flash is accepted.
    EXPECT_TRUE(build(info, fwtest::extendedAddress(1) + "\r\n" + fwtest::hexRecord(0, 0x57FC, {1, 0, 0, 0}) +
                                "\r\n" + fwtest::endRecord()));
}

TEST_F(WriteList, AnUnknownProcessorIsRefused) {
    opx::BootloaderInfo info = processor(213);
    info.query[0] = 0;
    // With a known processor this empty image would give 5008, so 5003 shows that the processor is
    // checked first.
    EXPECT_FALSE(build(info, fwtest::endRecord()));
    EXPECT_EQ(opx::rt().lastError, 5003);
    EXPECT_TRUE(list.records().empty());
}

}  // namespace
