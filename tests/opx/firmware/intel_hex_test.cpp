// The two Intel HEX readers over text buffers: firmware images and flash dumps.
#include "firmware/intel_hex.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "hex_image.h"

namespace {

using fwtest::endRecord;
using fwtest::extendedAddress;
using fwtest::hexRecord;

// Feeds text buffers to the two Intel HEX readers and checks what they deliver and how they name a
// fault. The firmware reader hands each instruction to a sink while it reads, so a sink may
// already hold words when a fault turns up; the class below records them and can refuse one. The
// dump reader collects everything into one zero-filled image and returns it only on success.
// Well-formed records come from the hex_image.h builders, and faults are made by altering such a
// record or writing one by hand.
class Collect : public opx::InstructionSink {
public:
    bool put(uint32_t a, uint32_t v) override {
        // The word is recorded before the decision, so a refused instruction still counts in the
        // list.
        words.emplace_back(a, v);
        return refuseAt < 0 || a != uint32_t(refuseAt);
    }
    std::vector<std::pair<uint32_t, uint32_t>> words;
    // Wider than an address, so that -1 can mean "refuse none" while 0 and all other 32-bit
    // addresses stay usable.
    int64_t refuseAt = -1;
};

opx::ImageResult readImage(const std::string &text, Collect &sink) {
    return opx::readFirmwareImage(text.data(), text.size(), sink);
}

TEST(FirmwareImage, ReadsDataRecordsAsLittleEndianInstructions) {
    // The lowest byte comes first: 01 02 03 00 at 0x10 becomes 0x030201, and the next four bytes
    // belong to 0x14. The second record starts at offset 0 again and gets 0x10000 from the
    // extended address.
    const std::string text = hexRecord(0, 0x0010, {0x01, 0x02, 0x03, 0x00, 0xAA, 0xBB, 0xCC, 0xDD}) + "\r\n" +
                             extendedAddress(1) + "\r\n" + hexRecord(0, 0x0000, {0x11, 0x22, 0x33, 0x44}) +
                             "\r\n" + endRecord();  // no line break after the end record
    Collect sink;
    const opx::ImageResult r = readImage(text, sink);
    ASSERT_EQ(r.status, opx::ImageRead::ok) << r.fault;
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {0x10, 0x030201}, {0x14, 0xDDCCBBAA}, {0x10000, 0x44332211}};
    EXPECT_EQ(sink.words, expected);
}

TEST(FirmwareImage, SkipsLinesWithoutColonTrimsAndStopsAtTheEndRecord) {
    // The lines after the end record would be faults anywhere before it; an ok result shows that
    // reading stops there.
    const std::string text = "  ; generated\r\n\r\n  " + hexRecord(0, 0x0100, {1, 0, 0, 0}) + "  \r\n" +
                             endRecord() + "\r\nnot a record at all\r\n:zz\r\n";
    Collect sink;
    const opx::ImageResult r = readImage(text, sink);
    ASSERT_EQ(r.status, opx::ImageRead::ok);
    ASSERT_EQ(sink.words.size(), 1u);
    EXPECT_EQ(sink.words[0], std::make_pair(0x100u, 1u));
}

// The record with another count: the count field replaced and the checksum made good again.
std::string withCount(const std::string &record, uint8_t count) {
    // Used for length faults: with a matching checksum, the wrong count is the only thing left to
    // complain about.
    std::string r = record;
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", count);
    r.replace(1, 2, pair);
    unsigned sum = 0;
    // Starts behind the colon and leaves out the last pair, which is the old checksum. Four data
    // bytes 1 to 4 with count 8 give 0x12 and so the checksum EE.
    for (size_t i = 1; i + 2 < r.size(); i += 2) sum += unsigned(std::stoul(r.substr(i, 2), nullptr, 16));
    // The outer mask matters when the sum ends in 00: 0x100 would need three digits, and the
    // three-character buffer would keep "10" instead of "00".
    std::snprintf(pair, sizeof pair, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    r.replace(r.size() - 2, 2, pair);
    return r;
}

TEST(FirmwareImage, DamagedRecordsNameTheFaultAndTheRecord) {
    const std::string good = hexRecord(0, 0, {1, 2, 3, 4});
    std::string badSum = good;
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    struct Case {
        std::string record;
        const char *fault;
    } cases[] = {
        {":0000000", "LTS"},                                               // 7 characters
        {":00000001", "LTS"},                                              // 8 characters
        {withCount(hexRecord(0, 0, {1, 2, 3, 4}), 8), "LTS"},              // shorter than its count
        {withCount(hexRecord(0, 0, {1, 2, 3, 4, 5, 6, 7, 8}), 4), "LTL"},  // longer than its count
        {badSum, "CRC"},                                                   // checksum does not add up
        {":0400000001020G04F5", "CRC"},                                    // not hexadecimal
        {":04000000010203040", "CRC"},                                     // half a byte pair
        {hexRecord(0, 0, {1, 2, 3}), "IDL"},                               // count not a multiple of 4
        {hexRecord(0, 0, {}), "IDL"},                                      // no data
        {hexRecord(0, 0x0102, {1, 2, 3, 4}), "UAD"},                       // between two instructions
        {hexRecord(4, 0, {}), "IAL"},      // extended address without its two bytes
        {hexRecord(4, 0, {1}), "IAL"},     // ... or with one
        {hexRecord(2, 0, {0x10}), "IAL"},  // the same for a segment address
        {hexRecord(6, 0, {0, 0}), "IRE"},  // no such record type
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.record);
        Collect sink;
        // The damaged record stands between a good one and an end record, so nothing else in the
        // text can cause the fault.
        const opx::ImageResult r = readImage(good + "\r\n" + c.record + "\r\n" + endRecord() + "\r\n", sink);
        EXPECT_EQ(r.status, opx::ImageRead::damaged);
        EXPECT_EQ(r.fault, c.fault);
        // The reader names the record without its colon.
        EXPECT_EQ(r.record, c.record.substr(1));
        // Exactly one word also shows that a damaged record delivers none of its own instructions,
        // even when some of its bytes could be read.
        EXPECT_EQ(sink.words.size(), 1u);  // the good record before it was read
    }
}

TEST(FirmwareImage, AnImageWithoutInstructionsIsRefused) {
    // Only the end record, or nothing but start addresses before it: the device would be left
    // without an application.
    const std::string start =
        hexRecord(5, 0, {0, 0, 0x40, 0}) + "\n" + hexRecord(3, 0, {0, 0, 0x40, 0}) + "\n";
    // In each text the end record is valid and is the one named, because only there is it certain
    // that no instruction came.
    for (const std::string &text : {endRecord(), endRecord() + "\r\n", start + endRecord() + "\n"}) {
        SCOPED_TRACE(text);
        Collect sink;
        const opx::ImageResult r = readImage(text, sink);
        EXPECT_EQ(r.status, opx::ImageRead::damaged);
        EXPECT_EQ(r.fault, "NDR");
        EXPECT_EQ(r.record, "00000001FF");
    }
}

TEST(FirmwareImage, LineEndsAndAddressRecordsAsToolsWriteThem) {
    // The same instructions: at 0x100, and at 0x14010 reached by a segment base (0x1400 x 16) or
    // a linear base (1 x 65536), with start addresses between the records.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {0x100, 0x030201}, {0x104, 0x060504}, {0x14010, 0x0A0B0C}};
    const std::string low = hexRecord(0, 0x0100, {1, 2, 3, 0, 4, 5, 6, 0});
    // The bar stands for a line end and is replaced later, so the same lines can be joined with
    // each kind of ending. It cannot occur in a record.
    const std::string segment =
        hexRecord(2, 0, {0x14, 0x00}) + "|" + hexRecord(0, 0x0010, {0x0C, 0x0B, 0x0A, 0});
    const std::string linear =
        hexRecord(4, 0, {0x00, 0x01}) + "|" + hexRecord(0, 0x4010, {0x0C, 0x0B, 0x0A, 0});
    const std::string startSegment = hexRecord(3, 0, {0, 0, 1, 0}),
                      startLinear = hexRecord(5, 0, {0, 0, 1, 0});
    auto joined = [](std::string lines, const std::string &end) {
        // Replaces one bar per round until none is left; this ends only because no line end
        // contains a bar itself.
        for (size_t p; (p = lines.find('|')) != std::string::npos;) lines.replace(p, 1, end);
        return lines;
    };
    // Every text must give the same three instructions, whatever its line ends, blank lines, base
    // record or letter case.
    const std::string texts[] = {
        joined(low + "|" + segment + "|" + startSegment + "|" + endRecord() + "|", "\r\n"),
        joined(low + "|" + linear + "|" + startLinear + "|" + endRecord() + "|", "\n"),
        joined(low + "|" + segment + "|" + endRecord(), "\r"),               // no end after the last line
        joined(low + "||  |" + linear + "|\t|" + endRecord() + "||", "\n"),  // blank lines
        joined(low + "|" + segment + "|" + endRecord(), "\r\n") + "\n",      // ... and a line end too many
        joined(low + "|" + linear + "|" + endRecord(), "\n") + "\r\n",
        [&] {
            std::string t = joined(low + "|" + segment + "|" + endRecord(), "\n");
            // Lower case changes only the hexadecimal letters; digits and colons stay. The cast
            // keeps tolower within the range it is defined for.
            for (char &ch : t) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            return t;
        }(),
    };
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        Collect sink;
        const opx::ImageResult r = readImage(text, sink);
        ASSERT_EQ(r.status, opx::ImageRead::ok) << r.fault << " " << r.record;
        EXPECT_EQ(sink.words, expected);
    }
}

TEST(FirmwareImage, AFaultNamesAtMost80CharactersOfItsRecord) {
    // One line of 10 MB without any line end, and a long record whose checksum is wrong.
    const std::string huge = ":" + std::string(10u << 20, '0');
    std::string longBad = hexRecord(0, 0, std::vector<uint8_t>(200, 0x11));
    longBad.back() = longBad.back() == '0' ? '1' : '0';
    for (const std::string &record : {huge, longBad}) {
        Collect sink;
        const opx::ImageResult r = readImage(record, sink);
        EXPECT_EQ(r.status, opx::ImageRead::damaged);
        // The colon is skipped first, so these are the 80 characters after it.
        EXPECT_EQ(r.record, record.substr(1, 80));
    }
}

TEST(FirmwareImage, WithoutEndRecordTheLastRecordIsNamed) {
    // It sits directly behind the first record, so only the missing end record is wrong with the
    // text.
    const std::string last = hexRecord(0, 4, {5, 6, 7, 8});
    for (const std::string &text : {hexRecord(0, 0, {1, 2, 3, 4}) + "\r\n" + last + "\r\n", std::string()}) {
        Collect sink;
        const opx::ImageResult r = readImage(text, sink);
        EXPECT_EQ(r.status, opx::ImageRead::damaged);
        EXPECT_EQ(r.fault, "AFE");
        // With an empty text there is no last record, and the name stays empty while the fault is
        // the same.
        EXPECT_EQ(r.record, text.empty() ? "" : last.substr(1));
    }
}

TEST(FirmwareImage, ASinkThatRefusesStopsTheReading) {
    Collect sink;
    // The address of the second of three instructions in one record, so the stop has to work
    // inside a record and not just between two.
    sink.refuseAt = 4;
    const std::string text = hexRecord(0, 0, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}) + "\r\n" + endRecord();
    // A refusal has its own status, so a caller can tell its own stop from a damaged text.
    EXPECT_EQ(readImage(text, sink).status, opx::ImageRead::stopped);
    // The words at 0 and 4 were offered; the one at 8 no longer was.
    EXPECT_EQ(sink.words.size(), 2u);
}

TEST(FirmwareImage, ReadsNothingBeyondTheGivenLength) {
    // The buffer goes on after the length the reader is given; what lies there must not count.
    const std::string record = hexRecord(0, 0, {1, 2, 3, 4});
    const std::string text = record + "\r\n" + endRecord();
    Collect sink;
    // The record has 19 characters and the reader gets 17, which cuts off exactly the checksum.
    // Reading on would find it and the end record behind it, and the result would be ok.
    const opx::ImageResult r = opx::readFirmwareImage(text.data(), record.size() - 2, sink);
    EXPECT_EQ(r.status, opx::ImageRead::damaged);
    EXPECT_EQ(r.fault, "CRC");
    // 17 characters less the colon leave 16, so the named record ends where the given length does.
    EXPECT_EQ(r.record, record.substr(1, record.size() - 3));
}

// ---- Flash dumps ----

opx::DumpResult readDump(const std::string &text, uint64_t max = 9960448) {
    // The default limit is the size of the system partition, which the tests at the limit rely on.
    return opx::readFlashDump(text.data(), text.size(), max);
}

TEST(FlashDump, PlacesRecordsAtTheirAbsoluteAddress) {
    const std::string text = hexRecord(0, 0x0002, {0xA1, 0xA2}) + "\r\n" + extendedAddress(1) + "\r\n" +
                             hexRecord(0, 0x0010, {1, 2, 3, 4}) + "\r\n" + hexRecord(3, 0, {0, 0, 0, 0}) +
                             "\r\n" + endRecord();
    const opx::DumpResult r = readDump(text);
    ASSERT_EQ(r.status, opx::DumpRead::ok);
    // The image starts at address 0 and not at the first record, and ends after the last byte:
    // 0x10000 + 0x10 + 4 = 65556.
    ASSERT_EQ(r.image.size(), 65556u);
    EXPECT_EQ(r.image[2], 0xA1);
    EXPECT_EQ(r.image[3], 0xA2);
    EXPECT_EQ(r.image[65551], 0);
    EXPECT_EQ(std::vector<uint8_t>(r.image.begin() + 65552, r.image.end()),
              (std::vector<uint8_t>{1, 2, 3, 4}));
    size_t nonZero = 0;
    for (uint8_t b : r.image) nonZero += b != 0;
    // Two bytes from the first record and four from the second; a start address record that got
    // into the image, or a gap not filled with zeros, could spoil the count.
    EXPECT_EQ(nonZero, 6u);
}

TEST(FlashDump, LineEndsAndSegmentAddresses) {
    // A segment base (0x1000 x 16) puts its record at 0x10000 + 0x4000, after a record at 0x4000.
    const std::string lines[] = {hexRecord(0, 0x4000, {0xA1, 0xA2}), hexRecord(2, 0, {0x10, 0x00}),
                                 hexRecord(0, 0x4000, {0xB1}),       hexRecord(3, 0, {0, 0, 0x40, 0}),
                                 hexRecord(5, 0, {0, 0, 0x40, 0}),   endRecord()};
    for (const std::string end : {"\r\n", "\n", "\r"}) {
        std::string text;
        // The line end is written twice, so each kind also appears as a blank line between
        // records.
        for (const std::string &l : lines) text += l + end + end;  // blank lines between
        SCOPED_TRACE(text);
        const opx::DumpResult r = readDump(text);
        ASSERT_EQ(r.status, opx::DumpRead::ok);
        // One byte at 0x14000 makes the size 0x14001. Had the segment base been ignored, the byte
        // would have replaced the one at 0x4000.
        ASSERT_EQ(r.image.size(), 0x14001u);
        EXPECT_EQ(r.image[0x4000], 0xA1);
        EXPECT_EQ(r.image[0x4001], 0xA2);
        EXPECT_EQ(r.image[0x14000], 0xB1);
    }
}

TEST(FlashDump, RecordsMayBeSeparatedByAnythingAndEndAtTheTextEnd) {
    // Each record starts at its ':'; text between records is not looked at.
    const std::string text = "header\r\n" + hexRecord(0, 0, {7}) + "\r\njunk " + endRecord();
    const opx::DumpResult r = readDump(text);
    ASSERT_EQ(r.status, opx::DumpRead::ok);
    EXPECT_EQ(r.image, std::vector<uint8_t>{7});
}

TEST(FlashDump, DamagedDumps) {
    const std::string data = hexRecord(0, 0, {1, 2, 3, 4}) + "\r\n";
    std::string badSum = hexRecord(0, 0, {1, 2, 3, 4});
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    std::string truncated = hexRecord(0, 0, {1, 2, 3, 4});
    // Raises the count from 4 to 8 and leaves the checksum as it was. The expected status is still
    // plain damage, so the length is judged before the checksum.
    truncated.replace(1, 2, "08");
    struct Case {
        std::string text;
        opx::DumpRead status;
        // Filled only for a bad checksum or a character that is not hexadecimal; the other faults
        // give no record to show.
        std::string record;
    } cases[] = {
        {endRecord() + "\r\n", opx::DumpRead::empty, ""},
        {data, opx::DumpRead::damaged, ""},  // no end record
        {"", opx::DumpRead::damaged, ""},
        {data + ":0000001\r\n" + endRecord(), opx::DumpRead::damaged, ""},      // short record
        {data + truncated + "\r\n" + endRecord(), opx::DumpRead::damaged, ""},  // shorter than its count
        {data + withCount(hexRecord(0, 0, {1, 2, 3, 4}), 2) + "\r\n" + endRecord(), opx::DumpRead::damaged,
         ""},  // longer than its count
        {data + hexRecord(2, 0, {1}) + "\r\n" + endRecord(), opx::DumpRead::damaged, ""},
        {data + hexRecord(4, 0, {}) + "\r\n" + data + endRecord(), opx::DumpRead::damaged, ""},
        {data + badSum + "\r\n" + endRecord(), opx::DumpRead::badChecksum, badSum.substr(1)},
        {data + ":04000000010G0304F4\r\n" + endRecord(), opx::DumpRead::badChecksum, "04000000010G0304F4"},
        {hexRecord(0, 0, {}) + "\r\n" + endRecord(), opx::DumpRead::empty, ""},  // data without bytes
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const opx::DumpResult r = readDump(c.text);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.record, c.record);
        // No partial image comes back, although several of these texts begin with a good record.
        EXPECT_TRUE(r.image.empty());
    }
}

TEST(FlashDump, TheSystemPartitionLimitIsCheckedBeforeAllocating) {
    // The last byte of a 9960448-byte image is at 0x97FBFF.
    const std::string atLimit =
        extendedAddress(0x97) + "\r\n" + hexRecord(0, 0xFBFC, {1, 2, 3, 4}) + "\r\n" + endRecord();
    const std::string beyond =
        extendedAddress(0x97) + "\r\n" + hexRecord(0, 0xFBFD, {1, 2, 3, 4}) + "\r\n" + endRecord();
    // Ends just below 4 GiB: 0xFFFF0000 + 0xFF00 + 255 = 0xFFFFFFFF. Eight hexadecimal digits of
    // address must not lead to an image of that size.
    const std::string far = extendedAddress(0xFFFF) + "\r\n" +
                            hexRecord(0, 0xFF00, std::vector<uint8_t>(255, 1)) + "\r\n" + endRecord();
    const opx::DumpResult ok = readDump(atLimit);
    ASSERT_EQ(ok.status, opx::DumpRead::ok);
    EXPECT_EQ(ok.image.size(), 9960448u);
    EXPECT_EQ(ok.image.back(), 4);
    const opx::DumpResult big = readDump(beyond);
    EXPECT_EQ(big.status, opx::DumpRead::tooLarge);
    // The size that would have been needed is reported although no image is returned.
    EXPECT_EQ(big.size, 9960449u);
    EXPECT_TRUE(big.image.empty());
    const opx::DumpResult huge = readDump(far);
    EXPECT_EQ(huge.status, opx::DumpRead::tooLarge);
    EXPECT_EQ(huge.size, 0xFFFFFF00ull + 255);
}

TEST(FlashDump, ADamagedRecordAfterAFarOneIsReportedAsDamage) {
    // 0x98 puts the first record at 9961472, already past the limit. Damage behind it still takes
    // precedence, so the size can be judged only once the whole text has been read.
    const std::string text =
        extendedAddress(0x98) + "\r\n" + hexRecord(0, 0, {1}) + "\r\n" + ":0000001\r\n" + endRecord();
    EXPECT_EQ(readDump(text).status, opx::DumpRead::damaged);
}

}  // namespace
