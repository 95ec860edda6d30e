// The rich-text editor gadget: RTF in and out, formatting of the selection.
#include "gui_fixture.h"

using namespace gui;
using guitest::app;
using guitest::gadgetEvent;
using guitest::GuiTest;

namespace {

// Returns void because the ASSERT macros leave the function with a plain return. A failure here
// ends this helper only, not the test that called it.
void buildNotes() {
    App &a = app();
    ASSERT_TRUE(a.openWindow(12, Rect{0, 0, 574, 286}, "Notiz:", 0));
    ASSERT_TRUE(a.addEditor(12, 352, Rect{5, 35, 565, 245}));
}

// Matches a run only when its whole text is equal, so a word that shares a run with its
// neighbours, or is split over two, gives null. The pointer refers into doc, which must outlive
// it.
const RichRun *findRun(const RichText &doc, const std::string &text) {
    for (auto &p : doc.paragraphs)
        for (auto &r : p.runs)
            if (r.text == text) return &r;
    return nullptr;
}

}  // namespace

TEST_F(GuiTest, EditorTakesAndGivesRtf) {
    buildNotes();
    App &a = app();
    // \fs20 counts half points, so the text is 10 points high. \'e4, \'f6 and \'fc are the bytes
    // of ä, ö and ü in code page 1252, and \cf1 picks the red that follows the empty first entry
    // of the colour table.
    const std::string note =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}"
        "{\\colortbl ;\\red255\\green0\\blue0;}\\viewkind4\\uc1\\pard\\f0\\fs20 Erste Zeile \\b "
        "fett\\b0\\par\n"
        "\\cf1 rot \\'e4\\'f6\\'fc\\par\n}";
    a.setRichText(352, note);
    // The last \par ends the second paragraph, as word processors read it: no empty third line.
    EXPECT_EQ(a.text(352), "Erste Zeile fett\nrot äöü");
    EXPECT_TRUE(events().empty());  // the program's change is not an event
    // Parsed before it is checked, so the test depends on content and formatting and not on how
    // the editor words its RTF.
    RichText back = parseRtf(a.richText(352));
    EXPECT_EQ(back.plainText(), "Erste Zeile fett\nrot äöü");
    const RichRun *fett = findRun(back, "fett");
    ASSERT_NE(fett, nullptr);
    EXPECT_TRUE(fett->bold);
    EXPECT_EQ(fett->sizeHalfPoints, 20);
    EXPECT_EQ(fett->font, "Arial");
    const RichRun *rot = findRun(back, "rot äöü");
    ASSERT_NE(rot, nullptr);
    EXPECT_EQ(rot->colour, Rgb(255, 0, 0));
    // What the editor delivers reads back into the same content.
    std::string delivered = a.richText(352);
    a.setRichText(352, delivered);
    // Compared as a string: loading the editor's own output and asking again must give exactly the
    // same RTF.
    EXPECT_EQ(a.richText(352), delivered);
}

TEST_F(GuiTest, EditorFormatsTheSelection) {
    buildNotes();
    App &a = app();
    a.setText(352, "eins zwei drei");
    // The steps run in order on the same text and build on each other. The size step expects
    // "eins" to be still bold from the first step, and the last one expects "zwei" to lose its
    // italics but keep its yellow background. Selections exclude their end: "zwei" is 5 to 9.
    // Sizes are set in points and read in half points, so 14 becomes 28.
    struct Step {
        int from, to;
        std::function<void()> apply;
        const char *word;
        std::function<bool(const RichRun &)> check;
    } steps[] = {
        {0, 4, [&] { a.setSelectionBold(352); }, "eins", [](const RichRun &r) { return r.bold; }},
        {5, 9, [&] { a.setSelectionItalic(352); }, "zwei", [](const RichRun &r) { return r.italic; }},
        {10, 14, [&] { a.setSelectionUnderline(352); }, "drei", [](const RichRun &r) { return r.underline; }},
        {10, 14, [&] { a.setSelectionColor(352, Rgb(0, 0, 255)); }, "drei",
         [](const RichRun &r) { return r.colour == Rgb(0, 0, 255); }},
        {5, 9, [&] { a.setSelectionBackground(352, Rgb(255, 255, 0)); }, "zwei",
         [](const RichRun &r) { return r.background == Rgb(255, 255, 0); }},
        {0, 4, [&] { a.setSelectionFontSize(352, 14); }, "eins",
         [](const RichRun &r) { return r.sizeHalfPoints == 28 && r.bold; }},
        {5, 9, [&] { a.clearSelectionEffects(352); }, "zwei",
         [](const RichRun &r) { return !r.italic && !r.bold && r.background == Rgb(255, 255, 0); }},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.word);
        a.setSelection(352, s.from, s.to);
        s.apply();
        RichText doc = parseRtf(a.richText(352));
        // Finds the word only if the formatting starts and stops exactly at the selection; one
        // character too many or too few would change the run's text.
        const RichRun *r = findRun(doc, s.word);
        ASSERT_NE(r, nullptr) << a.richText(352);
        EXPECT_TRUE(s.check(*r)) << a.richText(352);
    }
    EXPECT_EQ(a.text(352), "eins zwei drei");
    // Neither setting the text nor formatting it from the program is reported as an event.
    EXPECT_TRUE(events().empty());
    a.selectAll(352);
    a.clearSelectionEffects(352);
    RichText doc = parseRtf(a.richText(352));
    for (auto &r : doc.paragraphs[0].runs) EXPECT_FALSE(r.bold || r.italic || r.underline || r.strike);
}

TEST_F(GuiTest, TypingIntoTheEditorIsAChange) {
    buildNotes();
    App &a = app();
    EXPECT_EQ(a.state(352), 0);
    EXPECT_TRUE(a.typeText(352, "Neue Notiz"));
    EXPECT_EQ(a.text(352), "Neue Notiz");
    EXPECT_EQ(a.state(352), 1);  // modified
    std::vector<Event> got = events();
    ASSERT_FALSE(got.empty());
    // Only the last event is compared, so typing may report more than one.
    EXPECT_EQ(got.back(), gadgetEvent(12, 352, GadgetEvent::Change));
    a.setReadOnly(352, true);
    EXPECT_FALSE(a.typeText(352, "nicht"));
}

// A note made in the editor, opened in LibreOffice and saved there (the fixture), reads back into
// the editor with the same text and formatting.
TEST_F(GuiTest, ANoteKeepsTextAndFormattingThroughLibreOffice) {
    buildNotes();
    App &a = app();
    const std::string text =
        "Normal fett kursiv unterstrichen\nrot hellblau hinterlegt grün auf gelb\n"
        "groß 14 Punkte, ÄÖÜäöüß € \xf0\x9f\x98\x80 Ende\nzehn Punkte";
    a.setText(352, text);
    // Positions are counted in UTF-16 units, as the editor counts them.
    auto units = [](const std::string &u8) {
        int n = 0;
        for (unsigned char c : u8)
            if ((c & 0xC0) != 0x80) n += c >= 0xF0 ? 2 : 1;
        return n;
    };
    auto select = [&](const std::string &word) {
        // find() gives a byte offset, so the text before the word is converted as well. "rot"
        // starts at unit 33 and is selected as 33 to 36. "zehn Punkte" comes after umlauts and the
        // emoji, where bytes, characters and units all differ.
        const int start = units(text.substr(0, text.find(word)));
        a.setSelection(352, start, start + units(word));
    };
    select("fett");
    a.setSelectionBold(352);
    select("kursiv");
    a.setSelectionItalic(352);
    select("unterstrichen");
    a.setSelectionUnderline(352);
    select("rot");
    a.setSelectionColor(352, Rgb(255, 0, 0));
    select("hellblau hinterlegt");
    a.setSelectionBackground(352, Rgb(200, 220, 255));
    select("grün auf gelb");
    a.setSelectionColor(352, Rgb(10, 120, 60));
    a.setSelectionBackground(352, Rgb(255, 255, 0));
    select("groß 14 Punkte");
    a.setSelectionFontSize(352, 14);
    select("zehn Punkte");
    a.setSelectionFontSize(352, 10);

    const std::string ours = a.richText(352);
    // The emoji as its two UTF-16 halves; the background also as shading, which keeps any colour.
    EXPECT_NE(ours.find("\\u-10179?\\u-8704?"), std::string::npos) << ours;
    EXPECT_NE(ours.find("\\highlight2\\chcbpat2 hellblau"), std::string::npos) << ours;
    EXPECT_EQ(ours.find('?', ours.find("\\u-8704?") + 9), std::string::npos) << ours;

    // The fixture holds this same text and formatting, so a change to either above needs a
    // matching file.
    a.setRichText(352, guitest::readFixture("libreoffice_note.rtf"));
    EXPECT_EQ(a.text(352), text);
    // Theirs has been loaded into the editor and delivered again, while mine is parsed straight
    // from the first delivery.
    const RichText mine = parseRtf(ours), theirs = parseRtf(a.richText(352));
    ASSERT_EQ(theirs.paragraphs.size(), mine.paragraphs.size());
    // Runs compared character by character: LibreOffice may cut them elsewhere, and writes the
    // automatic text colour as black after a coloured run.
    auto formats = [](const RichText &doc) {
        std::vector<std::string> out;
        for (const RichParagraph &p : doc.paragraphs) {
            std::string line;
            for (const RichRun &r : p.runs) {
                const Rgb fg = r.colour.value_or(Rgb(0, 0, 0));
                char buf[96];
                std::snprintf(buf, sizeof buf, "[%d%d%d%d %d %s %02x%02x%02x ", r.bold, r.italic, r.underline,
                              r.strike, r.sizeHalfPoints, r.font.c_str(), fg.r, fg.g, fg.b);
                // A run without a background gets a dash, so it differs from one with any explicit
                // colour, white included.
                std::string bg = r.background ? std::to_string(r.background->r) + "," +
                                                    std::to_string(r.background->g) + "," +
                                                    std::to_string(r.background->b)
                                              : "-";
                for (size_t i = 0; i < r.text.size(); ++i)
                    if ((static_cast<unsigned char>(r.text[i]) & 0xC0) != 0x80) line += buf + bg + "]";
            }
            out.push_back(line);
        }
        return out;
    };
    EXPECT_EQ(formats(theirs), formats(mine));
}
