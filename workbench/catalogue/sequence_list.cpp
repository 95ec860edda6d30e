#include "catalogue/sequence_list.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "common/cp1252.h"

namespace wb {

namespace {

// The upper-casing of searchUpper, byte by byte: ASCII letters, and the second byte of the UTF-8
// form of U+00E0..U+00FE (without U+00F7, the division sign) after a 0xC3.
struct UpperTable {
    unsigned char ascii[256];
    constexpr UpperTable() : ascii() {
        for (int c = 0; c < 256; ++c) ascii[c] = (c >= 'a' && c <= 'z') ? (unsigned char)(c - 32) : (unsigned char)(c);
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

// The bytes between the (n-1)-th and the n-th '.' of a line (splitField), by pointer.
struct Fields {
    std::string_view name, indications;
};

Fields nameAndIndications(std::string_view line) {
    Fields f;
    size_t start = 0;
    for (int k = 1; k < 5; ++k) {
        const size_t p = line.find('.', start);
        if (p == std::string_view::npos) return f;
        start = p + 1;
    }
    size_t end = line.find('.', start);
    if (end == std::string_view::npos) {
        f.name = line.substr(start);
        return f;
    }
    f.name = line.substr(start, end - start);
    start = end + 1;
    end = line.find('.', start);
    f.indications = line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    return f;
}

// A set of strings viewed in the list's text, kept in the order they were first added.
class ViewSet {
public:
    void add(std::string_view s) {
        if ((items_.size() + 1) * 2 > slots_.size()) grow();
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash(s) & mask;; i = (i + 1) & mask) {
            const uint32_t v = slots_[i];
            if (v == 0) {
                items_.push_back(s);
                slots_[i] = uint32_t(items_.size());
                return;
            }
            if (items_[v - 1] == s) return;
        }
    }
    const std::vector<std::string_view> &items() const { return items_; }

private:
    static uint64_t hash(std::string_view s) {
        uint64_t h = 1469598103934665603ULL;
        for (unsigned char c : s) h = (h ^ c) * 1099511628211ULL;
        return h ^ (h >> 29);
    }
    void grow() {
        std::vector<uint32_t> bigger(std::max<size_t>(64, slots_.size() * 2), 0);
        const size_t mask = bigger.size() - 1;
        for (size_t k = 0; k < items_.size(); ++k) {
            size_t i = hash(items_[k]) & mask;
            while (bigger[i] != 0) i = (i + 1) & mask;
            bigger[i] = uint32_t(k + 1);
        }
        slots_ = std::move(bigger);
    }
    std::vector<uint32_t> slots_;
    std::vector<std::string_view> items_;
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
    keys_.reserve(text_.size());
    keyStarts_.reserve(n + 1);
    indStarts_.reserve(n);
    ViewSet distinct;
    for (size_t i = 0; i < n; ++i) {
        const Fields f = nameAndIndications((*this)[i]);
        keyStarts_.push_back(uint32_t(keys_.size()));
        appendUpper(keys_, f.name);
        keys_ += '\n';
        indStarts_.push_back(uint32_t(keys_.size()));
        appendUpper(keys_, f.indications);
        keys_ += '\n';
        // The indications of the line, each into the set once.
        std::string_view rest = f.indications;
        for (;;) {
            const size_t comma = rest.find(',');
            const std::string_view item = rest.substr(0, comma);
            if (!item.empty() && item.find('?') == std::string_view::npos) distinct.add(item);
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    keyStarts_.push_back(uint32_t(keys_.size()));
    // Sorted once, by the upper-cased text; equal ones keep the order they first occurred in.
    const auto &items = distinct.items();
    std::vector<std::pair<std::string, uint32_t>> order;
    order.reserve(items.size());
    for (size_t k = 0; k < items.size(); ++k) order.emplace_back(searchUpper(items[k]), uint32_t(k));
    if (order.size() >= 2)
        std::stable_sort(order.begin(), order.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
    indications_.reserve(order.size());
    for (const auto &o : order) indications_.emplace_back(items[o.second]);
}

size_t SequenceList::lineOfKey(size_t p, size_t from) const {
    // Hits come in order: a few steps forward usually find the line, else a binary search.
    for (int step = 0; step < 8 && from < size(); ++step, ++from)
        if (keyStarts_[from + 1] > p) return from;
    auto it = std::upper_bound(keyStarts_.begin() + std::ptrdiff_t(std::min(from, size())), keyStarts_.end(),
                               uint32_t(p));
    return size_t(it - keyStarts_.begin()) - 1;
}

bool operator==(const SequenceList &a, const std::vector<std::string> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < b.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace wb
