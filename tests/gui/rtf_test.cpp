// The RTF reader and writer of the rich-text editor's content.
#include "gui/rtf.h"

#include <gtest/gtest.h>

#include <random>

using namespace gui;

namespace {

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
    ASSERT_GE(runs.size(), 6u);
    EXPECT_EQ(runs[0].text, "normal ");
    EXPECT_EQ(runs[0].sizeHalfPoints, 20);
    EXPECT_TRUE(runs[1].bold);
    EXPECT_EQ(runs[1].text, "fett");
    EXPECT_TRUE(runs[3].italic);
    EXPECT_TRUE(runs[3].underline);
    EXPECT_EQ(runs[5].text, "rot");
    EXPECT_EQ(runs[5].colour, Rgb(255, 0, 0));
    EXPECT_EQ(runs[5].background, Rgb(0, 0, 255));
    EXPECT_EQ(runs.back().text, "gross");
    EXPECT_EQ(runs.back().font, "Arial Black");
    EXPECT_EQ(runs.back().sizeHalfPoints, 28);
    EXPECT_FALSE(runs.back().colour.has_value());  // the group ended
    EXPECT_EQ(doc.paragraphs[1].align, Align::Center);
    EXPECT_EQ(doc.paragraphs[2].align, Align::Left);
}

TEST(Rtf, WritesSevenBitTextThatReadsBackTheSame) {
    RichText doc;
    RichParagraph p1;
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
    RichRun u = run(" führendes Leerzeichen, Ω");
    u.underline = true;
    u.italic = true;
    p2.runs.push_back(u);
    doc.paragraphs = {p1, RichParagraph{}, p2};

    std::string rtf = writeRtf(doc);
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252", 0), 0u);
    for (char c : rtf) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << rtf;
    EXPECT_NE(rtf.find("Gr\\'fc\\'dfe"), std::string::npos);
    EXPECT_NE(rtf.find("\\u937?"), std::string::npos);  // Ω has no Windows-1252 form
    EXPECT_EQ(parseRtf(rtf), doc);
    EXPECT_EQ(writeRtf(parseRtf(rtf)), rtf);
}

TEST(Rtf, MalformedInputIsReadAsFarAsItGoes) {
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
        SCOPED_TRACE(s.substr(0, 40));
        RichText doc = parseRtf(s);
        EXPECT_FALSE(doc.paragraphs.empty());
        EXPECT_EQ(parseRtf(writeRtf(doc)), doc);
    }
    EXPECT_EQ(parseRtf("{\\rtf1 \\cf9999 keine Farbe}").paragraphs[0].runs[0].colour, std::nullopt);
    EXPECT_EQ(parseRtf("{\\rtf1{\\colortbl ;\\red300\\green0\\blue0;}\\cf1 x}").paragraphs[0].runs[0].colour,
              Rgb(255, 0, 0));
    EXPECT_EQ(parseRtf(std::string("{\\rtf1 a\0b}", 11)).plainText(), "a");
}

TEST(Rtf, RandomBytesNeverBreakTheReader) {
    std::mt19937 rng(1234);
    const char alphabet[] = "{}\\'abfu0123456789- ;\xe4\n";
    for (int round = 0; round < 300; ++round) {
        std::string s = "{\\rtf1 ";
        int n = int(rng() % 200);
        for (int i = 0; i < n; ++i) s += alphabet[rng() % (sizeof alphabet - 1)];
        RichText doc = parseRtf(s);
        ASSERT_FALSE(doc.paragraphs.empty());
        ASSERT_EQ(parseRtf(writeRtf(doc)), doc) << s;
    }
}

TEST(Rtf, PlainTextBecomesOneParagraphPerLine) {
    RichText doc = plainRichText("eins\r\nzwei\n\ndrei");
    ASSERT_EQ(doc.paragraphs.size(), 4u);
    EXPECT_TRUE(doc.paragraphs[2].runs.empty());
    EXPECT_EQ(doc.plainText(), "eins\nzwei\n\ndrei");
}
