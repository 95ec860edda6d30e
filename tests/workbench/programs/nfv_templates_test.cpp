// The NF-wave templates file "nfv.dat" and the four templates of a first installation.
#include "programs/nfv_templates.h"

#include <gtest/gtest.h>

#include "catalogue_support.h"

namespace {

using wbtest::readFile;
using wbtest::writeFile;

// The fixed numbers 42, 3, 77 and 25 are distinct and non-zero, so a field that is lost or swapped
// on the way through the file shows up when whole templates are compared.
wb::NfwSettings tpl(const std::string &name, uint8_t wave, int32_t on, const std::string &note) {
    wb::NfwSettings t;
    t.name = name;
    t.waveForm = wave;
    t.frequency = 42;
    t.onTime = on;
    t.pause = 3;
    t.power = 77;
    t.note = note;
    t.therapyTime = 25;
    return t;
}

TEST(NfvFile, FirstTemplateBytes) {
    std::string bytes = wb::serializeNfvFile({wb::firstInstallationTemplates()[0]}, "V2.25");
    std::string expected = "NFW #V2.25\r\n\r\n* Sinus Standart\r\n";
    // Wave form 1, frequency 27 (0x1B), on-time 60 as four bytes with the low byte first, pause 6,
    // power 70 (0x46), 50 minutes (0x32). The length 9 has to be given, because the literal holds
    // zero bytes and would otherwise end after 0x3C.
    expected += std::string("\x01\x1B\x3C\x00\x00\x00\x06\x46\x32", 9);
    // The zero byte that ends the note; it is written for an empty note too.
    expected += '\0';
    EXPECT_EQ(bytes, expected);
}

TEST(NfvFile, FirstInstallationTemplates) {
    auto t = wb::firstInstallationTemplates();
    ASSERT_EQ(t.size(), 4u);
    struct Row {
        const char *name;
        int wave, freq, on, pause, power, minutes;
    } rows[] = {{"* Sinus Standart", 1, 27, 60, 6, 70, 50},
                {"* Dreieck Standart", 2, 30, 30, 3, 40, 30},
                {"* Rechteck Standart", 3, 60, 10, 5, 10, 10},
                {"* Stoßwelle Standart", 4, 15, 13, 0, 80, 15}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(t[i].name, rows[i].name);
        EXPECT_EQ(t[i].waveForm, rows[i].wave);
        EXPECT_EQ(t[i].frequency, rows[i].freq);
        EXPECT_EQ(t[i].onTime, rows[i].on);
        EXPECT_EQ(t[i].pause, rows[i].pause);
        EXPECT_EQ(t[i].power, rows[i].power);
        EXPECT_EQ(t[i].therapyTime, rows[i].minutes);
        EXPECT_TRUE(t[i].idText.empty());
        EXPECT_TRUE(t[i].note.empty());
    }
    // "ß" is one Windows-1252 byte in the file.
    EXPECT_NE(wb::serializeNfvFile(t, "V2.25")
                  .find("* Sto\xDF"
                        "welle Standart\r\n"),
              std::string::npos);
}

TEST(NfvFile, ThreeTemplatesReadBackTheSame) {
    std::vector<wb::NfwSettings> t = {
        tpl("Abend", 1, 60, "{\\rtf1\\ansi Ruhe f\\'fcr den Abend\\par}"),
        tpl("Kräftig", 4, 50, ""),
        // 13 as on-time: its low byte is a carriage return inside the binary fields.
        tpl("Zwölf Minuten", 3, 13, "Notiz mit Umlauten: äöü"),
    };
    std::string bytes = wb::serializeNfvFile(t, "V2.25");
    // The nine bytes of numbers have to be taken by count: the on-time 13 is stored as 0D 00 00
    // 00, and a reader looking for line ends would stop there.
    EXPECT_EQ(wb::parseNfvFile(bytes), t);
}

TEST(NfvFile, CutAndEmptyFiles) {
    // No content, or a header without the blank line after it, gives an empty list.
    EXPECT_TRUE(wb::parseNfvFile("").empty());
    EXPECT_TRUE(wb::parseNfvFile("NFW #V2.25\r\n").empty());
    std::vector<wb::NfwSettings> t = {tpl("Eins", 2, 30, "abc"), tpl("Zwei", 1, 9, "xyz")};
    std::string bytes = wb::serializeNfvFile(t, "V2.25");
    // Cut inside the second template's numbers: the first is whole, the second keeps its name.
    auto cut = wb::parseNfvFile(bytes.substr(0, bytes.size() - 8));
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0], t[0]);
    EXPECT_EQ(cut[1].name, "Zwei");
    // The last template ends in 13 bytes: nine of numbers, three of "xyz" and the zero. Without 8
    // of them, the wave form, the frequency and three of the four on-time bytes remain, so the
    // power is not reached and stays 0.
    EXPECT_EQ(cut[1].power, 0);
    EXPECT_TRUE(cut[1].note.empty());
    // A note without its zero byte at the end of the file.
    auto open = wb::parseNfvFile(bytes.substr(0, bytes.size() - 1));
    ASSERT_EQ(open.size(), 2u);
    // The end of the file ends a note just as its zero byte does.
    EXPECT_EQ(open[1], t[1]);
}

TEST(NfvFile, ZeroByteInsideANoteDoesNotCutTheFile) {
    // The length 5 keeps the zero and "cd" in the string; without it the note would be "ab" from
    // the start.
    std::vector<wb::NfwSettings> t = {tpl("Eins", 1, 1, std::string("ab\0cd", 5)), tpl("Zwei", 2, 2, "x")};
    auto back = wb::parseNfvFile(wb::serializeNfvFile(t, "V2.25"));
    ASSERT_EQ(back.size(), 2u);
    // The text behind the zero is given up. If it were written, the reader would take "cd" for the
    // beginning of the next template, and the comparison of "Zwei" would fail.
    EXPECT_EQ(back[0].note, "ab");
    EXPECT_EQ(back[1], t[1]);
}

TEST(NfvTemplates, FirstInstallationWritesTheFile) {
    wbtest::ProgramEnv env;
    std::vector<wb::NfwSettings> list;
    // One call both writes the file and fills the list; the load below has to give that same list
    // back from the disk.
    ASSERT_TRUE(wb::createFirstInstallationTemplates(env.services, list));
    EXPECT_EQ(env.log, std::vector<std::string>{"> Erstelle Vorlagen für NF-Programme"});
    EXPECT_EQ(readFile(env.path("nfv.dat")), wb::serializeNfvFile(wb::firstInstallationTemplates(), "V2.25"));
    std::vector<wb::NfwSettings> loaded;
    ASSERT_TRUE(wb::loadTemplates(env.services, loaded));
    EXPECT_EQ(loaded, list);
}

TEST(NfvTemplates, MissingFileAndFailedSave) {
    wbtest::ProgramEnv env;
    std::vector<wb::NfwSettings> list = {tpl("Bleibt", 1, 1, "")};
    EXPECT_FALSE(wb::loadTemplates(env.services, list));
    // A load that fails leaves the caller's list as it was, here with its one entry.
    EXPECT_EQ(list.size(), 1u);
    ASSERT_EQ(env.messages.shown.size(), 1u);
    EXPECT_EQ(env.messages.shown[0].title, "Fehler!");
    EXPECT_EQ(env.messages.shown[0].text, "Datei {nfv.dat} nicht gefunden!");

    writeFile(env.path("nfv.dat"), "old");
    // Saving goes through "nfv.dat.new". A directory of that name makes the write fail before the
    // old file is touched, which is why "old" can still be read afterwards.
    std::filesystem::create_directory(env.path("nfv.dat.new"));
    EXPECT_FALSE(wb::saveTemplates(env.services, list));
    EXPECT_EQ(env.messages.shown.back().text, "Speichern von {nfw.dat} nicht möglich!");
    EXPECT_EQ(readFile(env.path("nfv.dat")), "old");
}

}  // namespace
