#pragma once
// The searches of the database window over the prepared sequence list, and the local sequences
// as a hash set. Pure functions: the window turns the hits into rows.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/sequence_list.h"

namespace wb {

// The local index by sequence ID ("@"-field 1 of an entry; the first entry of an ID counts).
class LocalIdSet {
public:
    explicit LocalIdSet(const std::vector<std::string> &localIndex);
    enum Kind { NotLocal = 0, Local = 1, LocalWithNote = 2 };
    Kind find(std::string_view id) const { return find(id, sequenceIdTag(id)); }
    // The same, with the ID's tag already known (SequenceList::idTag).
    Kind find(std::string_view id, uint32_t tag) const;
    // False when no ID of the set has this tag (most IDs are told so without a look at them).
    bool mayHold(uint32_t tag) const {
        const uint32_t bit = tag & kFilterMask;
        return (filter_[bit >> 6] >> (bit & 63)) & 1;
    }
    bool empty() const { return count_ == 0; }

private:
    // IDs of the form d.dd.dddd.d are kept as their number in an open-addressing table; any other
    // text (an entry a user edited by hand) in a map of its own.
    static int64_t numberOf(std::string_view id);
    // One bit of a 1 Mbit filter for every ID in the set (its tag): an ID whose bit is clear is not.
    static constexpr uint32_t kFilterMask = (uint32_t(1) << 20) - 1;
    std::vector<uint64_t> filter_ = std::vector<uint64_t>((kFilterMask + 1) / 64, 0);
    void insert(int64_t number, Kind kind);
    std::vector<uint64_t> slots_;  // 0 empty, else (number + 1) << 2 | kind
    std::unordered_map<std::string, Kind> others_;
    size_t count_ = 0;
};

// The first 11 characters of a line: its sequence ID.
inline std::string_view lineIdOf(std::string_view line) {
    return line.substr(0, 11);
}

// "In allen Sequenzen": the lines with an indication hit (the chosen indication occurs in the
// upper-cased "."-field 6), a keyword hit in the indications or a keyword hit in the name
// ("."-field 5), in list order. indication and keyword are upper-cased (searchUpper); an empty
// one never hits.
std::vector<uint32_t> searchWholeCatalogue(const SequenceList &list, std::string_view indication,
                                           std::string_view keyword);
// "Nur in der Gruppe": the lines whose first 5 characters are the group prefix; without
// indication and keyword all of them, otherwise those with an indication or keyword hit, and a
// keyword hit in the name unless only indications are searched.
std::vector<uint32_t> searchGroup(const SequenceList &list, std::string_view prefix,
                                  std::string_view indication, std::string_view keyword, bool indicationOnly);

}  // namespace wb
