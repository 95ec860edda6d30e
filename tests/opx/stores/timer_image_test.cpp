// Event texts and the timer parametrisation tables, on byte buffers only.
#include "stores/timer_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/checksum.h"
#include "common/date.h"

namespace {

using namespace opx::timers;

// Each row runs through eventValid. The accepted shape is four parts split by three dots, then a
// semicolon and a duration. Each numeric part has a top value of 9, 99 and 9999, as 10, 100 and
// 10000 are refused. A duration of 10 or 5000 passes, 5 and 5001 do not. Digits too many for an
// integer must be refused, not wrapped into range.
TEST(TimerImage, EventTexts) {
    struct Case {
        const char *text;
        bool valid;
    } cases[] = {
        {"0.00.0000.0;300", true},
        {"1.05.0123.4;300", true},
        {"  1.05.0123.4 ; 300 ", true},
        {"9.99.9999.9;5000", true},
        {"1.05.0123.4;10", true},
        {"1.5.123.4;300", true},
        {"1.05.0123.x;300", true},     // the check digit is not checked
        {"1.05.0123;300", false},      // two "."
        {"1.05.0123.4.5;300", false},  // four "."
        {"1.05.0123.4", false},        // no ";" part
        {"1.05.0123.4;", false},
        {"1.05.0123.4;5", false},
        {"1.05.0123.4;5001", false},
        {"1.100.0123.4;300", false},
        {"10.05.0123.4;300", false},
        {"1.05.10000.4;300", false},
        {"a.05.0123.4;300", false},
        {"1..0123.4;300", false},
        {"1.-5.0123.4;300", false},
        {"1.05.0123.4;abc", false},
        {"1.05.0123.4;300;7", false},
        {";300", false},
        {"", false},
        {"1.05.99999999999999999999.4;300", false},
        {"1.05.0123.4;99999999999999999999", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(eventValid(c.text), c.valid);
    }
}

TEST(TimerImage, EventValuesAndText) {
    // Both start at 1, so the zeros expected below show that eventValues stored something.
    uint32_t id = 1, duration = 1;
    eventValues("0.00.0000.0;300", id, duration);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(duration, 300u);
    eventValues(" 1.05.0123.x ; 42", id, duration);
    // The parts are packed as decimal digits: 1 * 10000000 + 5 * 100000 + 123 * 10 + 0, where the
    // "x" counts as 0.
    EXPECT_EQ(id, 10501230u);
    EXPECT_EQ(duration, 42u);
    eventValues("", id, duration);  // a timer never set
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(duration, 0u);
    EXPECT_EQ(eventText(10501234, 300), "1.05.0123.4;300");
    EXPECT_EQ(eventText(0, 0), "0.00.0000.0;0");
    // The largest values show that the first part takes what is left over: 4294967295 splits into
    // 429, 49, 6729 and 5. eventText formats without applying the limits of eventValid.
    EXPECT_EQ(eventText(0xFFFFFFFFu, 65535), "429.49.6729.5;65535");
}

TEST(TimerImage, TablesRoundTrip) {
    Timer t[kTimerCount];
    const int32_t march2010 = common::toDateValue({2010, 3, 14, 15, 9, 26});
    t[0].state = 3;  // only bit 0 reaches the device
    t[0].time = march2010;
    t[0].interval = 86400;
    t[0].maxReleases = 65535;
    t[0].event = "1.05.0123.4;300";
    for (int i = 0; i < kAppDataSize; ++i) t[0].app[size_t(i)] = uint8_t(0xA0 + i);
    t[7].state = 0;
    // A date before date value 0, so the round trip covers negative times too.
    t[7].time = common::toDateValue({1969, 12, 31, 23, 59, 59});
    t[7].event = "9.99.9999.9;5000";
    t[7].app[63] = 0x55;

    uint8_t table[kTableSize], app[kAppTableSize];
    encodeTables(t, table, app);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(table[i], i);
    // The 16 marker bytes come first, then one entry of 20 bytes per timer, so timer n starts at
    // 16 + 20 * n.
    const uint8_t *e = table + 16;
    EXPECT_EQ(common::le16(e), 1);
    EXPECT_EQ(e[2], 26);
    EXPECT_EQ(e[3], 9);
    EXPECT_EQ(e[4], 15);
    EXPECT_EQ(e[5], 14);
    // Months count from 0 and years from 1900 in the entry, as in the C struct tm.
    EXPECT_EQ(e[6], 2);    // March
    EXPECT_EQ(e[7], 110);  // 2010
    EXPECT_EQ(common::le32(e + 8), 86400u);
    EXPECT_EQ(common::le16(e + 12), 65535);
    // The event is stored as its packed number at offset 14, which is not a multiple of 4, hence
    // the bytewise le32.
    EXPECT_EQ(common::le32(e + 14), 10501234u);
    EXPECT_EQ(common::le16(e + 18), 300);
    EXPECT_EQ(app[0], 0xA0);
    // The last byte of the last timer's block: each timer has 64 bytes, at 64 * n.
    EXPECT_EQ(app[7 * 64 + 63], 0x55);
    // A timer never set is all zero, its date the 1900-based zero of the calendar fields.
    const uint8_t *unset = table + 16 + 20 * 3;
    EXPECT_EQ(common::le16(unset), 0);
    EXPECT_EQ(common::le32(unset + 14), 0u);
    EXPECT_EQ(unset[7], 70);  // date value 0 is 1970-01-01

    Timer back[kTimerCount];
    decodeTables(table, app, back);
    EXPECT_EQ(back[0].state, 1);
    EXPECT_EQ(back[0].time, march2010);
    EXPECT_EQ(common::fromDateValue(back[0].time).year, 2010);
    EXPECT_EQ(back[0].interval, 86400);
    EXPECT_EQ(back[0].maxReleases, 65535);
    EXPECT_EQ(back[0].event, "1.05.0123.4;300");
    EXPECT_EQ(back[0].app, t[0].app);
    EXPECT_EQ(back[7].time, t[7].time);
    EXPECT_EQ(back[7].event, "9.99.9999.9;5000");
    // An empty event does not come back as empty: it is stored as two zeros, and those decode to
    // this text.
    EXPECT_EQ(back[3].event, "0.00.0000.0;0");
}

TEST(TimerImage, MarkerAndOddBytes) {
    uint8_t table[kTableSize] = {}, app[kAppTableSize] = {};
    for (int i = 0; i < 16; ++i) table[i] = uint8_t(i);
    EXPECT_TRUE(tableIntact(table));
    table[5] = 0;
    EXPECT_FALSE(tableIntact(table));
    // Calendar bytes out of range still give a date value.
    std::memset(table + 16, 0xFF, 20 * 8);
    Timer t[kTimerCount];
    // Marker byte 5 is still 0 here and the entries decode all the same, so a caller that cares
    // about damage must ask tableIntact first.
    decodeTables(table, app, t);
    EXPECT_EQ(t[0].state, 1);
    EXPECT_EQ(t[0].maxReleases, 65535);
    // Decoding does not validate either: all bits set gives an event text that eventValid would
    // refuse.
    EXPECT_EQ(t[0].event, "429.49.6729.5;65535");
}

}  // namespace
