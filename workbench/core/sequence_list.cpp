#include "core/sequence_list.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "common/cp1252.h"
#include "core/file_io.h"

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
    // An item of `size` bytes at p; the text it is in goes on to `end` (so that the hash may read
    // sixteen bytes at once where they are there).
    void add(const char *p, size_t size, const char *end) {
        const std::string_view s(p, size);
        if ((spans_.size() + 1) * 2 > slots_.size()) grow();
        const uint64_t h = size <= 16 && end - p >= 16 ? shortHash(p, size) : hash(s);
        const uint64_t tag = h >> 32;
        const size_t mask = slots_.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const uint64_t v = slots_[i];
            if (v == 0) {
                spans_.push_back({uint32_t(arena_.size()), uint32_t(s.size())});
                arena_.append(s);
                slots_[i] = tag << 32 | spans_.size();
                return;
            }
            // The slot holds the hash's upper half beside the item's number: most slots that
            // are not the item are told without looking at it.
            if ((v >> 32) != tag) continue;
            const Span &sp = spans_[(v & 0xFFFFFFFFu) - 1];
            if (sp.size == s.size() && std::memcmp(arena_.data() + sp.at, s.data(), s.size()) == 0) return;
        }
    }
    size_t size() const { return spans_.size(); }
    std::string_view operator[](size_t k) const {
        return std::string_view(arena_).substr(spans_[k].at, spans_[k].size);
    }

private:
    struct Span {
        uint32_t at, size;
    };
    static uint64_t finish(uint64_t h) {
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDULL;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ULL;
        return h ^ (h >> 33);
    }
    // An item of at most 16 bytes with 16 bytes readable at p: two loads, the bytes beyond the
    // item masked off. The same value as hash() gives it.
    static uint64_t shortHash(const char *p, size_t size) {
        uint64_t a, b;
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + 8, 8);
        if (size < 8) {
            a &= (uint64_t(1) << (8 * size)) - 1;
            b = 0;
        } else if (size < 16) {
            b &= (uint64_t(1) << (8 * (size - 8))) - 1;
        }
        uint64_t h = 0x9E3779B97F4A7C15ULL ^ size;
        if (size >= 8) {
            h = (h ^ a) * 0xFF51AFD7ED558CCDULL;
            h ^= h >> 32;
            a = b;
            if (size == 16) {
                h = (h ^ a) * 0xFF51AFD7ED558CCDULL;
                h ^= h >> 32;
                a = 0;
            }
        }
        return finish(h ^ a);
    }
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
        // Every input bit reaches the low bits that pick the slot (words often differ early).
        return finish(h ^ w);
    }
    void grow() {
        std::vector<uint64_t> bigger(std::max<size_t>(64, slots_.size() * 2), 0);
        const size_t mask = bigger.size() - 1;
        for (size_t k = 0; k < spans_.size(); ++k) {
            const uint64_t h = hash((*this)[k]);
            size_t i = h & mask;
            while (bigger[i] != 0) i = (i + 1) & mask;
            bigger[i] = (h >> 32) << 32 | (k + 1);
        }
        slots_ = std::move(bigger);
    }
    std::vector<uint64_t> slots_;
    std::vector<Span> spans_;
    std::string arena_;
};

// "."-field 5 (the name) and "."-field 6 (the indications) of a line, as splitField takes them.
struct Fields {
    const char *name, *nameEnd, *ind, *indEnd;
};

Fields fieldsOf(const char *p, const char *end) {
    for (int dots = 0; p < end && dots < 4; ++p) dots += *p == '.';
    Fields f;
    f.name = p;
    while (p < end && *p != '.') ++p;
    f.nameEnd = p;
    f.ind = p < end ? p + 1 : end;
    p = f.ind;
    while (p < end && *p != '.') ++p;
    f.indEnd = p;
    return f;
}

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;

inline bool hasByte(uint64_t w, unsigned char b) {
    const uint64_t x = w ^ (kOnes * b);
    return ((x - kOnes) & ~x & kHighs) != 0;
}

}  // namespace

uint32_t sequenceIdTag(std::string_view id) {
    uint64_t a = 0, b = 0;
    if (id.size() == 11) {
        std::memcpy(&a, id.data(), 8);
        std::memcpy(&b, id.data() + 3, 8);
    } else {
        std::memcpy(&a, id.data(), std::min<size_t>(id.size(), 8));
        if (id.size() > 8) std::memcpy(&b, id.data() + 8, std::min<size_t>(id.size() - 8, 8));
    }
    uint64_t x = a * 0x9E3779B97F4A7C15ULL ^ b ^ id.size();
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDULL;
    x ^= x >> 33;
    return uint32_t(x >> 32);
}

std::string searchUpper(std::string_view utf8) {
    std::string s;
    appendUpper(s, utf8);
    return s;
}

void SequenceList::clear() {
    // The memory of a large catalogue is given back, not only emptied.
    std::string().swap(text_);
    std::vector<uint32_t>().swap(starts_);
    keys_.reset();
    keySize_ = 0;
    std::vector<uint32_t>().swap(keyStarts_);
    std::vector<uint32_t>().swap(indStarts_);
    std::vector<uint32_t>().swap(idTags_);
    std::vector<uint32_t>().swap(textIndStarts_);
    indicationsReady_ = false;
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
    keys_.reset(static_cast<char *>(std::malloc(text_.size() + 2 * n + 1)));
    if (!keys_) throw std::bad_alloc();
    adviseLargePages(keys_.get(), text_.size() + 2 * n);
    keyStarts_.reserve(n + 1);
    indStarts_.reserve(n);
    idTags_.reserve(n);
    textIndStarts_.reserve(n);
    adviseLargePages(keyStarts_.data(), keyStarts_.capacity() * sizeof(uint32_t));
    adviseLargePages(indStarts_.data(), indStarts_.capacity() * sizeof(uint32_t));
    const char *text = text_.data();
    char *const keys = keys_.get();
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
        // upper-cased.
        const Fields f = fieldsOf(text + starts_[i], text + starts_[i + 1]);
        idTags_.push_back(sequenceIdTag((*this)[i].substr(0, 11)));
        keyStarts_.push_back(uint32_t(o - keys));
        upper(f.name, f.nameEnd);
        indStarts_.push_back(uint32_t(o - keys));
        upper(f.ind, f.indEnd);
        textIndStarts_.push_back(uint32_t(f.ind - text));
    }
    keySize_ = size_t(o - keys);
    if (char *shrunk = static_cast<char *>(std::realloc(keys_.get(), keySize_ + 1))) {
        (void)keys_.release();
        keys_.reset(shrunk);
    }
    keyStarts_.push_back(uint32_t(keySize_));
    indications_.clear();
    indicationsReady_ = false;
}

const std::vector<std::string> &SequenceList::indications() const {
    if (indicationsReady_) return indications_;
    indicationsReady_ = true;
    // The indication fields are where the keys say (an upper-cased field is as long as the field).
    ItemSet distinct;
    const char *text = text_.data();
    const char *const textEnd = text + text_.size();
    for (size_t i = 0; i < size(); ++i) {
        const char *ind = text + textIndStarts_[i];
        const size_t len = keyStarts_[i + 1] - 1 - indStarts_[i];
        const char *indEnd = ind + len;
#if defined(__SSE2__)
        // Commas and question marks of a field shorter than 64 bytes, sixteen bytes at a time;
        // the field's end counts as a comma.
        if (len < 64 && textEnd - ind >= 64) {
            uint64_t commas = 0, doubts = 0;
            const __m128i comma = _mm_set1_epi8(','), question = _mm_set1_epi8('?');
            for (size_t k = 0; k < len; k += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ind + k));
                commas |= uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, comma)))) << k;
                doubts |= uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, question)))) << k;
            }
            const uint64_t inField = (uint64_t(1) << len) - 1;
            commas = (commas & inField) | (uint64_t(1) << len);
            doubts &= inField;
            size_t start = 0;
            for (uint64_t c = commas; c; c &= c - 1) {
                const size_t end = size_t(__builtin_ctzll(c));
                // The item [start, end): there when not empty and without a question mark.
                if (end > start && !(doubts & (((uint64_t(1) << (end - start)) - 1) << start)))
                    distinct.add(ind + start, end - start, textEnd);
                start = end + 1;
            }
            continue;
        }
#endif
        for (const char *item = ind; item <= indEnd;) {
            const char *comma = item;
            bool doubtful = false;
            while (comma < indEnd && *comma != ',') doubtful |= *comma++ == '?';
            if (comma > item && !doubtful) distinct.add(item, size_t(comma - item), textEnd);
            item = comma + 1;
        }
    }
    // Sorted once, by the upper-cased text; equal ones keep the order they first occurred in.
    std::vector<std::pair<std::string, uint32_t>> order;
    order.reserve(distinct.size());
    for (size_t k = 0; k < distinct.size(); ++k) order.emplace_back(searchUpper(distinct[k]), uint32_t(k));
    if (order.size() >= 2)
        std::stable_sort(order.begin(), order.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
    indications_.reserve(order.size());
    for (const auto &k : order) indications_.emplace_back(distinct[k.second]);
    return indications_;
}

bool operator==(const SequenceList &a, const std::vector<std::string> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < b.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace wb
