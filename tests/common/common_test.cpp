/*
 * Checks the shared conversion helpers against fixed expected values: dates, Windows-1252 text,
 * dotted sequence ids, checksums and version numbers. The tests share no state. Dates, text and
 * sequence ids are converted in both directions, so a change to one side must be matched in the
 * other.
 */
#include <gtest/gtest.h>

#include "common/checksum.h"
#include "common/cp1252.h"
#include "common/date.h"
#include "common/seqid.h"
#include "common/version.h"

namespace {

TEST(Date, RoundTripsCalendarFields) {
    struct Case {
        common::DateFields f;
        int32_t value;
    } cases[] = {
        {{1970, 1, 1, 0, 0, 0}, 0},
        {{2000, 2, 29, 12, 0, 0}, 951825600},
        {{2012, 11, 4, 20, 35, 47}, 1352061347},
        {{2038, 1, 19, 3, 14, 7}, 2147483647},
        {{1969, 12, 31, 23, 59, 59}, -1},
    };
    // Values are seconds since 1970-01-01 without a time zone offset. Here -1 is an ordinary date,
    // one second before the epoch, so it cannot double as an error mark.
    for (const Case &c : cases) {
        EXPECT_EQ(common::toDateValue(c.f), c.value);
        common::DateFields back = common::fromDateValue(c.value);
        EXPECT_EQ(back.year, c.f.year);
        EXPECT_EQ(back.month, c.f.month);
        EXPECT_EQ(back.day, c.f.day);
        EXPECT_EQ(back.hour, c.f.hour);
        EXPECT_EQ(back.minute, c.f.minute);
        EXPECT_EQ(back.second, c.f.second);
    }
    EXPECT_TRUE(common::isValidDate(2024, 2, 29));
    EXPECT_FALSE(common::isValidDate(2023, 2, 29));
    EXPECT_FALSE(common::isValidDate(2023, 13, 1));
    EXPECT_FALSE(common::isValidDate(2023, 1, 0));
}

TEST(Cp1252, ConvertsBothWays) {
    const std::string utf8 = "Gerät Größe Übung € „x“ ß";
    const std::string bytes = common::utf8ToCp1252(utf8);
    // The literal is split after \xDF and \xDC because a hex escape swallows every hex digit that
    // follows, here the e and the b.
    EXPECT_EQ(bytes,
              "Ger\xE4t Gr\xF6\xDF"
              "e \xDC"
              "bung \x80 \x84x\x93 \xDF");
    EXPECT_EQ(common::cp1252ToUtf8(bytes), utf8);
    EXPECT_EQ(common::utf8ToCp1252("日本"), "??");
    // Broken UTF-8 is taken byte by byte, nothing is dropped.
    EXPECT_EQ(common::utf8ToCp1252("a\xC3"), "a\xC3");
}

TEST(SeqId, TextAndNumericForms) {
    common::SeqId id = common::parseSeqId("1.05.0123.4");
    // The four fields weigh 10000000, 100000, 10 and 1.
    EXPECT_EQ(common::seqIdNumeric(id), 10500000 + 1230 + 4);
    EXPECT_EQ(common::formatSeqId(id), "1.05.0123.4");
    EXPECT_EQ(common::formatGroupId(id), "1.05.x.x");
    EXPECT_EQ(common::formatCategoryId(3), "3.x.x.x");
    EXPECT_EQ(common::groupNumeric(id), 10500000);
    common::SeqId back = common::seqIdFromNumeric(29901234);
    EXPECT_EQ(common::formatSeqId(back), "2.99.0123.4");
    // Missing and non-numeric fields read as 0.
    EXPECT_EQ(common::seqIdNumeric(common::parseSeqId("2.x.7")), 20000070);
    EXPECT_EQ(common::seqIdNumeric(common::parseSeqId("")), 0);
    EXPECT_EQ(common::seqIdNumeric(common::parseSeqId(" 3 . 01 .0002. 5 ")), 30100025);
}

TEST(Checksum, TwosComplementSum) {
    const uint8_t req[11] = {0xD1, 1, 0, 2, 0, 0, 0, 2, 0, 0, 0};
    // The bytes add up to 0xD6, and 0x100 - 0xD6 = 0x2A.
    EXPECT_EQ(common::negSum8(req, 11), 0x2A);
    uint8_t buf[4];
    common::putLe32(buf, 0x12345678);
    EXPECT_EQ(buf[0], 0x78);
    EXPECT_EQ(common::le32(buf), 0x12345678u);
    EXPECT_EQ(common::le16(buf), 0x5678);
}

TEST(Version, QuadAndFormat) {
    common::VersionRecord v{1, 3, 4, 584};
    // The parts weigh 10^11, 10^8, 10^5 and 1, which leaves five digits for the last.
    EXPECT_EQ(common::versionQuad(v), 100300400584LL);
    EXPECT_EQ(common::formatVersion(v, "%ma.%mi.%pa.%bu"), "1.3.4.584");
}

}  // namespace
