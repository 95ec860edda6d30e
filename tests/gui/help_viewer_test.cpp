// The help window on a small help folder: pages by title in the contents, links, back and
// forward, the full-text search, and pages that are missing or outside the folder.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "gui/help.h"
#include "gui_fixture.h"

namespace {

namespace fs = std::filesystem;

void writePage(const fs::path &p, const std::string &title, const std::string &body) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "<html><head><meta charset=\"utf-8\"><title>" << title << "</title></head><body>"
                     << body << "</body></html>";
}

class HelpViewerTest : public guitest::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        char tmpl[] = "/tmp/korvex-help-XXXXXX";
        dir = std::string(mkdtemp(tmpl)) + "/Hilfe mit Ümlaut/";
        writePage(dir + "KORVEX.htm", "Übersicht", "<p>Start</p><a href=\"NF/NF.htm\">NF</a>");
        writePage(dir + "NF/NF.htm", "NF-Wellen",
                  "<p>Die Frequenz in Hz.</p><a href=\"../Akku.htm\">Laden</a>");
        writePage(dir + "Akku.htm", "Akku laden", "<p>Der Akku wird geladen; die FREQUENZ bleibt.</p>");
        writePage(dir + "../geheim.htm", "Außerhalb", "<p>nicht lesen</p>");
    }
    void TearDown() override {
        gui::HelpViewer::instance().close();
        fs::remove_all(fs::path(dir).parent_path().parent_path());
        GuiTest::TearDown();
    }
    std::string dir;
};

TEST_F(HelpViewerTest, ContentsLinksHistoryAndSearch) {
    guitest::app();
    gui::HelpViewer &h = gui::HelpViewer::instance();
    ASSERT_TRUE(h.open(dir, "NF/NF.htm"));
    EXPECT_TRUE(h.visible());
    EXPECT_EQ(h.currentTopic(), "NF/NF.htm");
    EXPECT_EQ(h.currentTitle(), "NF-Wellen");
    EXPECT_NE(h.currentText().find("Die Frequenz in Hz."), std::string::npos);
    using Entry = std::pair<std::string, std::string>;
    EXPECT_EQ(h.contents(),
              (std::vector<Entry>{
                  {"Übersicht", "KORVEX.htm"}, {"Akku laden", "Akku.htm"}, {"NF-Wellen", "NF/NF.htm"}}));

    EXPECT_EQ(h.windowTitle(), "KORVEX Hilfe - NF-Wellen");
    EXPECT_EQ(h.markedTopic(), "NF/NF.htm");

    // A relative link, then back and forward; the contents list marks the page shown.
    ASSERT_TRUE(h.followLink("../Akku.htm"));
    EXPECT_EQ(h.currentTopic(), "Akku.htm");
    EXPECT_EQ(h.markedTopic(), "Akku.htm");
    ASSERT_TRUE(h.back());
    EXPECT_EQ(h.currentTopic(), "NF/NF.htm");
    EXPECT_EQ(h.markedTopic(), "NF/NF.htm");
    ASSERT_TRUE(h.forward());
    EXPECT_EQ(h.currentTopic(), "Akku.htm");
    EXPECT_FALSE(h.forward());
    h.home();
    EXPECT_EQ(h.currentTopic(), "KORVEX.htm");
    EXPECT_EQ(h.markedTopic(), "KORVEX.htm");

    // Every word must be in the page; case does not matter; the title is no part of the text.
    EXPECT_EQ(h.search("frequenz"), (std::vector<std::string>{"Akku.htm", "NF/NF.htm"}));
    EXPECT_EQ(h.search("Frequenz akku"), (std::vector<std::string>{"Akku.htm"}));
    EXPECT_TRUE(h.search("Sequenzdaten").empty());
    EXPECT_TRUE(h.search("  ").empty());

    // Missing pages and pages outside the folder are not shown; the window keeps its page.
    EXPECT_FALSE(h.open(dir, "Fehlt.htm"));
    EXPECT_FALSE(h.open(dir, "../geheim.htm"));
    EXPECT_EQ(h.currentTopic(), "KORVEX.htm");
    h.close();
    EXPECT_FALSE(h.visible());
}

}  // namespace
