#include "catalogue/catalogue_search.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/ksq_format.h"

namespace wb {

namespace {

inline bool digit(char c) {
    return c >= '0' && c <= '9';
}

inline uint64_t mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDULL;
    return x ^ (x >> 33);
}

}  // namespace

int64_t LocalIdSet::numberOf(std::string_view id) {
    if (id.size() != 11 || id[1] != '.' || id[4] != '.' || id[9] != '.') return -1;
    int64_t v = 0;
    for (size_t i : {0, 2, 3, 5, 6, 7, 8, 10}) {
        if (!digit(id[i])) return -1;
        v = v * 10 + (id[i] - '0');
    }
    return v;
}

LocalIdSet::LocalIdSet(const std::vector<std::string> &localIndex) {
    size_t cap = 16;
    while (cap < localIndex.size() * 2) cap *= 2;
    slots_.assign(cap, 0);
    for (const auto &entry : localIndex) {
        const std::string_view id = splitField(entry, '@', 1);
        const Kind kind = splitField(entry, '@', 2).empty() ? Local : LocalWithNote;
        // The first entry of an ID is the one that counts.
        if (find(id) != NotLocal) continue;
        const uint32_t bit = sequenceIdTag(id) & kFilterMask;
        filter_[bit >> 6] |= uint64_t(1) << (bit & 63);
        const int64_t n = numberOf(id);
        if (n >= 0)
            insert(n, kind);
        else
            others_.emplace(std::string(id), kind);
        ++count_;
    }
}

void LocalIdSet::insert(int64_t number, Kind kind) {
    const size_t mask = slots_.size() - 1;
    size_t i = mix(uint64_t(number)) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = ((uint64_t(number) + 1) << 2) | uint64_t(kind);
}

LocalIdSet::Kind LocalIdSet::find(std::string_view id, uint32_t tag) const {
    if (!mayHold(tag)) return NotLocal;
    const int64_t n = numberOf(id);
    if (n < 0) {
        if (others_.empty()) return NotLocal;
        auto it = others_.find(std::string(id));
        return it == others_.end() ? NotLocal : it->second;
    }
    const size_t mask = slots_.size() - 1;
    const uint64_t want = uint64_t(n) + 1;
    for (size_t i = mix(uint64_t(n)) & mask;; i = (i + 1) & mask) {
        const uint64_t v = slots_[i];
        if (v == 0) return NotLocal;
        if ((v >> 2) == want) return Kind(v & 3);
    }
}

namespace {

// Whether needle (not empty) starts somewhere in [from, to) of text and ends before `to`. The
// places of its first byte are found sixteen at a time.
bool spanHolds(std::string_view text, size_t from, size_t to, std::string_view needle) {
    const size_t m = needle.size();
    if (to > text.size() || to < from || to - from < m) return false;
    const char *base = text.data();
    const size_t last = to - m;  // the last place it can start at
    const char first = needle[0];
    size_t i = from;
#if defined(__SSE2__)
    const __m128i f = _mm_set1_epi8(first);
    while (i <= last && i + 16 <= text.size()) {
        unsigned mask = unsigned(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(base + i)), f)));
        if (last - i < 15) mask &= (1u << (last - i + 1)) - 1;
        while (mask) {
            const size_t at = i + size_t(__builtin_ctz(mask));
            if (m == 1 || std::memcmp(base + at + 1, needle.data() + 1, m - 1) == 0) return true;
            mask &= mask - 1;
        }
        i += 16;
    }
#endif
    for (; i <= last; ++i)
        if (base[i] == first && std::memcmp(base + i + 1, needle.data() + 1, m - 1) == 0) return true;
    return false;
}

// Where needle (no line break in it) starts in text: bit p set when it starts at p. Its first
// three bytes are compared sixteen places at a time over the whole text; a longer needle's rest
// is then compared where those matched.
std::vector<uint64_t> occurrences(std::string_view text, std::string_view needle) {
    const size_t n = text.size(), m = needle.size();
    std::vector<uint64_t> bits(n / 64 + 2, 0);
    if (m == 0 || m > n) return bits;
    const char *t = text.data();
    const char c0 = needle[0], c1 = m > 1 ? needle[1] : 0, c2 = m > 2 ? needle[2] : 0;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i v0 = _mm_set1_epi8(c0), v1 = _mm_set1_epi8(c1), v2 = _mm_set1_epi8(c2);
    auto at = [t](size_t k) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + k)); };
    for (; i + 66 <= n; i += 64) {
        uint64_t w = 0;
        for (size_t k = 0; k < 64; k += 16) {
            unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(at(i + k), v0)));
            if (m > 1) mask &= unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(at(i + k + 1), v1)));
            if (m > 2) mask &= unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(at(i + k + 2), v2)));
            w |= uint64_t(mask) << k;
        }
        bits[i / 64] = w;
    }
#endif
    for (; i + m <= n; ++i)
        if (t[i] == c0 && (m < 2 || t[i + 1] == c1) && (m < 3 || t[i + 2] == c2))
            bits[i / 64] |= uint64_t(1) << (i % 64);
    if (m > 3) {
        for (size_t w = 0; w < bits.size(); ++w)
            for (uint64_t b = bits[w]; b; b &= b - 1) {
                const size_t p = w * 64 + size_t(__builtin_ctzll(b));
                if (p + m > n || std::memcmp(t + p + 3, needle.data() + 3, m - 3) != 0)
                    bits[w] &= ~(uint64_t(1) << (p % 64));
            }
    }
    return bits;
}

// Whether a bit in [from, to) is set.
bool anyBit(const std::vector<uint64_t> &bits, size_t from, size_t to) {
    if (from >= to) return false;
    const size_t wf = from / 64, wt = (to - 1) / 64;
    const uint64_t head = ~uint64_t(0) << (from % 64), tail = ~uint64_t(0) >> (63 - (to - 1) % 64);
    // A key seldom spans more than two words: those without a branch, the rest in a loop.
    uint64_t any = bits[wf] & head & (wf == wt ? tail : ~uint64_t(0));
    any |= bits[wt] & tail & (wf == wt ? 0 : ~uint64_t(0));
    for (size_t w = wf + 1; w < wt; ++w) any |= bits[w];
    return any != 0;
}

// The line whose key holds text position p, looking on from line `from`.
size_t lineOf(const SequenceList &list, size_t p, size_t from) {
    // Hits come in order: a few steps forward usually find the line, else a binary search.
    for (int step = 0; step < 8 && from < list.size(); ++step, ++from)
        if (list.keyStart(from + 1) > p) return from;
    size_t lo = from, hi = list.size();  // the line is in [lo, hi)
    while (hi - lo > 1) {
        const size_t mid = lo + (hi - lo) / 2;
        (list.keyStart(mid) <= p ? lo : hi) = mid;
    }
    return lo;
}

// The lines whose keys hold `needle`: in the whole key (name or indications) or, with
// indicationsOnly, in the indication key. In order. The places of the needle are marked in one
// pass over the keys; few of them are taken to their lines one by one, many by a look at each
// line.
std::vector<uint32_t> linesWithKey(const SequenceList &list, std::string_view needle, bool indicationsOnly) {
    std::vector<uint32_t> hits;
    // Keys never hold a line break, so a needle with one is nowhere, and one that starts in a
    // key (before its closing line break) ends in it.
    if (needle.empty() || needle.find('\n') != std::string_view::npos || list.empty()) return hits;
    const std::vector<uint64_t> bits = occurrences(list.keyText(), needle);
    // Few places: the words that hold any are few too.
    size_t marked = 0;
    for (uint64_t w : bits) marked += w != 0;
    if (marked * 8 < list.size()) {
        size_t line = 0;
        for (size_t w = 0; w < bits.size(); ++w)
            for (uint64_t b = bits[w]; b; b &= b - 1) {
                const size_t p = w * 64 + size_t(__builtin_ctzll(b));
                if (p >= list.keyStart(list.size())) break;
                line = lineOf(list, p, line);
                if (indicationsOnly && p < list.indicationKeyStart(line)) continue;
                if (hits.empty() || hits.back() != line) hits.push_back(uint32_t(line));
            }
        return hits;
    }
    // Written without a branch on the outcome: which lines hit is as good as random.
    hits.resize(list.size());
    size_t k = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const size_t from = indicationsOnly ? list.indicationKeyStart(i) : list.keyStart(i);
        hits[k] = uint32_t(i);
        k += anyBit(bits, from, list.keyStart(i + 1) - 1);
    }
    hits.resize(k);
    hits.shrink_to_fit();
    return hits;
}

bool holds(std::string_view keys, size_t from, size_t to, std::string_view needle) {
    return !needle.empty() && spanHolds(keys, from, to, needle);
}

}  // namespace

std::vector<uint32_t> searchWholeCatalogue(const SequenceList &list, std::string_view indication,
                                           std::string_view keyword) {
    std::vector<uint32_t> byKeyword = linesWithKey(list, keyword, false);
    std::vector<uint32_t> byIndication = linesWithKey(list, indication, true);
    if (byIndication.empty()) return byKeyword;
    if (byKeyword.empty()) return byIndication;
    std::vector<uint32_t> both;
    both.reserve(std::max(byKeyword.size(), byIndication.size()));
    std::set_union(byKeyword.begin(), byKeyword.end(), byIndication.begin(), byIndication.end(),
                   std::back_inserter(both));
    return both;
}

std::vector<uint32_t> searchGroup(const SequenceList &list, std::string_view prefix,
                                  std::string_view indication, std::string_view keyword,
                                  bool indicationOnly) {
    std::vector<uint32_t> hits;
    const bool all = indication.empty() && keyword.empty();
    const std::string_view keys = list.keyText();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].substr(0, 5) != prefix) continue;
        if (!all) {
            // The name key up to the line break before the indication key, that one up to its own.
            const size_t name = list.keyStart(i), ind = list.indicationKeyStart(i),
                         end = list.keyStart(i + 1) - 1;
            if (!holds(keys, ind, end, indication) && !holds(keys, ind, end, keyword) &&
                (indicationOnly || !holds(keys, name, ind - 1, keyword)))
                continue;
        }
        hits.push_back(uint32_t(i));
    }
    return hits;
}

}  // namespace wb
