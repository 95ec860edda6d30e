// The local sequence store on disk: catalogue index, local index and group files below the
// program directory, with the messages and results of their operations.
#include "core/catalogue_store.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "catalogue_support.h"
#include "core/base64.h"

namespace {

using wbtest::readFile;
using wbtest::writeFile;

// Runs a CatalogueStore against real files in a temporary program directory. A test puts files
// below PSD or Temp, calls a read, write or import, and then compares the store's lists, the bytes
// on disk and the messages collected in env. Reads fill lists held by the store, and writes and
// imports work from those lists, so the order of calls within a test matters. A failed read must
// leave the earlier list as it was. The written headers are expected with the constant stamp
// 1800000000, which holds only while the environment supplies a fixed time.
class CatalogueStoreTest : public ::testing::Test {
protected:
    wbtest::ProgramEnv env;
    // Must stay declared after env: members are initialised in order of declaration, and the store
    // is built from env.services.
    wb::CatalogueStore store{env.services};

    // Writes a group file with CRLF line ends. The header always stays plain text; coded decides
    // whether the lines after it are Base64, as in V2.25 files, or plain, as in V2.1 files.
    // Passing lines that are not Base64 with coded false under a V2.25 header gives a damaged
    // file.
    void putGroup(const std::string &rel, const std::string &header, const std::vector<std::string> &lines,
                  bool coded) {
        std::string s = header + "\r\n";
        for (const auto &l : lines) s += (coded ? wb::base64Encode(l) : l) + "\r\n";
        writeFile(env.path(rel), s);
    }
};

TEST_F(CatalogueStoreTest, ReadsTheGeneratedCatalogueIndex) {
    tools::SampleSiteOptions o;
    o.sequences = 120;
    auto cat = tools::makeCatalogue(o);
    writeFile(env.path("PSD/KSQ_index.dat"), tools::catalogueIndexBytes(cat));
    ASSERT_TRUE(store.Read_KSQindex());
    EXPECT_EQ(store.indexHeader(), "KSQ #V2.25#1793613600");
    EXPECT_EQ(store.media(), cat.media);
    ASSERT_EQ(store.groups().size(), cat.groups.size());
    EXPECT_EQ(store.groups()[13], "4.01.Bäume");
    ASSERT_EQ(store.sequences().size(), 120u);
    const auto &first = cat.groups[0].sequences[0];
    // The store keeps a sequence as one text, with id, name and indications joined by dots.
    EXPECT_EQ(store.sequences()[0], first.id + "." + first.name + "." + first.indications);
}

// A failed read must not leave half-filled lists: the old entries stay, whether the file is
// missing, has a foreign header, or has a valid header with an unreadable rest. None of these
// failures shows a message.
TEST_F(CatalogueStoreTest, MissingOrDamagedIndexKeepsTheLists) {
    store.media() = {"1 Substanz"};
    store.sequences() = {"1.01.0001.1.A.B"};
    EXPECT_FALSE(store.Read_KSQindex());  // missing
    // The second literal is split after \x04 because the hex escape would otherwise also take in
    // the digit 1 that follows.
    for (std::string bytes : {std::string("<html>"), std::string("KSQ #V2.25#5\r\n\x04"
                                                                 "1 Substanz\r\n")}) {
        writeFile(env.path("PSD/KSQ_index.dat"), bytes);
        EXPECT_FALSE(store.Read_KSQindex());
        EXPECT_EQ(store.media(), std::vector<std::string>{"1 Substanz"});
        EXPECT_EQ(store.sequences(), std::vector<std::string>{"1.01.0001.1.A.B"});
    }
    EXPECT_TRUE(env.messages.shown.empty());
}

TEST_F(CatalogueStoreTest, EmptyCountsGiveThreeEmptyLists) {
    store.media() = {"old"};
    // The length is given because a string built from the bare literal would end at the first zero
    // byte. The 23 bytes are 14 for the header line with its CRLF and 9 zero bytes.
    writeFile(env.path("PSD/KSQ_index.dat"), std::string("KSQ #V2.25#5\r\n\0\0\0\0\0\0\0\0\0", 23));
    ASSERT_TRUE(store.Read_KSQindex());
    EXPECT_TRUE(store.media().empty());
    EXPECT_TRUE(store.groups().empty());
    EXPECT_TRUE(store.sequences().empty());
}

// The result tells three states apart: 0 for no file, -1 for a file without a valid header, and 1
// for a file that was read. After -1 the list in memory is still the one set before the call.
TEST_F(CatalogueStoreTest, LocalIndexResults) {
    EXPECT_EQ(store.Read_LocalIndexKSQ(), 0);
    writeFile(env.path("PSD/LocalIndexKSQ.dat"), "garbage\r\n1.01.0001.1\r\n");
    store.localIndex() = {"2.01.0001.5"};
    EXPECT_EQ(store.Read_LocalIndexKSQ(), -1);
    EXPECT_EQ(store.localIndex(), std::vector<std::string>{"2.01.0001.5"});
    writeFile(env.path("PSD/LocalIndexKSQ.dat"), "KSQ #V2.25#1\r\n1.01.0001.1@10100011.rtf\r\n");
    EXPECT_EQ(store.Read_LocalIndexKSQ(), 1);
    EXPECT_EQ(store.localIndex(), std::vector<std::string>{"1.01.0001.1@10100011.rtf"});
}

TEST_F(CatalogueStoreTest, WritesTheLocalIndexWithHeaderAndCrLf) {
    store.localIndex() = {"1.07.0001.3@10700013.rtf", "4.01.0002.9"};
    ASSERT_TRUE(store.Write_LocalIndexKSQ());
    EXPECT_EQ(readFile(env.path("PSD/LocalIndexKSQ.dat")),
              "KSQ #V2.25#1800000000\r\n1.07.0001.3@10700013.rtf\r\n4.01.0002.9\r\n");
    // Cleared first, so that the entries compared below can only have come from the file.
    store.localIndex().clear();
    EXPECT_EQ(store.Read_LocalIndexKSQ(), 1);
    EXPECT_EQ(store.localIndex(), (std::vector<std::string>{"1.07.0001.3@10700013.rtf", "4.01.0002.9"}));
    // A fresh, empty local index (first start).
    store.localIndex().clear();
    ASSERT_TRUE(store.Write_LocalIndexKSQ());
    // An empty list still gives a file with its header line, so the next read finds a valid index
    // and not a missing one.
    EXPECT_EQ(readFile(env.path("PSD/LocalIndexKSQ.dat")), "KSQ #V2.25#1800000000\r\n");
}

TEST_F(CatalogueStoreTest, FailedWriteLeavesTheOldLocalIndex) {
    writeFile(env.path("PSD/LocalIndexKSQ.dat"), "KSQ #V2.25#1\r\n1.01.0001.1\r\n");
    // The new file cannot be created where a folder of that name stands.
    std::filesystem::create_directory(env.path("PSD/LocalIndexKSQ.dat.new"));
    // This entry differs from the one on disk, so a write that touched the old file before failing
    // would show in the comparison.
    store.localIndex() = {"9.99.9999.9"};
    EXPECT_FALSE(store.Write_LocalIndexKSQ());
    EXPECT_EQ(readFile(env.path("PSD/LocalIndexKSQ.dat")), "KSQ #V2.25#1\r\n1.01.0001.1\r\n");
    // No PSD folder at all.
    std::filesystem::remove_all(env.path("PSD"));
    EXPECT_FALSE(store.Write_LocalIndexKSQ());
}

// The header's version decides how lines are read: V2.1 lines are plain and V2.25 lines are
// Base64. Writing always produces V2.25, so an old file is converted the first time it is saved.
TEST_F(CatalogueStoreTest, GroupFileV21IsWrittenBackAsV225Base64) {
    std::vector<std::string> lines = {"30100015;0;SeqLen=2;6;4;", "30100022;1;SeqLen=1;3;"};
    putGroup("PSD/301.psd", "KSQ #V2.1#1700000000", lines, false);
    ASSERT_EQ(store.Read_GroupFile("301"), 1);
    EXPECT_EQ(store.groupLines(), lines);
    ASSERT_TRUE(store.Write_GroupFile("301"));
    EXPECT_EQ(readFile(env.path("PSD/301.psd")), "KSQ #V2.25#1800000000\r\n" + wb::base64Encode(lines[0]) +
                                                     "\r\n" + wb::base64Encode(lines[1]) + "\r\n");
    store.groupLines().clear();
    ASSERT_EQ(store.Read_GroupFile("301"), 1);
    EXPECT_EQ(store.groupLines(), lines);
}

TEST_F(CatalogueStoreTest, GroupFileResultsAndMessages) {
    store.groupLines() = {"kept"};
    // A missing group file gives 0 without a message; the count of two messages further down
    // covers just the two damaged files.
    EXPECT_EQ(store.Read_GroupFile("101"), 0);
    putGroup("PSD/101.psd", "KSQ #X", {"x"}, false);
    EXPECT_EQ(store.Read_GroupFile("101"), -1);
    putGroup("PSD/102.psd", "KSQ #V2.25#1", {"not base64!"}, false);
    EXPECT_EQ(store.Read_GroupFile("102"), -1);
    EXPECT_EQ(store.groupLines(), std::vector<std::string>{"kept"});
    ASSERT_EQ(env.messages.shown.size(), 2u);
    EXPECT_EQ(env.messages.shown[0].title, "Fehler!");
    EXPECT_EQ(env.messages.shown[0].text, "Datei 101.psd fehlerhaft!");
    EXPECT_EQ(env.messages.shown[0].icon, wb::MsgIcon::Error);
    EXPECT_EQ(env.messages.shown[1].text, "Datei 102.psd fehlerhaft!");
    // A group code that is not three digits never names a file.
    EXPECT_EQ(store.Read_GroupFile("../LocalIndexKSQ"), 0);
    EXPECT_FALSE(store.Write_GroupFile("../x"));
    // From the PSD folder, "../x" would lead to x.psd in the program directory, so this is where a
    // file would appear if the group code were not checked.
    EXPECT_FALSE(wbtest::exists(env.path("x.psd")));
}

TEST_F(CatalogueStoreTest, OverlongGroupLineIsRefusedAndNothingWritten) {
    store.groupLines() = {"10100013;0;SeqLen=1;" + std::string(2400, '1') + ";"};
    // The 2400 digits make the line too long for a group file. The refusal has to come before the
    // file is created, or a cut-off group file would be left behind.
    EXPECT_FALSE(store.Write_GroupFile("101"));
    EXPECT_FALSE(wbtest::exists(env.path("PSD/101.psd")));
    ASSERT_EQ(env.messages.shown.size(), 1u);
    EXPECT_EQ(env.messages.shown[0].title, "Fehler!");
}

TEST_F(CatalogueStoreTest, DownloadedGroupFileIsReadAndDeleted) {
    putGroup("Temp/107.psd", "KSQ #V2.25#1", {"10700013;0;SeqLen=1;5;"}, true);
    // Reading a download uses it up: the file in Temp is deleted, so the same call below returns
    // 0. Unlike a missing group file in PSD, a missing download does show a message.
    EXPECT_EQ(store.Read_DownloadedGroupFile("107"), 1);
    EXPECT_EQ(store.downloadedGroupLines(), std::vector<std::string>{"10700013;0;SeqLen=1;5;"});
    EXPECT_FALSE(wbtest::exists(env.path("Temp/107.psd")));
    EXPECT_EQ(store.Read_DownloadedGroupFile("107"), 0);
    ASSERT_EQ(env.messages.shown.size(), 1u);
    EXPECT_EQ(env.messages.shown[0].text, "Datei 107.psd konnte nicht geöffnet werden!");
    putGroup("Temp/107.psd", "404 Not Found", {}, false);
    EXPECT_EQ(store.Read_DownloadedGroupFile("107"), -1);
    EXPECT_EQ(env.messages.shown.back().text, "Datei 107.psd fehlerhaft!");
}

TEST_F(CatalogueStoreTest, ImportCreatesTheGroupFileWithExactlyTheImportedLines) {
    std::vector<std::string> download = {"10700013;0;SeqLen=1;5;", "10700021;0;SeqLen=2;6;7;",
                                         "10700039;2;SeqLen=1;9;"};
    putGroup("Temp/107.psd", "KSQ #V2.25#1", download, true);
    store.localIndex() = {"2.01.0001.5"};
    // A catalogue id finds its line once the dots are removed: "1.07.0003.9" selects the line
    // starting with 10700039. Lines follow the order of the requested ids, so download[2] is
    // written before download[0], and 10700021, which was not requested, is left out.
    ASSERT_EQ(store.Import_Sequences("107", {"1.07.0003.9", "1.07.0001.3"}), 1);
    EXPECT_EQ(store.localIndex(), (std::vector<std::string>{"2.01.0001.5", "1.07.0003.9", "1.07.0001.3"}));
    EXPECT_EQ(readFile(env.path("PSD/LocalIndexKSQ.dat")),
              "KSQ #V2.25#1800000000\r\n2.01.0001.5\r\n1.07.0003.9\r\n1.07.0001.3\r\n");
    EXPECT_EQ(readFile(env.path("PSD/107.psd")), "KSQ #V2.25#1800000000\r\n" + wb::base64Encode(download[2]) +
                                                     "\r\n" + wb::base64Encode(download[0]) + "\r\n");
    EXPECT_TRUE(store.downloadedGroupLines().empty());
    EXPECT_FALSE(wbtest::exists(env.path("Temp/107.psd")));
}

TEST_F(CatalogueStoreTest, ImportOfAKnownIdChangesNothingForIt) {
    putGroup("PSD/107.psd", "KSQ #V2.25#1", {"10700013;0;SeqLen=1;5;"}, true);
    // The download carries other data for the known id 10700013. The local line has to win, and
    // the index entry must keep its "@10700013.rtf" ending and not be added a second time; the
    // comparison therefore ignores what follows the "@".
    putGroup("Temp/107.psd", "KSQ #V2.25#1", {"10700013;9;SeqLen=1;1;", "10700021;0;SeqLen=1;2;"}, true);
    store.localIndex() = {"1.07.0001.3@10700013.rtf"};
    ASSERT_EQ(store.Import_Sequences("107", {"1.07.0001.3", "1.07.0002.1"}), 1);
    EXPECT_EQ(store.localIndex(), (std::vector<std::string>{"1.07.0001.3@10700013.rtf", "1.07.0002.1"}));
    EXPECT_EQ(store.groupLines(),
              (std::vector<std::string>{"10700013;0;SeqLen=1;5;", "10700021;0;SeqLen=1;2;"}));
}

// Goes through the failures in turn: 0 when there is no usable download, -2 when the local group
// file is damaged, and -1 when the local index cannot be written. After 0 and -2 the local index
// list is still empty, so no sequence is listed that has no data.
TEST_F(CatalogueStoreTest, ImportResults) {
    // Nothing downloaded.
    EXPECT_EQ(store.Import_Sequences("107", {"1.07.0001.3"}), 0);
    EXPECT_TRUE(store.localIndex().empty());
    // A damaged download adds nothing.
    putGroup("Temp/107.psd", "<html>", {}, false);
    EXPECT_EQ(store.Import_Sequences("107", {"1.07.0001.3"}), 0);
    EXPECT_TRUE(store.localIndex().empty());
    // A damaged local group file is left as it is.
    putGroup("PSD/108.psd", "KSQ #V2.25#1", {"%%%"}, false);
    putGroup("Temp/108.psd", "KSQ #V2.25#1", {"10800010;0;SeqLen=1;5;"}, true);
    EXPECT_EQ(store.Import_Sequences("108", {"1.08.0001.0"}), -2);
    EXPECT_EQ(readFile(env.path("PSD/108.psd")), "KSQ #V2.25#1\r\n%%%\r\n");
    EXPECT_TRUE(store.localIndex().empty());
    // The local index cannot be written.
    std::filesystem::create_directory(env.path("PSD/LocalIndexKSQ.dat.new"));
    // The download itself is in order here, so -1 can only come from the folder that blocks the
    // new local index.
    putGroup("Temp/109.psd", "KSQ #V2.25#1", {"10900019;0;SeqLen=1;5;"}, true);
    EXPECT_EQ(store.Import_Sequences("109", {"1.09.0001.9"}), -1);
}

}  // namespace
