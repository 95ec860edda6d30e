/*
 * Checks and converts event texts and packs eight timers into the two flash tables and back. A
 * text is turned into numbers by eventValues when the tables are encoded and rebuilt by eventText
 * when they are decoded, so it may come back in another form than it was set. OPX_SetTimer
 * enforces the ranges beforehand; encodeTables narrows its values without checking them.
 */
#include "stores/timer_image.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/checksum.h"
#include "common/date.h"
#include "common/seqid.h"

namespace opx::timers {

namespace {

std::string trim(const std::string &s) {
    size_t i = 0, j = s.size();
    while (i < j && (s[i] == ' ' || s[i] == '\t')) ++i;
    while (j > i && (s[j - 1] == ' ' || s[j - 1] == '\t')) --j;
    return s.substr(i, j - i);
}

// A decimal number of at most nine digits (blanks around it allowed); -1 otherwise.
int64_t decimal(const std::string &field) {
    const std::string t = trim(field);
    if (t.empty() || t.size() > 9) return -1;
    int64_t v = 0;
    for (char ch : t) {
        if (ch < '0' || ch > '9') return -1;
        v = v * 10 + (ch - '0');
    }
    return v;
}

std::vector<std::string> split(const std::string &s, char sep) {
    // Starts with one empty part, so an empty text gives one part and 1..3.4 gives four, the empty
    // one of which decimal rejects.
    std::vector<std::string> parts(1);
    for (char ch : s) {
        if (ch == sep)
            parts.emplace_back();
        else
            parts.back() += ch;
    }
    return parts;
}

}  // namespace

bool eventValid(const std::string &event) {
    const size_t semi = event.find(';');
    if (semi == std::string::npos) return false;
    const std::vector<std::string> f = split(trim(event.substr(0, semi)), '.');
    if (f.size() != 4) return false;
    const int64_t a = decimal(f[0]), b = decimal(f[1]), c = decimal(f[2]);
    if (a < 0 || a > 9 || b < 0 || b > 99 || c < 0 || c > 9999) return false;
    const int64_t duration = decimal(event.substr(semi + 1));
    // The lower bound also turns away the -1 that decimal gives for a malformed number.
    return duration >= 10 && duration <= 5000;
}

void eventValues(const std::string &event, uint32_t &numericId, uint32_t &duration) {
    const size_t semi = event.find(';');
    const common::SeqId id = common::parseSeqId(trim(event.substr(0, semi)));
    numericId = uint32_t(int64_t(id.a) * 10000000 + int64_t(id.b) * 100000 + int64_t(id.c) * 10 + id.d);
    duration = 0;
    // parseSeqId serves for the duration as well; the number is its first field.
    if (semi != std::string::npos) duration = uint32_t(common::parseSeqId(trim(event.substr(semi + 1))).a);
}

std::string eventText(uint32_t numericId, uint32_t duration) {
    char buf[64];
    // The ID 12304567 with duration 100 gives 1.23.0456.7;100.
    std::snprintf(buf, sizeof buf, "%01u.%02u.%04u.%01u;%u", unsigned(numericId / 10000000),
                  unsigned(numericId / 100000 % 100), unsigned(numericId / 10 % 10000),
                  unsigned(numericId % 10), unsigned(duration));
    return buf;
}

bool tableIntact(const uint8_t *table) {
    for (int i = 0; i < 16; ++i)
        if (table[i] != i) return false;
    return true;
}

void encodeTables(const Timer (&t)[kTimerCount], uint8_t *table, uint8_t *appTable) {
    std::memset(table, 0, kTableSize);
    std::memset(appTable, 0, kAppTableSize);
    for (int i = 0; i < 16; ++i) table[i] = uint8_t(i);
    for (int n = 0; n < kTimerCount; ++n) {
        uint8_t *e = table + 16 + kEntrySize * n;
        const common::DateFields d = common::fromDateValue(t[n].time);
        // Only bit 0 of the state is stored, so 2 reads back as 0.
        common::putLe16(e, uint16_t(t[n].state & 1));
        e[2] = uint8_t(d.second);
        e[3] = uint8_t(d.minute);
        e[4] = uint8_t(d.hour);
        e[5] = uint8_t(d.day);
        e[6] = uint8_t(d.month - 1);
        // Years count from 1900 in one byte: 2024 is stored as 124. Adding 256 keeps the remainder
        // positive for years before 1900, 1899 giving 255.
        e[7] = uint8_t(((d.year - 1900) % 256 + 256) % 256);
        common::putLe32(e + 8, uint32_t(t[n].interval));
        common::putLe16(e + 12, uint16_t(t[n].maxReleases));
        uint32_t id = 0, duration = 0;
        eventValues(t[n].event, id, duration);
        common::putLe32(e + 14, id);
        common::putLe16(e + 18, uint16_t(duration));
        std::memcpy(appTable + kAppDataSize * n, t[n].app.data(), kAppDataSize);
    }
}

void decodeTables(const uint8_t *table, const uint8_t *appTable, Timer (&t)[kTimerCount]) {
    for (int n = 0; n < kTimerCount; ++n) {
        // readTimers checks the marker before it comes here, since any bytes would decode to
        // something.
        const uint8_t *e = table + 16 + kEntrySize * n;
        Timer &x = t[n];
        x.state = common::le16(e) & 1;
        common::DateFields d;
        d.second = e[2];
        d.minute = e[3];
        d.hour = e[4];
        d.day = e[5];
        d.month = e[6] + 1;
        d.year = e[7] + 1900;
        x.time = common::toDateValue(d);
        x.interval = int32_t(common::le32(e + 8));
        x.maxReleases = common::le16(e + 12);
        x.event = eventText(common::le32(e + 14), common::le16(e + 18));
        std::memcpy(x.app.data(), appTable + kAppDataSize * n, kAppDataSize);
    }
}

}  // namespace opx::timers
