/*
 * Turns the database image into group and sequence lists, and edited lists back into blocks to
 * write. headerIntact has to hold before directoryOffsets is used, whose results readDirectories
 * needs; decodeRecord then fills in a sequence from its own record. For writing, buildWrite packs
 * the pending records into blocks, finds them free space, sorts both lists and derives the
 * directories and header from the final order and offsets. Reading, packing and allocation all
 * rest on the sizes from slotSize and recordSize.
 */
#include "stores/seqdb_image.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "common/checksum.h"

namespace opx::seqdb {

namespace {

constexpr uint8_t kAeSmall = 0xE4, kAeBig = 0xC4, kOeSmall = 0xF6, kOeBig = 0xD6, kUeSmall = 0xFC,
                  kUeBig = 0xDC, kDegree = 0xB0;

int32_t readI32(const uint8_t *p) {
    return int32_t(common::le32(p));
}
int32_t readI16(const uint8_t *p) {
    return int16_t(common::le16(p));
}

// Copies at most 15 characters of s into a zero-padded 16-byte field.
void putName(uint8_t *field, const std::string &s) {
    std::memset(field, 0, kNameField);
    std::memcpy(field, s.data(), std::min<size_t>(s.size(), kNameChars));
}

// Both ranges exclude their end, so 0-512 and 512-1024 do not overlap and records may touch.
bool overlaps(int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
    return a0 < b1 && b0 < a1;
}

std::string twoDigits(int32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", int(v));
    return buf;
}

uint8_t firstChar(const std::string &s) {
    return s.empty() ? 0 : uint8_t(s[0]);
}

// Letter counter rule: a new group starts at 0, a new first letter within a group at 1; every
// entry stores the counter and then raises it by 1.
class LetterCounter {
public:
    // Within one group the letters a, a, b, b get 0, 1, 1, 2. first_ opens a group even when its
    // number equals the initial group_.
    uint16_t next(int32_t group, uint8_t letter) {
        if (first_ || group != group_) {
            counter_ = 0;
            letter_ = letter;
        } else if (letter != letter_) {
            counter_ = 1;
            letter_ = letter;
        }
        first_ = false;
        group_ = group;
        return uint16_t(counter_++);
    }

private:
    bool first_ = true;
    int32_t group_ = 0;
    uint8_t letter_ = 0;
    int32_t counter_ = 0;
};

}  // namespace

int directoryCapacity(uint16_t deviceType) {
    switch (deviceType) {
        case 1:
        case 2:
        case 3:
            return 1000;
        case 4:
            return 100;
        default:
            return 0;
    }
}

// The directory size is rounded down to 512 and 1024 is added, which leaves at least 513 bytes
// between the end of a directory and whatever follows. For n = 1000, dirBytes is 30000 and g
// 29696, so seqDir is 31744 and dataStart 62464.
Layout fixedLayout(int n) {
    Layout l;
    l.dirBytes = n * kEntrySize;
    const int32_t g = l.dirBytes / 512 * 512;
    l.groupDir = kGroupDirOffset;
    l.seqDir = kGroupDirOffset + g + 1024;
    l.dataStart = l.seqDir + g + 1024;
    return l;
}

// A multiple of 512 that is never less than recordSize: 839 elements take 512 bytes in a slot of
// 512, while 840 also take 512 bytes but reserve 1024.
int32_t slotSize(int32_t length) {
    return (kRecordHead + length / 2) / 512 * 512 + 512;
}
int32_t recordSize(int32_t length) {
    return kRecordHead + (length + 1) / 2;
}

std::string toDeviceName(const std::string &name) {
    std::string out = name.substr(0, kNameChars);
    for (char &ch : out) {
        switch (uint8_t(ch)) {
            case kAeSmall:
            case kAeBig:
                ch = '[';
                break;
            case kOeSmall:
            case kOeBig:
                ch = '\\';
                break;
            case kUeSmall:
            case kUeBig:
                ch = ']';
                break;
            case kDegree:
                ch = '^';
                break;
            default:
                break;
        }
    }
    return out;
}

std::string fromDeviceName(const uint8_t *field) {
    std::string out;
    for (int i = 0; i < kNameField && field[i] != 0; ++i) {
        switch (field[i]) {
            case '[':
                out += char(kAeSmall);
                break;
            case '\\':
                out += char(kOeSmall);
                break;
            case ']':
                out += char(kUeSmall);
                break;
            case '^':
                out += char(kDegree);
                break;
            default:
                out += char(field[i]);
                break;
        }
    }
    return out;
}

uint8_t lowerChar(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return uint8_t(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return uint8_t(c + 32);
    switch (c) {
        case 0x8A:
            return 0x9A;  // Š
        case 0x8C:
            return 0x9C;  // Œ
        case 0x8E:
            return 0x9E;  // Ž
        case 0x9F:
            return 0xFF;  // Ÿ
        default:
            return c;
    }
}

// 1.23.0456.7 becomes 12304567. readDirectories takes the parts out again by division, which needs
// b below 100, c below 10000 and d below 10.
int32_t numericId(const Sequence &s) {
    return int32_t(int64_t(s.a) * 10000000 + int64_t(s.b) * 100000 + int64_t(s.c) * 10 + s.d);
}
int32_t groupId(int32_t a, int32_t b) {
    return int32_t(int64_t(a) * 10000000 + int64_t(b) * 100000);
}

bool headerIntact(const uint8_t *header) {
    for (int i = 0; i < 16; ++i)
        if (header[i] != i) return false;
    return common::sum8(header, kHeaderSize) == 0;
}

bool directoryOffsets(const uint8_t *header, int n, int32_t &groupDir, int32_t &seqDir) {
    const int64_t g = readI32(header + 16), s = readI32(header + 20), len = int64_t(n) * kEntrySize;
    auto inside = [&](int64_t at) { return at >= kHeaderSize && at + len <= kAreaEnd; };
    if (!inside(g) || !inside(s) || overlaps(g, g + len, s, s + len)) return false;
    groupDir = int32_t(g);
    seqDir = int32_t(s);
    return true;
}

// Sequences are read and checked first, since one damaged entry discards everything; groups are
// added only after that. Group entries without sequences are dropped, and sequences without a
// group entry get one made for them.
bool readDirectories(const uint8_t *groupDirBytes, const uint8_t *seqDirBytes, int n, int32_t groupDir,
                     int32_t seqDir, std::vector<Group> &groups, std::vector<Sequence> &seqs) {
    groups.clear();
    seqs.clear();
    const int64_t dirLen = int64_t(n) * kEntrySize;
    std::vector<int32_t> notes;  // group key a * 100 + b of every sequence
    std::vector<Extent> extents;
    for (int i = 0; i < n; ++i) {
        const uint8_t *e = seqDirBytes + i * kEntrySize;
        const int32_t id = readI32(e);
        // An entry of all zeros or all 0xFF (read as -1) falls below the mark and counts as empty.
        if (id < kFirstId) continue;
        Sequence s;
        s.a = id / 10000000;
        s.b = (id / 100000) % 100;
        s.c = (id / 10) % 10000;
        s.d = id % 10;
        s.name = fromDeviceName(e + 4);
        s.offset = readI32(e + 20);
        s.length = readI16(e + 24);
        const int64_t from = s.offset, to = from + recordSize(s.length);
        if (s.length < 0 || s.length > kMaxElements || from < kHeaderSize || to > kAreaEnd ||
            overlaps(from, to, groupDir, groupDir + dirLen) || overlaps(from, to, seqDir, seqDir + dirLen)) {
            seqs.clear();
            return false;
        }
        extents.push_back({from, s.length});
        notes.push_back(s.a * 100 + s.b);
        seqs.push_back(std::move(s));
    }
    std::sort(extents.begin(), extents.end(),
              [](const Extent &x, const Extent &y) { return x.offset < y.offset; });
    // After sorting by offset it is enough to compare neighbours: if each record ends no later
    // than the next one starts, no two can overlap.
    for (size_t i = 1; i < extents.size(); ++i) {
        if (extents[i - 1].offset + recordSize(extents[i - 1].length) > extents[i].offset) {
            seqs.clear();
            return false;
        }
    }
    for (int i = 0; i < n; ++i) {
        const uint8_t *e = groupDirBytes + i * kEntrySize;
        const int32_t id = readI32(e);
        if (id < kFirstId) continue;
        const int32_t a = id / 10000000, b = (id / 100000) % 100, key = a * 100 + b;
        auto it = std::remove(notes.begin(), notes.end(), key);
        if (it == notes.end()) continue;  // no sequence of this group, or a second entry for it
        notes.erase(it, notes.end());
        groups.push_back({a, b, fromDeviceName(e + 4), {}});
    }
    for (size_t i = 0; i < notes.size(); ++i) {
        // A key already met earlier in the list is skipped: notes 203, 203, 105 give the groups
        // 2.03 and 1.05 once each.
        if (std::find(notes.begin(), notes.begin() + long(i), notes[i]) != notes.begin() + long(i)) continue;
        groups.push_back({notes[i] / 100, notes[i] % 100, "Unbekannt", {}});
    }
    return true;
}

void encodeRecord(const Sequence &s, uint8_t *out) {
    // The element loop ORs two values into each byte, so the buffer has to start at zero.
    std::memset(out, 0, size_t(recordSize(s.length)));
    putName(out, s.name);
    common::putLe16(out + 16, uint16_t(s.length));
    common::putLe16(out + 18, kRecordHead);
    common::putLe32(out + 20, uint32_t(numericId(s)));
    common::putLe32(out + 24, uint32_t(s.date));
    std::memcpy(out + 28, s.app.data(), kAppDataSize);
    uint8_t *data = out + kRecordHead;
    for (int32_t i = 0; i < s.length; ++i) {
        const uint8_t v = i < int32_t(s.elements.size()) ? uint8_t(s.elements[size_t(i)] & 0x0F) : 0;
        // The even index goes into the low half: elements 3 and 10 give the byte 0xA3.
        data[i / 2] |= (i % 2) ? uint8_t(v << 4) : v;
    }
}

bool decodeRecord(const uint8_t *record, size_t size, Sequence &s) {
    // Expects length and ID from the directory entry in s. The size test comes first because the
    // fields and elements are read without further bounds checks, and s stays unchanged until all
    // tests have passed.
    if (s.length < 0 || s.length > kMaxElements || size < size_t(recordSize(s.length))) return false;
    if (readI16(record + 16) != s.length || common::le16(record + 18) != kRecordHead ||
        readI32(record + 20) != numericId(s))
        return false;
    s.date = readI32(record + 24);
    std::memcpy(s.app.data(), record + 28, kAppDataSize);
    s.elements.assign(size_t(s.length), 0);
    const uint8_t *data = record + kRecordHead;
    for (int32_t i = 0; i < s.length; ++i)
        s.elements[size_t(i)] = (i % 2) ? uint8_t(data[i / 2] >> 4) : uint8_t(data[i / 2] & 0x0F);
    return true;
}

int64_t allocateBlock(int64_t dataStart, int64_t size, std::vector<Extent> records) {
    std::sort(records.begin(), records.end(),
              [](const Extent &x, const Extent &y) { return x.offset < y.offset; });
    // The first candidate lies past dataStart even when that is aligned: 62464 gives 62976.
    int64_t candidate = dataStart / 512 * 512 + 512;
    if (candidate + size > kAreaEnd) return -1;
    for (const Extent &r : records) {
        if (r.offset < dataStart) continue;
        // Records come in offset order, so when this one starts at or beyond the end of the
        // candidate, the gap before it is free.
        if (r.offset >= candidate + size) return candidate;
        // Never move back: a record inside the slot of an earlier one must not pull the candidate
        // into space that is taken.
        candidate = std::max(candidate, (r.offset + slotSize(r.length)) / 512 * 512 + 512);
        if (candidate + size > kAreaEnd) return -1;
    }
    return candidate;
}

std::vector<int64_t> planBlocks(const std::vector<int32_t> &slots) {
    std::vector<int64_t> sizes;
    int64_t sum = 0;
    for (int32_t slot : slots) {
        // A block is closed before it would exceed the limit: 67 slots of 1536 bytes give blocks
        // of 101376 and 1536. Without sum > 0, an oversized first slot would put an empty block
        // before it.
        if (sum > 0 && sum + slot > kMaxWriteBlock) {
            sizes.push_back(sum);
            sum = 0;
        }
        sum += slot;
    }
    if (sum != 0) sizes.push_back(sum);
    return sizes;
}

int32_t buildWrite(int n, std::vector<Group> &groups, std::vector<Sequence> &seqs,
                   std::vector<Block> &blocks) {
    const Layout lay = fixedLayout(n);
    blocks.clear();
    std::vector<uint8_t> header(kHeaderSize, 0), groupDir(size_t(lay.dirBytes), 0),
        seqDir(size_t(lay.dirBytes), 0);
    common::putLe32(header.data() + 16, uint32_t(lay.groupDir));
    common::putLe32(header.data() + 20, uint32_t(lay.seqDir));
    blocks.push_back({0, std::vector<uint8_t>(kHeaderSize, 0)});  // destroys the old header first

    // Records of the pending sequences, packed into blocks placed in free space.
    std::stable_sort(seqs.begin(), seqs.end(),
                     [](const Sequence &x, const Sequence &y) { return x.offset < y.offset; });
    std::vector<size_t> pending;
    std::vector<int32_t> slots;
    for (size_t i = 0; i < seqs.size(); ++i) {
        if (seqs[i].state & kPending) {
            pending.push_back(i);
            slots.push_back(slotSize(seqs[i].length));
        }
    }
    std::vector<Block> data;
    for (int64_t size : planBlocks(slots)) data.push_back({0, std::vector<uint8_t>(size_t(size), 0)});
    size_t block = 0;
    int64_t run = 0;
    for (size_t k = 0; k < pending.size(); ++k) {
        // planBlocks added up the same slots in the same order, so run reaches the block size
        // exactly at a slot boundary and the next record opens the next block.
        if (k == 0 || run >= int64_t(data[block].bytes.size())) {
            if (k != 0) ++block;
            // Built anew for each block, because the records of the previous block have new
            // offsets by now. Pending sequences not yet moved still count at their old place.
            std::vector<Extent> placed;
            for (const Sequence &s : seqs)
                if (s.offset >= lay.dataStart) placed.push_back({s.offset, s.length});
            const int64_t at =
                allocateBlock(lay.dataStart, int64_t(data[block].bytes.size()), std::move(placed));
            // At this point blocks holds just the zero block, which would only wipe the header, so
            // it must not be written after this return.
            if (at < 0) return 8005;
            data[block].offset = uint32_t(at);
            run = 0;
        }
        Sequence &s = seqs[pending[k]];
        encodeRecord(s, data[block].bytes.data() + run);
        s.offset = int32_t(data[block].offset + run);
        run += slotSize(s.length);
    }

    // Directory order.
    for (Group &g : groups) g.sortKey = std::to_string(g.a) + g.name;
    // Two digits for b make text order equal number order (1.05 before 1.10) and keep the
    // sequences of a group together, which the run counts below need.
    for (Sequence &s : seqs) s.sortKey = std::to_string(s.a) + "." + twoDigits(s.b) + s.name;
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group &x, const Group &y) { return x.sortKey < y.sortKey; });
    std::stable_sort(seqs.begin(), seqs.end(),
                     [](const Sequence &x, const Sequence &y) { return x.sortKey < y.sortKey; });

    const size_t seqCount = std::min(seqs.size(), size_t(n));
    for (size_t i = 0; i < seqCount; ++i) {
        uint8_t *e = seqDir.data() + i * kEntrySize;
        const Sequence &s = seqs[i];
        common::putLe32(e, uint32_t(numericId(s)));
        putName(e + 4, toDeviceName(s.name));
        common::putLe32(e + 20, uint32_t(s.offset));
        common::putLe16(e + 24, uint16_t(s.length));
    }
    // Three entries a, a, b of one group get 0, 1, 1 here and 2, 1, 0 from the backward pass.
    LetterCounter forward;
    for (size_t i = 0; i < seqCount; ++i)
        common::putLe16(seqDir.data() + i * kEntrySize + 28,
                        forward.next(seqs[i].b, lowerChar(firstChar(seqs[i].name))));
    LetterCounter backward;
    for (size_t i = seqCount; i-- > 0;) {
        uint8_t *e = seqDir.data() + i * kEntrySize;
        // Takes the first letter from the encoded entry, so the names must already be in seqDir.
        common::putLe16(e + 26, backward.next(seqs[i].b, lowerChar(e[4])));
    }

    const size_t groupCount = std::min(groups.size(), size_t(n));
    int32_t prevA = INT32_MIN, pos = 0;
    for (size_t i = 0; i < groupCount; ++i) {
        uint8_t *e = groupDir.data() + i * kEntrySize;
        const Group &g = groups[i];
        common::putLe32(e, uint32_t(groupId(g.a, g.b)));
        putName(e + 4, toDeviceName(g.name));
        if (g.a != prevA) pos = 0;
        prevA = g.a;
        common::putLe16(e + 28, uint16_t(pos++));
        for (size_t j = 0; j < seqCount; ++j) {
            if (seqs[j].a != g.a || seqs[j].b != g.b) continue;
            // j is the first sequence of the group, and the sort has put the others right behind
            // it. A group without sequences keeps offset and count at 0.
            size_t count = 0;
            while (j + count < seqCount && seqs[j + count].a == g.a && seqs[j + count].b == g.b) ++count;
            common::putLe32(e + 20, uint32_t(lay.seqDir + int32_t(j) * kEntrySize));
            common::putLe16(e + 24, uint16_t(count));
            break;
        }
    }
    prevA = INT32_MIN;
    pos = 0;
    for (size_t i = groupCount; i-- > 0;) {
        if (groups[i].a != prevA) pos = 0;
        prevA = groups[i].a;
        common::putLe16(groupDir.data() + i * kEntrySize + 26, uint16_t(pos++));
    }

    // Category table: first group entry of each category 0-9 and the run of its entries.
    for (int cat = 0; cat <= 9; ++cat) {
        for (int i = 0; i < n; ++i) {
            const int32_t id = readI32(groupDir.data() + i * kEntrySize);
            // Empty entries have ID 0 and thus match category 0; the inner loop stops on them at
            // once, which leaves that category a count of 0.
            if (id / 10000000 != cat) continue;
            int count = 0;
            for (int j = i; j < n; ++j) {
                const int32_t idj = readI32(groupDir.data() + j * kEntrySize);
                if (idj < kFirstId || idj / 10000000 != cat) break;
                ++count;
            }
            // Ten offsets fill bytes 24-63 and ten counts bytes 64-83, which leaves byte 84 for
            // the checksum.
            common::putLe32(header.data() + 24 + 4 * cat, uint32_t(kGroupDirOffset + i * kEntrySize));
            common::putLe16(header.data() + 64 + 2 * cat, uint16_t(count));
            break;
        }
    }
    for (int i = 0; i < 16; ++i) header[size_t(i)] = uint8_t(i);
    // Has to come last, as it covers the marker, offsets and category table; it makes the 85 bytes
    // add up to 0 for headerIntact.
    header[kHeaderSize - 1] = common::negSum8(header.data(), kHeaderSize - 1);

    for (Block &b : data) blocks.push_back(std::move(b));
    blocks.push_back({uint32_t(lay.groupDir), std::move(groupDir)});
    blocks.push_back({uint32_t(lay.seqDir), std::move(seqDir)});
    // The header follows everything it points to. Until it is written the zero block stands in its
    // place, and headerIntact rejects that, so a write that is cut off does not pass as a valid
    // database.
    blocks.push_back({0, std::move(header)});
    return 0;
}

}  // namespace opx::seqdb
