// Program files, measurement files and the NF index, as bytes.
#include "programs/kwp_file.h"

#include <gtest/gtest.h>

#include "common/date.h"
#include "sample_site/sample_site.h"

namespace {

using wb::MeasurementPoint;
using wb::NfwSettings;

// Checks program files, measurement files and the NF index at byte level, partly against literal
// bytes and partly by writing and reading back. This helper builds the settings that go into the
// serializer and leaves idText and name at their defaults, because the id line is handed to the
// serializer as a separate argument. The parsers are also given short, cut-off or wrongly headed
// input to pin down what they return then. Sample site data serves as a second source of bytes
// that the serializers here did not produce.
NfwSettings program(uint8_t wave, uint8_t freq, int32_t on, uint8_t pause, uint8_t power, uint8_t minutes,
                    const std::string &note) {
    NfwSettings p;
    p.waveForm = wave;
    p.frequency = freq;
    p.onTime = on;
    p.pause = pause;
    p.power = power;
    p.therapyTime = minutes;
    p.note = note;
    return p;
}

TEST(ProgramFile, LayoutOfTheBytes) {
    const std::string bytes = wb::serializeProgramFile(program(4, 15, 0x01020304, 0, 80, 15, "{\\rtf1 Tür}"),
                                                       "V2.25", "NF00000115112026090000");
    // After the blank line come nine fixed bytes: wave form 4, frequency 0F (15), on time
    // 0x01020304 with its lowest byte first, pause 0, power 50 hex (80) and minutes 0F (15). The
    // note follows with no separator, its ü as the single byte FC. The length 9 is given because
    // the zero pause byte would otherwise end the string early.
    const std::string expected = std::string("NFW #V2.25\r\nNF00000115112026090000\r\n\r\n") +
                                 std::string("\x04\x0f\x04\x03\x02\x01\x00\x50\x0f", 9) + "{\\rtf1 T\xfcr}";
    EXPECT_EQ(bytes, expected);
}

TEST(ProgramFile, ReadsBackWhatItWrites) {
    const NfwSettings p = program(2, 30, 30, 3, 40, 30, "{\\rtf1\\ansi Dreieck \\'e4}");
    NfwSettings back = wb::parseProgramFile(wb::serializeProgramFile(p, "V2.25", "ID"));
    EXPECT_EQ(back.idText, "ID");
    EXPECT_EQ(back.name, "");
    // The parser fills idText from the file while p has none, so it is checked and then cleared
    // before the whole structs are compared.
    back.idText.clear();
    EXPECT_EQ(back, p);
}

// A file shorter than its format: what is there is read, the rest is 0 and the note empty.
TEST(ProgramFile, ShortFilesReadAsFarAsTheyGo) {
    struct Case {
        std::string bytes;
        uint8_t wave, freq;
        int32_t on;
        uint8_t pause, power, minutes;
    };
    const std::string head = "NFW #V2.25\r\nID\r\n\r\n";
    // Values count only when complete: a lone wave form byte still reads as 0, and an on time with
    // fewer than its four bytes gives 0, not a partial number. In the last row 1B, 3C, 46 and 32
    // hex are 27, 60, 70 and 50.
    const Case cases[] = {
        {"", 0, 0, 0, 0, 0, 0},
        {"NFW #V2.25\r\n", 0, 0, 0, 0, 0, 0},
        {head + "\x01", 0, 0, 0, 0, 0, 0},
        {head + "\x01\x1b", 1, 27, 0, 0, 0, 0},
        {head + "\x01\x1b\x3c\x00", 1, 27, 0, 0, 0, 0},
        {head + std::string("\x01\x1b\x3c\x00\x00\x00\x06", 7), 1, 27, 60, 6, 0, 0},
        {head + std::string("\x01\x1b\x3c\x00\x00\x00\x06\x46\x32", 9), 1, 27, 60, 6, 70, 50},
    };
    for (const Case &c : cases) {
        // The length identifies the failing row, as no two rows are equally long: head has 18
        // bytes, so 25 means the row with seven data bytes.
        SCOPED_TRACE(c.bytes.size());
        const NfwSettings p = wb::parseProgramFile(c.bytes);
        EXPECT_EQ(p.waveForm, c.wave);
        EXPECT_EQ(p.frequency, c.freq);
        EXPECT_EQ(p.onTime, c.on);
        EXPECT_EQ(p.pause, c.pause);
        EXPECT_EQ(p.power, c.power);
        EXPECT_EQ(p.therapyTime, c.minutes);
        EXPECT_EQ(p.note, "");
    }
}

TEST(ProgramFile, ReadsTheSampleSitePrograms) {
    tools::SampleSiteOptions o;
    const std::string bytes = tools::nfwProgramBytes(o, 0);
    ASSERT_TRUE(wb::nfwHeaderAccepted(bytes));
    const NfwSettings p = wb::parseProgramFile(bytes);
    EXPECT_GE(p.waveForm, 1);
    EXPECT_LE(p.waveForm, 4);
    EXPECT_EQ(p.idText.substr(0, 9), "NFW500001");
    EXPECT_NE(p.note.find("NF-Programm Entspannung"), std::string::npos);
}

// Day, month, year, hour, minute and second, zero-padded to 14 digits, so 2 January 2027 starts
// with 02012027.
TEST(ProgramFile, TimeStampOfTheIdLine) {
    EXPECT_EQ(wb::fileTimeStamp(common::toDateValue({2026, 11, 15, 9, 0, 5})), "15112026090005");
    EXPECT_EQ(wb::fileTimeStamp(common::toDateValue({2027, 1, 2, 23, 59, 0})), "02012027235900");
}

TEST(MeasurementFile, PointsRoundTripWithSignedBytes) {
    // The values are chosen to upset a reader that looks for line ends too early: 13 is CR, and
    // the pair 13, 10 is a full CR LF inside the data. The -3 must survive as a signed byte.
    const std::vector<MeasurementPoint> points = {{60, 50, "15.11.2026 09:00:00"},
                                                  {105, -3, "15.11.2026 09:01:00"},
                                                  {15, 13, "15.11.2026 09:02:00"},
                                                  {13, 10, "15.11.2026 09:03:00"}};
    const std::string bytes = wb::serializeMeasurementFile(points, "V2.25", "NF0000011511202609");
    // 12 bytes of header line, 20 of id line and the first two values, 60 and 50, which are the
    // characters < and 2. Unlike in a program file, no blank line comes before the data.
    EXPECT_EQ(bytes.substr(0, 34), "NFW #V2.25\r\nNF0000011511202609\r\n<2");
    EXPECT_EQ(wb::parseMeasurementFile(bytes), points);
}

// The last < is the first byte of a second point that has neither its other value nor a date, so
// only the complete point is returned.
TEST(MeasurementFile, ACutOffPointIsNotTaken) {
    const std::string bytes = std::string("NFW #V2.25\r\nID\r\n") + "<2" + "15.11.2026 09:00:00\r\n" + "<";
    const auto points = wb::parseMeasurementFile(bytes);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].bio, 60);
    EXPECT_EQ(points[0].frequency, 50);
}

TEST(NfIndex, AcceptsOnlyTheNfwHeader) {
    struct Case {
        std::string bytes;
        // nullopt means the header was refused, an empty list that it was accepted but no names
        // follow.
        std::optional<std::vector<std::string>> names;
    };
    // The V before the version is required. Blank lines are skipped, a last name without a line
    // end still counts, and names come back as UTF-8.
    const Case cases[] = {
        {"", std::nullopt},
        {"KSQ #V2.25\r\nSchlaf\r\n", std::nullopt},
        {"NFW #2.25\r\nSchlaf\r\n", std::nullopt},
        {"NFW #V2.25\r\n", std::vector<std::string>{}},
        {"NFW #V2.25\r\nSchlaf\r\n\r\nGelenke", std::vector<std::string>{"Schlaf", "Gelenke"}},
        {"NFW #V2.25\r\nMagen D\xe4rme\r\n", std::vector<std::string>{"Magen Därme"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(wb::parseNfIndex(c.bytes), c.names);
    }
}

TEST(NfIndex, ReadsTheSampleSiteIndex) {
    tools::SampleSiteOptions o;
    const auto names = tools::nfwProgramNames(o);
    // A refused header would give nullopt, which equals no list, so this checks acceptance as well
    // as the names and their order.
    EXPECT_EQ(wb::parseNfIndex(tools::nfwIndexBytes(names)), names);
}

}  // namespace
