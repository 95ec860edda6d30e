// The sample site generator: the same seed gives the same bytes, and the files hold what their
// formats say.
#include "sample_site/sample_site.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "common/sha256.h"

namespace fs = std::filesystem;

namespace {

// Reads four bytes, low byte first. The cast to uint8_t comes first because a char may be signed,
// and bytes from 0x80 up would otherwise fill the higher bits with ones. The string must reach at
// least to p + 3.
int32_t le32(const std::string &s, size_t p) {
    return int32_t(uint32_t(uint8_t(s[p])) | (uint32_t(uint8_t(s[p + 1])) << 8) |
                   (uint32_t(uint8_t(s[p + 2])) << 16) | (uint32_t(uint8_t(s[p + 3])) << 24));
}

// Binary mode keeps the CRLF pairs that the tests compare. A file that can't be opened gives an
// empty string, which the comparisons then report.
std::string slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SampleSite, SameSeedSameBytesOtherSeedOtherBytes) {
    // a and b keep the defaults, so any difference between their bytes would come from something
    // other than the options, such as the clock or leftover state.
    tools::SampleSiteOptions a, b, c;
    c.seed = 2;
    auto ia = tools::catalogueIndexBytes(tools::makeCatalogue(a));
    EXPECT_EQ(ia, tools::catalogueIndexBytes(tools::makeCatalogue(b)));
    EXPECT_NE(ia, tools::catalogueIndexBytes(tools::makeCatalogue(c)));
    EXPECT_EQ(tools::nfwProgramBytes(a, 2), tools::nfwProgramBytes(b, 2));
    EXPECT_EQ(tools::paletteFileBytes(a), tools::paletteFileBytes(b));
}

TEST(SampleSite, CatalogueHasTheFourMediaAndTheTreatmentComplexes) {
    tools::SampleSiteOptions o;
    o.sequences = 250;
    auto cat = tools::makeCatalogue(o);
    EXPECT_EQ(cat.media, (std::vector<std::string>{"1 Substanz", "2 Mensch", "3 Tier", "4 Pflanze"}));
    size_t total = 0;
    // One set for the whole catalogue: ids must be unique across groups, not just inside one.
    std::set<std::string> ids;
    bool complexes = false;
    for (const auto &g : cat.groups) {
        EXPECT_FALSE(g.sequences.empty()) << g.line;
        // The code is the line's medium digit and two-digit group without the dots:
        // "1.07.Behandlungskomplexe" gives "107".
        EXPECT_EQ(g.line.substr(0, 1) + g.line.substr(2, 2), g.code);
        if (g.line == "1.07.Behandlungskomplexe") complexes = true;
        EXPECT_EQ(g.plain, g.code[0] == '3');
        for (const auto &q : g.sequences) {
            ++total;
            EXPECT_TRUE(ids.insert(q.id).second) << q.id;
            // Fixed positions: medium at 0, group at 2 and 3, a four-digit number at 5 to 8, check
            // digit at 10. The size is asserted because the lines below index into the id.
            ASSERT_EQ(q.id.size(), 11u);
            EXPECT_EQ(q.id.substr(0, 5), g.line.substr(0, 5));
            EXPECT_EQ(q.name.find('.'), std::string::npos);
            EXPECT_FALSE(q.indications.empty());
            EXPECT_EQ(q.id[10] - '0', tools::checkDigit(q.id[0] - '0', std::stoi(q.id.substr(2, 2)),
                                                        std::stoi(q.id.substr(5, 4))));
        }
    }
    EXPECT_TRUE(complexes);
    EXPECT_EQ(total, 250u);
}

TEST(SampleSite, CheckDigitOfTheIndividualGroupExample) {
    // The arguments are medium, group and number within the group. Generated catalogues leave
    // group 99 out, so this case has to be checked on its own.
    EXPECT_EQ(tools::checkDigit(1, 99, 5), 6);
}

TEST(SampleSite, IndexBytesFollowTheFormat) {
    tools::SampleSiteOptions o;
    o.sequences = 40;
    auto cat = tools::makeCatalogue(o);
    std::string s = tools::catalogueIndexBytes(cat);
    std::string header = "KSQ #V2.25#1793613600\r\n";
    ASSERT_EQ(s.substr(0, header.size()), header);
    size_t p = header.size();
    // The number of media is one binary byte, not the digit "4".
    EXPECT_EQ(s[p], 4);
    p += 1;
    for (const char *m : {"1 Substanz\r\n", "2 Mensch\r\n", "3 Tier\r\n", "4 Pflanze\r\n"}) {
        EXPECT_EQ(s.substr(p, std::strlen(m)), m);
        p += std::strlen(m);
    }
    // The group count follows the media names directly, as 32 bits with the low byte first.
    EXPECT_EQ(le32(s, p), int32_t(cat.groups.size()));
    // Group names are Windows-1252 on disk: "Bäume" has the single byte E4.
    EXPECT_NE(s.find("4.01.B\xE4ume\r\n"), std::string::npos);
}

TEST(SampleSite, GroupLinesCarryTheirElementCount) {
    tools::SampleSiteOptions o;
    o.sequences = 30;
    auto cat = tools::makeCatalogue(o);
    const auto &q = cat.groups[0].sequences[0];
    std::string line = q.groupLine();
    // The id without its punctuation is 1 + 2 + 4 + 1 = 8 characters, which makes 9 with the
    // semicolon.
    std::string compact = q.id.substr(0, 1) + q.id.substr(2, 2) + q.id.substr(5, 4) + q.id.substr(10, 1);
    EXPECT_EQ(line.substr(0, 9), compact + ";");
    std::string len = ";SeqLen=" + std::to_string(q.elements.size()) + ";";
    EXPECT_NE(line.find(len), std::string::npos);
    // Three semicolons are fixed and each element adds one, so a line with 5 elements has 8.
    EXPECT_EQ(size_t(std::count(line.begin(), line.end(), ';')), q.elements.size() + 3);
    // Plain groups keep the line as it is, the others code it.
    for (const auto &g : cat.groups) {
        std::string f = tools::groupFileBytes(g, "V2.25", 5);
        if (g.plain) {
            // A plain group's header says V2.1 even though V2.25 is passed in. The first line
            // after it starts with the readable id, hence the "3".
            EXPECT_EQ(f.substr(0, 14), "KSQ #V2.1#5\r\n3");
        } else {
            EXPECT_EQ(f.substr(0, 13), "KSQ #V2.25#5\r");
            // Each line has semicolons before coding, so finding none shows that no line was
            // written as it is.
            EXPECT_EQ(f.find(';'), std::string::npos);
        }
    }
}

TEST(SampleSite, UpdateInfoFileFields) {
    tools::SampleSiteOptions o;
    o.serverProgramVersion = "V2.3";
    std::string s = tools::updateInfoBytes(o);
    std::string l1 = "KORVEX #V2.3\r\n", l2 = "KSQ #V2.25#1793613600\r\n";
    ASSERT_EQ(s.substr(0, l1.size() + l2.size()), l1 + l2);
    size_t p = l1.size() + l2.size();
    // The number in the text line above is repeated here in binary, and the two must agree.
    EXPECT_EQ(le32(s, p), 1793613600);
    EXPECT_EQ(s[p + 4], 3);
    // One binary byte sits between the four-byte number and the text, so the first entry starts at
    // p + 5.
    const std::string k10 = "KORVEX K10#V1.3#KORVEX_K10_V1.3.hex\r\n";
    EXPECT_EQ(s.substr(p + 5, k10.size()), k10);
}

TEST(SampleSite, WritesTheSiteAtTheServerPaths) {
    fs::path dir = fs::temp_directory_path() / ("korvex-sample-site-test-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left, so that old files can't
    // satisfy the checks.
    fs::remove_all(dir);
    tools::SampleSiteOptions o;
    o.sequences = 60;
    ASSERT_TRUE(tools::writeSampleSite(dir.string(), o));
    for (const char *p :
         {"KORVEX/KSQ/KSQ_index.dat", "KORVEX/KSQ/107.psd", "KORVEX/KSQ/301.psd", "KORVEX/KORVEX_updi.dat",
          "KORVEX/NFW/NF_index.dat", "KORVEX/NFW/Entspannung.kwp", "KORVEX/QRMA10042Config.ini",
          "download/SetupKORVEX.exe", "download/Install_KORVEX_3.exe"})
        EXPECT_TRUE(fs::is_regular_file(dir / p)) << p;
    std::string setup = slurp(dir / "download/SetupKORVEX.exe");
    // The layout is that of sha256sum: the hash, two spaces, the file name and a newline.
    EXPECT_EQ(slurp(dir / "download/SetupKORVEX.exe.sha256"),
              common::sha256Hex(setup) + "  SetupKORVEX.exe\n");
    std::string nf = slurp(dir / "KORVEX/NFW/NF_index.dat");
    EXPECT_EQ(nf.substr(0, 12), "NFW #V2.25\r\n");
    std::string kwp = slurp(dir / "KORVEX/NFW/Entspannung.kwp");
    EXPECT_EQ(kwp.substr(0, 6), "NFW #V");
    std::string ini = slurp(dir / "KORVEX/QRMA10042Config.ini");
    EXPECT_EQ(ini.substr(0, 11), "[Palette1]\r");
    // Two palettes of 258 lines each, 516 line ends in all.
    EXPECT_EQ(std::count(ini.begin(), ini.end(), '\n'), 2 * 258);
    fs::remove_all(dir);
}

}  // namespace

// The generator makes the number it is asked for, spread over more groups than the named ones when
// they cannot hold it, and says so when no catalogue can hold it.
TEST(SampleSite, MakesTheRequestedNumberOfSequences) {
    // The group counts follow from the limit of 9999 sequences in a group. 16 groups hold 159984,
    // so 159985 needs a 17th, and 250000 / 9999 is just over 25, so 26. With 16 sequences each
    // group gets a single one.
    struct Case {
        int sequences, indications;
        size_t groupsAtLeast;
    } cases[] = {{16, 0, 16}, {159985, 0, 17}, {250000, 10000, 26}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sequences);
        tools::SampleSiteOptions o;
        o.sequences = c.sequences;
        o.indications = c.indications;
        o.groupFiles = false;
        tools::SampleCatalogue cat;
        std::string error;
        ASSERT_TRUE(tools::makeCatalogue(o, cat, &error)) << error;
        size_t total = 0;
        std::set<std::string> ids, codes, indications;
        for (const auto &g : cat.groups) {
            EXPECT_TRUE(codes.insert(g.code).second) << g.code;
            EXPECT_NE(g.code.substr(1), "99");
            // The number inside an id has four digits, so a larger group would run out of ids.
            EXPECT_LE(g.sequences.size(), 9999u);
            for (const auto &q : g.sequences) {
                EXPECT_EQ(q.id.substr(0, 5), g.line.substr(0, 5));
                if (!ids.insert(q.id).second) ADD_FAILURE() << "twice: " << q.id;
                size_t start = 0;
                for (;;) {
                    size_t comma = q.indications.find(',', start);
                    // After the last comma, find() gives npos and the length comes out far too
                    // large; substr() cuts it at the end of the string, so the last part is still
                    // taken whole.
                    indications.insert(q.indications.substr(start, comma - start));
                    if (comma == std::string::npos) break;
                    start = comma + 1;
                }
            }
            total += g.sequences.size();
        }
        EXPECT_EQ(total, size_t(c.sequences));
        EXPECT_GE(cat.groups.size(), c.groupsAtLeast);
        // This entry isn't counted towards the requested number. Erasing it does nothing when it
        // never occurred.
        indications.erase("Unklar?");
        // A requested number must be met exactly; 0 leaves the choice to the generator, which then
        // uses at most 18.
        if (c.indications)
            EXPECT_EQ(indications.size(), size_t(c.indications));
        else
            EXPECT_LE(indications.size(), 18u);
    }
    tools::SampleSiteOptions o;
    // One more than the largest catalogue possible. The error has to state the limit, so that the
    // caller learns what would work.
    o.sequences = tools::maxSampleSequences() + 1;
    tools::SampleCatalogue cat;
    std::string error;
    EXPECT_FALSE(tools::makeCatalogue(o, cat, &error));
    EXPECT_NE(error.find(std::to_string(tools::maxSampleSequences())), std::string::npos) << error;
    EXPECT_FALSE(tools::writeSampleSite((fs::temp_directory_path() / "korvex-never").string(), o, &error));
    // The refusal must come before anything is written: not even the target folder may exist.
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "korvex-never"));
}
