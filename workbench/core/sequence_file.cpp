/*
 * Reads and writes sequence files, in which each line is one SequenceElement of 14 fields
 * separated by ";". Reading goes from the whole file through LineReader and parseSequenceLine into
 * the list of open elements, where a slot number marks the elements that came from one file.
 * Writing picks the elements of one slot and formats them back into lines. All open sequences
 * share one list, so the slot is what keeps them apart.
 */
#include "core/sequence_file.h"

#include <charconv>
#include <cstdio>
#include <limits>

#include "common/cp1252.h"
#include "common/date.h"
#include "core/file_io.h"
#include "core/ksq_format.h"

namespace wb {

namespace {

// Limits the value instead of letting the cast wrap: 3000000000 becomes 2147483647.
int32_t int32Field(std::string_view text) {
    int64_t v = decimalValue(text);
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

std::string_view trimmed(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}

// A decimal fraction with "." (or ","); 0 when there is none. Independent of the C locale.
double realField(std::string_view text) {
    // Works on a copy because the comma has to be replaced: from_chars accepts only "." and skips
    // no leading blanks. "1,50" thus gives 1.5.
    std::string t(trimmed(text));
    for (char &c : t)
        if (c == ',') c = '.';
    double v = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    (void)ptr;
    return ec == std::errc() ? v : 0.0;
}

std::string realText(double v) {
    char buf[64];
    // Rounds to two decimals, so 0.126 is stored as "0.13" and further digits are lost on saving.
    // A number too long for the buffer is written as "0.00".
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    return ec == std::errc() ? std::string(buf, ptr) : std::string("0.00");
}

// Exactly `digits` digits.
bool digitsAt(std::string_view t, size_t pos, size_t digits, int &out) {
    // Checked first, so that the loop cannot read past the end of the text.
    if (pos + digits > t.size()) return false;
    int v = 0;
    for (size_t i = 0; i < digits; ++i) {
        char c = t[pos + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

}  // namespace

// For years of four digits the result has the 19 characters that parseSequenceTime insists on; a
// change of the pattern has to be made in both.
std::string formatSequenceTime(int32_t date) {
    common::DateFields f = common::fromDateValue(date);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d.%02d", f.day, f.month, f.year, f.hour, f.minute,
                  f.second);
    return buf;
}

std::optional<int32_t> parseSequenceTime(std::string_view text) {
    text = trimmed(text);
    // dd.mm.yyyy hh:ii.ss
    if (text.size() != 19 || text[2] != '.' || text[5] != '.' || text[10] != ' ' || text[13] != ':' ||
        text[16] != '.')
        return std::nullopt;
    common::DateFields f;
    // The length and the separators are already checked, so the fixed positions are valid here.
    // digitsAt also refuses signs and blanks, such as " 1" for a day.
    if (!digitsAt(text, 0, 2, f.day) || !digitsAt(text, 3, 2, f.month) || !digitsAt(text, 6, 4, f.year) ||
        !digitsAt(text, 11, 2, f.hour) || !digitsAt(text, 14, 2, f.minute) ||
        !digitsAt(text, 17, 2, f.second))
        return std::nullopt;
    if (!common::isValidDate(f.year, f.month, f.day) || f.hour > 23 || f.minute > 59 || f.second > 59)
        return std::nullopt;
    return common::toDateValue(f);
}

// Returns nullopt only for too few fields or a bad code. Other unreadable fields do not reject the
// line; a bad time, for example, becomes 0.
std::optional<SequenceElement> parseSequenceLine(std::string_view line, uint8_t slot) {
    std::string_view fields[14];
    std::string_view rest = line;
    // Cuts off 13 fields at their semicolons. Whatever follows the 13th is the name, which may
    // therefore contain ";" itself.
    for (int i = 0; i < 13; ++i) {
        size_t p = rest.find(';');
        if (p == std::string_view::npos) return std::nullopt;
        fields[i] = rest.substr(0, p);
        rest.remove_prefix(p + 1);
    }
    fields[13] = rest;  // the name runs to the end of the line

    std::string_view code = trimmed(fields[5]);
    if (code.empty() || code.size() > 2) return std::nullopt;
    int c = 0;
    // One or two digits from 0 to 13: "7" and "07" both give 7, while "14" and "x" reject the
    // line.
    if (!digitsAt(code, 0, code.size(), c) || c > 13) return std::nullopt;

    SequenceElement e;
    e.number = int32Field(fields[0]);
    e.reserved1 = int32Field(fields[1]);
    e.slot = slot;  // whatever the file says
    e.reserved2 = int32Field(fields[3]);
    e.reserved3 = int32Field(fields[4]);
    e.code = uint8_t(c);
    e.reserved4 = int32Field(fields[6]);
    e.reserved5 = int32Field(fields[7]);
    e.reservedReal1 = realField(fields[8]);
    e.reserved6 = int32Field(fields[9]);
    e.reservedReal2 = realField(fields[10]);
    e.reserved7 = int32Field(fields[11]);
    e.timeStamp = parseSequenceTime(fields[12]).value_or(0);
    e.name = common::cp1252ToUtf8(std::string(fields[13]));
    return e;
}

// The time written is the date argument, not e.timeStamp. The order of the fields must match the
// indexes in parseSequenceLine, with the name last because it may contain ";".
std::string formatSequenceLine(const SequenceElement &e, int32_t date) {
    auto n = [](int64_t v) { return std::to_string(v); };
    std::string s = n(e.number) + ";" + n(e.reserved1) + ";" + n(e.slot) + ";" + n(e.reserved2) + ";" +
                    n(e.reserved3) + ";" + n(e.code) + ";" + n(e.reserved4) + ";" + n(e.reserved5) + ";" +
                    realText(e.reservedReal1) + ";" + n(e.reserved6) + ";" + realText(e.reservedReal2) + ";" +
                    n(e.reserved7) + ";" + formatSequenceTime(date) + ";";
    return s + common::utf8ToCp1252(e.name);
}

bool Read_SequenceFile(const Services &services, std::vector<SequenceElement> &open, int &openCount,
                       const std::string &path) {
    auto fail = [&] {
        services.show("Fehler! {" + fileNamePart(path) + "}", "Daten konnte nicht geladen werden!",
                      MsgIcon::Error);
        return false;
    };
    std::optional<std::string> bytes = readWholeFile(path);
    if (!bytes) return fail();
    // The new sequence takes the next slot: with two open it becomes 3. openCount itself is raised
    // only after the whole file has been read.
    const uint8_t slot = uint8_t(openCount + 1);
    // Elements are collected here first, so a failure in a later line leaves open and openCount
    // unchanged.
    std::vector<SequenceElement> read;
    LineReader reader(*bytes);
    std::string_view line;
    while (reader.readLine(line)) {
        if (line.empty()) continue;
        std::optional<SequenceElement> e = parseSequenceLine(line, slot);
        // A damaged line would open a different sequence than the one saved: open nothing.
        if (!e) return fail();
        read.push_back(std::move(*e));
    }
    // A file without a single element counts as a failure and takes no slot.
    if (read.empty()) return fail();
    openCount = slot;
    open.insert(open.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    return true;
}

bool Write_SequenceFile(const Services &services, const std::vector<SequenceElement> &open,
                        const std::string &path, int slot) {
    // Taken once before the loop, so all lines of the file carry the same time.
    const int32_t now = services.now();
    std::string bytes;
    for (const SequenceElement &e : open)
        if (e.slot == slot) bytes += formatSequenceLine(e, now) + "\r\n";
    // The complete text is built before the file is touched, and it goes out in one call.
    if (!writeFileReplacing(path, bytes)) {
        services.show("Fehler! {" + fileNamePart(path) + "}", "Daten konnten nicht gespeichert werden!",
                      MsgIcon::Error);
        return false;
    }
    return true;
}

}  // namespace wb
