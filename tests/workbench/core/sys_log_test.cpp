// The system log and the device log: line format, rotation at start-up, device log slot.
#include "core/sys_log.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

using wbtest::crlfLines;
using wbtest::ManualClock;
using wbtest::readFile;
using wbtest::TempProgramDir;
using wbtest::writeFile;

namespace {

// The time the manual clock starts at, and so the date value expected in new lines.
constexpr int32_t kDate = 1717171717;

// A log as an earlier run left it: header, blank line, n entries "entry <i>  @<date>".
std::string oldLog(int entries) {
    // Version and time differ from those the tests write with, so an old header can't pass for the
    // fresh one and kept entries are told from new lines.
    std::string s = "KORVEX #V2.24@1600000000\r\n\r\n";
    for (int i = 1; i <= entries; ++i) s += "entry " + std::to_string(i) + "  @1600000000\r\n";
    return s;
}

// The texts are passed as UTF-8 and stored with one byte per letter: ä becomes E4 and ö becomes
// F6.
TEST(SysLog, LineIsTextTwoBlanksAtDateValueInWindows1252) {
    TempProgramDir dir;
    ManualClock clock(kDate);
    wb::SysLog log(dir.path(), clock, "V2.25");
    log.WriteSysLog("> Init USB");
    log.WriteSysLog("* SysLog alte Einträge wurden gelöscht");
    EXPECT_EQ(readFile(dir / "Log/Sys.log"),
              "> Init USB  @1717171717\r\n* SysLog alte Eintr\xE4ge wurden gel\xF6scht  @1717171717\r\n");
}

TEST(SysLog, LinesAreAppendedToWhatIsThere) {
    TempProgramDir dir;
    ManualClock clock(kDate);
    writeFile(dir / "Log/Sys.log", "old  @1\r\n");
    wb::SysLog log(dir.path(), clock, "V2.25");
    log.WriteSysLog("---");
    // The clock is asked for each line, not once at construction: three seconds later the value is
    // 1717171720.
    clock.advanceSeconds(3);
    log.WriteSysLog("> Init Programm");
    EXPECT_EQ(readFile(dir / "Log/Sys.log"),
              "old  @1\r\n---  @1717171717\r\n> Init Programm  @1717171720\r\n");
}

// The false leaves out the Log folder. The logger must not create it; rotation and writing do
// nothing visible, and opening a device log reports false.
TEST(SysLog, MissingLogFolderLosesLinesQuietly) {
    TempProgramDir dir(false);
    ManualClock clock(kDate);
    wb::SysLog log(dir.path(), clock, "V2.25");
    log.RotateSysLog();
    log.WriteSysLog("> Init Programm");
    EXPECT_FALSE(std::filesystem::exists(dir / "Log"));
    EXPECT_FALSE(log.OpenDeviceLog("Batt"));
    // Writing after the failed opening has to be harmless, since callers may go on logging without
    // looking at the result.
    log.WriteDeviceLog("ignored");
}

// One old log and what rotation should leave of it. With no entries firstKept is 1, so that the
// count below, entries - firstKept + 1, comes to 0.
struct RotationCase {
    int entries;    // entries after the old header and its blank line
    int firstKept;  // number of the oldest entry kept
};

class SysLogRotation : public ::testing::TestWithParam<RotationCase> {};

// Rotation keeps at most the last 1999 entries. With 5000 entries the oldest one kept is 5000 -
// 1999 + 1 = 3002. Old header and blank line are replaced, and a notice about the deletion is
// added at the end, even when nothing was dropped.
TEST_P(SysLogRotation, KeepsTheMostRecentEntriesUnderAFreshHeader) {
    const RotationCase c = GetParam();
    TempProgramDir dir;
    ManualClock clock(kDate);
    writeFile(dir / "Log/Sys.log", oldLog(c.entries));
    wb::SysLog log(dir.path(), clock, "V2.25");
    log.RotateSysLog();

    std::vector<std::string> lines = crlfLines(readFile(dir / "Log/Sys.log"));
    // Header, blank line and closing notice are there in every case; the indexes and the
    // subtraction of 3 below rely on it.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "KORVEX #V2.25@1717171717");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines.back(), "* SysLog alte Eintr\xE4ge wurden gel\xF6scht  @1717171717");
    int kept = int(lines.size()) - 3;
    EXPECT_EQ(kept, c.entries - c.firstKept + 1);
    // Without kept entries lines[2] is already the closing notice, so there is nothing to compare.
    if (kept > 0) {
        EXPECT_EQ(lines[2], "entry " + std::to_string(c.firstKept) + "  @1600000000");
        EXPECT_EQ(lines[lines.size() - 2], "entry " + std::to_string(c.entries) + "  @1600000000");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SysLogRotation,
                         ::testing::Values(RotationCase{0, 1},          // header and blank line only
                                           RotationCase{10, 1},         // short log: everything kept
                                           RotationCase{1999, 1},       // 2001 lines: all entries survive
                                           RotationCase{2000, 2},       // 2002 lines: the oldest entry goes
                                           RotationCase{5000, 3002}));  // the last 1999 entries stay

TEST(SysLog, RotationOfAMissingLogReportsItAndStartsAFreshFile) {
    TempProgramDir dir;
    ManualClock clock(kDate);
    wb::SysLog log(dir.path(), clock, "V2.25");
    log.RotateSysLog();
    // The complaint is the whole file: no header is written in this case. The literal is split
    // after \xF6 because the f that follows is a hex digit and would be read as part of the
    // escape.
    EXPECT_EQ(readFile(dir / "Log/Sys.log"),
              "# Sys.log Datei konnte nicht ge\xF6"
              "ffnet werden!  @1717171717\r\n");
}

TEST(SysLog, RotationKeepsTheBytesOfOldLinesUnchanged) {
    TempProgramDir dir;
    ManualClock clock(kDate);
    // A line with a Windows-1252 byte and one ended by a bare LF (read as a line of its own).
    writeFile(dir / "Log/Sys.log", "KORVEX #V2.25@1\r\n\r\n> Ger\xE4t  @2\r\nlf line  @3\n");
    wb::SysLog log(dir.path(), clock, "V2.25");
    log.RotateSysLog();
    std::vector<std::string> lines = crlfLines(readFile(dir / "Log/Sys.log"));
    // Header, blank line, the two old entries and the notice. The line that ended in a bare LF now
    // ends in CR LF like the others, or crlfLines would not have separated it.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "> Ger\xE4t  @2");
    EXPECT_EQ(lines[3], "lf line  @3");
}

TEST(DeviceLog, HeaderEmptyLineAndLinesWhileOpen) {
    TempProgramDir dir;
    ManualClock clock(kDate);
    wb::SysLog log(dir.path(), clock, "V2.25");
    log.WriteDeviceLog("before");  // nothing open: nothing written
    ASSERT_TRUE(log.OpenDeviceLog("Batt"));
    log.WriteDeviceLog("*U>3.71");
    log.CloseDeviceLog();
    log.WriteDeviceLog("after");
    // The header of a device log has # before the time, where that of the system log has @.
    // Neither "before" nor "after" may appear.
    EXPECT_EQ(readFile(dir / "Log/Batt.log"), "KORVEX #V2.25#1717171717\r\n\r\n*U>3.71  @1717171717\r\n");
}

TEST(DeviceLog, OpeningTwiceIsLoggedAndKeepsTheFirstFile) {
    TempProgramDir dir;
    ManualClock clock(kDate);
    wb::SysLog log(dir.path(), clock, "V2.25");
    ASSERT_TRUE(log.OpenDeviceLog("Batt"));
    log.WriteDeviceLog("first");
    // The slot holds one device log at a time. The refused opening must not truncate or close the
    // file in use, so "second" still lands behind "first".
    EXPECT_FALSE(log.OpenDeviceLog("Batt"));
    log.WriteDeviceLog("second");
    log.CloseDeviceLog();
    EXPECT_EQ(readFile(dir / "Log/Batt.log"),
              "KORVEX #V2.25#1717171717\r\n\r\nfirst  @1717171717\r\nsecond  @1717171717\r\n");
    EXPECT_EQ(readFile(dir / "Log/Sys.log"),
              "# Batt.log ist bereits ge\xF6"
              "ffnet  @1717171717\r\n");
}

TEST(DeviceLog, ReopeningAfterCloseReplacesTheFile) {
    TempProgramDir dir;
    ManualClock clock(kDate);
    wb::SysLog log(dir.path(), clock, "V2.25");
    ASSERT_TRUE(log.OpenDeviceLog("Batt"));
    log.WriteDeviceLog("old charge");
    log.CloseDeviceLog();
    ASSERT_TRUE(log.OpenDeviceLog("Batt"));
    log.CloseDeviceLog();
    // Opening starts the file anew, so of the earlier session not even the entry is left, just a
    // fresh header and blank line.
    EXPECT_EQ(readFile(dir / "Log/Batt.log"), "KORVEX #V2.25#1717171717\r\n\r\n");
}

// The reason goes to the system log, as there is no device log to take it.
TEST(DeviceLog, UncreatableFileIsReportedInTheSystemLog) {
    TempProgramDir dir;
    ManualClock clock(kDate);
    std::filesystem::create_directory(dir / "Log/Batt.log");  // a folder in the way
    wb::SysLog log(dir.path(), clock, "V2.25");
    EXPECT_FALSE(log.OpenDeviceLog("Batt"));
    EXPECT_EQ(readFile(dir / "Log/Sys.log"), "# Fehler beim erstellen von Batt.log  @1717171717\r\n");
}

}  // namespace

namespace {

// A write that did not complete leaves a mark in the SysLog object. The next write puts a line
// naming the interrupted command before its own text and clears the mark, so the write after that
// is plain again.
TEST(SysLog, AnInterruptedWriteIsMarkedByTheNextOne) {
    TempProgramDir dir;
    ManualClock clock(kDate);
    wb::SysLog log(dir.path(), clock, "V2.25");
    // A log that opens but takes no bytes (a full disk).
    std::filesystem::create_symlink("/dev/full", dir / "Log/Sys.log");
    log.WriteSysLog("> lost");
    // Removes the link itself, not the device behind it; an ordinary file then takes its place.
    std::filesystem::remove(dir / "Log/Sys.log");
    writeFile(dir / "Log/Sys.log", "old  @1\r\n");
    log.WriteSysLog("> Init USB");
    log.WriteSysLog("> Init OPX");
    EXPECT_EQ(readFile(dir / "Log/Sys.log"),
              "old  @1\r\n!*Logfile war noch offen*! Befehl {WriteSysLog}  @1717171717\r\n> Init USB  "
              "@1717171717\r\n"
              "> Init OPX  @1717171717\r\n");
}

}  // namespace
