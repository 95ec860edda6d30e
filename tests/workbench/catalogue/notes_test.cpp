// Notes and the removal of local sequences on the local store's files: note files with their
// header, note links in the local index, refused note names, and the questions of the removal.
#include "catalogue/notes.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "catalogue_support.h"
#include "core/catalogue_store.h"
#include "core/ksq_format.h"

using namespace wbtest;

namespace {

// The umlaut is the RTF escape \'fc, so the text is plain ASCII and has the same bytes in a code
// page or in UTF-8. It has no line end of its own, which lets the tests check that none is added.
constexpr const char *kRtf =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}"
    "\\viewkind4\\uc1\\pard\\f0\\fs18 Notiz \\'fc\\par}";

// Most checks read the files back from disk instead of asking the store, so a change made only in
// memory does not pass. Local notes lie in PSD/Notiz, the others in KSQ/Notiz.
class NotesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(env.path("PSD/Notiz"));
        std::filesystem::create_directories(env.path("KSQ/Notiz"));
    }

    // Sets the index in memory and on disk, so both start equal. A failed ASSERT in a helper ends
    // only the helper, not the test that called it.
    void setLocalIndex(const std::vector<std::string> &lines) {
        store.localIndex() = lines;
        ASSERT_TRUE(store.Write_LocalIndexKSQ());
    }

    std::vector<std::string> localIndexFile() const {
        std::vector<std::string> lines = crlfLines(readFile(env.path("PSD/LocalIndexKSQ.dat")));
        // The first line of the file is its header. Without it, position 0 is the first entry,
        // which the tests rely on when they index the result.
        if (!lines.empty()) lines.erase(lines.begin());
        return lines;
    }

    void writeGroup(const std::string &code, const std::vector<std::string> &lines) {
        store.groupLines() = lines;
        ASSERT_TRUE(store.Write_GroupFile(code));
        // The lines are dropped from memory again, so what a removal later finds for the group has
        // to come from the file.
        store.groupLines().clear();
    }

    // Uses EXPECT because gtest's ASSERT macros need a function returning void. Every call
    // therefore also checks that the group file still parses.
    std::vector<std::string> groupFile(const std::string &code) const {
        std::vector<std::string> lines;
        EXPECT_EQ(wb::parseGroupFile(readFile(env.path("PSD/" + code + ".psd")), lines), wb::GroupParse::Ok);
        return lines;
    }

    // Every file below the program directory.
    size_t fileCount() const {
        size_t n = 0;
        // Directories are walked but not counted, since is_regular_file() adds 1 or 0. Equal
        // counts before and after a call mean that no file was left behind or lost on balance.
        for (const auto &e : std::filesystem::recursive_directory_iterator(env.dir.path()))
            n += e.is_regular_file();
        return n;
    }

    std::string header() { return wb::makeKsqHeaderLine("V2.25", env.clock.localDateValue()) + "\r\n"; }

    ProgramEnv env;
    // Built from env.services, so it has to be declared after env: members are constructed in this
    // order and destroyed in reverse.
    wb::CatalogueStore store{env.services};
};

TEST_F(NotesTest, LocalNoteIsWrittenOncePerEntryAndLinkedOnlyWhereNoLinkWas) {
    // The note name is the ID without its dots: 1.07.0001.3 gives 10700013.rtf. The ID stands here
    // twice, once bare and once linked, so the write has to fill in the first and leave the third
    // without a second link.
    setLocalIndex({"1.07.0001.3", "2.01.0004.1", "1.07.0001.3@10700013.rtf"});
    ASSERT_TRUE(wb::Write_Note(store, env.services, true, "10700013.rtf", kRtf));

    EXPECT_EQ(localIndexFile(), (std::vector<std::string>{"1.07.0001.3@10700013.rtf", "2.01.0004.1",
                                                          "1.07.0001.3@10700013.rtf"}));
    // Header line, then the RTF exactly as delivered: no line end after it.
    EXPECT_EQ(readFile(env.path("PSD/Notiz/10700013.rtf")), header() + kRtf);
    EXPECT_EQ(wb::Read_Note(env.services, true, "10700013.rtf"), std::string(kRtf));

    // Saving again overwrites the note and leaves the links alone.
    ASSERT_TRUE(wb::Write_Note(store, env.services, true, "10700013.rtf", "{\\rtf1 zwei}"));
    EXPECT_EQ(readFile(env.path("PSD/Notiz/10700013.rtf")), header() + "{\\rtf1 zwei}");
    EXPECT_EQ(localIndexFile()[0], "1.07.0001.3@10700013.rtf");
}

TEST_F(NotesTest, LocalNoteWithoutLocalIndexEntryWritesNothing) {
    setLocalIndex({"2.01.0004.1"});
    // Counted after the index was written, so the index file is already included and only a stray
    // note could change the number.
    const size_t before = fileCount();
    EXPECT_FALSE(wb::Write_Note(store, env.services, true, "10700013.rtf", kRtf));
    EXPECT_EQ(fileCount(), before);
    EXPECT_EQ(localIndexFile(), std::vector<std::string>{"2.01.0004.1"});
}

TEST_F(NotesTest, ReadNoteChecksTheHeaderAndStopsAtAZeroByte) {
    // An empty optional means that there is no readable note, which differs from a note with empty
    // text.
    struct Case {
        std::string bytes;
        std::optional<std::string> note;
    };
    // A header ending in a bare LF is accepted, and line ends inside the note stay as they are. A
    // version without its V, or an empty file, gives no note. The literal with \xdf is split
    // because the following e is a hex digit and would be read as part of the escape.
    const std::vector<Case> cases = {
        {"KSQ #V2.25#1\r\n{\\rtf1 a}", "{\\rtf1 a}"},
        {"KSQ #V2.1#1\n{\\rtf1 a}\r\nrest", "{\\rtf1 a}\r\nrest"},
        {std::string("KSQ #V2.25#1\r\n{\\rtf1 a}\0junk", 23), "{\\rtf1 a}"},
        {"KSQ #V2.25#1\r\nGr\xfc\xdf"
         "e",
         "Grüße"},  // plain text in the files' code page
        {"KSQ #2.25#1\r\n{\\rtf1 a}", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        writeFile(env.path("KSQ/Notiz/Datei.rtf"), c.bytes);
        EXPECT_EQ(wb::Read_Note(env.services, false, "Datei.rtf"), c.note) << c.bytes;
    }
    EXPECT_EQ(wb::Read_Note(env.services, false, "Fehlt.rtf"), std::nullopt);
}

TEST_F(NotesTest, NoteNamesThatCouldSteerAPathAreRefused) {
    setLocalIndex({"1.07.0001.3"});
    // A real file under a name that is refused for local notes. Reading or deleting x.rtf must
    // fail because of the name, not because nothing is there.
    writeFile(env.path("PSD/Notiz/x.rtf"), "KSQ #V2.25#1\r\nx");
    const size_t before = fileCount();
    // The flag is true for local notes. Their names need exactly eight digits before .rtf, so
    // seven, nine or a letter among them are refused. Other names are freer, but may not hold
    // separators, a drive, wildcards, control characters, a leading blank or a second dot.
    const std::vector<std::pair<bool, std::string>> refused = {
        {true, "../10700013.rtf"},
        {true, "1070001.rtf"},
        {true, "107000131.rtf"},
        {true, "1070001a.rtf"},
        {true, "10700013.txt"},
        {true, "x.rtf"},
        {false, ".rtf"},
        {false, "../x.rtf"},
        {false, "a/b.rtf"},
        {false, "a\\b.rtf"},
        {false, "C:x.rtf"},
        {false, "x*.rtf"},
        {false, " x.rtf"},
        {false, "a.b.rtf"},
        {false, "tab\t.rtf"},
        {false, "Datei"},
        {false, std::string(201, 'a') + ".rtf"},
    };
    for (const auto &[local, name] : refused) {
        EXPECT_FALSE(wb::isNoteFileName(local, name)) << name;
        EXPECT_FALSE(wb::Write_Note(store, env.services, local, name, kRtf)) << name;
        EXPECT_EQ(wb::Read_Note(env.services, local, name), std::nullopt) << name;
        // Delete_Note takes the name without its extension, so the last four characters are cut
        // off: ../x.rtf becomes ../x. The name .rtf is only four long and is passed whole.
        const std::string base = name.size() > 4 ? name.substr(0, name.size() - 4) : name;
        EXPECT_FALSE(wb::Delete_Note(store, env.services, local, base)) << name;
    }
    EXPECT_EQ(fileCount(), before);
    EXPECT_TRUE(exists(env.path("PSD/Notiz/x.rtf")));
    EXPECT_EQ(localIndexFile(), std::vector<std::string>{"1.07.0001.3"});
    // The counterpart to the refused names: blanks inside the name, hyphens and umlauts are
    // allowed.
    for (const auto &[local, name] : std::vector<std::pair<bool, std::string>>{
             {true, "10700013.rtf"}, {false, "Meine Sequenz.rtf"}, {false, "Grüße-2026.rtf"}})
        EXPECT_TRUE(wb::isNoteFileName(local, name)) << name;
}

TEST_F(NotesTest, DeletingAFileNoteLogsItsPath) {
    // No local index is set up here, because a note that is not local needs no entry to hang on.
    ASSERT_TRUE(wb::Write_Note(store, env.services, false, "Meine.rtf", kRtf));
    const std::string path = env.path("KSQ/Notiz/Meine.rtf");
    ASSERT_TRUE(exists(path));
    EXPECT_TRUE(wb::Delete_Note(store, env.services, false, "Meine"));
    EXPECT_FALSE(exists(path));
    // Compares the whole log, so writing the note must not have logged anything either.
    EXPECT_EQ(env.log, std::vector<std::string>{"* Datei gelöscht " + path});
    EXPECT_FALSE(wb::Delete_Note(store, env.services, false, "Meine"));
}

TEST_F(NotesTest, DeletingALocalNoteRemovesItsLink) {
    setLocalIndex({"2.01.0004.1", "1.07.0001.3"});
    ASSERT_TRUE(wb::Write_Note(store, env.services, true, "10700013.rtf", kRtf));
    // Confirms the link before the deletion; otherwise the bare entry expected below would prove
    // nothing.
    ASSERT_EQ(localIndexFile()[1], "1.07.0001.3@10700013.rtf");

    EXPECT_TRUE(wb::Delete_Note(store, env.services, true, "10700013"));
    EXPECT_FALSE(exists(env.path("PSD/Notiz/10700013.rtf")));
    EXPECT_EQ(localIndexFile(), (std::vector<std::string>{"2.01.0004.1", "1.07.0001.3"}));

    // A note file that no entry links to is deleted, but the answer says so.
    writeFile(env.path("PSD/Notiz/20100041.rtf"), "KSQ #V2.25#1\r\nx");
    // The index does hold 2.01.0004.1, but without a link, so the result is false although the
    // file goes.
    EXPECT_FALSE(wb::Delete_Note(store, env.services, true, "20100041"));
    EXPECT_FALSE(exists(env.path("PSD/Notiz/20100041.rtf")));
}

TEST_F(NotesTest, RemovingALocalSequenceWithANoteAsksFirst) {
    const std::string a = "10700013;0;SeqLen=2;2;3;", b = "10700021;1;SeqLen=1;4;";
    writeGroup("107", {a, b});
    setLocalIndex({"1.07.0001.3", "1.07.0002.1"});
    ASSERT_TRUE(wb::Write_Note(store, env.services, true, "10700013.rtf", kRtf));
    // Taken after Write_Note, so it already contains the link that a refused removal has to keep.
    const std::vector<std::string> index = localIndexFile();

    // No: nothing changes.
    env.messages.answers = {false};
    // The result tells three outcomes apart: -1 when the user declines, 1 when the sequence was
    // removed, 0 when it was not.
    EXPECT_EQ(wb::Delete_LocalSequence(store, env.services, "1.07.0001.3"), -1);
    ASSERT_EQ(env.messages.shown.size(), 1u);
    EXPECT_EQ(env.messages.shown[0].title, "Achtung!");
    EXPECT_EQ(
        env.messages.shown[0].text,
        "Die lokale Sequenz enthält eine persönliche Notiz,\ndie nach dem Entfernen nicht widerhergestellt "
        "werden kann!\nMöchten Sie die Sequenz trotzdem entfernen?");
    EXPECT_EQ(env.messages.shown[0].icon, wb::MsgIcon::Exclamation);
    EXPECT_EQ(localIndexFile(), index);
    EXPECT_TRUE(exists(env.path("PSD/Notiz/10700013.rtf")));
    EXPECT_EQ(groupFile("107"), (std::vector<std::string>{a, b}));

    // Yes: entry, note and group line go.
    env.messages.answers = {true};
    EXPECT_EQ(wb::Delete_LocalSequence(store, env.services, "1.07.0001.3"), 1);
    EXPECT_EQ(localIndexFile(), std::vector<std::string>{"1.07.0002.1"});
    EXPECT_FALSE(exists(env.path("PSD/Notiz/10700013.rtf")));
    EXPECT_EQ(groupFile("107"), std::vector<std::string>{b});

    // Without a note there is no question.
    env.messages.shown.clear();
    EXPECT_EQ(wb::Delete_LocalSequence(store, env.services, "1.07.0002.1"), 1);
    EXPECT_TRUE(env.messages.shown.empty());
    EXPECT_TRUE(localIndexFile().empty());
    // The last line is gone, yet the group must still parse as a valid, empty one.
    EXPECT_TRUE(groupFile("107").empty());
}

TEST_F(NotesTest, RemovalIsAllOrNothing) {
    writeGroup("107", {"10700013;0;SeqLen=1;2;"});
    // One entry with a group line, one whose group 201 has no file, and one whose group 107 has a
    // file but no line for it.
    setLocalIndex({"1.07.0001.3", "2.01.0004.1", "1.07.0009.9"});
    // Not in the local index.
    EXPECT_EQ(wb::Delete_LocalSequence(store, env.services, "1.07.0005.5"), 0);
    EXPECT_EQ(localIndexFile().size(), 3u);
    // In the local index, but its group has no file, or the file has no line for it: nothing of
    // the sequence is left once its entry is gone.
    EXPECT_EQ(wb::Delete_LocalSequence(store, env.services, "2.01.0004.1"), 1);
    EXPECT_EQ(localIndexFile(), (std::vector<std::string>{"1.07.0001.3", "1.07.0009.9"}));
    EXPECT_EQ(wb::Delete_LocalSequence(store, env.services, "1.07.0009.9"), 1);
    EXPECT_EQ(localIndexFile(), std::vector<std::string>{"1.07.0001.3"});
    EXPECT_EQ(groupFile("107"), std::vector<std::string>{"10700013;0;SeqLen=1;2;"});
    EXPECT_TRUE(env.messages.shown.empty());

    // A group file that cannot be written back: the entry, its note and the line all stay.
    setLocalIndex({"1.07.0001.3@10700013.rtf"});
    writeFile(env.path("PSD/Notiz/10700013.rtf"), "KSQ #V2.25#1\r\n{\\rtf1 x}");
    // A directory takes the name 107.psd.new, which makes writing the group file back fail.
    std::filesystem::create_directory(env.path("PSD/107.psd.new"));
    env.messages.answers = {true};
    EXPECT_EQ(wb::Delete_LocalSequence(store, env.services, "1.07.0001.3"), 0);
    EXPECT_EQ(localIndexFile(), std::vector<std::string>{"1.07.0001.3@10700013.rtf"});
    // The index in memory must keep the entry too, or the next Write_LocalIndexKSQ would drop it
    // from the file.
    EXPECT_EQ(store.localIndex(), std::vector<std::string>{"1.07.0001.3@10700013.rtf"});
    EXPECT_EQ(groupFile("107"), std::vector<std::string>{"10700013;0;SeqLen=1;2;"});
    EXPECT_TRUE(exists(env.path("PSD/Notiz/10700013.rtf")));
    // Cleared away so that the next failure can come only from the damaged file.
    std::filesystem::remove(env.path("PSD/107.psd.new"));

    // A damaged group file: nothing is touched.
    writeFile(env.path("PSD/107.psd"), "KSQ #V2.25#1\r\n%%%\r\n");
    // The entry still links a note, so the question is answered with yes. A 0 then means failure,
    // not a declined question, which would give -1.
    env.messages.answers = {true};
    EXPECT_EQ(wb::Delete_LocalSequence(store, env.services, "1.07.0001.3"), 0);
    EXPECT_EQ(localIndexFile(), std::vector<std::string>{"1.07.0001.3@10700013.rtf"});
    EXPECT_EQ(readFile(env.path("PSD/107.psd")), "KSQ #V2.25#1\r\n%%%\r\n");
    EXPECT_TRUE(exists(env.path("PSD/Notiz/10700013.rtf")));
}

}  // namespace
