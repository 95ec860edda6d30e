// Initialisation, the error model and the version exports, in-process.
#include <gtest/gtest.h>

#include <string>

#include "common/cp1252.h"
#include "frame/runtime.h"
#include "opx.h"

namespace {

// Exercises OPX_Init, the last-error code with its text, and the version functions by calling them
// directly in the test's process. Every test starts from a reset library with a default-built
// Driver, installed after the reset; the driver-version test replaces it with one that has a fake
// entry. Some tests plant an error through opx::setError and read it back through the exports,
// since both work on the same stored code and text. That text is Windows-1252, so lastText()
// converts it before it is compared with the UTF-8 literals.
class Frame : public ::testing::Test {
protected:
    void SetUp() override {
        opx::resetForTests();
        opx::useDriver(opx::Driver{});
    }
    void TearDown() override { opx::resetForTests(); }
    static uint8_t init(uint8_t major, uint8_t minor, uint8_t patch) {
        const uint8_t v[3] = {major, minor, patch};
        return OPX_Init(0, 0, v);
    }
    static std::string lastText() { return common::cp1252ToUtf8(OPX_GetLastErrorString()); }
};

TEST_F(Frame, AcceptsOnlyVersions132To134) {
    struct Case {
        uint8_t major, minor, patch, ok;
    } cases[] = {{1, 3, 1, 0}, {1, 3, 5, 0}, {1, 2, 9, 0}, {2, 0, 0, 0},
                 {1, 3, 2, 1}, {1, 3, 3, 1}, {1, 3, 4, 1}};
    for (const Case &c : cases) {
        opx::resetForTests();
        opx::useDriver(opx::Driver{});
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + "." + std::to_string(c.patch));
        EXPECT_EQ(init(c.major, c.minor, c.patch), c.ok);
        if (c.ok) {
            EXPECT_EQ(OPX_GetLastError(), 0);
            EXPECT_STREQ(OPX_GetLastErrorString(), "");
        } else {
            EXPECT_EQ(OPX_GetLastError(), 1);
            EXPECT_EQ(lastText(),
                      "OPX: Die von der Anwendung erwartete Library Version wird nicht unterstützt.");
        }
    }
}

TEST_F(Frame, SecondInitIsANoOpEvenWithABadVersion) {
    ASSERT_EQ(init(1, 3, 4), 1);
    // The 1 means that the library is initialised, not that 9.9.9 is acceptable; the version is
    // not judged again and no error is set.
    EXPECT_EQ(init(9, 9, 9), 1);
    EXPECT_EQ(OPX_GetLastError(), 0);
}

TEST_F(Frame, NullExpectedVersionIsRefused) {
    EXPECT_EQ(OPX_Init(0, 0, nullptr), 0);
    EXPECT_EQ(OPX_GetLastError(), 1);
}

TEST_F(Frame, ErrorTextsCarryThePrefixWithoutLineFeed) {
    struct Case {
        int32_t code;
        const char *text;
    } cases[] = {
        {1003, "Schnittstelle: Gerät nicht gefunden."},
        {2, "OPX: Bibliotek nicht initialisiert."},
        {2005, "Protokoll (CRP): Checksummen Fehler."},
        {5008, "Protokoll (PCB): Die Update-Datei ist beschädigt. Error: #1# Line: #2#"},
        {6001, "Protokoll (ETP): Zeitüberschreitung beim warten auf Antwort."},
        {8005, "OPX: Der Sequnezdatenbank-Speicher des Gerätes ist voll."},
        {10001, "OPX: Der angegebene Kühlkörper wird für dieses Gerät nicht unterstützt."},
        {13004, "Protokoll (RTT): Unkekanntes Kommando."},
        {0, ""},
        {7, ""},
        {1021, ""},
        {13009, ""},
    };
    // A code without a text, such as 7 or 1021, is still stored and gives an empty string. For
    // 5008 the markers #1# and #2# stay in the text until they are filled.
    for (const Case &c : cases) {
        opx::setError(c.code);
        EXPECT_EQ(OPX_GetLastError(), c.code);
        EXPECT_EQ(lastText(), c.text) << c.code;
        EXPECT_EQ(std::string(OPX_GetLastErrorString()).find('\n'), std::string::npos);
    }
    // The stored text is Windows-1252: "ä" is one byte 0xE4.
    opx::setError(1003);
    // In UTF-8 the letter would be the two bytes C3 A4, so finding E4 proves the encoding that
    // lastText() hides.
    EXPECT_NE(std::string(OPX_GetLastErrorString()).find('\xE4'), std::string::npos);
}

TEST_F(Frame, PlaceholdersAreFilledInTheStoredText) {
    opx::setError(5008);
    opx::fillPlaceholder(1, "CRC");
    opx::fillPlaceholder(2, ":0400000000000000FC");
    EXPECT_EQ(lastText(),
              "Protokoll (PCB): Die Update-Datei ist beschädigt. Error: CRC Line: :0400000000000000FC");
}

TEST_F(Frame, VersionQuadAndString) {
    const OPX_VERSION v{1, 3, 4, 584};
    // The fields are decimal groups of one number: 1 * 10^11 + 3 * 10^8 + 4 * 10^5 + 584.
    // Comparing two such numbers therefore compares major, minor, patch and build in that order.
    EXPECT_EQ(OPX_GetVersionQuad(&v), 100300400584LL);
    EXPECT_STREQ(OPX_GetVersionString(&v, "%ma.%mi.%pa.%bu"), "1.3.4.584");
    EXPECT_STREQ(OPX_GetVersionString(&v, "Version %ma (%ma)"), "Version 1 (1)");
    EXPECT_STREQ(OPX_GetVersionString(&v, "ohne Platzhalter"), "ohne Platzhalter");
    const OPX_VERSION newer{1, 3, 5, 0};
    EXPECT_GT(OPX_GetVersionQuad(&newer), OPX_GetVersionQuad(&v));
}

TEST_F(Frame, LibraryVersions) {
    OPX_VERSION v{};
    struct Case {
        // Number 4 is left out because it reports the driver's version, which depends on the
        // installed Driver and has a test of its own.
        int32_t which;
        OPX_VERSION want;
    } cases[] = {{1, {1, 3, 4, 584}}, {2, {1, 0, 4, 580}}, {3, {1, 3, 0, 659}},
                 {5, {1, 0, 2, 452}}, {6, {1, 2, 0, 383}}, {7, {1, 0, 0, 22}}};
    for (const Case &c : cases) {
        ASSERT_EQ(OPX_GetLibraryVersion(c.which, &v), 1) << c.which;
        EXPECT_EQ(OPX_GetVersionQuad(&v), OPX_GetVersionQuad(&c.want)) << c.which;
    }
    // A planted error and a version of nines make both effects of an unknown number visible: the
    // record is zeroed and the error stays as it was.
    opx::setError(6001);
    v = {9, 9, 9, 9};
    EXPECT_EQ(OPX_GetLibraryVersion(8, &v), 0);
    EXPECT_EQ(v.major + v.minor + v.patch + v.build, 0);
    EXPECT_EQ(OPX_GetLastError(), 6001);  // not changed
    EXPECT_EQ(OPX_GetLibraryVersion(0, &v), 0);
}

// The fake is a plain function without a context argument, so the test passes it the value through
// this global.
uint32_t gDriverVersion = 0;
FT_STATUS fakeLibraryVersion(LPDWORD v) {
    *v = gDriverVersion;
    return FT_OK;
}

TEST_F(Frame, DriverVersionIsReadAsBinaryCodedDecimal) {
    opx::Driver d;
    d.GetLibraryVersion = fakeLibraryVersion;
    opx::useDriver(d);
    // The hex digits are read as decimal ones: 0x15 is build 15, not 21. The patch has no digits
    // in the driver's number and comes out as 0.
    gDriverVersion = 0x00030115;
    OPX_VERSION v{};
    ASSERT_EQ(OPX_GetLibraryVersion(4, &v), 1);
    EXPECT_EQ(v.major, 3);
    EXPECT_EQ(v.minor, 1);
    EXPECT_EQ(v.patch, 0);
    EXPECT_EQ(int(v.build), 15);
    // Two-digit fields show the difference in the minor number too: 0x12 must give 12, not 18.
    gDriverVersion = 0x00021299;
    ASSERT_EQ(OPX_GetLibraryVersion(4, &v), 1);
    EXPECT_EQ(v.major, 2);
    EXPECT_EQ(v.minor, 12);
    EXPECT_EQ(int(v.build), 99);
}

}  // namespace
