/*
 * Converts sequence IDs between dotted text, fields and one decimal number. Parsing does not fail,
 * so a result of 0 may stand for a real zero or for unreadable text.
 */
#include "common/seqid.h"

#include <cstdio>
#include <vector>

namespace common {

static int32_t readField(const std::string &f) {
    size_t i = 0, n = f.size();
    while (i < n && (f[i] == ' ' || f[i] == '\t')) ++i;
    size_t j = n;
    while (j > i && (f[j - 1] == ' ' || f[j - 1] == '\t')) --j;
    if (i == j) return 0;
    int64_t v = 0;
    for (size_t k = i; k < j; ++k) {
        if (f[k] < '0' || f[k] > '9') return 0;
        v = v * 10 + (f[k] - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the field is.
        if (v > 2147483647) return 0;
    }
    return int32_t(v);
}

SeqId parseSeqId(const std::string &text) {
    std::vector<std::string> parts(1);
    for (char ch : text) {
        if (ch == '.')
            parts.emplace_back();
        else
            parts.back() += ch;
    }
    SeqId id;
    int32_t *fields[4] = {&id.a, &id.b, &id.c, &id.d};
    // Fields past the fourth are ignored, and missing ones keep their 0.
    for (size_t i = 0; i < 4 && i < parts.size(); ++i) *fields[i] = readField(parts[i]);
    return id;
}

int32_t seqIdNumeric(const SeqId &id) {
    return int32_t(int64_t(id.a) * 10000000 + int64_t(id.b) * 100000 + int64_t(id.c) * 10 + id.d);
}

// Undoes seqIdNumeric as long as b is below 100, c below 10000 and d below 10: 10501234 gives 1,
// 5, 123 and 4.
SeqId seqIdFromNumeric(int32_t n) {
    SeqId id;
    id.a = n / 10000000;
    id.b = (n / 100000) % 100;
    id.c = (n / 10) % 10000;
    id.d = n % 10;
    return id;
}

std::string formatSeqId(const SeqId &id) {
    char buf[64];
    // The widths are minimums: short fields get leading zeros, longer ones are printed in full.
    std::snprintf(buf, sizeof buf, "%01d.%02d.%04d.%01d", int(id.a), int(id.b), int(id.c), int(id.d));
    return buf;
}

std::string formatGroupId(const SeqId &id) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%01d.%02d.x.x", int(id.a), int(id.b));
    return buf;
}

std::string formatCategoryId(int32_t a) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%01d.x.x.x", int(a));
    return buf;
}

}  // namespace common
