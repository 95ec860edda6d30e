// The light-sequence database image: layout, names, records, header, directories, allocator and
// the planning of a write, on byte buffers only.
#include "stores/seqdb_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/checksum.h"
#include "common/cp1252.h"

namespace {

using namespace opx::seqdb;

std::string w(const char *utf8) {
    return common::utf8ToCp1252(utf8);
}

Sequence seq(int a, int b, int c, int d, const std::string &name, int length,
             uint32_t state = kPending | kLoaded, int32_t offset = 0) {
    Sequence s;
    s.a = a, s.b = b, s.c = c, s.d = d;
    s.name = name;
    s.length = length;
    s.state = state;
    s.offset = offset;
    s.elements.resize(size_t(length));
    for (int i = 0; i < length; ++i) s.elements[size_t(i)] = uint8_t((i * 7 + c) % 14);
    return s;
}

// A directory entry for hand-made images.
void putSeqEntry(std::vector<uint8_t> &dir, int index, int32_t id, const char *name, int32_t offset,
                 int16_t len) {
    uint8_t *e = dir.data() + index * kEntrySize;
    common::putLe32(e, uint32_t(id));
    std::strncpy(reinterpret_cast<char *>(e + 4), name, 16);
    common::putLe32(e + 20, uint32_t(offset));
    common::putLe16(e + 24, uint16_t(len));
}

void putGroupEntry(std::vector<uint8_t> &dir, int index, int32_t id, const char *name) {
    uint8_t *e = dir.data() + index * kEntrySize;
    common::putLe32(e, uint32_t(id));
    std::strncpy(reinterpret_cast<char *>(e + 4), name, 16);
}

TEST(SeqDbImage, FixedLayoutByCapacity) {
    EXPECT_EQ(directoryCapacity(1), 1000);
    EXPECT_EQ(directoryCapacity(2), 1000);
    EXPECT_EQ(directoryCapacity(3), 1000);
    EXPECT_EQ(directoryCapacity(4), 100);
    EXPECT_EQ(directoryCapacity(5), 0);
    const Layout big = fixedLayout(1000), small = fixedLayout(100);
    EXPECT_EQ(big.groupDir, 1024);
    EXPECT_EQ(big.seqDir, 31744);
    EXPECT_EQ(big.dataStart, 62464);
    EXPECT_EQ(small.seqDir, 4608);
    EXPECT_EQ(small.dataStart, 8192);
}

TEST(SeqDbImage, SlotsAndRecordSizes) {
    struct Case {
        int32_t length, slot, record;
    } cases[] = {{0, 512, 92},       {3, 512, 94},       {839, 512, 512},   {840, 1024, 512},
                 {1863, 1024, 1024}, {1864, 1536, 1024}, {2000, 1536, 1092}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(slotSize(c.length), c.slot);
        EXPECT_EQ(recordSize(c.length), c.record);
    }
}

TEST(SeqDbImage, NamesAreCutAndTranscoded) {
    struct Case {
        const char *memory, *device, *readBack;
    } cases[] = {
        {"Müller", "M]ller", "Müller"},
        {"MÜLLER", "M]LLER", "MüLLER"},
        {"Ärger Öl", "[rger \\l", "ärger öl"},
        {"37°", "37^", "37°"},
        {"Zwanzig Zeichen lang", "Zwanzig Zeichen", "Zwanzig Zeichen"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.memory);
        const std::string dev = toDeviceName(w(c.memory));
        EXPECT_EQ(dev, c.device);
        uint8_t field[16] = {};
        std::memcpy(field, dev.data(), dev.size());
        EXPECT_EQ(common::cp1252ToUtf8(fromDeviceName(field)), c.readBack);
    }
    // A field without a terminating zero yields its 16 characters and no more.
    uint8_t full[17];
    std::memset(full, 'Q', sizeof full);
    full[16] = 'Z';
    EXPECT_EQ(fromDeviceName(full), std::string(16, 'Q'));
}

TEST(SeqDbImage, RecordPacksTwoElementsPerByte) {
    Sequence s = seq(1, 5, 123, 4, "Drei", 3);
    s.elements = {2, 11, 13};
    s.date = 0x12345678;
    for (int i = 0; i < kAppDataSize; ++i) s.app[size_t(i)] = uint8_t(i + 1);
    std::vector<uint8_t> rec(size_t(recordSize(3)));
    ASSERT_EQ(rec.size(), 94u);
    encodeRecord(s, rec.data());
    EXPECT_EQ(std::string(reinterpret_cast<char *>(rec.data()), 4), "Drei");
    EXPECT_EQ(rec[4], 0);
    EXPECT_EQ(common::le16(&rec[16]), 3);
    EXPECT_EQ(common::le16(&rec[18]), 92);
    EXPECT_EQ(common::le32(&rec[20]), 10501234u);
    EXPECT_EQ(common::le32(&rec[24]), 0x12345678u);
    EXPECT_EQ(rec[28], 1);
    EXPECT_EQ(rec[91], 64);
    EXPECT_EQ(rec[92], 2 | (11 << 4));
    EXPECT_EQ(rec[93], 13);

    Sequence back = seq(1, 5, 123, 4, "Drei", 3, 0, 62976);
    back.elements.clear();
    ASSERT_TRUE(decodeRecord(rec.data(), rec.size(), back));
    EXPECT_EQ(back.elements, (std::vector<uint8_t>{2, 11, 13}));
    EXPECT_EQ(back.date, 0x12345678);
    EXPECT_EQ(back.app, s.app);
}

TEST(SeqDbImage, RecordOfAnotherSequenceIsRefused) {
    Sequence s = seq(1, 5, 123, 4, "X", 10);
    std::vector<uint8_t> rec(size_t(recordSize(10)));
    encodeRecord(s, rec.data());
    Sequence otherLength = seq(1, 5, 123, 4, "X", 11, 0);
    Sequence otherId = seq(1, 5, 124, 4, "X", 10, 0);
    Sequence same = seq(1, 5, 123, 4, "X", 10, 0);
    EXPECT_FALSE(decodeRecord(rec.data(), rec.size(), otherLength));
    EXPECT_FALSE(decodeRecord(rec.data(), rec.size(), otherId));
    EXPECT_FALSE(decodeRecord(rec.data(), rec.size() - 1, same));
    rec[18] = 93;
    EXPECT_FALSE(decodeRecord(rec.data(), rec.size(), same));
}

TEST(SeqDbImage, HeaderChecks) {
    std::vector<Group> groups{{1, 5, "G", {}}};
    std::vector<Sequence> seqs{seq(1, 5, 1, 0, "A", 4)};
    std::vector<Block> blocks;
    ASSERT_EQ(buildWrite(1000, groups, seqs, blocks), 0);
    std::vector<uint8_t> header = blocks.back().bytes;
    ASSERT_EQ(header.size(), 85u);
    EXPECT_TRUE(headerIntact(header.data()));
    int32_t g = 0, s = 0;
    ASSERT_TRUE(directoryOffsets(header.data(), 1000, g, s));
    EXPECT_EQ(g, 1024);
    EXPECT_EQ(s, 31744);

    std::vector<uint8_t> bad = header;
    bad[84] ^= 1;  // pattern intact, sum off
    EXPECT_FALSE(headerIntact(bad.data()));
    EXPECT_FALSE(headerIntact(std::vector<uint8_t>(85, 0).data()));

    struct Case {
        int32_t group, seq;
    } misplaced[] = {{0, 31744},
                     {-1024, 31744},
                     {1024, 1024},
                     {1024, 20000},
                     {0x1E900000, 31744},
                     {1024, 0x1E8FFFFF},
                     {int32_t(0x80000000), 31744}};
    for (const Case &c : misplaced) {
        SCOPED_TRACE(std::to_string(c.group) + " " + std::to_string(c.seq));
        std::vector<uint8_t> h = header;
        common::putLe32(&h[16], uint32_t(c.group));
        common::putLe32(&h[20], uint32_t(c.seq));
        h[84] = common::negSum8(h.data(), 84);
        EXPECT_TRUE(headerIntact(h.data()));
        EXPECT_FALSE(directoryOffsets(h.data(), 1000, g, s));
    }
}

TEST(SeqDbImage, ReadingDirectoriesBuildsGroupsAndSequences) {
    const int n = 100;
    const Layout lay = fixedLayout(n);
    std::vector<uint8_t> gdir(n * kEntrySize, 0), sdir(n * kEntrySize, 0);
    putSeqEntry(sdir, 0, 10500010, "Eins", 8704, 3);
    putSeqEntry(sdir, 1, 10500020, "Zwei", 9216, 3);
    putSeqEntry(sdir, 2, 10500030, "Drei", 9728, 3);
    putSeqEntry(sdir, 3, 9999999, "Leer", 10240, 3);     // empty slot, ignored
    putSeqEntry(sdir, 4, 20700015, "M]ller", 10752, 0);  // group 2.07 is named below
    putGroupEntry(gdir, 0, 30100000, "Ohne");            // no sequence: dropped
    putGroupEntry(gdir, 1, 20700000, "Gr]n");
    putGroupEntry(gdir, 2, 20700000, "Zweiter");  // second entry of the same group: dropped
    std::vector<Group> groups;
    std::vector<Sequence> seqs;
    ASSERT_TRUE(readDirectories(gdir.data(), sdir.data(), n, lay.groupDir, lay.seqDir, groups, seqs));
    ASSERT_EQ(seqs.size(), 4u);
    EXPECT_EQ(seqs[0].name, "Eins");
    EXPECT_EQ(seqs[0].c, 1);
    EXPECT_EQ(seqs[0].offset, 8704);
    EXPECT_EQ(seqs[0].state, 0u);
    EXPECT_EQ(common::cp1252ToUtf8(seqs[3].name), "Müller");
    EXPECT_EQ(seqs[3].d, 5);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].a, 2);
    EXPECT_EQ(groups[0].b, 7);
    EXPECT_EQ(common::cp1252ToUtf8(groups[0].name), "Grün");
    EXPECT_EQ(groups[1].a, 1);
    EXPECT_EQ(groups[1].b, 5);
    EXPECT_EQ(groups[1].name, "Unbekannt");
}

TEST(SeqDbImage, DamagedSequenceDirectoryIsRefused) {
    const int n = 100;
    const Layout lay = fixedLayout(n);
    struct Case {
        const char *what;
        int32_t offset1;
        int16_t length1;
        int32_t offset2;
        int16_t length2;
    } cases[] = {
        {"length above 2000", 8704, 2001, 9728, 3},
        {"negative length", 8704, -1, 9728, 3},
        {"record in the header", 40, 3, 9728, 3},
        {"negative offset", -512, 3, 9728, 3},
        {"record in the group directory", 1024 + 512, 3, 9728, 3},
        {"record in the sequence directory", 4608 + 2000, 3, 9728, 3},
        {"record past the end of the image", 0x1E900000 - 93, 3, 9728, 3},
        {"offset past the end of the image", 0x7FFFFF00, 3, 9728, 3},
        {"two entries on one record", 8704, 3, 8704, 3},
        {"records overlapping", 8704, 2000, 9216, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> gdir(n * kEntrySize, 0), sdir(n * kEntrySize, 0);
        putSeqEntry(sdir, 0, 10500010, "A", c.offset1, c.length1);
        putSeqEntry(sdir, 1, 10500020, "B", c.offset2, c.length2);
        putGroupEntry(gdir, 0, 10500000, "G");
        std::vector<Group> groups{{9, 9, "stale", {}}};
        std::vector<Sequence> seqs{seq(9, 9, 9, 9, "stale", 1)};
        EXPECT_FALSE(readDirectories(gdir.data(), sdir.data(), n, lay.groupDir, lay.seqDir, groups, seqs));
        EXPECT_TRUE(groups.empty());
        EXPECT_TRUE(seqs.empty());
    }
    // The last record may end exactly at the end of the image; a neighbour right behind a record
    // is no overlap.
    std::vector<uint8_t> gdir(n * kEntrySize, 0), sdir(n * kEntrySize, 0);
    putSeqEntry(sdir, 0, 10500010, "A", 0x1E900000 - 94, 3);
    putSeqEntry(sdir, 1, 10500020, "B", 8704, 2000);
    putSeqEntry(sdir, 2, 10500030, "C", 8704 + 1092, 0);
    std::vector<Group> groups;
    std::vector<Sequence> seqs;
    EXPECT_TRUE(readDirectories(gdir.data(), sdir.data(), n, lay.groupDir, lay.seqDir, groups, seqs));
    EXPECT_EQ(seqs.size(), 3u);
}

TEST(SeqDbImage, AllocatorFindsAlignedGaps) {
    const int64_t d = 62464;  // 512-aligned: the first candidate is d + 512
    EXPECT_EQ(allocateBlock(d, 102400, {}), d + 512);
    EXPECT_EQ(allocateBlock(8000, 512, {}), 8192);  // first multiple of 512 above 8000
    // A record right at the candidate pushes it 512 bytes past the record's slot.
    EXPECT_EQ(allocateBlock(d, 512, {{d + 512, 100}}), d + 512 + 512 + 512);
    // A gap between two records that is big enough takes the block.
    EXPECT_EQ(allocateBlock(d, 1024, {{d + 512, 0}, {d + 4096, 2000}}), d + 1536);
    // Too small a gap: behind the second record.
    EXPECT_EQ(allocateBlock(d, 4096, {{d + 4096, 2000}, {d + 512, 0}}), d + 4096 + 1536 + 512);
    // Records below the data area do not count.
    EXPECT_EQ(allocateBlock(d, 512, {{1024, 2000}}), d + 512);
    // Records every 1024 bytes up to the end of the data area leave no gap of 1024 bytes.
    std::vector<Extent> dense;
    for (int64_t at = d + 512; at < kAreaEnd; at += 1024) dense.push_back({at, 0});
    EXPECT_EQ(allocateBlock(d, 1024, dense), -1);
    EXPECT_EQ(allocateBlock(d, 512, dense), -1);
    // One record near the end: the space in front of it is used.
    EXPECT_EQ(allocateBlock(d, 512, {{kAreaEnd - 512, 0}}), d + 512);
    // A record whose slot reaches the end leaves nothing behind it.
    std::vector<Extent> upToEnd = dense;
    upToEnd.erase(upToEnd.begin());
    EXPECT_EQ(allocateBlock(d, 512, upToEnd), d + 512);
}

TEST(SeqDbImage, BlocksHoldAtMost102400Bytes) {
    EXPECT_TRUE(planBlocks({}).empty());
    EXPECT_EQ(planBlocks({512, 512}), (std::vector<int64_t>{1024}));
    std::vector<int32_t> slots(200, 512);  // exactly 102400
    EXPECT_EQ(planBlocks(slots), (std::vector<int64_t>{102400}));
    slots.push_back(1536);
    EXPECT_EQ(planBlocks(slots), (std::vector<int64_t>{102400, 1536}));
    std::vector<int32_t> big(100, 1536);  // 66 fit (101376), then 34
    EXPECT_EQ(planBlocks(big), (std::vector<int64_t>{66 * 1536, 34 * 1536}));
}

TEST(SeqDbImage, WriteLaysOutBlocksDirectoriesAndHeader) {
    const int n = 1000;
    const Layout lay = fixedLayout(n);
    std::vector<Group> groups{{1, 5, w("Bäume"), {}}, {2, 3, "Alpha", {}}, {1, 2, "Zeta", {}}};
    std::vector<Sequence> seqs{
        seq(1, 5, 10, 1, "Citrus", 3), seq(1, 5, 11, 2, "anis", 2000), seq(1, 5, 12, 3, "Birne", 840),
        seq(1, 5, 13, 4, "Apfel", 0),  seq(1, 5, 14, 5, "banane", 5),  seq(2, 3, 1, 0, w("Ödland"), 1),
        seq(1, 2, 1, 9, "Zz", 7),
    };
    // One sequence already on the device, right at the start of the data area.
    seqs.push_back(seq(2, 3, 2, 0, "Alt", 100, 0, lay.dataStart + 512));
    std::vector<Block> blocks;
    ASSERT_EQ(buildWrite(n, groups, seqs, blocks), 0);

    // Order: zero block over the header, data, group directory, sequence directory, header.
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[0].offset, 0u);
    EXPECT_EQ(blocks[0].bytes, std::vector<uint8_t>(85, 0));
    EXPECT_EQ(blocks[2].offset, 1024u);
    EXPECT_EQ(blocks[3].offset, 31744u);
    EXPECT_EQ(blocks[2].bytes.size(), 30000u);
    EXPECT_EQ(blocks[4].offset, 0u);

    // The data block: behind the old record, 512-aligned, slot after slot.
    const Block &data = blocks[1];
    EXPECT_EQ(data.offset, uint32_t(lay.dataStart + 512 + 512 + 512));
    int64_t slots = 0;
    for (const Sequence &s : seqs) {
        if (s.name == "Alt") {
            EXPECT_EQ(s.offset, lay.dataStart + 512);
            continue;
        }
        EXPECT_EQ(s.offset % 512, 0);
        EXPECT_GE(s.offset, int32_t(data.offset));
        slots += slotSize(s.length);
        const uint8_t *rec = data.bytes.data() + (s.offset - data.offset);
        Sequence back = s;
        back.elements.clear();
        ASSERT_TRUE(decodeRecord(rec, data.bytes.size() - size_t(s.offset - data.offset), back)) << s.name;
        EXPECT_EQ(back.elements, s.elements);
        EXPECT_EQ(std::memcmp(rec, s.name.data(), std::min<size_t>(s.name.size(), 15)), 0);  // not transcoded
    }
    EXPECT_EQ(int64_t(data.bytes.size()), slots);

    // Sequence directory in key order: category digit, ".", group, name (by character code).
    const std::vector<uint8_t> &sdir = blocks[3].bytes;
    const char *order[] = {"Zz", "Apfel", "Birne", "Citrus", "anis", "banane", "Alt", "\\dland"};
    const int32_t ids[] = {10200019, 10500134, 10500123, 10500101, 10500112, 10500145, 20300020, 20300010};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(order[i]);
        const uint8_t *e = sdir.data() + i * 30;
        EXPECT_EQ(common::le32(e), uint32_t(ids[i]));
        EXPECT_STREQ(reinterpret_cast<const char *>(e + 4), order[i]);
    }
    EXPECT_EQ(common::le32(sdir.data() + 8 * 30), 0u);
    EXPECT_EQ(common::le32(sdir.data() + 6 * 30 + 20), uint32_t(lay.dataStart + 512));
    EXPECT_EQ(common::le16(sdir.data() + 1 * 30 + 24), 0);
    EXPECT_EQ(common::le16(sdir.data() + 4 * 30 + 24), 2000);

    // Letter counters. Forward: a group starts at 0, a new letter restarts at 1, then counting on.
    // Group 1.05 in order: Apfel Birne Citrus anis banane -> letters a b c a b.
    const uint16_t forward[] = {0, 0, 1, 1, 1, 1, 0, 1};
    const uint16_t backward[] = {0, 1, 1, 1, 1, 0, 1, 0};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(common::le16(sdir.data() + i * 30 + 28), forward[i]);
        EXPECT_EQ(common::le16(sdir.data() + i * 30 + 26), backward[i]);
    }

    // Group directory in key order: category digit + name.
    const std::vector<uint8_t> &gdir = blocks[2].bytes;
    struct G {
        int32_t id;
        const char *name;
        int32_t first;
        uint16_t count, fromLast, fromFirst;
    } gexp[] = {
        {10500000, "B[ume", 1, 5, 1, 0}, {10200000, "Zeta", 0, 1, 0, 1}, {20300000, "Alpha", 6, 2, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(gexp[i].name);
        const uint8_t *e = gdir.data() + i * 30;
        EXPECT_EQ(common::le32(e), uint32_t(gexp[i].id));
        EXPECT_STREQ(reinterpret_cast<const char *>(e + 4), gexp[i].name);
        EXPECT_EQ(common::le32(e + 20), uint32_t(31744 + gexp[i].first * 30));
        EXPECT_EQ(common::le16(e + 24), gexp[i].count);
        EXPECT_EQ(common::le16(e + 26), gexp[i].fromLast);
        EXPECT_EQ(common::le16(e + 28), gexp[i].fromFirst);
    }

    // Header: pattern, directory offsets, category table, checksum.
    const std::vector<uint8_t> &h = blocks[4].bytes;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(h[size_t(i)], i);
    EXPECT_EQ(common::le32(&h[16]), 1024u);
    EXPECT_EQ(common::le32(&h[20]), 31744u);
    EXPECT_EQ(common::le32(&h[24 + 4]), 1024u);  // category 1 from entry 0, two groups
    EXPECT_EQ(common::le16(&h[64 + 2]), 2);
    EXPECT_EQ(common::le32(&h[24 + 8]), 1024u + 60);  // category 2 from entry 2, one group
    EXPECT_EQ(common::le16(&h[64 + 4]), 1);
    EXPECT_EQ(common::le32(&h[24]), 1024u + 90);  // category 0: the first empty entry, no group
    EXPECT_EQ(common::le16(&h[64]), 0);
    for (int c = 3; c <= 9; ++c) {
        EXPECT_EQ(common::le32(&h[size_t(24 + 4 * c)]), 0u);
        EXPECT_EQ(common::le16(&h[size_t(64 + 2 * c)]), 0);
    }
    EXPECT_EQ(common::sum8(h.data(), 85), 0);

    // Memory follows the directory order.
    EXPECT_EQ(seqs[0].name, "Zz");
    EXPECT_EQ(groups[0].b, 5);
}

TEST(SeqDbImage, LargeWritesUseSeveralBlocksInFreeGaps) {
    const int n = 1000;
    const Layout lay = fixedLayout(n);
    std::vector<Group> groups{{1, 1, "G", {}}};
    std::vector<Sequence> seqs;
    // Existing records leave a 200 KB gap after the first, then a 50 KB gap, then free space.
    seqs.push_back(seq(1, 1, 9000, 0, "x1", 0, 0, lay.dataStart + 512));
    seqs.push_back(seq(1, 1, 9001, 0, "x2", 0, 0, lay.dataStart + 512 + 205824));
    seqs.push_back(seq(1, 1, 9002, 0, "x3", 0, 0, lay.dataStart + 512 + 205824 + 51200));
    for (int i = 0; i < 200; ++i) seqs.push_back(seq(1, 1, i, 0, "s" + std::to_string(i), 2000));
    std::vector<Block> blocks;
    ASSERT_EQ(buildWrite(n, groups, seqs, blocks), 0);
    std::vector<const Block *> data;
    for (size_t i = 1; i + 3 < blocks.size(); ++i) data.push_back(&blocks[i]);
    ASSERT_EQ(data.size(), 4u);  // 200 slots of 1536 bytes: 66 + 66 + 66 + 2
    // No data block overlaps an existing record or another block.
    std::vector<std::pair<int64_t, int64_t>> taken;
    for (const Sequence &s : seqs)
        if (s.name[0] == 'x') taken.push_back({s.offset, s.offset + slotSize(0)});
    for (const Block *b : data) {
        EXPECT_EQ(b->bytes.size() % 1536, 0u);
        EXPECT_LE(b->bytes.size(), 102400u);
        for (auto [from, to] : taken)
            EXPECT_TRUE(int64_t(b->offset) >= to || int64_t(b->offset + b->bytes.size()) <= from);
        taken.push_back({b->offset, b->offset + b->bytes.size()});
    }
    EXPECT_EQ(data[0]->offset, uint32_t(lay.dataStart + 1536));  // first gap, twice
    EXPECT_EQ(data[1]->offset, data[0]->offset + 101376 + 512);
    EXPECT_GT(data[2]->offset, uint32_t(lay.dataStart + 512 + 205824 + 51200));  // the 50 KB gap is too small
}

TEST(SeqDbImage, NoRoomLeavesPendingSequencesUnplaced) {
    const int n = 1000;
    const Layout lay = fixedLayout(n);
    std::vector<Group> groups{{1, 1, "G", {}}, {2, 2, "H", {}}};
    // Long records of a foreign image every 16 KiB up to the end of the data area: each gap is
    // 1024 bytes, the 512-byte margin behind a record leaves 512, too little for a slot of 1536.
    auto foreign = [&](int64_t step) {
        std::vector<Sequence> v;
        for (int64_t at = lay.dataStart + 512; at + 15360 <= kAreaEnd; at += step) {
            Sequence s = seq(2, 2, int(v.size() % 10000), 0, "x", 0, 0, int32_t(at));
            s.length = 30000;  // slot 15360
            v.push_back(std::move(s));
        }
        v.push_back(seq(2, 2, 9999, 0, "x", 0, 0, int32_t(kAreaEnd - 2048)));  // closes the end
        v.push_back(seq(1, 1, 1, 0, "neu", 2000));
        v.push_back(seq(1, 1, 2, 0, "neu2", 3));
        return v;
    };
    std::vector<Block> blocks;
    std::vector<Sequence> roomy = foreign(16384 + 2048);  // gaps of 2560 bytes: room
    ASSERT_EQ(buildWrite(n, groups, roomy, blocks), 0);
    std::vector<Sequence> dense = foreign(16384);
    EXPECT_EQ(buildWrite(n, groups, dense, blocks), 8005);
    for (const Sequence &s : dense) {
        if (s.state & kPending) {
            EXPECT_EQ(s.offset, 0);
        }
    }
}

}  // namespace
