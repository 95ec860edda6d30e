#include "core/ksq_format.h"

#include <limits>

#include "common/cp1252.h"
#include "core/base64.h"

namespace wb {

bool LineReader::readLine(std::string_view &line) {
    if (atEnd()) return false;
    size_t start = pos_, n = data_.size();
    size_t i = start;
    while (i < n && data_[i] != '\r' && data_[i] != '\n') ++i;
    line = data_.substr(start, i - start);
    if (i < n) {
        if (data_[i] == '\r' && i + 1 < n && data_[i + 1] == '\n')
            i += 2;
        else
            i += 1;
    }
    pos_ = i;
    return true;
}

bool LineReader::readByte(uint8_t &v) {
    if (atEnd()) return false;
    v = uint8_t(data_[pos_++]);
    return true;
}

bool LineReader::readLe32(int32_t &v) {
    if (data_.size() - pos_ < 4) return false;
    const auto *p = reinterpret_cast<const uint8_t *>(data_.data() + pos_);
    v = int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
    pos_ += 4;
    return true;
}

std::string makeKsqHeaderLine(std::string_view version, int32_t date) {
    std::string s = "KSQ #";
    s += version;
    s += '#';
    s += std::to_string(date);
    return s;
}

bool ksqHeaderAccepted(std::string_view line) {
    return line.substr(0, kKsqHeaderMark.size()) == kKsqHeaderMark;
}

std::string_view splitField(std::string_view text, char sep, int n) {
    if (n < 1) return {};
    size_t start = 0;
    for (int k = 1; k < n; ++k) {
        size_t p = text.find(sep, start);
        if (p == std::string_view::npos) return {};
        start = p + 1;
    }
    size_t end = text.find(sep, start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

int64_t decimalValue(std::string_view text) {
    size_t i = 0, n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t v = 0;
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        int d = text[i] - '0';
        if (v > (kMax - d) / 10) {
            v = kMax;
            break;
        }
        v = v * 10 + d;
    }
    return negative ? -v : v;
}

namespace {

std::string toUtf8(std::string_view bytes) {
    return common::cp1252ToUtf8(std::string(bytes));
}

// Reads count lines; false when the data ends first. A count below 1 reads nothing.
bool readLines(LineReader &r, int64_t count, std::vector<std::string> &out) {
    for (int64_t k = 0; k < count; ++k) {
        std::string_view line;
        if (!r.readLine(line)) return false;
        out.push_back(toUtf8(line));
    }
    return true;
}

const std::string kCrLf = "\r\n";

}  // namespace

IndexParse parseCatalogueIndex(std::string_view bytes, CatalogueIndex &out) {
    LineReader r(bytes);
    std::string_view header;
    if (!r.readLine(header) || !ksqHeaderAccepted(header)) return IndexParse::BadHeader;
    CatalogueIndex idx;
    idx.header = toUtf8(header);
    uint8_t m;
    if (!r.readByte(m)) return IndexParse::Truncated;
    if (!readLines(r, int8_t(m), idx.media)) return IndexParse::Truncated;
    int32_t g, s;
    if (!r.readLe32(g) || !readLines(r, g, idx.groups)) return IndexParse::Truncated;
    // The sequence lines, up to a million of them: decoded in one pass over the buffer.
    if (!r.readLe32(s) || !idx.sequences.decode(r.rest(), s)) return IndexParse::Truncated;
    out = std::move(idx);
    return IndexParse::Ok;
}

bool parseLocalIndex(std::string_view bytes, std::vector<std::string> &out) {
    LineReader r(bytes);
    std::string_view line;
    if (!r.readLine(line) || !ksqHeaderAccepted(line)) return false;
    std::vector<std::string> lines;
    while (r.readLine(line))
        if (!line.empty()) lines.push_back(toUtf8(line));
    out = std::move(lines);
    return true;
}

std::string serializeLocalIndex(std::string_view version, int32_t date,
                                const std::vector<std::string> &lines) {
    std::string s = makeKsqHeaderLine(version, date) + kCrLf;
    for (const auto &l : lines) s += common::utf8ToCp1252(l) + kCrLf;
    return s;
}

GroupParse parseGroupFile(std::string_view bytes, std::vector<std::string> &out, GroupSource source) {
    LineReader r(bytes);
    std::string_view header;
    if (!r.readLine(header) || !ksqHeaderAccepted(header)) return GroupParse::BadHeader;
    bool plain = splitField(header, '#', 2) == "V2.1";
    std::vector<std::string> lines;
    std::string_view line;
    while (r.readLine(line)) {
        if (line.empty()) continue;
        if (plain) {
            lines.push_back(toUtf8(line));
            continue;
        }
        if (line.size() > kMaxCodedGroupLine && source == GroupSource::Own) return GroupParse::BadLine;
        auto decoded = base64Decode(line);
        if (!decoded) return GroupParse::BadLine;
        lines.push_back(toUtf8(*decoded));
    }
    out = std::move(lines);
    return GroupParse::Ok;
}

std::string serializeGroupFile(std::string_view version, int32_t date,
                               const std::vector<std::string> &lines) {
    std::string s = makeKsqHeaderLine(version, date) + kCrLf;
    for (const auto &l : lines) s += base64Encode(common::utf8ToCp1252(l)) + kCrLf;
    return s;
}

bool groupLineTooLong(const std::string &line) {
    return common::utf8ToCp1252(line).size() > kMaxGroupLine;
}

std::string compactId(std::string_view sequenceId) {
    std::string s;
    s.reserve(sequenceId.size());
    for (char c : sequenceId)
        if (c != '.') s += c;
    return s;
}

std::string groupCodeOf(std::string_view sequenceId) {
    return compactId(sequenceId).substr(0, 3);
}

bool isGroupCode(std::string_view code) {
    if (code.size() != 3) return false;
    for (char c : code)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string itemId(const std::string &text) {
    const size_t open = text.find('{');
    if (open == std::string::npos) return {};
    std::string id = text.substr(open + 1);
    std::string out;
    for (char c : id)
        if (c != '}') out += c;
    return out;
}

std::string itemName(const std::string &text) {
    std::string name = text.substr(0, text.find('{'));
    if (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

}  // namespace wb
