/*
 * Writes and reads program and measurement files and reads the NF index. Each serializer is
 * mirrored by a parser that takes the same fields in the same order, so a change to one needs the
 * same change in the other.
 */
#include "programs/kwp_file.h"

#include <cstdio>

#include "common/cp1252.h"
#include "common/date.h"
#include "core/ksq_format.h"

namespace wb {

namespace {

// The version must bring its own "V" for nfwHeaderAccepted to take the line: "V1.0" gives "NFW
// #V1.0".
std::string headerLine(std::string_view version) {
    std::string s = "NFW #";
    s += version;
    s += "\r\n";
    return s;
}

std::string textLine(const std::string &utf8) {
    std::string s = common::utf8ToCp1252(utf8);
    // A line end inside the text would shift every field after it.
    for (char &c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s + "\r\n";
}

}  // namespace

bool nfwHeaderAccepted(std::string_view bytes) {
    return bytes.substr(0, kNfwFileMagic.size()) == kNfwFileMagic;
}

// Parts are zero-padded and joined without separators, so day 5 of month 3 begins "0503".
std::string fileTimeStamp(int32_t date) {
    const common::DateFields f = common::fromDateValue(date);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d%02d%04d%02d%02d%02d", f.day, f.month, f.year, f.hour, f.minute,
                  f.second);
    return buf;
}

std::string serializeProgramFile(const NfwSettings &p, std::string_view version, const std::string &idText) {
    std::string s = headerLine(version);
    s += textLine(idText);
    s += "\r\n";  // the name is not kept
    s += char(p.waveForm);
    s += char(p.frequency);
    // Lowest byte first: 258 is written as 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i) s += char(uint32_t(p.onTime) >> (8 * i));
    s += char(p.pause);
    s += char(p.power);
    s += char(p.therapyTime);
    // The note is last and runs to the end of the file, so its own line ends can stay and it does
    // not go through textLine.
    s += common::utf8ToCp1252(p.note);
    return s;
}

NfwSettings parseProgramFile(std::string_view bytes) {
    NfwSettings p;
    // Zeroed here so that every early return below gives 0 for the values not reached.
    p.waveForm = p.frequency = p.pause = p.power = p.therapyTime = 0;
    p.onTime = 0;
    LineReader r(bytes);
    std::string_view line;
    r.readLine(line);
    if (r.readLine(line)) p.idText = common::cp1252ToUtf8(std::string(line));
    if (r.readLine(line)) p.name = common::cp1252ToUtf8(std::string(line));
    // Wave form and frequency are taken as a pair: with only one byte left, both stay 0.
    uint8_t v[2] = {0, 0};
    if (!r.readByte(v[0]) || !r.readByte(v[1])) return p;
    p.waveForm = v[0];
    p.frequency = v[1];
    int32_t on = 0;
    if (!r.readLe32(on)) return p;
    p.onTime = on;
    // These bytes count singly: data ending after 5 and 7 gives pause 5, power 7 and therapy time
    // 0.
    uint8_t tail[3] = {0, 0, 0};
    for (uint8_t &t : tail)
        if (!r.readByte(t)) break;
    p.pause = tail[0];
    p.power = tail[1];
    p.therapyTime = tail[2];
    p.note = common::cp1252ToUtf8(std::string(r.rest()));
    return p;
}

std::string serializeMeasurementFile(const std::vector<MeasurementPoint> &points, std::string_view version,
                                     const std::string &idText) {
    std::string s = headerLine(version);
    s += textLine(idText);
    for (const MeasurementPoint &m : points) {
        s += char(uint8_t(m.bio));
        s += char(uint8_t(m.frequency));
        s += textLine(m.time);
    }
    return s;
}

std::vector<MeasurementPoint> parseMeasurementFile(std::string_view bytes) {
    std::vector<MeasurementPoint> out;
    LineReader r(bytes);
    std::string_view line;
    r.readLine(line);
    r.readLine(line);
    while (!r.atEnd()) {
        uint8_t bio = 0, freq = 0;
        r.readByte(bio);
        if (!r.readByte(freq)) break;
        MeasurementPoint m;
        // Through int8_t to restore the sign: byte 246 gives -10, not 246.
        m.bio = int16_t(int8_t(bio));
        m.frequency = int8_t(freq);
        // A point with both bytes but no time line is still kept, with an empty time.
        if (r.readLine(line)) m.time = common::cp1252ToUtf8(std::string(line));
        out.push_back(std::move(m));
    }
    return out;
}

std::optional<std::vector<std::string>> parseNfIndex(std::string_view bytes) {
    if (bytes.empty() || !nfwHeaderAccepted(bytes)) return std::nullopt;
    std::vector<std::string> names;
    LineReader r(bytes);
    std::string_view line;
    // Steps over the header line so that it is not taken as a name; an index with nothing after it
    // gives an empty list, not nullopt.
    r.readLine(line);
    while (r.readLine(line))
        if (!line.empty()) names.push_back(common::cp1252ToUtf8(std::string(line)));
    return names;
}

}  // namespace wb
