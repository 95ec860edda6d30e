/*
 * Converts text between Windows-1252 and UTF-8 by way of code points. Both directions share the
 * kHigh table for bytes 0x80 to 0x9F; all other bytes equal their code point. Malformed UTF-8
 * never stops a conversion, because decodeUtf8 hands back the single byte and moves on.
 */
#include "common/cp1252.h"

#include <cstdint>

namespace common {

// Indexed by byte minus 0x80. The five undefined bytes map to themselves, so they survive a round
// trip.
static const uint16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

uint32_t cp1252CodePoint(unsigned char c) {
    return c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c;
}

void appendUtf8(std::string &out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string cp1252ToUtf8(const std::string &bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (unsigned char c : bytes) {
        if (c < 0x80)
            out += char(c);
        else if (c < 0xA0)
            appendUtf8(out, kHigh[c - 0x80]);
        else
            appendUtf8(out, c);
    }
    return out;
}

// Searches kHigh backwards: U+20AC is entry 0 and gives 0x80. U+0080 is not in the table and
// becomes '?'.
static int toCp1252(uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return int(cp);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == cp) return 0x80 + i;
    return '?';
}

// Needs i below the text's size, as the first byte is read unchecked. E2 82 AC gives 0x2, then
// 0x82, then 0x20AC.
bool decodeUtf8(const std::string &text, size_t &i, uint32_t &codePoint) {
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    const unsigned char c = s[i];
    uint32_t cp = 0;
    size_t len;
    if (c < 0x80) {
        cp = c, len = 1;
    } else if ((c & 0xE0) == 0xC0) {
        cp = c & 0x1F, len = 2;
    } else if ((c & 0xF0) == 0xE0) {
        cp = c & 0x0F, len = 3;
    } else if ((c & 0xF8) == 0xF0) {
        cp = c & 0x07, len = 4;
    } else {
        len = 0;  // stray byte
    }
    bool ok = len > 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80)
            ok = false;
        else
            cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Moves one byte only, so the bytes after a broken lead byte are decoded afresh: E2 41 gives
    // 0xE2, then 'A'.
    if (!ok) {
        codePoint = c;
        ++i;
        return false;
    }
    codePoint = cp;
    i += len;
    return true;
}

std::string utf8ToCp1252(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        uint32_t cp;
        if (decodeUtf8(text, i, cp))
            out += char(toCp1252(cp));
        else
            out += char(cp);  // a stray byte: taken as it is
    }
    return out;
}

}  // namespace common
