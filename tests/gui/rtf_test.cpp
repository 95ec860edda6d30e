// The RTF reader and writer of the rich-text editor's content.
#include "gui/rtf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <random>

using namespace gui;

namespace {

// The other fields keep their defaults, so a test sets only the formats it is about.
RichRun run(const std::string &text) {
    RichRun r;
    r.text = text;
    return r;
}

}  // namespace

TEST(Rtf, ReadsTextAndCharacterFormats) {
    struct Case {
        const char *rtf;
        const char *plain;
    } cases[] = {
        {"{\\rtf1\\ansi Hallo Welt}", "Hallo Welt"},
        {"{\\rtf1 eins\\par zwei\\line drei}", "eins\nzwei\ndrei"},
        {"{\\rtf1 Gr\\'fc\\'dfe K\\'f6rper}", "Grüße Körper"},
        {"{\\rtf1\\uc1 Euro \\u8364? und \\u8226\\'95}", "Euro € und •"},
        {"{\\rtf1 a\\{b\\}c\\\\d\\tab e}", "a{b}c\\d\te"},
        {"{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl ;\\red255\\green0\\blue0;}{\\*\\generator "
         "Riched20;}Text}",
         "Text"},
        {"{\\rtf1{\\info{\\title Nicht}}{\\pict\\pngblip 89504e47}sichtbar}", "sichtbar"},
        {"{\\rtf1 \\bin3 {}\\x bin}", "x bin"},
        {"Kein RTF\nzweite Zeile", "Kein RTF\nzweite Zeile"},
        {"{\\rtf1 K\xf6rper}", "Körper"},  // raw Windows-1252 byte
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rtf);
        EXPECT_EQ(parseRtf(c.rtf).plainText(), c.plain);
    }
}

TEST(Rtf, ReadsFormatsFontsAndColours) {
    RichText doc = parseRtf(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil Arial;}{\\f1\\fswiss Arial Black;}}"
        "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
        "\\pard\\f0\\fs20 normal \\b fett\\b0  \\i\\ul kursiv\\ulnone\\i0  {\\cf1\\highlight2 rot}"
        " \\f1\\fs28 gross\\par\\qc mitte\\par\\pard links}");
    ASSERT_EQ(doc.paragraphs.size(), 3u);
    const auto &runs = doc.paragraphs[0].runs;
    // Guards the fixed indexes up to 5 below.
    ASSERT_GE(runs.size(), 6u);
    // The space that ends a control word is no text, but further ones are. So "normal " keeps its
    // trailing space, and the double spaces after \b0 and \i0 leave runs 2 and 4 as single spaces.
    EXPECT_EQ(runs[0].text, "normal ");
    EXPECT_EQ(runs[0].sizeHalfPoints, 20);
    EXPECT_TRUE(runs[1].bold);
    EXPECT_EQ(runs[1].text, "fett");
    EXPECT_TRUE(runs[3].italic);
    EXPECT_TRUE(runs[3].underline);
    EXPECT_EQ(runs[5].text, "rot");
    // The colour table starts with an empty entry 0, so \cf1 is the red one and \highlight2 the
    // blue one.
    EXPECT_EQ(runs[5].colour, Rgb(255, 0, 0));
    EXPECT_EQ(runs[5].background, Rgb(0, 0, 255));
    EXPECT_EQ(runs.back().text, "gross");
    EXPECT_EQ(runs.back().font, "Arial Black");
    // Sizes count half points, so 28 means 14 points.
    EXPECT_EQ(runs.back().sizeHalfPoints, 28);
    EXPECT_FALSE(runs.back().colour.has_value());  // the group ended
    EXPECT_EQ(doc.paragraphs[1].align, Align::Center);
    // \pard resets the paragraph format; without that the centring of the second paragraph would
    // carry over.
    EXPECT_EQ(doc.paragraphs[2].align, Align::Left);
}

TEST(Rtf, WritesSevenBitTextThatReadsBackTheSame) {
    RichText doc;
    RichParagraph p1;
    // This text needs the writer's different ways out: braces and backslash must be escaped, and
    // the umlauts, ß and € lie outside ASCII.
    p1.runs.push_back(run("Grüße, {Körper} \\ 10 € "));
    RichRun bold = run("fett");
    bold.bold = true;
    bold.sizeHalfPoints = 28;
    p1.runs.push_back(bold);
    RichRun coloured = run(" farbig\tTab");
    coloured.colour = Rgb(0, 128, 255);
    coloured.background = Rgb(255, 255, 0);
    coloured.font = "Arial Black";
    coloured.strike = true;
    p1.runs.push_back(coloured);
    RichParagraph p2;
    p2.align = Align::Right;
    // The leading space must survive next to a control word, whose delimiting space the reader
    // swallows.
    RichRun u = run(" führendes Leerzeichen, Ω");
    u.underline = true;
    u.italic = true;
    p2.runs.push_back(u);
    // The empty paragraph in the middle checks that a paragraph without runs is neither dropped
    // nor merged with its neighbours.
    doc.paragraphs = {p1, RichParagraph{}, p2};

    std::string rtf = writeRtf(doc);
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252", 0), 0u);
    // The cast matters where char is signed: a byte such as 0xfc would be negative there and pass
    // the comparison.
    for (char c : rtf) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << rtf;
    EXPECT_NE(rtf.find("Gr\\'fc\\'dfe"), std::string::npos);
    EXPECT_NE(rtf.find("\\u937?"), std::string::npos);  // Ω has no Windows-1252 form
    EXPECT_EQ(parseRtf(rtf), doc);
    // Writing is stable as well: a second pass through reader and writer gives the same bytes.
    EXPECT_EQ(writeRtf(parseRtf(rtf)), rtf);
}

TEST(Rtf, MalformedInputIsReadAsFarAsItGoes) {
    // The string with the NUL needs its explicit length of 11, since a plain literal would end at
    // the NUL. The 100000 open braces would exhaust the stack of a reader that recursed once per
    // group.
    const std::string broken[] = {
        "{\\rtf1 offen {{{ nie geschlossen",
        "{\\rtf1 zu viele }}}} Klammern}",
        "{\\rtf1 \\'",
        "{\\rtf1 \\'4",
        "{\\rtf1 \\u",
        "{\\rtf1 \\fs99999999999999999 gross}",
        "{\\rtf1 \\bin999999999",
        "{\\rtf1 \\cf9999 keine Farbe}",
        "{\\rtf1{\\colortbl\\red300;}\\cf1 x}",
        std::string("{\\rtf1 a\0b}", 11),
        "{\\rtf1 " + std::string(100000, '{') + "tief",
    };
    for (const std::string &s : broken) {
        // Cut short so that the row of 100000 braces does not flood the failure message.
        SCOPED_TRACE(s.substr(0, 40));
        RichText doc = parseRtf(s);
        EXPECT_FALSE(doc.paragraphs.empty());
        // Whatever was salvaged must be a document the writer can express in full, so it has to
        // survive a round trip.
        EXPECT_EQ(parseRtf(writeRtf(doc)), doc);
    }
    // An index beyond the colour table leaves the run without a colour, while a component of 300
    // is clamped to 255. A NUL byte ends the text, so the "b" after it is lost.
    EXPECT_EQ(parseRtf("{\\rtf1 \\cf9999 keine Farbe}").paragraphs[0].runs[0].colour, std::nullopt);
    EXPECT_EQ(parseRtf("{\\rtf1{\\colortbl ;\\red300\\green0\\blue0;}\\cf1 x}").paragraphs[0].runs[0].colour,
              Rgb(255, 0, 0));
    EXPECT_EQ(parseRtf(std::string("{\\rtf1 a\0b}", 11)).plainText(), "a");
}

TEST(Rtf, RandomBytesNeverBreakTheReader) {
    // The fixed seed makes a failure repeatable, as the standard lays down the sequence of
    // mt19937.
    std::mt19937 rng(1234);
    // Mostly characters that mean something in RTF, so that random strings often form groups,
    // escapes and numbers.
    const char alphabet[] = "{}\\'abfu0123456789- ;\xe4\n";
    for (int round = 0; round < 300; ++round) {
        std::string s = "{\\rtf1 ";
        int n = int(rng() % 200);
        // The size less one leaves out the literal's terminating NUL, which would end the text
        // early.
        for (int i = 0; i < n; ++i) s += alphabet[rng() % (sizeof alphabet - 1)];
        RichText doc = parseRtf(s);
        ASSERT_FALSE(doc.paragraphs.empty());
        ASSERT_EQ(parseRtf(writeRtf(doc)), doc) << s;
    }
}

TEST(Rtf, PlainTextBecomesOneParagraphPerLine) {
    // Both \r\n and \n end a line, and the \r does not reach the text. The doubled \n gives an
    // empty paragraph at index 2.
    RichText doc = plainRichText("eins\r\nzwei\n\ndrei");
    ASSERT_EQ(doc.paragraphs.size(), 4u);
    EXPECT_TRUE(doc.paragraphs[2].runs.empty());
    EXPECT_EQ(doc.plainText(), "eins\nzwei\n\ndrei");
}

namespace {

// Binary mode keeps the bytes as they are in the file. A file that cannot be opened gives an empty
// string rather than an error here, so a wrong path shows up only in the caller's checks.
std::string fixture(const std::string &name) {
    std::ifstream in(std::string(KORVEX_GUI_FIXTURES) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Matches the text of a whole run, not a part of it, and returns the first hit. The pointer points
// into the paragraph and is good only while its runs stay unchanged; null means no such run, so
// callers check before reading through it.
const RichRun *runWith(const RichParagraph &p, const std::string &text) {
    for (const RichRun &r : p.runs)
        if (r.text == text) return &r;
    return nullptr;
}

}  // namespace

// What LibreOffice writes: default font, stylesheet, table cells, character shading, surrogates.
TEST(Rtf, ReadsWhatLibreOfficeWrites) {
    const RichText doc = parseRtf(fixture("libreoffice_table.rtf"));
    ASSERT_EQ(doc.paragraphs.size(), 5u) << doc.plainText();
    // Each table row becomes one paragraph with its cells parted by tabs. The last four bytes are
    // U+1F600 in UTF-8.
    EXPECT_EQ(doc.plainText(),
              "Überschrift\nVor der Tabelle unterstrichen Courier\nZelle A1\tZelle B1\nA2 kursiv\tGröße\n"
              "Hintergrund grün nach \xf0\x9f\x98\x80");
    const RichRun &heading = doc.paragraphs[0].runs.at(0);
    EXPECT_TRUE(heading.bold);
    EXPECT_EQ(heading.sizeHalfPoints, 36);
    EXPECT_EQ(heading.font, "Liberation Serif");
    const RichParagraph &p1 = doc.paragraphs[1];
    ASSERT_NE(runWith(p1, "Tabelle"), nullptr);
    EXPECT_TRUE(runWith(p1, "Tabelle")->bold);
    EXPECT_EQ(runWith(p1, "Tabelle")->sizeHalfPoints, 20);
    EXPECT_EQ(runWith(p1, "Tabelle")->font, "Arial");
    ASSERT_NE(runWith(p1, "unterstrichen"), nullptr);
    EXPECT_TRUE(runWith(p1, "unterstrichen")->underline);
    ASSERT_NE(runWith(p1, "Courier"), nullptr);
    EXPECT_EQ(runWith(p1, "Courier")->font, "Courier New");
    // Table text without a size of its own takes the size of its paragraph style, and the
    // document's default font (\deff), not the first of the font table.
    const RichRun &cell = doc.paragraphs[2].runs.at(0);
    EXPECT_EQ(cell.sizeHalfPoints, 24);
    EXPECT_EQ(cell.font, "Liberation Serif");
    ASSERT_NE(runWith(doc.paragraphs[3], "kursiv"), nullptr);
    EXPECT_TRUE(runWith(doc.paragraphs[3], "kursiv")->italic);
    const RichParagraph &p4 = doc.paragraphs[4];
    ASSERT_NE(runWith(p4, "Hintergrund"), nullptr);
    EXPECT_EQ(runWith(p4, "Hintergrund")->background, Rgb(200, 220, 255));
    ASSERT_NE(runWith(p4, "grün"), nullptr);
    EXPECT_EQ(runWith(p4, "grün")->colour, Rgb(10, 120, 60));
}

TEST(Rtf, CharactersAboveTheBasicPlaneAndTheirFormats) {
    // Size 24 and Arial are what a run gets when the input names neither. Other rows fix
    // precedence: \chcbpat beats \highlight even though it comes first in the input, style 3 takes
    // size 40 and its font from style 0, and a style based on itself must not loop. A surrogate
    // half alone becomes U+FFFD.
    struct Case {
        const char *what;
        std::string rtf;
        std::string plain;
        int size;
        std::string font;
        std::optional<Rgb> background;
    } cases[] = {
        {"surrogates, positive, \\uc0 then \\uc1", "{\\rtf1 a\\uc0 \\u55357\\uc1 \\u56832\\'3f b}",
         "a\xf0\x9f\x98\x80 b", 24, "Arial", std::nullopt},
        {"surrogates, negative, as written here", "{\\rtf1\\uc1 \\u-10179?\\u-8704?}", "\xf0\x9f\x98\x80", 24,
         "Arial", std::nullopt},
        {"a high half alone", "{\\rtf1\\uc1 \\u-10179?x}", "\xef\xbf\xbdx", 24, "Arial", std::nullopt},
        {"a low half alone", "{\\rtf1\\uc1 \\u-8704?x}", "\xef\xbf\xbdx", 24, "Arial", std::nullopt},
        {"a high half before a paragraph", "{\\rtf1\\uc1 \\u-10179?\\par x}", "\xef\xbf\xbd\nx", 24, "Arial",
         std::nullopt},
        {"default font", "{\\rtf1\\deff1{\\fonttbl{\\f0 Times;}{\\f1 Verdana;}}x}", "x", 24, "Verdana",
         std::nullopt},
        {"\\plain back to the default font",
         "{\\rtf1\\deff1{\\fonttbl{\\f0 Times;}{\\f1 Verdana;}}\\f0\\fs30 \\plain x}", "x", 24, "Verdana",
         std::nullopt},
        {"stylesheet size and font, through its base",
         "{\\rtf1{\\fonttbl{\\f0 Times;}{\\f2 Verdana;}}{\\stylesheet{\\s0\\f2\\fs40 "
         "Normal;}{\\s3\\sbasedon0\\b "
         "Fett;}}\\pard\\plain\\s3 x}",
         "x", 40, "Verdana", std::nullopt},
        {"a style based on itself", "{\\rtf1{\\stylesheet{\\s1\\sbasedon1\\fs30 A;}}\\s1 x}", "x", 30,
         "Arial", std::nullopt},
        {"shading before highlight",
         "{\\rtf1{\\colortbl;\\red0\\green0\\blue255;\\red200\\green220\\blue255;}\\chcbpat2\\highlight1 x}",
         "x", 24, "Arial", Rgb(200, 220, 255)},
        {"highlight alone", "{\\rtf1{\\colortbl;\\red0\\green0\\blue255;}\\highlight1 x}", "x", 24, "Arial",
         Rgb(0, 0, 255)},
        {"table cells apart, empty ones too",
         "{\\rtf1\\trowd\\cellx10\\cellx20\\cellx30 a\\cell\\cell c\\cell\\row d}", "a\t\tc\nd", 24, "Arial",
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const RichText doc = parseRtf(c.rtf);
        EXPECT_EQ(doc.plainText(), c.plain);
        // Calling back() on an empty vector is undefined, so the check must stop the test here.
        ASSERT_FALSE(doc.paragraphs.back().runs.empty());
        const RichRun &r = doc.paragraphs.back().runs.back();
        EXPECT_EQ(r.sizeHalfPoints, c.size);
        EXPECT_EQ(r.font, c.font);
        EXPECT_EQ(r.background, c.background);
    }
    // Written back as RTF defines it, and read again the same.
    RichText doc;
    doc.paragraphs.emplace_back();
    doc.paragraphs[0].runs.push_back(run("Gru\xc3\x9f \xf0\x9f\x98\x80\xf0\x9d\x84\x9e"));
    const std::string rtf = writeRtf(doc);
    EXPECT_NE(rtf.find("Gru\\'df \\u-10179?\\u-8704?\\u-10188?\\u-8930?"), std::string::npos) << rtf;
    EXPECT_EQ(parseRtf(rtf), doc);
}
