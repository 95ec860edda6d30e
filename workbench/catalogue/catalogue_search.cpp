#include "catalogue/catalogue_search.h"

#include <algorithm>
#include <iterator>

#include "catalogue/ksq_format.h"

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

LocalIdSet::Kind LocalIdSet::find(std::string_view id) const {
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

// The lines whose keys hold `needle`: in the whole key (name or indications) or, with
// indicationsOnly, in the indication key. One hit per line, in order.
std::vector<uint32_t> linesWithKey(const SequenceList &list, std::string_view needle, bool indicationsOnly) {
    std::vector<uint32_t> hits;
    // Keys never hold a line break, so a needle with one is nowhere.
    if (needle.empty() || needle.find('\n') != std::string_view::npos || list.empty()) return hits;
    const std::string_view keys = list.keyText();
    size_t pos = 0, line = 0;
    for (;;) {
        const size_t p = keys.find(needle, pos);
        if (p == std::string_view::npos) break;
        line = list.lineOfKey(p, line);
        if (indicationsOnly && p < list.indicationKeyStart(line)) {
            pos = list.indicationKeyStart(line);  // the name does not count; look on in its indications
            continue;
        }
        hits.push_back(uint32_t(line));
        pos = list.keyStart(line + 1);
    }
    return hits;
}

bool holds(std::string_view key, std::string_view needle) {
    return !needle.empty() && key.find(needle) != std::string_view::npos;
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

std::vector<uint32_t> searchGroup(const SequenceList &list, std::string_view prefix, std::string_view indication,
                                  std::string_view keyword, bool indicationOnly) {
    std::vector<uint32_t> hits;
    const bool all = indication.empty() && keyword.empty();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].substr(0, 5) != prefix) continue;
        if (!all) {
            const std::string_view ind = list.indicationKey(i);
            if (!holds(ind, indication) && !holds(ind, keyword) && (indicationOnly || !holds(list.nameKey(i), keyword)))
                continue;
        }
        hits.push_back(uint32_t(i));
    }
    return hits;
}

}  // namespace wb
