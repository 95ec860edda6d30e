#include "catalogue/sequence_list.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "catalogue/file_io.h"
#include "common/cp1252.h"

namespace wb {

namespace {

// The upper-casing of searchUpper, byte by byte: ASCII letters, and the second byte of the UTF-8
// form of U+00E0..U+00FE (without U+00F7, the division sign) after a 0xC3.
struct UpperTable {
    unsigned char ascii[256];
    constexpr UpperTable() : ascii() {
        for (int c = 0; c < 256; ++c)
            ascii[c] = (c >= 'a' && c <= 'z') ? (unsigned char)(c - 32) : (unsigned char)(c);
    }
};
constexpr UpperTable kUpper;

inline bool latin1LowerTail(unsigned char d) {
    return d >= 0xA0 && d <= 0xBE && d != 0xB7;
}

void appendUpper(std::string &out, std::string_view s) {
    const size_t at = out.size();
    out.resize(at + s.size());
    char *o = out.data() + at;
    unsigned char prev = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        o[i] = char(prev == 0xC3 && latin1LowerTail(c) ? (unsigned char)(c - 0x20) : kUpper.ascii[c]);
        prev = c;
    }
}

// A set of short strings in the order they were first added. The distinct ones are kept in one
// small text of their own, so that telling a repeated one costs no visit to the far-away line it
// came from.
class ItemSet {
public:
    void add(std::string_view s) {
        if ((spans_.size() + 1) * 2 > slots_.size()) grow();
        const uint64_t h = hash(s);
        const size_t mask = slots_.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const uint32_t v = slots_[i];
            if (v == 0) {
                spans_.push_back({uint32_t(arena_.size()), uint32_t(s.size()), h});
                arena_.append(s);
                slots_[i] = uint32_t(spans_.size());
                return;
            }
            const Span &sp = spans_[v - 1];
            if (sp.hash == h && std::string_view(arena_).substr(sp.at, sp.size) == s) return;
        }
    }
    size_t size() const { return spans_.size(); }
    std::string_view operator[](size_t k) const {
        return std::string_view(arena_).substr(spans_[k].at, spans_[k].size);
    }

private:
    struct Span {
        uint32_t at, size;
        uint64_t hash;
    };
    // Eight bytes at a time: the items are short and there are millions of them.
    static uint64_t hash(std::string_view s) {
        uint64_t h = 0x9E3779B97F4A7C15ULL ^ s.size();
        size_t i = 0;
        for (; i + 8 <= s.size(); i += 8) {
            uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            h = (h ^ w) * 0xFF51AFD7ED558CCDULL;
            h ^= h >> 32;
        }
        uint64_t w = 0;
        std::memcpy(&w, s.data() + i, s.size() - i);
        h = (h ^ w) * 0xC4CEB9FE1A85EC53ULL;
        return h ^ (h >> 29);
    }
    void grow() {
        std::vector<uint32_t> bigger(std::max<size_t>(64, slots_.size() * 2), 0);
        const size_t mask = bigger.size() - 1;
        for (size_t k = 0; k < spans_.size(); ++k) {
            size_t i = spans_[k].hash & mask;
            while (bigger[i] != 0) i = (i + 1) & mask;
            bigger[i] = uint32_t(k + 1);
        }
        slots_ = std::move(bigger);
    }
    std::vector<uint32_t> slots_;
    std::vector<Span> spans_;
    std::string arena_;
};

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;

inline bool hasByte(uint64_t w, unsigned char b) {
    const uint64_t x = w ^ (kOnes * b);
    return ((x - kOnes) & ~x & kHighs) != 0;
}

}  // namespace

std::string searchUpper(std::string_view utf8) {
    std::string s;
    appendUpper(s, utf8);
    return s;
}

void SequenceList::clear() {
    // The memory of a large catalogue is given back, not only emptied.
    std::string().swap(text_);
    std::vector<uint32_t>().swap(starts_);
    std::string().swap(keys_);
    std::vector<uint32_t>().swap(keyStarts_);
    std::vector<uint32_t>().swap(indStarts_);
    std::vector<std::string>().swap(indications_);
}

void SequenceList::assign(const std::vector<std::string> &lines) {
    clear();
    size_t total = 0;
    for (const auto &l : lines) total += l.size();
    text_.reserve(total);
    starts_.reserve(lines.size() + 1);
    starts_.push_back(0);
    for (const auto &l : lines) {
        text_ += l;
        starts_.push_back(uint32_t(text_.size()));
    }
    prepare();
}

bool SequenceList::decode(std::string_view bytes, int64_t count, size_t *used) {
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t n = bytes.size();
    std::string text;
    std::vector<uint32_t> starts;
    // Most of a catalogue is ASCII; the rest takes two or three bytes in UTF-8.
    text.reserve(n + n / 16);
    starts.reserve(count > 0 ? size_t(std::min<int64_t>(count, int64_t(n) + 1)) + 1 : 1);
    adviseLargePages(text.data(), text.capacity());
    adviseLargePages(starts.data(), starts.capacity() * sizeof(uint32_t));
    starts.push_back(0);
    int64_t done = 0;
    size_t i = 0, lineBegin = 0;
    while (done < count) {
        if (i >= n) {
            // A last line without its line end is a line too.
            if (i > lineBegin) {
                ++done;
                starts.push_back(uint32_t(text.size()));
            }
            break;
        }
        // A run of plain ASCII, eight bytes at a time, then to its end.
        size_t j = i;
        while (j + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, s + j, 8);
            if ((w & kHighs) || hasByte(w, '\r') || hasByte(w, '\n')) break;
            j += 8;
        }
        while (j < n && s[j] < 0x80 && s[j] != '\r' && s[j] != '\n') ++j;
        text.append(reinterpret_cast<const char *>(s + i), j - i);
        i = j;
        if (i >= n) continue;
        const unsigned char c = s[i];
        if (c == '\r' || c == '\n') {
            i += (c == '\r' && i + 1 < n && s[i + 1] == '\n') ? 2 : 1;
            ++done;
            starts.push_back(uint32_t(text.size()));
            lineBegin = i;
        } else {
            common::appendUtf8(text, common::cp1252CodePoint(c));
            ++i;
        }
        // Offsets are 32-bit: a text beyond that is no catalogue index.
        if (text.size() > std::numeric_limits<uint32_t>::max() - 8) return false;
    }
    if (done < count) return false;
    clear();
    text_ = std::move(text);
    starts_ = std::move(starts);
    if (used) *used = i;
    prepare();
    return true;
}

void SequenceList::prepare() {
    const size_t n = size();
    // The keys are never longer than the lines they come from and two line breaks each.
    keys_.resize(text_.size() + 2 * n);
    adviseLargePages(keys_.data(), keys_.size());
    keyStarts_.reserve(n + 1);
    indStarts_.reserve(n);
    adviseLargePages(keyStarts_.data(), keyStarts_.capacity() * sizeof(uint32_t));
    adviseLargePages(indStarts_.data(), indStarts_.capacity() * sizeof(uint32_t));
    ItemSet distinct;
    const char *text = text_.data();
    char *const keys = keys_.data();
    char *o = keys;
    auto upper = [&o](const char *from, const char *to) {
        unsigned char prev = 0;
        for (; from < to; ++from) {
            const unsigned char c = static_cast<unsigned char>(*from);
            *o++ = char(prev == 0xC3 && latin1LowerTail(c) ? (unsigned char)(c - 0x20) : kUpper.ascii[c]);
            prev = c;
        }
        *o++ = '\n';
    };
    for (size_t i = 0; i < n; ++i) {
        // One pass over the line: "."-field 5 (the name) and 6 (the indications) into the keys,
        // upper-cased; the indications into the set.
        const char *p = text + starts_[i], *end = text + starts_[i + 1];
        for (int dots = 0; p < end && dots < 4; ++p) dots += *p == '.';
        const char *name = p;
        while (p < end && *p != '.') ++p;
        const char *nameEnd = p;
        const char *ind = p < end ? p + 1 : end;
        p = ind;
        while (p < end && *p != '.') ++p;
        const char *indEnd = p;
        keyStarts_.push_back(uint32_t(o - keys));
        upper(name, nameEnd);
        indStarts_.push_back(uint32_t(o - keys));
        upper(ind, indEnd);
        for (const char *item = ind; item <= indEnd;) {
            const char *comma = item;
            bool doubtful = false;
            while (comma < indEnd && *comma != ',') doubtful |= *comma++ == '?';
            if (comma > item && !doubtful) distinct.add(std::string_view(item, size_t(comma - item)));
            item = comma + 1;
        }
    }
    keys_.resize(size_t(o - keys));
    keyStarts_.push_back(uint32_t(keys_.size()));
    // Sorted once, by the upper-cased text; equal ones keep the order they first occurred in.
    std::vector<std::pair<std::string, uint32_t>> order;
    order.reserve(distinct.size());
    for (size_t k = 0; k < distinct.size(); ++k) order.emplace_back(searchUpper(distinct[k]), uint32_t(k));
    if (order.size() >= 2)
        std::stable_sort(order.begin(), order.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
    indications_.reserve(order.size());
    for (const auto &o : order) indications_.emplace_back(distinct[o.second]);
}

bool operator==(const SequenceList &a, const std::vector<std::string> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < b.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace wb
