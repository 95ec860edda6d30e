// The light-sequence database against simulated devices: reading, lazy loading, the in-memory
// operations, listings, and what a write leaves in the device's flash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stores/stores.h"
#include "stores_fixture.h"

namespace {

using namespace storetest;

// A header of 1024 bytes and two directories of 30-byte entries come before the records. With
// capacity 1000 the group directory ends at 1024 + 30000 = 31024 and the sequence directory starts
// at the next multiple of 1024, 31744. That one ends at 61744, which rounds up to 62464 here.
constexpr int32_t kDataStart = 62464;    // capacity 1000
// 62464 is itself a multiple of 512, yet the first record lies one step further, at 62464 + 512.
// "Above" is therefore strict, and the placement of later records in these tests follows the same
// rule.
constexpr int32_t kFirstRecord = 62976;  // first 512-aligned offset above the data area start
constexpr uint32_t kSeqDir = 31744;

// Adds a ready-made database and two directory decoders to the shared fixture. The decoders work
// on raw directory bytes, so the tests can compare flash contents without going through the
// library's own reader.
class LightSeq : public Stores {
protected:
    // A K10 holding three sequences in two groups, read into a connection.
    OPX_CONNECTION readSample(int32_t &dev) {
        // The numeric IDs are the dotted ones without dots: one digit, two digits, four digits and
        // a check digit. 10500021 is thus 1.05.0002.1, and 20300047 is 2.03.0004.7.
        OPX_CONNECTION c = plugIn("korvex-k10", dev);
        std::vector<sim::SeqImageEntry> es = {
            entry(10500010, "Bäume", "Eiche", {1, 2, 3}, 1000),
            entry(10500021, "Bäume", "M]ller", {13, 0, 5, 9, 2}, 2000),
            entry(20300047, "Körper", "Herz", {}, 3000),
        };
        // The first and last of the 64 application bytes are marked, so a copy that is shifted or
        // cut short at either end would show.
        es[0].app[0] = 0xAB;
        es[0].app[63] = 0xCD;
        putImage(dev, sim::composeLightSeqImage(1000, es));
        EXPECT_EQ(OPX_ReadLightSeqDB(c, nullptr), 1) << lastText();
        return c;
    }
    // Decodes entry `index` of a sequence directory. An entry has 30 bytes: ID at 0, name at 4,
    // record offset at 20, length at 24 and two letter counters at 26 and 28. The offset counts
    // from the start of the image, so callers add kImageBase to get a flash address.
    static int32_t seqOffset(const Bytes &seqDir, int index) {
        return int32_t(common::le32(&seqDir[size_t(index) * 30 + 20]));
    }
    // Works for both directories, as their entries share size and name position. The name field
    // has 16 bytes, and strnlen keeps the scan inside it even if no zero byte ends the name. The
    // result stays in the device's character set, so "ü" appears as "]".
    static std::string dirName(const Bytes &dir, int index) {
        const char *p = reinterpret_cast<const char *>(&dir[size_t(index) * 30 + 4]);
        return std::string(p, strnlen(p, 16));
    }
};

// Reading brings in the header and directories, which is enough for listings and lengths. A record
// is fetched when its elements, time or application data are first asked for and is then kept. The
// trace is cleared before each stage so that the flash requests can be attributed to it.
TEST_F(LightSeq, ReadsHeaderAndDirectoriesAndLoadsRecordsOnDemand) {
    int32_t dev = 0;
    OPX_CONNECTION c = plugIn("korvex-k10", dev);
    std::vector<sim::SeqImageEntry> es = {
        entry(10500010, "Bäume", "Eiche", {1, 2, 3}, 1000),
        entry(10500021, "Bäume", "M]ller", {13, 0, 5, 9, 2}, 2000),
        entry(20300047, "Körper", "Herz", {}, 3000),
    };
    es[0].app[0] = 0xAB;
    es[0].app[63] = 0xCD;
    putImage(dev, sim::composeLightSeqImage(1000, es));
    bus().clearTrace();
    // A start value outside 0 to 100 proves that the call itself stored the final 100.
    int32_t progress = -5;
    ASSERT_EQ(OPX_ReadLightSeqDB(c, &progress), 1) << lastText();
    EXPECT_EQ(progress, 100);
    EXPECT_EQ(lastError(), 0);

    // Maintenance state, header, both directories, hand-back; no record is read.
    EXPECT_EQ(flashRequests(dev),
              (std::vector<Req>{
                  {1, kImageBase, 85}, {1, kImageBase + 1024, 30000}, {1, kImageBase + kSeqDir, 30000}}));
    // Besides the flash reads, the whole request sequence is checked, since the device has to be
    // put into task 0 before its flash is used and into task 1 afterwards. The size check must be
    // an ASSERT because the lines below index into the vector.
    const std::vector<Bytes> reqs = etpRequests(dev);
    ASSERT_GE(reqs.size(), 7u);
    EXPECT_EQ(reqClass(reqs[0]), 0);  // task 0, verified, then device command [1, 3]
    EXPECT_EQ(reqAddress(reqs[0]), 2u);
    EXPECT_EQ(reqOp(reqs[1]), 1);
    EXPECT_EQ(reqAddress(reqs[2]), 0u);
    EXPECT_EQ(reqLength(reqs[2]), 2u);
    EXPECT_EQ(reqAddress(reqs.back()), 2u);  // task 1, parameter 2
    EXPECT_EQ(stores(dev).task(), 1);
    EXPECT_EQ(stores(dev).taskParameter(), 2);
    EXPECT_EQ(stores(dev).commands().back(), (std::pair<uint8_t, uint8_t>{1, 3}));

    EXPECT_EQ(list(c), (std::vector<Listed>{{1, "1.x.x.x", "Substanz"},
                                            {2, "1.05.x.x", "Bäume"},
                                            {3, "1.05.0001.0", "Eiche"},
                                            {3, "1.05.0002.1", "Müller"},
                                            {1, "2.x.x.x", "Mensch"},
                                            {2, "2.03.x.x", "Körper"},
                                            {3, "2.03.0004.7", "Herz"}}));
    EXPECT_EQ(OPX_GetLightSeqLen(c, "1.05.0002.9"), 5);  // the check digit does not matter

    bus().clearTrace();
    // The short form names the same sequence as 1.05.0002.1: leading zeros and the check digit may
    // be left out. The expected read is 92 bytes of record header plus 3 bytes for five elements
    // packed two to a byte, at the second 512-byte slot.
    EXPECT_EQ(elementsOf(c, "1.05.2"), (Bytes{13, 0, 5, 9, 2}));
    EXPECT_EQ(flashRequests(dev), (std::vector<Req>{{1, kImageBase + kFirstRecord + 512, 92 + 3}}));
    EXPECT_EQ(stores(dev).task(), 1);
    int32_t when = 0;
    ASSERT_EQ(OPX_GetLightSeqTime(c, "1.05.0002.1", &when), 1);
    EXPECT_EQ(when, 2000);
    uint8_t app[64] = {};
    ASSERT_EQ(OPX_GetLightSeqAppData(c, "1.05.0001.0", app, 64), 1);
    EXPECT_EQ(app[0], 0xAB);
    EXPECT_EQ(app[63], 0xCD);
    EXPECT_EQ(flashRequests(dev).size(), 2u);  // the second sequence was loaded once, the first now
    // Two more sequences are asked for, but the request count rises by one: Herz has to be fetched
    // although it has no elements, while Eiche is already in memory from the application data
    // call.
    EXPECT_EQ(elementsOf(c, "2.03.0004.7"), Bytes{});
    EXPECT_EQ(elementsOf(c, "1.05.0001.0"), (Bytes{1, 2, 3}));
    EXPECT_EQ(flashRequests(dev).size(), 3u);
}

// Each case patches a few bytes of one good image and expects the same error and an empty memory.
// The checksum covers the 85 header bytes alone, so patches inside a directory leave it valid.
TEST_F(LightSeq, DamagedImagesAreReportedAndLeaveNothingInMemory) {
    std::vector<sim::SeqImageEntry> es = {entry(10500010, "G", "A", {1, 2, 3}),
                                          entry(10500020, "G", "B", {4})};
    const Bytes good = sim::composeLightSeqImage(1000, es);
    // `fixSum` recomputes the checksum after a header patch, so that the check under test rejects
    // the image and not the checksum. The values are little-endian: 0x0500 = 1280 puts the
    // sequence directory inside the group directory at 1024 to 31023, and 0x07D1 is 2001, one
    // above the limit. The zero header needs no fix: its bytes add up to 0, so it passes the
    // checksum and fails on the 0 to 15 pattern. The last case starts the second record 40 bytes
    // into the first, which is 94 bytes long.
    struct Case {
        const char *what;
        uint32_t at;
        Bytes bytes;
        bool fixSum;
    } cases[] = {
        {"all-zero header (interrupted write)", 0, Bytes(85, 0), false},
        {"checksum off", 84, {uint8_t(good[84] + 1)}, false},
        {"pattern off", 5, {0}, true},
        {"group directory outside the image", 16, {0x00, 0x00, 0x90, 0x1E}, true},
        {"directories overlapping", 20, {0x00, 0x05, 0x00, 0x00}, true},
        {"length above 2000", kSeqDir + 24, {0xD1, 0x07}, false},
        {"record in the directories", kSeqDir + 20, {0x00, 0x04, 0x00, 0x00}, false},
        {"records overlapping",
         kSeqDir + 30 + 20,
         {uint8_t(kFirstRecord + 40), uint8_t((kFirstRecord + 40) >> 8), 0, 0},
         false},
    };
    // gtest runs SetUp once per test, so the loop resets the bus and the library and calls it
    // again by hand. Without this, devices and connections of the previous case would carry over.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        bus().reset();
        opx::resetForTests();
        SetUp();
        int32_t dev = 0;
        OPX_CONNECTION c = plugIn("korvex-k10", dev);
        Bytes img = good;
        std::copy(k.bytes.begin(), k.bytes.end(), img.begin() + k.at);
        if (k.fixSum) img[84] = common::negSum8(img.data(), 84);
        putImage(dev, img);
        // A sequence is added before the read so that the empty listing below shows that a failed
        // read also discards what was in memory, and not merely that nothing was loaded.
        ASSERT_TRUE(add(c, "1.01.0001.0", "Alt", "alt", {1}));
        EXPECT_EQ(OPX_ReadLightSeqDB(c, nullptr), 0);
        EXPECT_EQ(lastError(), 8004);
        EXPECT_EQ(lastText(), "OPX: Die Sequenzdatenbank des Gerätes ist beschädigt.");
        EXPECT_TRUE(list(c).empty());
        EXPECT_EQ(stores(dev).task(), 1);  // handed back
    }
}

// Directory entries that do not form a usable database line are tolerated by the reader: an ID
// below 10 000 000 is skipped, a group without a name gets a substitute, and a group without
// sequences is not listed. The following write then stores the cleaned state.
TEST_F(LightSeq, EmptySlotsUnnamedAndEmptyGroups) {
    int32_t dev = 0;
    OPX_CONNECTION c = plugIn("korvex-k10", dev);
    std::vector<sim::SeqImageEntry> es = {
        entry(10500010, "", "Eins", {1}),       entry(10500020, "", "Zwei", {2}),
        entry(10500030, "", "Drei", {3}),       entry(9999999, "", "Leer", {4}),  // ignored: below 10 000 000
        entry(20100010, "Zweite", "Vier", {5}),
    };
    Bytes img = sim::composeLightSeqImage(1000, es);
    // A group entry whose group has no sequence.
    Bytes orphan(30, 0);
    // A group entry carries the ID of its group with the sequence number and check digit zero, so
    // 30700000 stands for group 3.07.
    common::putLe32(orphan.data(), 30700000);
    std::memcpy(orphan.data() + 4, "Leer", 4);
    std::copy(orphan.begin(), orphan.end(), img.begin() + 1024 + 30);
    img[84] = common::negSum8(img.data(), 84);
    putImage(dev, img);
    ASSERT_EQ(OPX_ReadLightSeqDB(c, nullptr), 1) << lastText();
    // With "x" in the last two fields the pattern selects type and group lines and leaves out the
    // sequences. Neither type 3 nor group 3.07 may appear.
    const std::vector<Listed> got = list(c, "*.*.x.x", 0);
    EXPECT_EQ(got, (std::vector<Listed>{{1, "1.x.x.x", "Substanz"},
                                        {2, "1.05.x.x", "Unbekannt"},
                                        {1, "2.x.x.x", "Mensch"},
                                        {2, "2.01.x.x", "Zweite"}}));
    // 9999999 padded to eight digits reads 0.99.9999.9, the ID of the skipped entry. The length 0
    // alone would not prove its absence, as an empty sequence has that length too; the error code
    // does.
    EXPECT_EQ(OPX_GetLightSeqLen(c, "0.99.9999.9"), 0);
    EXPECT_EQ(lastError(), 8006);

    // Writing stores the name "Unbekannt" and drops the empty group.
    ASSERT_EQ(OPX_WriteLightSeqDB(c, nullptr), 1) << lastText();
    // Entries are packed from the start of the directory, so the two remaining groups occupy slots
    // 0 and 1, and the zero ID in slot 2 marks it as free.
    const Bytes gdir = image(dev, 1024, 30000);
    EXPECT_EQ(common::le32(&gdir[0]), 10500000u);
    EXPECT_EQ(dirName(gdir, 0), "Unbekannt");
    EXPECT_EQ(common::le32(&gdir[30]), 20100000u);
    EXPECT_EQ(common::le32(&gdir[60]), 0u);
}

// Shows the rules of the in-memory operations and, with the empty host trace at the end, that none
// of them talks to the device. A sequence is identified without its check digit, and a group
// exists as long as it holds a sequence.
TEST_F(LightSeq, AddReplaceAndDeleteChangeOnlyMemory) {
    int32_t dev = 0;
    OPX_CONNECTION c = plugIn("korvex-k10", dev);
    bus().clearTrace();
    ASSERT_TRUE(add(c, "1.05.0123.4", "Gruppe", "Erste", {1, 2}));
    // Adding to an existing group under another name renames the group for its other members too.
    // The new check digit is stored with the replaced sequence, so the listing shows 0123.7.
    ASSERT_TRUE(add(c, "1.05.0123.7", "Umbenannt", "Ersetzt", {3}));  // differs only in the check digit
    ASSERT_TRUE(add(c, "1.05.0200.0", "Umbenannt", "Zweite", {}));
    ASSERT_TRUE(add(c, "2.07.0001.1", "Andere", "Dritte", {4}));
    EXPECT_EQ(list(c, "*.*.*.*", 0), (std::vector<Listed>{{1, "1.x.x.x", "Substanz"},
                                                          {2, "1.05.x.x", "Umbenannt"},
                                                          {3, "1.05.0123.7", "Ersetzt"},
                                                          {3, "1.05.0200.0", "Zweite"},
                                                          {1, "2.x.x.x", "Mensch"},
                                                          {2, "2.07.x.x", "Andere"},
                                                          {3, "2.07.0001.1", "Dritte"}}));
    EXPECT_EQ(elementsOf(c, "1.05.0123"), Bytes{3});
    // One of two sequences of a group: the group stays; the last: the group goes.
    ASSERT_EQ(OPX_DeleteLightSeq(c, "1.05.0123.0"), 1);
    // Three lines remain: the type, the group and the sequence 0200. After the next delete the
    // type line disappears together with its last group.
    EXPECT_EQ(list(c, "1.05.*.*").size(), 3u);
    ASSERT_EQ(OPX_DeleteLightSeq(c, "1.05.0200"), 1);
    EXPECT_TRUE(list(c, "1.*.*.*").empty());
    // Deleting an ID that is not there counts as success, so callers need no lookup first.
    ASSERT_EQ(OPX_DeleteLightSeq(c, "9.99.9999.9"), 1);  // nothing matched
    ASSERT_EQ(OPX_DeleteLightSeqGroup(c, "2.07"), 1);
    EXPECT_TRUE(list(c).empty());
    ASSERT_TRUE(add(c, "3.01.0001.0", "G", "x", {}));
    ASSERT_EQ(OPX_ClearLightSeqDB(c), 1);
    EXPECT_TRUE(list(c).empty());
    EXPECT_TRUE(hostBytes(dev).empty());
}

// The refusals are checked at their boundaries: capacity, 2000 elements, 64 application bytes,
// element values 0 to 15 and the digits allowed in each ID field.
TEST_F(LightSeq, AddRefusals) {
    int32_t dev = 0;
    OPX_CONNECTION c = plugIn("korvex-micro5", dev);  // capacity 100
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(add(c, "1.01." + std::to_string(i) + ".0", "G", "s", {1}));
    EXPECT_FALSE(add(c, "1.01.0500.0", "G", "neu", {1}));
    EXPECT_EQ(lastError(), 8001);
    EXPECT_EQ(lastText(), "OPX: Maximale Anzahl Photonensequenzen erreicht.");
    // The capacity is checked before the lookup for an existing sequence, so a full database has
    // to lose an entry before another can be replaced.
    EXPECT_FALSE(add(c, "1.01.0005.0", "G", "ersetzt", {1}));  // replacing counts too
    EXPECT_EQ(lastError(), 8001);
    // Frees one place. With 100 sequences held, the cases below would end with 8001 before
    // reaching the check they are meant for.
    ASSERT_EQ(OPX_DeleteLightSeq(c, "1.01.0099.0"), 1);

    // Both length limits have their own code, 8002 and 8003, while bad IDs, a negative length and
    // element 16 share 1017. The last row takes the largest allowed value in each column and must
    // succeed.
    struct Case {
        const char *id;
        int32_t length;
        int32_t appLength;
        uint8_t element;
        int32_t code;
    } cases[] = {
        {"1.01.0001.0", 2001, 0, 1, 8002}, {"1.01.0001.0", 2000, 65, 1, 8003},
        {"0.00.0000.0", 1, 0, 1, 1017},    {"abc", 1, 0, 1, 1017},
        {"1.100.0001.0", 1, 0, 1, 1017},   {"1.01.10000.0", 1, 0, 1, 1017},
        {"1.01.0001.10", 1, 0, 1, 1017},   {"1.01.0001.0", -1, 0, 1, 1017},
        {"1.01.0001.0", 5, 0, 16, 1017},   {"1.01.0001.0", 2000, 64, 15, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.id) + " " + std::to_string(k.length));
        // Keeps at least one element in the buffer: a length of -1 converted to size_t would ask
        // for an enormous vector. The application buffer has 64 bytes, so the row with 65 relies
        // on being refused before anything is copied.
        Bytes els(size_t(k.length > 0 ? k.length : 1), k.element);
        Bytes app(64, 7);
        const uint8_t ok = OPX_AddLightSeq(c, k.id, "G", "n", els.data(), k.length, app.data(), k.appLength);
        EXPECT_EQ(ok, k.code == 0 ? 1 : 0);
        EXPECT_EQ(lastError(), k.code);
    }
    // The sequence had one element before the loop, so 2000 proves that the last case replaced it
    // and that the refused ones left nothing newer behind.
    EXPECT_EQ(OPX_GetLightSeqLen(c, "1.01.0001.0"), 2000);
}

// Names stay whole in memory and are shortened on writing to 15 characters, which leaves room for
// a zero byte in the 16-byte field. The directories use the device's character set, whereas the
// record keeps the host's characters.
TEST_F(LightSeq, NamesAreCutAndTranscodedOnTheDevice) {
    int32_t dev = 0;
    OPX_CONNECTION c = plugIn("korvex-k30", dev);
    ASSERT_EQ(OPX_ClearLightSeqDB(c), 1);
    ASSERT_TRUE(add(c, "1.05.0001.0", "Grüne Gruppe °C plus", "Zwanzig Zeichen lang", {1}));
    ASSERT_TRUE(add(c, "1.05.0002.0", "Grüne Gruppe °C plus", "Müller", {2}));
    ASSERT_TRUE(add(c, "1.05.0003.0", "Grüne Gruppe °C plus", "MÜLLER", {3}));
    // Index 2 is the sequence, since its type and group lines come before it in the listing.
    EXPECT_EQ(list(c, "1.05.1.*")[2].name, "Zwanzig Zeichen lang");  // kept whole in memory
    ASSERT_EQ(OPX_WriteLightSeqDB(c, nullptr), 1) << lastText();

    const Bytes sdir = image(dev, kSeqDir, 30000), gdir = image(dev, 1024, 30000);
    // The directory is ordered by name, not by ID: upper-case "L" sorts before lower-case "l", so
    // sequence 0003 comes first and 0001 last.
    EXPECT_EQ(dirName(sdir, 0), "M]LLER");
    EXPECT_EQ(dirName(sdir, 1), "M]ller");
    EXPECT_EQ(dirName(sdir, 2), "Zwanzig Zeichen");
    EXPECT_EQ(dirName(gdir, 0), "Gr]ne Gruppe ^C");
    // The record keeps the name as given (cut to 15 characters).
    const Bytes rec = image(dev, uint32_t(seqOffset(sdir, 1)), 16);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(rec.data())), w("Müller"));

    // A second connection has its own memory, so its listing shows what the flash holds. "MÜLLER"
    // comes back as "MüLLER", because the device has one code for both cases of the umlaut and it
    // is read as the small letter.
    OPX_CONNECTION fresh = connectAt(0x1011);
    ASSERT_NE(fresh, 0u);
    ASSERT_EQ(OPX_ReadLightSeqDB(fresh, nullptr), 1) << lastText();
    EXPECT_EQ(list(fresh), (std::vector<Listed>{{1, "1.x.x.x", "Substanz"},
                                                {2, "1.05.x.x", "Grüne Gruppe °C"},
                                                {3, "1.05.0001.0", "Zwanzig Zeichen"},
                                                {3, "1.05.0002.0", "Müller"},
                                                {3, "1.05.0003.0", "MüLLER"}}));
}

// Fixes the record layout byte by byte: name at 0, length at 16, the header size 92 at 18, ID at
// 20, time at 24, application data from 28 to 91 and the packed elements from 92.
TEST_F(LightSeq, RecordSlotsAndNibblePacking) {
    int32_t dev = 0;
    OPX_CONNECTION c = plugIn("korvex-k10", dev);
    Bytes app(64);
    for (int i = 0; i < 64; ++i) app[size_t(i)] = uint8_t(200 - i);
    // The clock is set before the sequences are added and written, so that the stored time can be
    // compared with a known value.
    bus().clock().setDateNow(1234567890);
    ASSERT_TRUE(add(c, "1.05.0123.4", "G", "Drei", {2, 11, 13}, app));
    // 840 elements make a record of 92 + 420 = 512 bytes, exactly one slot unit, and yet it takes
    // 1024. The slot size is the next multiple of 512 above the record size, even when that size
    // is already a multiple.
    ASSERT_TRUE(add(c, "1.05.0124.0", "G", "Lang", Bytes(840, 9)));
    ASSERT_TRUE(add(c, "1.05.0125.0", "G", "Zwei", {5, 6}));
    ASSERT_EQ(OPX_WriteLightSeqDB(c, nullptr), 1) << lastText();
    const Bytes sdir = image(dev, kSeqDir, 30000);
    // Directory order: Drei, Lang, Zwei; slots 512, 1024, 512 from the first aligned offset.
    EXPECT_EQ(seqOffset(sdir, 0), kFirstRecord);
    EXPECT_EQ(seqOffset(sdir, 1), kFirstRecord + 512);
    EXPECT_EQ(seqOffset(sdir, 2), kFirstRecord + 1536);
    EXPECT_EQ(common::le16(&sdir[24]), 3);
    const Bytes rec = image(dev, kFirstRecord, 512);
    EXPECT_EQ(common::le16(&rec[16]), 3);
    EXPECT_EQ(common::le16(&rec[18]), 92);
    EXPECT_EQ(common::le32(&rec[20]), 10501234u);
    EXPECT_EQ(int32_t(common::le32(&rec[24])), 1234567890);
    EXPECT_EQ(Bytes(rec.begin() + 28, rec.begin() + 92), app);
    // The first element of a pair goes into the low four bits: 2 and 11 give 0xB2. With an odd
    // count the last byte keeps its upper half zero, so the stored length has to tell the reader
    // where to stop.
    EXPECT_EQ(rec[92], 2 | (11 << 4));
    EXPECT_EQ(rec[93], 13);
    EXPECT_EQ(rec[94], 0);  // the record is 94 bytes; the rest of the slot stays empty
    const Bytes two = image(dev, uint32_t(kFirstRecord + 1536 + 92), 2);
    EXPECT_EQ(two, (Bytes{5 | (6 << 4), 0}));

    OPX_CONNECTION fresh = connectAt(0x1011);
    ASSERT_EQ(OPX_ReadLightSeqDB(fresh, nullptr), 1) << lastText();
    EXPECT_EQ(elementsOf(fresh, "1.05.0123.4"), (Bytes{2, 11, 13}));
    int32_t when = 0;
    ASSERT_EQ(OPX_GetLightSeqTime(fresh, "1.05.0123.4", &when), 1);
    EXPECT_EQ(when, 1234567890);
}

// The order makes an interrupted write detectable. The header is zeroed first, so the image is
// invalid while records and directories change, and the real header goes out once they are in
// place. Directory entries, group links and header tables are then checked against each other.
TEST_F(LightSeq, WriteDestroysTheHeaderFirstAndWritesItLast) {
    int32_t dev = 0;
    OPX_CONNECTION c = readSample(dev);
    ASSERT_TRUE(add(c, "1.05.0003.0", "Bäume", "Neu", {7, 7, 7}));
    bus().clearTrace();
    int32_t progress = -1;
    ASSERT_EQ(OPX_WriteLightSeqDB(c, &progress), 1) << lastText();
    EXPECT_EQ(progress, 100);
    // The new record goes behind the three existing ones; they are not written again.
    const int32_t newAt = kFirstRecord + 3 * 512 + 512;
    EXPECT_EQ(flashRequests(dev), (std::vector<Req>{{2, kImageBase, 85},
                                                    {2, kImageBase + uint32_t(newAt), 512},
                                                    {2, kImageBase + 1024, 30000},
                                                    {2, kImageBase + kSeqDir, 30000},
                                                    {2, kImageBase, 85}}));
    // The device receives data in blocks of up to 64 bytes, so the 85 header bytes arrive as 64 +
    // 21. This checks that the first header write really carries zeros, which the request list
    // with its addresses and lengths cannot show.
    const std::vector<Bytes> blocks = etpWriteData(dev);
    // Task and command writes first (2 bytes each), then the 85 zero bytes in two blocks.
    size_t i = 0;
    while (i < blocks.size() && blocks[i].size() == 2) ++i;
    ASSERT_LT(i + 1, blocks.size());
    EXPECT_EQ(blocks[i], Bytes(64, 0));
    EXPECT_EQ(blocks[i + 1], Bytes(21, 0));
    EXPECT_EQ(stores(dev).task(), 1);

    // The header starts with the bytes 0 to 15, and byte 84 is chosen so that the sum of the 85
    // bytes is 0 modulo 256.
    const Bytes header = image(dev, 0, 85);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(header[size_t(k)], k);
    EXPECT_EQ(common::sum8(header.data(), 85), 0);
    const Bytes sdir = image(dev, kSeqDir, 30000);
    // Group 1.05 sorted by name: Eiche, M]ller ("Müller"), Neu; then 2.03 Herz.
    EXPECT_EQ(dirName(sdir, 0), "Eiche");
    EXPECT_EQ(dirName(sdir, 1), "M]ller");
    EXPECT_EQ(dirName(sdir, 2), "Neu");
    EXPECT_EQ(dirName(sdir, 3), "Herz");
    EXPECT_EQ(seqOffset(sdir, 0), kFirstRecord);
    EXPECT_EQ(seqOffset(sdir, 1), kFirstRecord + 512);
    EXPECT_EQ(seqOffset(sdir, 2), newAt);
    // Herz moved from the third to the fourth directory entry, but its record stayed where it was.
    // Directory order and record order are independent, which is why adding a name in the middle
    // costs one record write.
    EXPECT_EQ(seqOffset(sdir, 3), kFirstRecord + 1024);
    // Letter counters: forward 0, 1, 1 within 1.05 (E, M, N), 0 for 2.03; backward the mirror.
    EXPECT_EQ(common::le16(&sdir[28]), 0);
    EXPECT_EQ(common::le16(&sdir[30 + 28]), 1);
    EXPECT_EQ(common::le16(&sdir[60 + 28]), 1);
    EXPECT_EQ(common::le16(&sdir[90 + 28]), 0);
    EXPECT_EQ(common::le16(&sdir[26]), 1);
    EXPECT_EQ(common::le16(&sdir[30 + 26]), 1);
    EXPECT_EQ(common::le16(&sdir[60 + 26]), 0);
    EXPECT_EQ(common::le16(&sdir[90 + 26]), 0);
    const Bytes gdir = image(dev, 1024, 30000);
    EXPECT_EQ(dirName(gdir, 0), "B[ume");
    // A group entry links to its first sequence entry by image offset and gives the count. Three
    // entries of 30 bytes precede those of 2.03, hence kSeqDir + 90.
    EXPECT_EQ(common::le32(&gdir[20]), kSeqDir);
    EXPECT_EQ(common::le16(&gdir[24]), 3);
    EXPECT_EQ(dirName(gdir, 1), "K\\rper");
    EXPECT_EQ(common::le32(&gdir[30 + 20]), kSeqDir + 90);
    EXPECT_EQ(common::le16(&gdir[30 + 24]), 1);
    // The header has two tables indexed by the first ID digit: 4-byte offsets of the type's first
    // group entry from byte 24, and 2-byte group counts from byte 64. Type 1 is found at 24 + 4
    // and 64 + 2, type 2 at 24 + 8 and 64 + 4.
    EXPECT_EQ(common::le32(&header[24 + 4]), 1024u);
    EXPECT_EQ(common::le16(&header[64 + 2]), 1);
    EXPECT_EQ(common::le32(&header[24 + 8]), 1024u + 30);
    EXPECT_EQ(common::le16(&header[64 + 4]), 1);

    // A second write sends no record: nothing is pending any more.
    bus().clearTrace();
    ASSERT_EQ(OPX_WriteLightSeqDB(c, nullptr), 1);
    EXPECT_EQ(flashRequests(dev).size(), 4u);
}

// Covers a write that is too large for one data request, and then one in which old and new records
// are mixed. A record of 2000 elements has 92 + 1000 = 1092 bytes and takes a 1536-byte slot.
TEST_F(LightSeq, LargeWritesUseSeveralBlocks) {
    int32_t dev = 0;
    OPX_CONNECTION c = plugIn("korvex-k10", dev);
    ASSERT_EQ(OPX_ClearLightSeqDB(c), 1);
    // Counting from 1000 gives the names equal width, so that name order and number order agree.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(add(c, "2.10." + std::to_string(i) + ".0", "G", "s" + std::to_string(1000 + i),
                        Bytes(2000, uint8_t(i % 16))));
    bus().clearTrace();
    ASSERT_EQ(OPX_WriteLightSeqDB(c, nullptr), 1) << lastText();
    std::vector<Req> data;
    // Keeps the record writes and drops those for the header and the directories, which lie below
    // the data area.
    for (const Req &r : flashRequests(dev))
        if (r.address >= kImageBase + kDataStart) data.push_back(r);
    ASSERT_EQ(data.size(), 4u);  // 66 + 66 + 66 + 2 slots of 1536 bytes
    EXPECT_EQ(data[0].length, 66u * 1536);
    EXPECT_EQ(data[3].length, 2u * 1536);
    EXPECT_EQ(data[0].address, kImageBase + kFirstRecord);
    // Slots follow one another without a gap inside a request, but the next request starts at the
    // first 512 boundary strictly above the previous end, which adds 512 bytes.
    EXPECT_EQ(data[1].address, data[0].address + 66 * 1536 + 512);

    // Every second sequence replaced, so their new records go behind the existing ones.
    for (int i = 0; i < 200; i += 2)
        ASSERT_TRUE(
            add(c, "2.10." + std::to_string(i) + ".0", "G", "n" + std::to_string(1000 + i), Bytes(1999, 3)));
    ASSERT_EQ(OPX_WriteLightSeqDB(c, nullptr), 1) << lastText();
    OPX_CONNECTION fresh = connectAt(0x1011);
    ASSERT_EQ(OPX_ReadLightSeqDB(fresh, nullptr), 1) << lastText();  // the reader checks for overlaps
    // 200 sequences plus one type line and one group line.
    EXPECT_EQ(list(fresh).size(), 202u);
    // Both sequences consist of the value 3, as 3 % 16 is 3, so it is the length that tells the
    // replaced record (1999) from the old one (2000).
    EXPECT_EQ(elementsOf(fresh, "2.10.0002"), Bytes(1999, 3));
    EXPECT_EQ(elementsOf(fresh, "2.10.0003"), Bytes(2000, 3));
}

// A transfer error must not lose the user's data or leave wrong positions in memory. Sequences get
// their offsets during a write, and one that fails has to take them back, or the retry would treat
// unwritten records as present.
TEST_F(LightSeq, FailedWriteLeavesSequencesPendingAtOffsetZero) {
    int32_t dev = 0;
    OPX_CONNECTION c = readSample(dev);
    ASSERT_TRUE(add(c, "1.05.0003.0", "Bäume", "Neu", {7, 7, 7}));
    ASSERT_TRUE(add(c, "2.03.0005.0", "Körper", "Auch neu", {1}));
    // The device aborts the transfer after the first block of the zero block over the header (the
    // first block of the write with a successor): the write ends at once with 6009.
    stores(dev).faults().status(sim::StatusPoint::WriteBlock, 'L', 1);
    EXPECT_EQ(OPX_WriteLightSeqDB(c, nullptr), 0);
    EXPECT_EQ(lastError(), 6009);
    EXPECT_EQ(stores(dev).task(), 0);  // not handed back after a failing transfer
    // Memory is as before: the listing and the data are unchanged.
    EXPECT_EQ(list(c).size(), 9u);
    EXPECT_EQ(elementsOf(c, "1.05.0003.0"), (Bytes{7, 7, 7}));
    // The device holds no valid header now.
    OPX_CONNECTION other = connectAt(0x1011);
    EXPECT_EQ(OPX_ReadLightSeqDB(other, nullptr), 0);
    EXPECT_EQ(lastError(), 8004);

    // The next write places the pending records where the first would have: their offsets were
    // put back to 0 and no phantom record blocks the space.
    stores(dev).faults().clear();
    bus().clearTrace();
    ASSERT_EQ(OPX_WriteLightSeqDB(c, nullptr), 1) << lastText();
    const std::vector<Req> reqs = flashRequests(dev);
    ASSERT_EQ(reqs.size(), 5u);
    // Both pending records go out in one request of two 512-byte slots. The address is the one a
    // single new record gets after the three of the sample, so the failed attempt used up no
    // space.
    EXPECT_EQ(reqs[1], (Req{2, kImageBase + uint32_t(kFirstRecord + 4 * 512), 1024}));
    ASSERT_EQ(OPX_ReadLightSeqDB(other, nullptr), 1) << lastText();
    EXPECT_EQ(list(other), list(c));
    EXPECT_EQ(elementsOf(other, "1.05.0002.1"), (Bytes{13, 0, 5, 9, 2}));  // an old record, kept
}

// With verification every written block is read back before the header goes out: a device that
// kept other bytes leaves a database that reads as damaged, and the write fails with its own
// error. A write whose blocks all arrived but whose hand-back failed says that, and its sequences
// are no longer pending.
TEST_F(LightSeq, VerificationAndAFailedHandBack) {
    int32_t dev = 0;
    OPX_CONNECTION c = readSample(dev);
    ASSERT_TRUE(add(c, "1.05.0003.0", "Bäume", "Neu", {7, 7, 7}));
    ASSERT_EQ(OPX_SetWriteVerify(1), 1);
    stores(dev).setBadWrites(1000);  // a flash that keeps failing: the second attempt fails too
    EXPECT_EQ(OPX_WriteLightSeqDB(c, nullptr), 0);
    EXPECT_EQ(lastError(), 8008);
    stores(dev).setBadWrites(0);
    EXPECT_EQ(
        lastText(),
        "OPX: Die Sequenzdatenbank des Gerätes stimmt nach dem Schreiben nicht mit den gesendeten Daten "
        "überein.");
    EXPECT_EQ(stores(dev).task(), 1);
    OPX_CONNECTION other = connectAt(0x1011);
    EXPECT_EQ(OPX_ReadLightSeqDB(other, nullptr), 0);
    EXPECT_EQ(lastError(), 8004);
    bus().clearTrace();
    stores(dev).setBadWrites(1);  // one bad block is written again and then reads back right
    ASSERT_EQ(OPX_WriteLightSeqDB(c, nullptr), 1) << lastText();
    // Each block is written, then read back (the zero block over the header twice, as it was
    // written twice): the header block last, after its own write.
    const std::vector<Req> reqs = flashRequests(dev);
    ASSERT_EQ(reqs.size(), 12u);
    EXPECT_EQ(reqs[4], (Req{1, kImageBase, 85}));
    EXPECT_EQ(reqs[5], (Req{2, kImageBase, 85}));
    EXPECT_EQ(reqs[6], (Req{1, kImageBase, 85}));
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(reqs[6 + i], (Req{1, reqs[i].address, reqs[i].length})) << i;
    EXPECT_EQ(reqs[10], (Req{2, kImageBase, 85}));
    EXPECT_EQ(reqs[11], (Req{1, kImageBase, 85}));
    ASSERT_EQ(OPX_ReadLightSeqDB(other, nullptr), 1) << lastText();
    EXPECT_EQ(list(other), list(c));
    EXPECT_EQ(elementsOf(other, "1.05.0003.0"), (Bytes{7, 7, 7}));

    // The hand-back: cut off after the header's last block reached the device.
    ASSERT_EQ(OPX_SetWriteVerify(0), 1);
    ASSERT_TRUE(add(c, "1.05.0004.0", "Bäume", "Neuer", {1, 2}));
    auto header = [&] {
        const Bytes h = image(dev, 0, 85);
        return Bytes(h.begin() + 64, h.end());
    };
    bus().clearTrace();
    ASSERT_EQ(OPX_WriteLightSeqDB(c, nullptr), 1);  // dry run, then the same write again
    const uint64_t through = hostBytesThroughBlock(dev, header());
    ASSERT_GT(through, 0u);
    ASSERT_TRUE(add(c, "1.05.0004.0", "Bäume", "Neuer", {1, 2}));
    bus().clearTrace();
    stores(dev).faults().unplugAfter(through + 1, sim::Dir::HostToDevice);
    EXPECT_EQ(OPX_WriteLightSeqDB(c, nullptr), 0);
    EXPECT_EQ(lastError(), 8007);
    EXPECT_EQ(lastText(),
              "OPX: Die Sequenzdatenbank wurde geschrieben, das Gerät konnte danach aber nicht in den "
              "Normalbetrieb zurückgesetzt werden.");
    ASSERT_EQ(OPX_CloseConnection(c), 1);
    ASSERT_EQ(OPX_CloseConnection(other), 1);
    ASSERT_TRUE(bus().replug(dev));
    OPX_CONNECTION fresh = connectAt(0x1011);
    ASSERT_EQ(OPX_ReadLightSeqDB(fresh, nullptr), 1) << lastText();
    EXPECT_EQ(elementsOf(fresh, "1.05.0004.0"), (Bytes{1, 2}));
}

// Order 0 sorts by ID and 2 by name, 1 and 3 are their exact reversals, and another value such as
// 7 acts like 3. In the reversed orders a type or group line follows the lines below it.
TEST_F(LightSeq, ListingPatternsAndOrders) {
    int32_t dev = 0;
    OPX_CONNECTION c = plugIn("korvex-k10", dev);
    ASSERT_TRUE(add(c, "1.05.0001.0", "Bäume", "Zeder", {}));
    ASSERT_TRUE(add(c, "1.05.0002.0", "Bäume", "Ahorn", {}));
    ASSERT_TRUE(add(c, "1.02.0123.3", "Kräuter", "Minze", {}));
    ASSERT_TRUE(add(c, "2.03.0123.5", "Arme", "Links", {}));
    ASSERT_TRUE(add(c, "2.03.0007.1", "Arme", "Beide", {}));

    EXPECT_EQ(list(c, "1.*.x.x"),
              (std::vector<Listed>{
                  {1, "1.x.x.x", "Substanz"}, {2, "1.02.x.x", "Kräuter"}, {2, "1.05.x.x", "Bäume"}}));
    // Sorting by name applies to groups and sequences. Types stay in numeric order, so Substanz
    // still comes before Mensch.
    const std::vector<Listed> byName = list(c, "*.*.*.*", 2);
    EXPECT_EQ(byName, (std::vector<Listed>{{1, "1.x.x.x", "Substanz"},
                                           {2, "1.05.x.x", "Bäume"},
                                           {3, "1.05.0002.0", "Ahorn"},
                                           {3, "1.05.0001.0", "Zeder"},
                                           {2, "1.02.x.x", "Kräuter"},
                                           {3, "1.02.0123.3", "Minze"},
                                           {1, "2.x.x.x", "Mensch"},
                                           {2, "2.03.x.x", "Arme"},
                                           {3, "2.03.0007.1", "Beide"},
                                           {3, "2.03.0123.5", "Links"}}));
    EXPECT_EQ(list(c, "*.*.*.*", 3), std::vector<Listed>(byName.rbegin(), byName.rend()));
    const std::vector<Listed> byId = list(c, "*.*.*.*", 0);
    EXPECT_EQ(byId.front(), (Listed{1, "1.x.x.x", "Substanz"}));
    EXPECT_EQ(byId[1], (Listed{2, "1.02.x.x", "Kräuter"}));
    EXPECT_EQ(list(c, "*.*.*.*", 1), std::vector<Listed>(byId.rbegin(), byId.rend()));
    EXPECT_EQ(list(c, "*.*.*.*", 7), std::vector<Listed>(byName.rbegin(), byName.rend()));
    // A sequence number in field 3 matches across groups; groups match on their two fields.
    EXPECT_EQ(list(c, "*.*.123.*", 0), (std::vector<Listed>{{1, "1.x.x.x", "Substanz"},
                                                            {2, "1.02.x.x", "Kräuter"},
                                                            {3, "1.02.0123.3", "Minze"},
                                                            {2, "1.05.x.x", "Bäume"},
                                                            {1, "2.x.x.x", "Mensch"},
                                                            {2, "2.03.x.x", "Arme"},
                                                            {3, "2.03.0123.5", "Links"}}));
    EXPECT_EQ(list(c, "2.03.7.1", 0),
              (std::vector<Listed>{
                  {1, "2.x.x.x", "Mensch"}, {2, "2.03.x.x", "Arme"}, {3, "2.03.0007.1", "Beide"}}));
    EXPECT_EQ(list(c, "X.*.*.*", 0), std::vector<Listed>{});
    EXPECT_EQ(list(c, "", 0), std::vector<Listed>{});
    // Without an entry at the cursor the getters answer empty values.
    EXPECT_STREQ(OPX_LightSeqEntryID(c), "");
    EXPECT_EQ(OPX_LightSeqEntryType(c), 0);
    // A listing is a snapshot: later changes do not show until the next examine.
    ASSERT_EQ(OPX_ExamineLightSeqDB(c, "2.*.*.*", 0), 1);
    ASSERT_EQ(OPX_DeleteLightSeqGroup(c, "2.03"), 1);
    int n = 0;
    while (OPX_NextLightSeq(c)) ++n;
    EXPECT_EQ(n, 4);
}

// Cursor, sort order and database belong to the connection. Stepping two listings in turn would
// mix up their entries if any of these were shared.
TEST_F(LightSeq, TwoConnectionsListTheirOwnEntries) {
    int32_t devA = 0, devB = 0;
    OPX_CONNECTION a = plugIn("korvex-k10", devA, 0x1011);
    OPX_CONNECTION b = plugIn("korvex-k30", devB, 0x1012);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    ASSERT_TRUE(add(a, "1.01.0001.0", "A", "a1", {}));
    ASSERT_TRUE(add(b, "3.01.0001.0", "B", "b1", {}));
    ASSERT_TRUE(add(a, "1.01.0002.0", "A", "a2", {}));
    ASSERT_EQ(OPX_ExamineLightSeqDB(a, "*.*.*.*", 1), 1);
    ASSERT_EQ(OPX_ExamineLightSeqDB(b, "*.*.*.*", 0), 1);
    std::vector<std::string> seenA, seenB;
    bool moreA = true, moreB = true;
    while (moreA || moreB) {  // interleaved
        // Once a listing has ended its flag stops further calls, so the longer one can finish
        // without stepping the other beyond its end.
        if (moreA && (moreA = OPX_NextLightSeq(a) == 1)) seenA.push_back(OPX_LightSeqEntryID(a));
        if (moreB && (moreB = OPX_NextLightSeq(b) == 1)) seenB.push_back(OPX_LightSeqEntryID(b));
    }
    EXPECT_EQ(seenA, (std::vector<std::string>{"1.01.0002.0", "1.01.0001.0", "1.01.x.x", "1.x.x.x"}));
    EXPECT_EQ(seenB, (std::vector<std::string>{"3.x.x.x", "3.01.x.x", "3.01.0001.0"}));
    EXPECT_EQ(OPX_FinishLightSeqDB(a), 1);
    EXPECT_EQ(OPX_NextLightSeq(a), 0);
}

// The getters check their arguments before they go to the device, and what the directories already
// supply needs no connection.
TEST_F(LightSeq, GetOperationsAndTheirErrors) {
    int32_t dev = 0;
    OPX_CONNECTION c = readSample(dev);
    uint8_t buf[64] = {};
    int32_t t = 0;
    EXPECT_EQ(OPX_GetLightSeqLen(c, "1.05.0009.0"), 0);
    EXPECT_EQ(lastError(), 8006);
    EXPECT_EQ(lastText(), "OPX: Die angegebene Photonensequenz-ID wurde nicht gefunden.");
    EXPECT_EQ(OPX_GetLightSeqData(c, "1.05.0009.0", buf), 0);
    EXPECT_EQ(lastError(), 8006);
    EXPECT_EQ(OPX_GetLightSeqTime(c, "", &t), 0);
    EXPECT_EQ(lastError(), 8006);
    EXPECT_EQ(OPX_GetLightSeqAppData(c, "1.05.0001.0", buf, 65), 0);
    EXPECT_EQ(lastError(), 8003);
    bus().clearTrace();
    // Eiche's record has not been loaded at this point, so the empty trace shows that a request
    // for nothing succeeds without fetching it. The element getter has no length argument and
    // refuses a null buffer.
    EXPECT_EQ(OPX_GetLightSeqAppData(c, "1.05.0001.0", nullptr, 64), 1);  // nothing to copy
    EXPECT_EQ(OPX_GetLightSeqAppData(c, "1.05.0001.0", buf, 0), 1);
    EXPECT_TRUE(hostBytes(dev).empty());
    EXPECT_EQ(OPX_GetLightSeqData(c, "1.05.0001.0", nullptr), 0);
    EXPECT_EQ(lastError(), 1017);

    // Loading needs a connected device; the length comes from memory.
    ASSERT_EQ(OPX_DeviceReset(c), 1);
    EXPECT_EQ(OPX_GetLightSeqLen(c, "1.05.0001.0"), 3);
    EXPECT_EQ(OPX_GetLightSeqData(c, "1.05.0001.0", buf), 0);
    EXPECT_EQ(lastError(), 6);
    EXPECT_EQ(OPX_ReadLightSeqDB(c, nullptr), 0);
    EXPECT_EQ(lastError(), 6);
    EXPECT_EQ(OPX_WriteLightSeqDB(c, nullptr), 0);
    EXPECT_EQ(lastError(), 6);
}

// Separates three failures: 5 for a model without this database, 1002 for an unknown handle and 2
// after the library's state was reset. Getters that return text give an empty string, not a null
// pointer.
TEST_F(LightSeq, DevicesWithoutDatabaseAndBadHandles) {
    int32_t dev = 0;
    OPX_CONNECTION c = plugIn("korvex-k40d", dev);
    ASSERT_NE(c, 0u) << lastText();
    const uint8_t el = 1;
    EXPECT_EQ(OPX_AddLightSeq(c, "1.01.0001.0", "G", "n", &el, 1, nullptr, 0), 0);
    EXPECT_EQ(lastError(), 5);
    EXPECT_EQ(OPX_ReadLightSeqDB(c, nullptr), 0);
    EXPECT_EQ(lastError(), 5);
    EXPECT_EQ(OPX_WriteLightSeqDB(c, nullptr), 0);
    EXPECT_EQ(lastError(), 5);
    EXPECT_EQ(OPX_ExamineLightSeqDB(0x1234, "*.*.*.*", 0), 0);
    EXPECT_EQ(lastError(), 1002);
    EXPECT_STREQ(OPX_LightSeqEntryName(0x1234), "");
    EXPECT_EQ(OPX_GetLightSeqLen(0, "1.01.0001.0"), 0);
    EXPECT_EQ(lastError(), 1002);
    opx::resetForTests();
    EXPECT_EQ(OPX_ClearLightSeqDB(c), 0);
    EXPECT_EQ(lastError(), 2);
}

TEST_F(LightSeq, ForeignLayoutRecordsAreMovedOutOfTheDirectoryArea) {
    // A database whose directories lie elsewhere and whose records sit where this library puts
    // its directories: writing must not overwrite them.
    int32_t dev = 0;
    OPX_CONNECTION c = plugIn("korvex-k10", dev);
    Bytes img(200000, 0);
    for (int i = 0; i < 16; ++i) img[size_t(i)] = uint8_t(i);
    // The directories at 100000 and 140000 need 30000 bytes each and do not overlap, so the reader
    // accepts them. The record at 2048 lies inside 1024 to 31023, where the write puts its group
    // directory.
    const uint32_t gAt = 100000, sAt = 140000, recAt = 2048;
    common::putLe32(&img[16], gAt);
    common::putLe32(&img[20], sAt);
    common::putLe32(&img[gAt], 10500000);
    std::memcpy(&img[gAt + 4], "Fremd", 5);
    common::putLe32(&img[sAt], 10500010);
    std::memcpy(&img[sAt + 4], "Alt", 3);
    common::putLe32(&img[sAt + 20], recAt);
    common::putLe16(&img[sAt + 24], 4);
    std::memcpy(&img[recAt], "Alt", 3);
    common::putLe16(&img[recAt + 16], 4);
    common::putLe16(&img[recAt + 18], 92);
    common::putLe32(&img[recAt + 20], 10500010);
    // The low half comes first, so 0x21 and 0x43 hold the elements 1, 2, 3, 4.
    img[recAt + 92] = 0x21;
    img[recAt + 93] = 0x43;
    img[84] = common::negSum8(img.data(), 84);
    putImage(dev, img);
    ASSERT_EQ(OPX_ReadLightSeqDB(c, nullptr), 1) << lastText();
    // The record has to be fetched before the new group directory covers its old place. It then
    // moves to the first regular slot, and the checks below find both its elements and its new
    // offset.
    ASSERT_EQ(OPX_WriteLightSeqDB(c, nullptr), 1) << lastText();
    OPX_CONNECTION fresh = connectAt(0x1011);
    ASSERT_EQ(OPX_ReadLightSeqDB(fresh, nullptr), 1) << lastText();
    EXPECT_EQ(elementsOf(fresh, "1.05.0001.0"), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(common::le32(image(dev, kSeqDir + 20, 4).data()), uint32_t(kFirstRecord));
}

// Closing releases the loaded database and the open listing together. A later step with the old
// handle reports an unknown connection instead of continuing the snapshot.
TEST_F(LightSeq, ClosingTheConnectionDropsItsStores) {
    int32_t dev = 0;
    OPX_CONNECTION c = readSample(dev);
    ASSERT_EQ(OPX_ExamineLightSeqDB(c, "*.*.*.*", 0), 1);
    EXPECT_GT(opx::lightSeqRecordsHeld(c), 0u);
    ASSERT_EQ(OPX_CloseConnection(c), 1);
    EXPECT_EQ(opx::lightSeqRecordsHeld(c), 0u);
    EXPECT_EQ(OPX_NextLightSeq(c), 0);
    EXPECT_EQ(lastError(), 1002);
}

}  // namespace
