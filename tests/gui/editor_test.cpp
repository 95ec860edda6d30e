// The rich-text editor gadget: RTF in and out, formatting of the selection.
#include "gui_fixture.h"

using namespace gui;
using guitest::app;
using guitest::gadgetEvent;
using guitest::GuiTest;

namespace {

void buildNotes() {
    App &a = app();
    ASSERT_TRUE(a.openWindow(12, Rect{0, 0, 574, 286}, "Notiz:", 0));
    ASSERT_TRUE(a.addEditor(12, 352, Rect{5, 35, 565, 245}));
}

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
    const std::string note =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}"
        "{\\colortbl ;\\red255\\green0\\blue0;}\\viewkind4\\uc1\\pard\\f0\\fs20 Erste Zeile \\b "
        "fett\\b0\\par\n"
        "\\cf1 rot \\'e4\\'f6\\'fc\\par\n}";
    a.setRichText(352, note);
    EXPECT_EQ(a.text(352), "Erste Zeile fett\nrot äöü\n");
    EXPECT_TRUE(events().empty());  // the program's change is not an event
    RichText back = parseRtf(a.richText(352));
    EXPECT_EQ(back.plainText(), "Erste Zeile fett\nrot äöü\n");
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
    EXPECT_EQ(a.richText(352), delivered);
}

TEST_F(GuiTest, EditorFormatsTheSelection) {
    buildNotes();
    App &a = app();
    a.setText(352, "eins zwei drei");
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
        const RichRun *r = findRun(doc, s.word);
        ASSERT_NE(r, nullptr) << a.richText(352);
        EXPECT_TRUE(s.check(*r)) << a.richText(352);
    }
    EXPECT_EQ(a.text(352), "eins zwei drei");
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
    EXPECT_EQ(got.back(), gadgetEvent(12, 352, GadgetEvent::Change));
    a.setReadOnly(352, true);
    EXPECT_FALSE(a.typeText(352, "nicht"));
}
