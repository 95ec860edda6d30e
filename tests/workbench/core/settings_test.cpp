// config.cfg and news.dat at file level.
#include "core/settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

using wbtest::readFile;
using wbtest::TempProgramDir;
using wbtest::writeFile;

namespace {

// The 23 bytes are 12 of header line with CR LF, 4 of time, 4 reserved and 3 flags. Numbers are
// stored low byte first, so 0x11223344 appears as 44 33 22 11. The 1700000000 given to the
// settings does not appear, as the time of writing takes its place.
TEST(ConfigFile, FirstInstallationFileIs23BytesWithTheThreeFlagsSet) {
    TempProgramDir dir;
    wb::SettingsRecord s = wb::firstInstallationSettings(1700000000);
    ASSERT_TRUE(wb::writeConfigFile(dir / "config.cfg", s, "V2.25", 0x11223344));
    std::string bytes = readFile(dir / "config.cfg");
    EXPECT_EQ(bytes, std::string("SYS #V2.25\r\n\x44\x33\x22\x11\0\0\0\0\x01\x01\x01", 23));
}

TEST(ConfigFile, WritingStampsTheTimeOfWritingAndKeepsTheReservedField) {
    TempProgramDir dir;
    wb::SettingsRecord s;
    // This value must not survive: the file gets 1800000000, the time handed to writeConfigFile,
    // and the next reader sees that as the previous start.
    s.previousStart = 5;
    // The top bit is set, so a detour through a signed or narrower type would show.
    s.reserved = 0xCAFEBABE;
    s.autoSoftwareCheck = 0;
    s.autoFirmwareCheck = 1;
    s.alwaysSaveMeasurements = 0;
    ASSERT_TRUE(wb::writeConfigFile(dir / "config.cfg", s, "V2.25", 1800000000));
    wb::SettingsRecord r;
    ASSERT_TRUE(wb::readConfigFile(dir / "config.cfg", r));
    EXPECT_EQ(r.previousStart, 1800000000);
    EXPECT_EQ(r.reserved, 0xCAFEBABEu);
    EXPECT_EQ(r.autoSoftwareCheck, 0);
    EXPECT_EQ(r.autoFirmwareCheck, 1);
    EXPECT_EQ(r.alwaysSaveMeasurements, 0);
}

TEST(ConfigFile, MissingFileIsNotRead) {
    TempProgramDir dir;
    wb::SettingsRecord r;
    // 7 is no value the file would normally give, so it shows that the record was left alone and
    // not filled with zeros.
    r.autoSoftwareCheck = 7;
    EXPECT_FALSE(wb::readConfigFile(dir / "config.cfg", r));
    EXPECT_EQ(r.autoSoftwareCheck, 7);  // untouched
}

// File content and the fields expected from it; what labels the case in failure messages.
struct DecodeCase {
    const char *what;
    std::string bytes;
    int32_t previousStart;
    uint32_t reserved;
    uint8_t sw, fw, save;
};

class ConfigDecode : public ::testing::TestWithParam<DecodeCase> {};

// decodeConfig has no failure result: short input gives a record with zeros for whatever is
// missing.
TEST_P(ConfigDecode, ValuesTheBytesDoNotReachReadAsZero) {
    const DecodeCase &c = GetParam();
    wb::SettingsRecord r = wb::decodeConfig(c.bytes);
    EXPECT_EQ(r.previousStart, c.previousStart) << c.what;
    EXPECT_EQ(r.reserved, c.reserved) << c.what;
    EXPECT_EQ(r.autoSoftwareCheck, c.sw) << c.what;
    EXPECT_EQ(r.autoFirmwareCheck, c.fw) << c.what;
    EXPECT_EQ(r.alwaysSaveMeasurements, c.save) << c.what;
}

// Holds 16 as time, 2 as reserved value and the flags 1, 0, 1. The length is given because the
// string contains NULs; the cases below cut pieces from it.
const std::string kFull("SYS #V2.25\r\n\x10\x00\x00\x00\x02\x00\x00\x00\x01\x00\x01", 23);

// The cuts follow the layout. 14 bytes are the 12 of the header and 2 of the time, 10 00, which
// still read as 16 with the missing high bytes taken as zero. 21 bytes are 12 + 8 + 1, so the
// first flag is the last value reached. With a header of 4 bytes, as in the LF and NUL cases, a
// full record is 4 + 8 + 3 = 15 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigDecode,
    ::testing::Values(
        DecodeCase{"complete", kFull, 16, 2, 1, 0, 1}, DecodeCase{"empty", "", 0, 0, 0, 0, 0},
        DecodeCase{"header only", "SYS #V2.25\r\n", 0, 0, 0, 0, 0},
        DecodeCase{"cut in the time field", kFull.substr(0, 14), 16, 0, 0, 0, 0},
        DecodeCase{"cut after the first flag", kFull.substr(0, 21), 16, 2, 1, 0, 0},
        // The header text is not checked; an LF alone ends it, as does a NUL.
        DecodeCase{"other header, LF", std::string("XYZ\n\x05\0\0\0\0\0\0\0\x01\x01\x01", 15), 5, 0, 1, 1, 1},
        DecodeCase{"NUL ends the line", std::string("SYS\0\x07\0\0\0\0\0\0\0\0\x01\0", 15), 7, 0, 0, 1, 0},
        DecodeCase{"longer file", kFull + "garbage", 16, 2, 1, 0, 1}));

TEST(NewsFile, MissingOrEmptyReadsAsZero) {
    TempProgramDir dir;
    EXPECT_EQ(wb::readNewsFlag(dir / "news.dat"), 0);
    // An empty file exists and opens, but has no byte to give; the result must equal that of the
    // missing one.
    writeFile(dir / "news.dat", "");
    EXPECT_EQ(wb::readNewsFlag(dir / "news.dat"), 0);
}

TEST(NewsFile, IsExactlyOneByte) {
    TempProgramDir dir;
    ASSERT_TRUE(wb::writeNewsFlag(dir / "news.dat", 1));
    EXPECT_EQ(readFile(dir / "news.dat"), std::string("\x01", 1));
    EXPECT_EQ(wb::readNewsFlag(dir / "news.dat"), 1);
    ASSERT_TRUE(wb::writeNewsFlag(dir / "news.dat", 0));
    // The flag is stored as the byte value 0, not as the character '0', hence the explicit length
    // for a string made of one NUL.
    EXPECT_EQ(readFile(dir / "news.dat"), std::string("\0", 1));
}

TEST(ConfigFile, FailedWriteKeepsThePreviousFile) {
    TempProgramDir dir;
    // Something in the way that cannot be replaced: a folder of that name with content.
    std::filesystem::create_directories(dir / "config.cfg/x");
    EXPECT_FALSE(wb::writeConfigFile(dir / "config.cfg", wb::firstInstallationSettings(1), "V2.25", 2));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "config.cfg"));
    // The temporary file next to the target must be gone after a failed write too.
    EXPECT_FALSE(wbtest::exists(dir / "config.cfg.tmp"));
}

}  // namespace
