// The program's help pages: every topic a window opens is there and shows in the help window
// with its title, every link between the pages leads to a page, and a missing page gives a
// message instead of silence.
#include "gui/help.h"

#include <regex>

#include "app/event_loop.h"
#include "core/ids.h"
#include "workbench_fixture.h"

namespace {

namespace fs = std::filesystem;

// The topics of the windows (main, no-device, NF-wave, palette editor, database, data manager,
// timers, notes, symbol view).
const char *const kTopics[] = {
    "KORVEX.htm",
    "KORVEX/KORVEX.htm",
    "NF/NF.htm",
    "QRM/QRM.htm",
    "KORVEX/KORVEX_Datenbank.htm",
    "KORVEX/KORVEX_DeviceSequenzdaten.htm",
    "KORVEX/KORVEX_DeviceTimer.htm",
    "KORVEX/KORVEX_KSQ/KORVEX_Notiz.htm",
    "KORVEX/KORVEX_KSQ/KORVEX_Symbolansicht.htm",
};

class HelpTest : public wbtest::WorkbenchTest {};

TEST_F(HelpTest, EveryTopicOpensWithItsTitleAndEveryLinkLeadsToAPage) {
    wbtest::testApp();
    gui::HelpViewer &h = gui::HelpViewer::instance();
    for (const char *topic : kTopics) {
        SCOPED_TRACE(topic);
        ASSERT_TRUE(h.open(helpDir(), topic));
        EXPECT_EQ(h.currentTopic(), topic);
        EXPECT_FALSE(h.currentTitle().empty());
        EXPECT_GT(h.currentText().size(), 300u);  // a page that says something
    }
    // Every page is in the contents and reachable from the start page's links or theirs.
    const auto contents = h.contents();
    EXPECT_EQ(contents.front().second, "KORVEX.htm");
    const std::regex href("href=\"([^\"#:]+)\"");
    size_t links = 0;
    for (const auto &[title, topic] : contents) {
        SCOPED_TRACE(topic);
        std::string html = wbtest::readFile(helpDir() + topic);
        EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
        for (auto it = std::sregex_iterator(html.begin(), html.end(), href); it != std::sregex_iterator();
             ++it) {
            const fs::path target =
                (fs::path(helpDir() + topic).parent_path() / (*it)[1].str()).lexically_normal();
            EXPECT_TRUE(fs::is_regular_file(target)) << (*it)[1];
            ++links;
        }
    }
    EXPECT_GT(links, 30u);
    // The error page is found by what a user would type.
    const auto hits = h.search("Server nicht erreichbar");
    EXPECT_NE(std::find(hits.begin(), hits.end(), "Fehlermeldungen.htm"), hits.end());
    h.close();
}

TEST_F(HelpTest, MissingPageGivesAMessage) {
    installLibraries();
    pointSettingsAt(unreachableUrl());
    dialogs.queueMessage(gui::MsgResult::No);  // no help at the first start
    ASSERT_EQ(start(), wb::StartResult::EnterLoop);
    wbtest::TempProgramDir empty(false);
    ctx->helpDir = empty.path();
    dialogs.clear();
    dialogs.queueMessage(gui::MsgResult::Ok);
    ASSERT_TRUE(wbtest::testApp().pressShortcut(wb::kWinNoDevice, "F1"));
    wb::Dispatch_QueuedEvents(*ctx);
    EXPECT_TRUE(dialogs.help().empty());
    ASSERT_EQ(asked().size(), 1u);
    EXPECT_EQ(asked()[0],
              "Hilfe|Die Hilfeseite {KORVEX.htm} wurde nicht gefunden.\nDie Hilfe ist im Ordner {" +
                  empty.path() + "} nicht vollständig installiert.");
    EXPECT_TRUE(logged("# Hilfedatei {" + empty.path() + "KORVEX.htm} nicht gefunden!"));
}

}  // namespace
