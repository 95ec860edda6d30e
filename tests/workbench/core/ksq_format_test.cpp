// The byte formats of the local sequence store: header line, line ends, catalogue index, local
// index, group files and their Base64 coding.
#include "core/ksq_format.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/cp1252.h"
#include "core/base64.h"

namespace {

// Writes the least significant byte first, whatever the byte order of the machine. The cast to
// unsigned keeps the shift well defined for negative counts: -5 becomes FB FF FF FF, and 10
// becomes 0A 00 00 00.
std::string le32(int32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += char(uint8_t(uint32_t(v) >> (8 * i)));
    return s;
}

// A catalogue index from its parts, as the vendor writes it.
std::string index(const std::vector<std::string> &media, const std::vector<std::string> &groups,
                  const std::vector<std::string> &seqs, const std::string &header = "KSQ #V2.25#1790000000") {
    // The media count is one raw byte, the two later counts are four bytes each, and none is
    // followed by a line end: the first entry starts right behind its count. DamagedInputs expects
    // a media byte of 0x80 to count as negative, so keep the media list below 128 entries here.
    std::string s = header + "\r\n" + char(media.size());
    for (const auto &m : media) s += m + "\r\n";
    s += le32(int32_t(groups.size()));
    for (const auto &g : groups) s += g + "\r\n";
    s += le32(int32_t(seqs.size()));
    for (const auto &q : seqs) s += q + "\r\n";
    return s;
}

TEST(KsqHeader, LineAndAcceptance) {
    // The header line comes without its line end; whoever writes a file adds the CR LF.
    EXPECT_EQ(wb::makeKsqHeaderLine("V2.25", 1790000000), "KSQ #V2.25#1790000000");
    EXPECT_TRUE(wb::ksqHeaderAccepted("KSQ #V2.25#1"));
    EXPECT_TRUE(wb::ksqHeaderAccepted("KSQ #V"));
    // Acceptance rests on the exact prefix "KSQ #V", case included. "KSQ #" is one character
    // short, while "KSQ #V" with nothing behind it passes above.
    for (const char *bad : {"", "KSQ #", "KSQ#V2.25#1", "ksq #V2.25#1", "KSQ #X2.25", "<html>"})
        EXPECT_FALSE(wb::ksqHeaderAccepted(bad)) << bad;
    EXPECT_EQ(wb::ksqHeaderDate("KSQ #V2.25#1790000000"), 1790000000);
    // Without a second "#" there is no date and the result is 0. In the next case the leading
    // blank is skipped and reading stops at the "x", which leaves 12.
    EXPECT_EQ(wb::ksqHeaderDate("KSQ #V2.25"), 0);
    EXPECT_EQ(wb::ksqHeaderDate("KSQ #V2.25# 12x"), 12);
}

TEST(KsqHeader, FieldsAndNumbers) {
    EXPECT_EQ(wb::splitField("a.b..d", '.', 1), "a");
    // Fields count from 1. The empty third field of "a.b..d" and the fifth, which does not exist,
    // both give an empty string, so a caller cannot tell them apart by the result.
    EXPECT_EQ(wb::splitField("a.b..d", '.', 3), "");
    EXPECT_EQ(wb::splitField("a.b..d", '.', 4), "d");
    EXPECT_EQ(wb::splitField("a.b..d", '.', 5), "");
    EXPECT_EQ(wb::decimalValue("-42"), -42);
    EXPECT_EQ(wb::decimalValue("abc"), 0);
    // A number too large for 64 bits stops at the maximum instead of wrapping round; text without
    // digits gives 0.
    EXPECT_EQ(wb::decimalValue("99999999999999999999999"), INT64_MAX);
}

TEST(LineReader, AcceptsCrLfCrAndLf) {
    // CR LF is one line end, but LF CR is two, so "a\n\rb" has an empty line in the middle. A line
    // end closes its line and starts no further one: "\r\n" is one empty line, and an empty text
    // has no lines at all.
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"", {}},
        {"\r\n", {""}},
        {"x", {"x"}},
    };
    for (const auto &c : cases) {
        wb::LineReader r(c.bytes);
        std::vector<std::string> got;
        std::string_view line;
        while (r.readLine(line)) got.emplace_back(line);
        EXPECT_EQ(got, c.lines) << c.bytes;
    }
}

// The last sequence literal is split after \xFC because a hex escape takes in every hex digit that
// follows, and the "d" of "digkeit" would become part of it.
TEST(CatalogueIndex, ReadsMediaGroupsAndSequences) {
    // Umlauts are single Windows-1252 bytes on disk and UTF-8 in memory.
    std::string bytes = index({"4 Pflanze"}, {"4.01.B\xE4ume"},
                              {"4.01.0001.2.Eiche 1.M\xFC"
                               "digkeit"});
    wb::CatalogueIndex idx;
    ASSERT_EQ(wb::parseCatalogueIndex(bytes, idx), wb::IndexParse::Ok);
    EXPECT_EQ(idx.header, "KSQ #V2.25#1790000000");
    EXPECT_EQ(idx.media, std::vector<std::string>{"4 Pflanze"});
    EXPECT_EQ(idx.groups, std::vector<std::string>{"4.01.Bäume"});
    EXPECT_EQ(idx.sequences, std::vector<std::string>{"4.01.0001.2.Eiche 1.Müdigkeit"});
}

TEST(CatalogueIndex, CountBytesThatLookLikeLineEnds) {
    // 10 groups: the count's first byte is a line feed directly after the media line's CR LF.
    std::vector<std::string> groups;
    for (int i = 1; i <= 10; ++i) groups.push_back("1.0" + std::to_string(i % 10) + ".G" + std::to_string(i));
    // 13 sequences do the same with a carriage return: the count starts with 0D right after the
    // last group's CR LF. A parser that skips spare line ends before a count would lose a byte
    // here and read a wrong number.
    std::vector<std::string> seqs(13, "1.01.0001.1.N.I");
    wb::CatalogueIndex idx;
    ASSERT_EQ(wb::parseCatalogueIndex(index({"1 Substanz"}, groups, seqs), idx), wb::IndexParse::Ok);
    EXPECT_EQ(idx.groups.size(), 10u);
    EXPECT_EQ(idx.sequences.size(), 13u);
}

TEST(CatalogueIndex, DamagedInputs) {
    // The header line of this index takes 23 bytes with its CR LF, so good.substr(23) below starts
    // at the media count. Its only sequence line takes 27 bytes with CR LF; cutting 27 leaves a
    // count of 1 with no line behind it, while cutting 2 removes just the line end, which is still
    // accepted.
    std::string good = index({"1 Substanz"}, {"1.01.Mineralien"}, {"1.01.0001.1.Zink 1.Stress"});
    std::string header = "KSQ #V2.25#1\r\n";
    struct Case {
        const char *what;
        std::string bytes;
        wb::IndexParse result;
        // Expected sizes, compared only when the result is Ok.
        size_t media, groups, seqs;
    } cases[] = {
        {"empty file", "", wb::IndexParse::BadHeader, 0, 0, 0},
        {"error page", "<html>404</html>\r\n", wb::IndexParse::BadHeader, 0, 0, 0},
        {"wrong version mark", "KSQ #X2.25#1\r\n" + good.substr(23), wb::IndexParse::BadHeader, 0, 0, 0},
        {"header only", header, wb::IndexParse::Truncated, 0, 0, 0},
        {"media lines missing", header + char(3) + "1 Substanz\r\n", wb::IndexParse::Truncated, 0, 0, 0},
        {"group count cut", header + char(0) + std::string("\x01\x00", 2), wb::IndexParse::Truncated, 0, 0,
         0},
        {"sequence count missing", header + char(0) + le32(1) + "1.01.X\r\n", wb::IndexParse::Truncated, 0, 0,
         0},
        {"sequence lines missing", good.substr(0, good.size() - 27), wb::IndexParse::Truncated, 0, 0, 0},
        {"huge count", header + char(0) + le32(0x7FFFFFFF) + "1.01.X\r\n", wb::IndexParse::Truncated, 0, 0,
         0},
        {"all counts zero", header + char(0) + le32(0) + le32(0), wb::IndexParse::Ok, 0, 0, 0},
        {"negative counts", header + char(0x80) + le32(-5) + le32(-1), wb::IndexParse::Ok, 0, 0, 0},
        {"last line without line end", good.substr(0, good.size() - 2), wb::IndexParse::Ok, 1, 1, 1},
        {"trailing bytes", good + "junk", wb::IndexParse::Ok, 1, 1, 1},
    };
    for (const auto &c : cases) {
        wb::CatalogueIndex idx;
        // The old entry shows both outcomes: a successful parse replaces it, even with an empty
        // list when all counts are zero, and a failed one must leave it as it was.
        idx.media = {"kept"};
        auto r = wb::parseCatalogueIndex(c.bytes, idx);
        EXPECT_EQ(r, c.result) << c.what;
        if (r == wb::IndexParse::Ok) {
            EXPECT_EQ(idx.media.size(), c.media) << c.what;
            EXPECT_EQ(idx.groups.size(), c.groups) << c.what;
            EXPECT_EQ(idx.sequences.size(), c.seqs) << c.what;
        } else {
            EXPECT_EQ(idx.media, std::vector<std::string>{"kept"}) << c.what;
        }
    }
}

// The sequence lines are decoded in one pass over the buffer: the same lines as reading them one by
// one and decoding each, for every byte value (the five Windows-1252 leaves undefined included),
// every kind of line end, lines of a megabyte, a last line without its line end, and counts the
// bytes do not hold.
TEST(CatalogueIndex, OnePassDecodingGivesTheLinesOneByOne) {
    std::string bytes;
    std::string every;
    // CR and LF are left out because they would split a line, so 254 byte values remain, NUL among
    // them.
    for (int c = 0; c < 256; ++c)
        if (c != '\r' && c != '\n') every += char(c);
    const std::string ends[] = {"\r\n", "\n", "\r"};
    for (int k = 0; k < 40; ++k) {
        std::string line = every.substr(size_t(k * 7) % every.size()) + every.substr(0, size_t(k));
        if (k % 13 == 0) line.clear();                               // empty lines are lines
        if (k == 20) line = std::string(1 << 20, char(0xE4)) + "x";  // a megabyte of "ä"
        bytes += line + ends[k % 3];
    }
    bytes += "1.01.0001.1.Letzte ohne Zeilenende.\x81\x8D\x8F\x90\x9D";
    // The lines the plain way.
    std::vector<std::string> want;
    wb::LineReader r(bytes);
    std::string_view line;
    while (r.readLine(line)) want.push_back(common::cp1252ToUtf8(std::string(line)));
    // 40 lines from the loop and the one without a line end.
    ASSERT_EQ(want.size(), 41u);
    // 20 stops just before the megabyte line, which has index 20; 40 stops after the last line
    // end; 41 takes in the line that has none.
    for (int64_t count : {int64_t(0), int64_t(1), int64_t(20), int64_t(40), int64_t(41)}) {
        SCOPED_TRACE(count);
        wb::SequenceList list;
        size_t used = 0;
        ASSERT_TRUE(list.decode(bytes, count, &used));
        ASSERT_EQ(list.size(), size_t(count));
        for (size_t i = 0; i < list.size(); ++i) ASSERT_EQ(list[i], want[i]) << i;
        // A second reader skips the same number of lines, and its position is what decode must
        // report as used. An offset that is off by one, say between CR and LF, would make whatever
        // follows the list start at the wrong byte.
        wb::LineReader rest(bytes);
        for (int64_t i = 0; i < count; ++i) rest.readLine(line);
        EXPECT_EQ(used, rest.pos());
    }
    wb::SequenceList list = std::vector<std::string>{"kept"};
    // One line more than the 41 in the text. A refused decode must leave the list's former content
    // alone.
    EXPECT_FALSE(list.decode(bytes, 42));
    EXPECT_FALSE(list.decode("", 1));
    EXPECT_EQ(list, std::vector<std::string>{"kept"});
}

// The indication list against the plain way (split "."-field 6 at ",", leave out empty items and
// those with "?", first occurrences, sorted without regard to case) on random lines whose fields
// are shorter and longer than the 64 bytes looked at in one go, up to the end of the text.
TEST(SequenceList, IndicationsAreTheDistinctItemsSorted) {
    // Keeps empty parts, so an empty string gives one empty part and "a,,b" gives three.
    auto split = [](const std::string &s, char c) {
        std::vector<std::string> out(1);
        for (char x : s) {
            if (x == c)
                out.emplace_back();
            else
                out.back() += x;
        }
        return out;
    };
    // A fixed seed makes every run test the same lines, so the round number in a failure message
    // is enough to find the case again.
    uint64_t seed = 11;
    auto next = [&seed] { return (seed = seed * 6364136223846793005ULL + 1442695040888963407ULL) >> 33; };
    // Characters are drawn byte by byte, so halves of "ä" and "Ä" also occur alone. The repeated
    // comma makes short items frequent, and a "." ends the sixth field early.
    const std::string alphabet = "abAB\xC3\xA4\xC3\x84,,,?.xyz";
    for (int round = 0; round < 500; ++round) {
        std::vector<std::string> lines;
        const int n = 1 + int(next() % 20);
        for (int i = 0; i < n; ++i) {
            // The prefix holds five dots, so the random part starts exactly at field 6. With 0 to
            // 89 bytes it falls on both sides of the 64-byte step.
            std::string line = "1.01.0001.1.N" + std::to_string(i) + ".";
            const int len = int(next() % 90);
            for (int k = 0; k < len; ++k) line += alphabet[next() % alphabet.size()];
            lines.push_back(line);
        }
        std::vector<std::string> want;
        for (const auto &line : lines) {
            const auto fields = split(line, '.');
            if (fields.size() < 6) continue;
            // Duplicates are compared exactly, so "ab" and "AB" both stay.
            for (const auto &item : split(fields[5], ','))
                if (!item.empty() && item.find('?') == std::string::npos &&
                    std::find(want.begin(), want.end(), item) == want.end())
                    want.push_back(item);
        }
        // The sort must be stable: items that differ only in case have equal keys and keep the
        // order of their first occurrence.
        std::stable_sort(want.begin(), want.end(), [](const std::string &a, const std::string &b) {
            return wb::searchUpper(a) < wb::searchUpper(b);
        });
        const wb::SequenceList list(lines);
        ASSERT_EQ(list.indications(), want) << "round " << round;
    }
}

TEST(LocalIndex, RoundTripWithCrLfAndNoteLinks) {
    // The part from "@" on is carried through both directions unchanged. Its number is the compact
    // form of the id before it, 1.07.0001.3.
    std::vector<std::string> lines = {"1.07.0001.3@10700013.rtf", "2.01.0005.7", "4.01.0001.2"};
    std::string bytes = wb::serializeLocalIndex("V2.25", 1790000001, lines);
    EXPECT_EQ(bytes, "KSQ #V2.25#1790000001\r\n1.07.0001.3@10700013.rtf\r\n2.01.0005.7\r\n4.01.0001.2\r\n");
    std::vector<std::string> back;
    ASSERT_TRUE(wb::parseLocalIndex(bytes, back));
    EXPECT_EQ(back, lines);
}

TEST(LocalIndex, DamagedInputs) {
    struct Case {
        std::string bytes;
        bool ok;
        // Expected content after the call: "kept" where the header is refused, otherwise the
        // file's lines without the blank ones. A header alone is a valid index and empties the
        // list.
        std::vector<std::string> lines;
    } cases[] = {
        {"", false, {"kept"}},
        {"KSQ #V2.25#1", true, {}},
        {"KSQ V2.25#1\r\n1.01.0001.1\r\n", false, {"kept"}},
        {"KSQ #V2.25#1\n1.01.0001.1\r\n\r\n2.01.0001.5", true, {"1.01.0001.1", "2.01.0001.5"}},
        {"KSQ #V2.25#1\r1.01.0001.1\r", true, {"1.01.0001.1"}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> lines = {"kept"};
        EXPECT_EQ(wb::parseLocalIndex(c.bytes, lines), c.ok) << c.bytes;
        EXPECT_EQ(lines, c.lines) << c.bytes;
    }
}

TEST(Base64, Rfc4648Vectors) {
    // The plain texts run through all three remainders of length modulo 3, hence two, one or no
    // "=". The last one needs its explicit length because it contains a NUL byte, and its code
    // uses "/".
    const std::pair<std::string, std::string> vectors[] = {{"", ""},
                                                           {"f", "Zg=="},
                                                           {"fo", "Zm8="},
                                                           {"foo", "Zm9v"},
                                                           {"foob", "Zm9vYg=="},
                                                           {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"},
                                                           {std::string("\xFF\xFE\x00", 3), "//4A"}};
    for (const auto &[plain, coded] : vectors) {
        EXPECT_EQ(wb::base64Encode(plain), coded);
        auto back = wb::base64Decode(coded);
        ASSERT_TRUE(back.has_value()) << coded;
        EXPECT_EQ(*back, plain);
    }
}

TEST(Base64, RefusesWhatIsNotBase64) {
    // Wrong length, missing padding, a foreign character, a lone character before the padding,
    // padding in the middle, a blank, data after "=", and the URL variant of the alphabet.
    for (const char *bad : {"Zg=", "Zm9", "Zm9v!", "Z===", "Zg==Zg==", "Zm 9v", "Zg=a", "-_-_"})
        EXPECT_FALSE(wb::base64Decode(bad).has_value()) << bad;
}

TEST(GroupFile, PlainV21IsReadAsItIsAndWrittenBackCoded) {
    std::string plain = "KSQ #V2.1#1700000000\r\n30100015;0;SeqLen=2;6;4;\r\n30100022;1;SeqLen=1;3;\r\n";
    std::vector<std::string> lines;
    // Plain lines pass here under a V2.1 header; DamagedInputs expects the same kind of line to be
    // refused under V2.25.
    ASSERT_EQ(wb::parseGroupFile(plain, lines), wb::GroupParse::Ok);
    EXPECT_EQ(lines, (std::vector<std::string>{"30100015;0;SeqLen=2;6;4;", "30100022;1;SeqLen=1;3;"}));
    std::string written = wb::serializeGroupFile("V2.25", 1800000000, lines);
    EXPECT_EQ(written, "KSQ #V2.25#1800000000\r\n" + wb::base64Encode(lines[0]) + "\r\n" +
                           wb::base64Encode(lines[1]) + "\r\n");
    std::vector<std::string> back;
    ASSERT_EQ(wb::parseGroupFile(written, back), wb::GroupParse::Ok);
    EXPECT_EQ(back, lines);
}

TEST(GroupFile, DamagedInputs) {
    std::string coded = wb::base64Encode("10100013;0;SeqLen=1;5;");
    // The 3104 "A"s are well-formed Base64, so only their length can refuse them: they are one
    // group of four over the 3100 characters of the longest coded line.
    struct Case {
        const char *what;
        std::string bytes;
        wb::GroupParse result;
    } cases[] = {
        {"empty", "", wb::GroupParse::BadHeader},
        {"error page", "<html>", wb::GroupParse::BadHeader},
        {"not Base64", "KSQ #V2.25#1\r\n" + coded + "\r\n10100013;0;SeqLen=1;5;\r\n",
         wb::GroupParse::BadLine},
        {"coded line too long", "KSQ #V2.25#1\r\n" + std::string(3104, 'A') + "\r\n",
         wb::GroupParse::BadLine},
        {"header only", "KSQ #V2.25#1", wb::GroupParse::Ok},
        {"blank lines", "KSQ #V2.25#1\n\n" + coded + "\n\n", wb::GroupParse::Ok},
    };
    for (const auto &c : cases) {
        std::vector<std::string> lines = {"kept"};
        auto r = wb::parseGroupFile(c.bytes, lines);
        EXPECT_EQ(r, c.result) << c.what;
        if (r != wb::GroupParse::Ok) {
            EXPECT_EQ(lines, std::vector<std::string>{"kept"}) << c.what;
        }
    }
    // A download keeps a coded line longer than the working buffer for the import to leave out;
    // a line that is not Base64 still refuses it.
    const std::string longLine = "10100013;0;SeqLen=1200" + std::string(2400, '2');
    std::vector<std::string> lines;
    EXPECT_EQ(wb::parseGroupFile("KSQ #V2.25#1\r\n" + wb::base64Encode(longLine) + "\r\n" + coded + "\r\n",
                                 lines, wb::GroupSource::Download),
              wb::GroupParse::Ok);
    EXPECT_EQ(lines, (std::vector<std::string>{longLine, "10100013;0;SeqLen=1;5;"}));
    // cases[2] is the "not Base64" entry, picked by position; adding a case above it would change
    // what is tested here.
    EXPECT_EQ(wb::parseGroupFile(cases[2].bytes, lines, wb::GroupSource::Download), wb::GroupParse::BadLine);
}

TEST(GroupFile, LongestLineFitsTheWorkingBuffer) {
    std::string line = "10100013;0;SeqLen=1;";
    // Fills the line to exactly kMaxGroupLine: 20 bytes of start, 2304 digits and the closing ";"
    // make 2325.
    line += std::string(wb::kMaxGroupLine - line.size() - 1, '1') + ";";
    ASSERT_EQ(line.size(), 2325u);
    EXPECT_FALSE(wb::groupLineTooLong(line));
    EXPECT_TRUE(wb::groupLineTooLong(line + "1"));
    // Two bytes in UTF-8, one in Windows-1252: the limit counts the bytes on disk.
    EXPECT_FALSE(wb::groupLineTooLong(std::string(2324, 'x') + "ä"));
    std::string file = wb::serializeGroupFile("V2.25", 1, {line});
    // 2325 bytes are 775 groups of three, so the code has 3100 characters and no padding.
    EXPECT_EQ(wb::base64Encode(line).size(), wb::kMaxCodedGroupLine);
    std::vector<std::string> back;
    ASSERT_EQ(wb::parseGroupFile(file, back), wb::GroupParse::Ok);
    EXPECT_EQ(back, std::vector<std::string>{line});
}

TEST(CatalogueIds, CompactIdGroupCode) {
    // The compact id is the dotted id without its dots, and the group code joins its first two
    // fields, "1" and "07".
    EXPECT_EQ(wb::compactId("1.07.0001.3"), "10700013");
    EXPECT_EQ(wb::groupCodeOf("1.07.0001.3"), "107");
    EXPECT_TRUE(wb::isGroupCode("107"));
    // Three characters are not enough, as "../", "1/7" and "a07" show; all three must be digits.
    for (const char *bad : {"", "10", "1077", "../", "1/7", "a07"}) EXPECT_FALSE(wb::isGroupCode(bad)) << bad;
}

}  // namespace
