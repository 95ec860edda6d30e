// The sequence database window and the notes window, driven by number through the frame's
// dispatchers, with the catalogue of a generated sample site served on the loopback interface:
// searches, the result rows, downloads into the local store, opening into the main window's slots,
// removal of local sequences, and notes of catalogue and file sequences.
#include "catalogue/database_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>

#include "app/event_loop.h"
#include "app/main_state.h"
#include "app/windows.h"
#include "catalogue/notes_window.h"
#include "core/base64.h"
#include "core/ids.h"
#include "core/ksq_format.h"
#include "core/pictures.h"
#include "gui/rtf.h"
#include "workbench_fixture.h"

using namespace wbtest;

namespace {

constexpr int kMain = wb::kWinMain;
constexpr int kDb = wb::kWinSequenceDatabase;
constexpr int kTb = wb::kToolBarDatabase;

// Drives the database window as a user would, through gadgets, toolbar buttons and menu items,
// then compares three things with the generated catalogue: what the window shows, what lies in the
// local store on disk, and which requests the loopback server received. The helpers build on each
// other: takeOver and openRow call openDatabase and listGroup, and each action is followed by turn
// so that its events are handled before anything is checked. Search settings survive closing the
// window, so a later openDatabase within a test shows the group listed before.
class DatabaseWindowTest : public WorkbenchTest {
protected:
    void SetUp() override {
        WorkbenchTest::SetUp();
        // The server and the expected catalogue are built from the same options. If they differed,
        // names, IDs and element codes in the expectations would not match what is served.
        startServer(options());
        catalogue = tools::makeCatalogue(options());
        prepare();
        // Notes of catalogue sequences go to PSD/Notiz, notes of sequence files to KSQ/Notiz, and
        // Sequenz holds the sequence file one of the tests opens.
        for (const char *d : {"PSD/Notiz", "KSQ/Notiz", "Sequenz"})
            std::filesystem::create_directories(dir / d);
        // Downloads go to the loopback server, which also records them, so gets() can tell whether
        // a step fetched something or worked from the local store.
        ctx->services.vendorBaseUrl = server->baseUrl();
        ctx->nextCatalogueCheck = INT32_MAX;  // no catalogue check while the test runs
        // The served index is put in place as the local copy before it is read, so the window can
        // list the catalogue without a download. The local index written after it names no
        // sequences yet, which is why the rows start out as ones to download.
        writeFile(dir / "PSD/KSQ_index.dat", readFile(site / "KORVEX/KSQ/KSQ_index.dat"));
        ASSERT_TRUE(ctx->catalogue.Read_KSQindex());
        ASSERT_TRUE(ctx->catalogue.Write_LocalIndexKSQ());
        wb::Create_ProgramPictures(app);
        wb::Open_MainWindow(*ctx);
        wb::Update_MainWindowState(*ctx, 0);
        app.showWindow(kMain);
        turn();
    }

    static tools::SampleSiteOptions options() {
        tools::SampleSiteOptions o;
        o.sequences = 60;  // as startServer makes it
        return o;
    }

    // Runs one turn even when nothing is pending, then goes on until the queue is empty or the
    // program has ended. Events raised by a handler are thus worked off as well before the test
    // looks at the result.
    void turn() {
        wb::EventLoop_Turn(*ctx);
        while (!ctx->ended && app.pendingEvents() > 0) wb::EventLoop_Turn(*ctx);
    }

    // A fatal assertion in this and the other helpers leaves only the helper; the calling test
    // runs on, with the failure recorded.
    void openDatabase() {
        ASSERT_TRUE(app.clickToolBarButton(wb::kToolBarMain, wb::kTbDatabase));
        turn();
        ASSERT_TRUE(app.windowExists(kDb));
    }

    // Returns a reference into the fixture's catalogue, valid as long as the test runs. An unknown
    // code throws, which fails the test at once instead of comparing with a wrong group.
    const tools::SampleGroup &group(const std::string &code) const {
        for (const auto &g : catalogue.groups)
            if (g.code == code) return g;
        throw std::runtime_error("no group " + code);
    }

    // The code of the group with the most sequences.
    std::string biggestGroup() const {
        // Needs at least one group. Only a strictly larger group replaces the current best, so
        // among groups of equal size the first one wins.
        const tools::SampleGroup *best = &catalogue.groups[0];
        for (const auto &g : catalogue.groups)
            if (g.sequences.size() > best->sequences.size()) best = &g;
        return best->code;
    }

    // Chooses medium and group by the group's code and lists it with "Suchen".
    void listGroup(const std::string &code) {
        // The first digit of the code picks the medium, counted from zero: "107" gives '1' - '1' =
        // 0 and "204" gives '2' - '1' = 1. The medium has to be chosen first because the group
        // list is disabled until then.
        ASSERT_TRUE(app.chooseItem(wb::kGadDbMedium, code[0] - '1'));
        turn();
        // The group is found by its displayed line and not by position. The -1 stays if no item
        // matches, and the assertion after the loop then stops here.
        int item = -1;
        for (int i = 0; i < app.countItems(wb::kGadDbGroup); ++i)
            if (app.itemText(wb::kGadDbGroup, i) == group(code).line) item = i;
        ASSERT_GE(item, 0) << code;
        ASSERT_TRUE(app.chooseItem(wb::kGadDbGroup, item));
        turn();
        // Choosing a group must by itself switch the search from the whole catalogue to the group;
        // the helper does not click that option.
        ASSERT_EQ(app.state(wb::kGadDbInGroup), 1);
        ASSERT_TRUE(app.clickGadget(wb::kGadDbSearchButton));
        turn();
    }

    // One line of the result list as the user sees it. Comparing whole rows catches a wrong check
    // box or picture as well as a wrong name or ID.
    struct Row {
        std::string name, id;
        gui::Check check;
        int image;
        friend bool operator==(const Row &, const Row &) = default;
        // GoogleTest finds this function by argument-dependent lookup and uses it to print rows in
        // failure messages.
        friend void PrintTo(const Row &r, std::ostream *os) {
            *os << "{" << r.name << ", " << r.id << ", check " << int(r.check) << ", image " << r.image
                << "}";
        }
    };
    // Reads the list in display order; column 0 holds the name and column 1 the ID.
    std::vector<Row> rows() const {
        std::vector<Row> out;
        for (int r = 0; r < app.countItems(wb::kGadDbList); ++r)
            out.push_back({app.itemText(wb::kGadDbList, r, 0), app.itemText(wb::kGadDbList, r, 1),
                           app.itemCheck(wb::kGadDbList, r), app.itemImage(wb::kGadDbList, r)});
        return out;
    }
    // Looks a row up by its ID, since a name can occur inside other names. Returns -1 when the
    // sequence is not listed, which tests use to check for absence.
    int rowOf(const std::string &id) const {
        for (int r = 0; r < app.countItems(wb::kGadDbList); ++r)
            if (app.itemText(wb::kGadDbList, r, 1) == id) return r;
        return -1;
    }

    // Reads the index from disk and not from memory, so it shows what was really saved. The first
    // line is a header and is dropped; what remains is one entry per local sequence, either the ID
    // alone or the ID, "@" and the name of its note file.
    std::vector<std::string> localIndexFile() const {
        std::vector<std::string> lines = crlfLines(readFile(dir / "PSD/LocalIndexKSQ.dat"));
        if (!lines.empty()) lines.erase(lines.begin());
        return lines;
    }
    // Returns the lines of the local group file without its header, in the form groupLine() gives
    // them. The parse result is checked with a non-fatal expectation, so a damaged file fails the
    // test here and the caller still gets a list to compare.
    std::vector<std::string> groupFile(const std::string &code) const {
        std::vector<std::string> lines;
        EXPECT_EQ(wb::parseGroupFile(readFile(dir / ("PSD/" + code + ".psd")), lines), wb::GroupParse::Ok);
        return lines;
    }

    // Downloads sequences of a group through the window (checked by the user) and closes it.
    void takeOver(const std::string &code, const std::vector<int> &indexes) {
        // The indexes count rows of the listed group, which stand in catalogue order. They must
        // name rows that are not local yet, because a local row has no check box to click.
        openDatabase();
        listGroup(code);
        for (int i : indexes) ASSERT_TRUE(app.clickItemCheckBox(wb::kGadDbList, i));
        turn();
        ASSERT_TRUE(app.clickToolBarButton(kTb, wb::kCmdDbDownload));
        turn();
        ASSERT_TRUE(app.requestClose(kDb));
        turn();
    }

    // Opens a row of a group into the next slot with a double click.
    void openRow(const std::string &code, int row) {
        // A successful opening closes the database window, so calls can follow one another. After
        // a refused or failed one the window can still be there, and the test closes it before the
        // next call if it needs a fresh start.
        openDatabase();
        listGroup(code);
        ASSERT_TRUE(app.doubleClickItem(wb::kGadDbList, row));
        turn();
    }

    // The open elements of all slots lie in one list, each with its slot number, counted from 1.
    // Filtering keeps their order, so the result can be compared directly with the sequence's own
    // codes.
    std::vector<uint8_t> slotCodes(int slot) const {
        std::vector<uint8_t> out;
        for (const auto &e : ctx->links.sequences->openElements())
            if (e.slot == slot) out.push_back(e.code);
        return out;
    }
    static std::vector<uint8_t> codesOf(const tools::SampleSequence &s) {
        return std::vector<uint8_t>(s.elements.begin(), s.elements.end());
    }

    // Counts exact matches in the server's request log since the test began. Requests the server
    // was told to fail are counted too, so a failed try and its repetition give 2.
    size_t gets(const std::string &path) const {
        size_t n = 0;
        for (const auto &r : server->requests()) n += r == "GET " + path;
        return n;
    }

    // The application object is shared and only referred to here, while the catalogue belongs to
    // the single test.
    gui::App &app = testApp();
    tools::SampleCatalogue catalogue;
};

// ---- the window and its search ---------------------------------------------------------------------

TEST_F(DatabaseWindowTest, OpensWithMediaAndIndicationsAndNothingToSearchYet) {
    // Menu item and toolbar button reach the same handler.
    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuMain, wb::kCmdOpenDatabase));
    turn();
    ASSERT_TRUE(app.windowExists(kDb));
    EXPECT_EQ(app.windowTitle(kDb), "Lumivane Sequenz Datenbank:");
    EXPECT_EQ(app.toolBarCommands(kTb), (std::vector<int>{130, 129, -1, 133, 131, -1, 132}));
    EXPECT_EQ(app.toolBarToolTip(kTb, 131), "Locale Sequenz löschen");

    std::vector<std::string> media;
    for (int i = 0; i < app.countItems(wb::kGadDbMedium); ++i)
        media.push_back(app.itemText(wb::kGadDbMedium, i));
    EXPECT_EQ(media, catalogue.media);
    // No medium is chosen yet, so there are no groups to offer and no group to restrict the search
    // to.
    EXPECT_FALSE(app.enabled(wb::kGadDbGroup));
    EXPECT_FALSE(app.enabled(wb::kGadDbInGroup));

    // "" and then the distinct indications, sorted, without the uncertain ones.
    ASSERT_TRUE(app.enabled(wb::kGadDbIndication));
    // Besides the empty first entry at least two indications are needed, or the check of the sort
    // order would compare nothing.
    ASSERT_GT(app.countItems(wb::kGadDbIndication), 2);
    EXPECT_EQ(app.itemText(wb::kGadDbIndication, 0), "");
    std::vector<std::string> shown;
    for (int i = 1; i < app.countItems(wb::kGadDbIndication); ++i)
        shown.push_back(app.itemText(wb::kGadDbIndication, i));
    // The strict comparison proves two things at once: the entries are sorted by their search
    // form, and no two of them are equal in it.
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_LT(wb::searchUpper(shown[i - 1]), wb::searchUpper(shown[i]));
    for (const auto &g : catalogue.groups)
        for (const auto &s : g.sequences) {
            // Splits the comma-separated indications by hand. For "A,B?" the first pass finds the
            // comma at 1 and takes "A"; the second starts at 2, finds no comma, takes the rest
            // "B?" and ends the loop.
            size_t start = 0;
            for (;;) {
                size_t p = s.indications.find(',', start);
                std::string item = s.indications.substr(start, p == std::string::npos ? p : p - start);
                bool listed = std::find(shown.begin(), shown.end(), item) != shown.end();
                // Checks both directions in one line: an indication without a question mark must
                // be in the list, and one with a question mark must be missing from it.
                EXPECT_EQ(listed, item.find('?') == std::string::npos) << item;
                if (p == std::string::npos) break;
                start = p + 1;
            }
        }

    for (int cmd : {wb::kCmdDbSearch, wb::kCmdDbOpen, wb::kCmdDbDelete, wb::kCmdDbDownload})
        EXPECT_FALSE(app.toolBarButtonEnabled(kTb, cmd)) << cmd;
    EXPECT_FALSE(app.enabled(wb::kGadDbSearchButton));
    EXPECT_FALSE(app.enabled(wb::kGadDbSelectAll));
    EXPECT_EQ(app.countItems(wb::kGadDbList), 0);
}

TEST_F(DatabaseWindowTest, AGroupWithoutFiltersIsListedWhole) {
    openDatabase();
    listGroup("107");
    std::vector<Row> want;
    // Nothing has been downloaded yet, so every row of the group is expected with an empty check
    // box and the download picture.
    for (const auto &s : group("107").sequences)
        want.push_back({s.name, s.id, gui::Check::Unchecked, wb::kPicDbDownload});
    EXPECT_EQ(rows(), want);
    EXPECT_EQ(app.text(wb::kGadDbResultFrame), std::to_string(want.size()) + " Photonensequenzen gefunden");
    EXPECT_TRUE(app.toolBarButtonEnabled(kTb, wb::kCmdDbDownload));
    EXPECT_TRUE(app.enabled(wb::kGadDbSelectAll));
    // Until a row is selected the balloon shows a general title and a hint; a selection replaces
    // both.
    EXPECT_EQ(app.balloonTitle(wb::kGadDbList), "Indikation");
    EXPECT_EQ(app.balloonText(wb::kGadDbList),
              "Klicken Sie auf die entsprechende Zeile um mehr Informationen zu erhalten.");

    // A click shows the row's indications; a selection enables open and delete.
    ASSERT_TRUE(app.chooseItem(wb::kGadDbList, 0));
    turn();
    const auto &first = group("107").sequences[0];
    EXPECT_EQ(app.balloonTitle(wb::kGadDbList), first.name);
    std::vector<std::string> items;
    for (size_t start = 0;;) {
        size_t p = first.indications.find(',', start);
        items.push_back(first.indications.substr(start, p == std::string::npos ? p : p - start));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    // Up to two indications are expected in catalogue order; from three on the balloon sorts them
    // by their search form.
    if (items.size() > 2)
        std::sort(items.begin(), items.end(), [](const std::string &a, const std::string &b) {
            return wb::searchUpper(a) < wb::searchUpper(b);
        });
    // Each indication ends with a line break, the last one included.
    std::string text;
    for (const auto &i : items) text += i + "\n";
    EXPECT_EQ(app.balloonText(wb::kGadDbList), text);
    EXPECT_TRUE(app.toolBarButtonEnabled(kTb, wb::kCmdDbOpen));
    EXPECT_TRUE(app.toolBarButtonEnabled(kTb, wb::kCmdDbDelete));
}

TEST_F(DatabaseWindowTest, AKeywordOfANameIsFoundOnlyWhenNamesAreSearched) {
    const auto &seqs = group("105").sequences;
    const tools::SampleSequence &target = seqs.back();  // the highest number: no other name contains it
    struct Case {
        bool indicationOnly;
        bool found;
    };
    // Both cases use the same group and keyword and differ only in the option, so a different
    // result can only come from it.
    for (Case c : {Case{false, true}, Case{true, false}}) {
        openDatabase();
        listGroup("105");
        // The option keeps its state from the previous opening of the window, and a click toggles
        // it. It is therefore clicked only when it differs from what the case needs.
        if ((app.state(wb::kGadDbIndicationOnly) == 1) != c.indicationOnly) {
            ASSERT_TRUE(app.clickGadget(wb::kGadDbIndicationOnly));
        }
        ASSERT_TRUE(app.typeText(wb::kGadDbKeyword, target.name));
        // The Return key is another way to start the search, beside the search button and the
        // toolbar.
        ASSERT_TRUE(app.pressShortcut(kDb, "Return"));
        turn();
        EXPECT_EQ(rowOf(target.id) >= 0, c.found) << c.indicationOnly;
        if (!c.found) {
            // The keyword is a sequence name that no indication contains, so searching indications
            // alone must leave the list empty, and with it the download button disabled.
            EXPECT_EQ(app.countItems(wb::kGadDbList), 0);
            EXPECT_EQ(app.text(wb::kGadDbResultFrame), "Keine Photonensequenzen gefunden");
            EXPECT_FALSE(app.toolBarButtonEnabled(kTb, wb::kCmdDbDownload));
        }
        ASSERT_TRUE(app.requestClose(kDb));
        turn();
    }
}

TEST_F(DatabaseWindowTest, TheWholeCatalogueIsSearchedWithoutRegardToCase) {
    openDatabase();
    // The catalogue spells the word with a capital letter; a comparison that respected case would
    // find nothing.
    ASSERT_TRUE(app.typeText(wb::kGadDbKeyword, "müdigkeit"));
    turn();
    ASSERT_TRUE(app.toolBarButtonEnabled(kTb, wb::kCmdDbSearch));
    // With no group chosen the whole catalogue is the preset range, and the keyword alone is
    // enough to enable the search.
    ASSERT_EQ(app.state(wb::kGadDbAllSequences), 1);
    ASSERT_TRUE(app.clickToolBarButton(kTb, wb::kCmdDbSearch));
    turn();
    // Rows of a search over the whole catalogue carry no check box even when they are not local.
    // That is why the download button and the select-all box are expected to be disabled below.
    std::vector<Row> want;
    for (const auto &g : catalogue.groups)
        for (const auto &s : g.sequences)
            if (s.indications.find("Müdigkeit") != std::string::npos)
                want.push_back({s.name, s.id, gui::Check::None, wb::kPicDbDownload});
    // Catalogue order is the index's order: groups as listed, sequences by number.
    std::vector<Row> got = rows();
    auto byId = [](const Row &a, const Row &b) { return a.id < b.id; };
    // Both lists are sorted by ID before they are compared, so this test covers which rows are
    // found and not their order.
    std::sort(want.begin(), want.end(), byId);
    std::sort(got.begin(), got.end(), byId);
    // Guards against an empty expectation, which a search that finds nothing would satisfy.
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(got, want);
    EXPECT_EQ(app.text(wb::kGadDbResultFrame), std::to_string(want.size()) + " Photonensequenzen gefunden");
    EXPECT_FALSE(app.toolBarButtonEnabled(kTb, wb::kCmdDbDownload));
    EXPECT_FALSE(app.enabled(wb::kGadDbSelectAll));
}

TEST_F(DatabaseWindowTest, ReopeningRestoresTheSearchAndRepeatsIt) {
    openDatabase();
    listGroup("201");
    ASSERT_TRUE(app.chooseItem(wb::kGadDbIndication, 2));
    ASSERT_TRUE(app.typeText(wb::kGadDbKeyword, "Herz"));
    ASSERT_TRUE(app.clickGadget(wb::kGadDbIndicationOnly));
    ASSERT_TRUE(app.clickGadget(wb::kGadDbSearchButton));
    turn();
    // Rows, result text and group item are recorded before closing, because the reopened window
    // has to show the same without a click on the search button.
    const std::vector<Row> before = rows();
    const std::string frame = app.text(wb::kGadDbResultFrame);
    const int groupItem = app.state(wb::kGadDbGroup);
    ASSERT_TRUE(app.requestClose(kDb));
    turn();
    EXPECT_FALSE(app.windowExists(kDb));

    openDatabase();
    // The medium of group "201" is the second item, hence 1; the group item's position is taken
    // from the recorded state.
    EXPECT_EQ(app.state(wb::kGadDbMedium), 1);
    EXPECT_EQ(app.state(wb::kGadDbGroup), groupItem);
    EXPECT_EQ(app.state(wb::kGadDbIndication), 2);
    EXPECT_EQ(app.text(wb::kGadDbKeyword), "Herz");
    EXPECT_EQ(app.state(wb::kGadDbInGroup), 1);
    EXPECT_EQ(app.state(wb::kGadDbIndicationOnly), 1);
    EXPECT_TRUE(app.toolBarButtonEnabled(kTb, wb::kCmdDbSearch));
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(app.text(wb::kGadDbResultFrame), frame);
}

// ---- downloads ---------------------------------------------------------------------------------

TEST_F(DatabaseWindowTest, CheckedRowsAreDownloadedAndListedAsLocal) {
    const std::string code = biggestGroup();
    openDatabase();
    listGroup(code);
    const auto &seqs = group(code).sequences;
    // The test checks rows 0 and 2, so the group needs at least three sequences.
    ASSERT_GE(seqs.size(), 3u);
    // Without a checked row nothing is fetched.
    dialogs.queueMessage(gui::MsgResult::Ok);
    ASSERT_TRUE(app.clickToolBarButton(kTb, wb::kCmdDbDownload));
    turn();
    // The recorded dialogs read as title, bar and text. Comparing the whole list also proves that
    // no second message appeared.
    EXPECT_EQ(asked(), std::vector<std::string>{"Hinweis!|Es wurden keine Daten zum download ausgewählt!"});
    EXPECT_EQ(gets("/KORVEX/KSQ/" + code + ".psd"), 0u);
    dialogs.clear();

    // Leaving row 1 unchecked between two checked ones shows that only the chosen sequences are
    // taken from the group file, although the server delivers it whole.
    ASSERT_TRUE(app.clickItemCheckBox(wb::kGadDbList, 0));
    ASSERT_TRUE(app.clickItemCheckBox(wb::kGadDbList, 2));
    ASSERT_TRUE(app.clickToolBarButton(kTb, wb::kCmdDbDownload));
    turn();
    // Two sequences of one group cost a single request, since both come out of the same file.
    EXPECT_EQ(gets("/KORVEX/KSQ/" + code + ".psd"), 1u);
    EXPECT_EQ(localIndexFile(), (std::vector<std::string>{seqs[0].id, seqs[2].id}));
    EXPECT_EQ(groupFile(code), (std::vector<std::string>{seqs[0].groupLine(), seqs[2].groupLine()}));
    // The catalogue's list of group lines is shared working storage and must be empty again after
    // a download. Lines left in it could otherwise end up in the next group file that is written
    // from it.
    EXPECT_TRUE(ctx->catalogue.groupLines().empty());
    // The group is listed again: the two are local now, without check box.
    const std::vector<Row> got = rows();
    ASSERT_EQ(got.size(), seqs.size());
    for (size_t i = 0; i < seqs.size(); ++i) {
        const bool local = i == 0 || i == 2;
        EXPECT_EQ(got[i].check, local ? gui::Check::None : gui::Check::Unchecked) << i;
        EXPECT_EQ(got[i].image, local ? wb::kPicDbLocal : wb::kPicDbDownload) << i;
    }
    // Other rows of the group are still to be fetched, so the button stays enabled.
    EXPECT_TRUE(app.toolBarButtonEnabled(kTb, wb::kCmdDbDownload));
    // The user cannot give a local row a box.
    app.clickItemCheckBox(wb::kGadDbList, 0);
    turn();
    EXPECT_EQ(app.itemCheck(wb::kGadDbList, 0), gui::Check::None);
}

TEST_F(DatabaseWindowTest, AGroupDownloadThatFailsIsTriedOnceMore) {
    const auto &seqs = group("107").sequences;
    openDatabase();
    listGroup("107");
    // The server fails once: the second try brings the file.
    server->failNextGets("/KORVEX/KSQ/107.psd", 1);
    ASSERT_TRUE(app.clickItemCheckBox(wb::kGadDbList, 0));
    ASSERT_TRUE(app.clickToolBarButton(kTb, wb::kCmdDbDownload));
    turn();
    // The first failure is made good silently; the user sees a message only when the second try
    // fails too.
    EXPECT_TRUE(asked().empty());
    EXPECT_EQ(gets("/KORVEX/KSQ/107.psd"), 2u);
    EXPECT_EQ(localIndexFile(), std::vector<std::string>{seqs[0].id});
    // Twice: one message, nothing taken over, nothing left in "Temp/".
    server->failNextGets("/KORVEX/KSQ/107.psd", 2);
    // Row 0 has become local and lost its check box, so the second attempt uses row 1.
    ASSERT_TRUE(app.clickItemCheckBox(wb::kGadDbList, 1));
    dialogs.queueMessage(gui::MsgResult::Ok);
    ASSERT_TRUE(app.clickToolBarButton(kTb, wb::kCmdDbDownload));
    turn();
    EXPECT_EQ(asked(), std::vector<std::string>{"Fehler!|Datei 107.psd fehlerhaft!"});
    // Two requests from the first download and two failed ones from this make 4: after the second
    // failure there is no third try.
    EXPECT_EQ(gets("/KORVEX/KSQ/107.psd"), 4u);
    EXPECT_EQ(localIndexFile(), std::vector<std::string>{seqs[0].id});
    EXPECT_FALSE(exists(dir / "Temp/107.psd"));
}

TEST_F(DatabaseWindowTest, AGroupWhoseSequencesAreAllLocalHasNothingToDownload) {
    openDatabase();
    listGroup("302");  // a group in the older plain format
    // The select-all box must set the check box of each row in the list; no single row is clicked
    // here.
    ASSERT_TRUE(app.clickGadget(wb::kGadDbSelectAll));
    turn();
    for (const Row &r : rows()) EXPECT_EQ(r.check, gui::Check::Checked);
    ASSERT_TRUE(app.clickToolBarButton(kTb, wb::kCmdDbDownload));
    turn();
    const auto &seqs = group("302").sequences;
    EXPECT_EQ(localIndexFile().size(), seqs.size());
    EXPECT_EQ(groupFile("302").size(), seqs.size());
    for (const Row &r : rows()) {
        EXPECT_EQ(r.check, gui::Check::None);
        EXPECT_EQ(r.image, wb::kPicDbLocal);
    }
    EXPECT_FALSE(app.toolBarButtonEnabled(kTb, wb::kCmdDbDownload));
    EXPECT_FALSE(app.enabled(wb::kGadDbSelectAll));
    // In the whole-catalogue search local rows carry their group's icon.
    ASSERT_TRUE(app.clickGadget(wb::kGadDbAllSequences));
    ASSERT_TRUE(app.typeText(wb::kGadDbKeyword, seqs[0].name));
    ASSERT_TRUE(app.clickGadget(wb::kGadDbSearchButton));
    turn();
    // The search by name can bring up more than one row, so the sequence is found again by its ID.
    const int r = rowOf(seqs[0].id);
    ASSERT_GE(r, 0);
    EXPECT_EQ(app.itemImage(wb::kGadDbList, r), wb::kPicDbAnimal);
    EXPECT_EQ(app.itemCheck(wb::kGadDbList, r), gui::Check::None);
}

// Local rows carry no check box; their picture and name stand where those of the catalogue rows do.
TEST_F(DatabaseWindowTest, LocalAndCatalogueRowsStandInOneLine) {
    // One local row next to a catalogue row gives the two kinds to compare: row 1 without a check
    // box and row 0 with one.
    takeOver("107", {1});
    openDatabase();
    ASSERT_EQ(rows()[1].check, gui::Check::None);
    ASSERT_EQ(rows()[0].check, gui::Check::Unchecked);
    // Lets pending drawing finish before the pixels are read.
    app.processEvents();
    // The first column of the picture's black border, and the first dark column of the name after it.
    auto starts = [&](int row) {
        const gui::Rect r = app.itemRect(wb::kGadDbList, row, 0);
        // The pixels of the cell lie row by row, so the one at column x and row y has the index y
        // * r.w + x.
        const std::vector<gui::Rgb> px = app.gadgetPixels(wb::kGadDbList, r);
        // A column counts as dark when the sum of red, green and blue of one of its pixels is
        // below the limit.
        auto dark = [&](int x, int limit) {
            for (int y = 0; y < r.h; ++y) {
                const gui::Rgb c = px[size_t(y * r.w + x)];
                if (c.r + c.g + c.b < limit) return true;
            }
            return false;
        };
        int picture = -1, name = -1;
        for (int x = 0; x < r.w && picture < 0; ++x)
            for (int y = 0; y < r.h && picture < 0; ++y)
                if (px[size_t(y * r.w + x)] == gui::kBlack) {
                    // The border's vertical edge: black over most of the picture's height.
                    int run = 0;
                    // Counts the black pixels of the whole column. At least 10 are needed, so that
                    // a few stray black pixels in a column are not taken for the border.
                    for (int k = 0; k < r.h; ++k) run += px[size_t(k * r.w + x)] == gui::kBlack;
                    if (run >= 10) picture = x;
                }
        // The search for the name starts 16 columns after the border, so the picture's own dark
        // pixels are not mistaken for text; with the border at column 4 it begins at 20. The limit
        // of 330 means an average below 110 per colour channel. If no border was found, the name
        // stays -1.
        for (int x = picture + 16; x < r.w && name < 0 && picture >= 0; ++x)
            if (dark(x, 3 * 110)) name = x;
        return std::pair<int, int>{picture, name};
    };
    const auto catalogueRow = starts(0), localRow = starts(1);
    // Without this check two rows in which no picture was found would agree at -1 and pass.
    ASSERT_GE(catalogueRow.first, 0);
    EXPECT_EQ(localRow.first, catalogueRow.first);
    EXPECT_GT(localRow.second, 0);
    // The pictures must agree to the pixel, while the first dark column of the names may differ by
    // one.
    EXPECT_LE(std::abs(localRow.second - catalogueRow.second), 1);
}

// ---- opening into the main window -----------------------------------------------------------------

TEST_F(DatabaseWindowTest, ASequenceOpensIntoTheNextSlotAndIsTakenOverFirst) {
    const auto &s = group("107").sequences[1];
    openRow("107", 1);
    EXPECT_FALSE(app.windowExists(kDb));
    // The sequence was not local, so opening it fetches its group file first and enters it in the
    // local index.
    EXPECT_EQ(gets("/KORVEX/KSQ/107.psd"), 1u);
    EXPECT_EQ(localIndexFile(), std::vector<std::string>{s.id});
    EXPECT_EQ(ctx->links.sequences->openSequenceCount(), 1);
    EXPECT_EQ(slotCodes(1), codesOf(s));
    ASSERT_FALSE(ctx->links.sequences->openElements().empty());
    // The element's number is the compact form of the ID read as an integer.
    EXPECT_EQ(ctx->links.sequences->openElements()[0].number, std::stoi(wb::compactId(s.id)));
    EXPECT_EQ(ctx->links.sequences->openElements()[0].name, s.name);
    EXPECT_EQ(app.text(wb::kGadSlotFrame1), s.name);
    EXPECT_EQ(app.text(wb::kGadMainStatus),
              "Gesamt: " + std::to_string(s.elements.size()) + " Elemente geöffnet");
    EXPECT_TRUE(ctx->catalogue.groupLines().empty());
    // The main window's commands for an open sequence.
    EXPECT_TRUE(app.toolBarButtonEnabled(wb::kToolBarMain, wb::kTbNote));

    // A local sequence opens without a download, with the open command.
    openDatabase();
    // No group is listed here: the reopened window repeats the search for "107" by itself, and the
    // row now shows as local.
    EXPECT_EQ(rows()[1].image, wb::kPicDbLocal);
    ASSERT_TRUE(app.chooseItem(wb::kGadDbList, 1));
    turn();
    ASSERT_TRUE(app.clickToolBarButton(kTb, wb::kCmdDbOpen));
    turn();
    // The count is unchanged, so the second opening read the group file from the local store.
    EXPECT_EQ(gets("/KORVEX/KSQ/107.psd"), 1u);
    // Opening the same sequence again is not refused or merged; it fills the next slot.
    EXPECT_EQ(ctx->links.sequences->openSequenceCount(), 2);
    EXPECT_EQ(slotCodes(2), codesOf(s));
    EXPECT_EQ(app.text(wb::kGadSlotFrame2), s.name);
}

TEST_F(DatabaseWindowTest, AFourthSequenceReplacesTheThirdOnlyOnYes) {
    const std::string code = biggestGroup();
    const auto &seqs = group(code).sequences;
    ASSERT_GE(seqs.size(), 4u);
    // Fills all three slots. Each call opens the window again, because opening a sequence closes
    // it.
    for (int i = 0; i < 3; ++i) openRow(code, i);
    ASSERT_EQ(ctx->links.sequences->openSequenceCount(), 3);
    const auto before = ctx->links.sequences->openElements();
    const std::string question =
        "Hinweis!|Es sind schon 3 Sequenzen geöffnet!\nSoll die letzte Sequenz geschlossen werden um die "
        "Neue "
        "anzuzeigen?";

    dialogs.queueMessage(gui::MsgResult::No);
    openRow(code, 3);
    EXPECT_EQ(asked(), std::vector<std::string>{question});
    EXPECT_EQ(ctx->links.sequences->openSequenceCount(), 3);
    EXPECT_EQ(ctx->links.sequences->openElements().size(), before.size());
    EXPECT_EQ(app.text(wb::kGadSlotFrame3), seqs[2].name);
    EXPECT_TRUE(app.windowExists(kDb));
    // The three entries come from the earlier openings. The question is therefore asked before the
    // download, so a No costs neither a request nor a change of the store.
    EXPECT_EQ(localIndexFile().size(), 3u);  // nothing was downloaded for it
    // After a No the window stays open; it is closed here so that openRow starts from the same
    // state as before.
    ASSERT_TRUE(app.requestClose(kDb));
    turn();

    dialogs.clear();
    dialogs.queueMessage(gui::MsgResult::Yes);
    openRow(code, 3);
    EXPECT_EQ(ctx->links.sequences->openSequenceCount(), 3);
    // Only the last slot is replaced; the first two sequences must keep their elements.
    EXPECT_EQ(slotCodes(1), codesOf(seqs[0]));
    EXPECT_EQ(slotCodes(2), codesOf(seqs[1]));
    EXPECT_EQ(slotCodes(3), codesOf(seqs[3]));
    EXPECT_EQ(app.text(wb::kGadSlotFrame3), seqs[3].name);
}

TEST_F(DatabaseWindowTest, ADamagedGroupLineOpensNothing) {
    const auto &s = group("107").sequences[0];
    // Takes the sequence over properly first, so that it counts as local and the opening reads the
    // local file spoiled below.
    takeOver("107", {0});
    // The local group line claims more elements than it holds.
    ctx->catalogue.groupLines() = {wb::compactId(s.id) + ";0;SeqLen=500;2;3;"};
    // Write_GroupFile writes what the shared list holds, so the damaged line set above lands in
    // the local file. It announces 500 elements but lists two, 2 and 3.
    ASSERT_TRUE(ctx->catalogue.Write_GroupFile("107"));
    dialogs.clear();
    dialogs.queueMessage(gui::MsgResult::Ok);
    openRow("107", 0);
    EXPECT_EQ(asked(), std::vector<std::string>{"Fehler!|Datei 107.psd fehlerhaft!"});
    EXPECT_EQ(ctx->links.sequences->openSequenceCount(), 0);
    // Elements read before the fault was noticed must not stay behind in the open list.
    EXPECT_TRUE(ctx->links.sequences->openElements().empty());
}

TEST_F(DatabaseWindowTest, AListedSequenceWhoseLineIsMissingIsFetchedAgain) {
    const auto &seqs = group("107").sequences;
    takeOver("107", {0, 1});
    // The group file lost the second line, as a batch that failed half-way used to leave it.
    ctx->catalogue.groupLines() = {seqs[0].groupLine()};
    ASSERT_TRUE(ctx->catalogue.Write_GroupFile("107"));
    dialogs.clear();
    openRow("107", 1);
    EXPECT_TRUE(asked().empty());
    // One request came from takeOver and the second from this opening: the index entry alone is
    // not enough, the line itself has to be found.
    EXPECT_EQ(gets("/KORVEX/KSQ/107.psd"), 2u);
    EXPECT_EQ(slotCodes(1), codesOf(seqs[1]));
    // The ID was already in the index and must not be entered a second time.
    EXPECT_EQ(localIndexFile(), (std::vector<std::string>{seqs[0].id, seqs[1].id}));
    EXPECT_EQ(groupFile("107"), (std::vector<std::string>{seqs[0].groupLine(), seqs[1].groupLine()}));

    // When the server does not hold it either, the double click says so and opens nothing.
    ctx->catalogue.groupLines() = {seqs[0].groupLine()};
    ASSERT_TRUE(ctx->catalogue.Write_GroupFile("107"));
    std::vector<std::string> served = crlfLines(readFile(site / "KORVEX/KSQ/107.psd"));
    served.erase(served.begin() + 2);
    std::string bytes;
    for (const auto &l : served) bytes += l + "\r\n";
    writeFile(site / "KORVEX/KSQ/107.psd", bytes);
    dialogs.queueMessage(gui::MsgResult::Ok);
    openRow("107", 1);
    EXPECT_EQ(asked(), std::vector<std::string>{"Fehler!|Die Sequenz " + seqs[1].id +
                                                " ist in der Datei 107.psd nicht enthalten!\nDiese Sequenz "
                                                "wurde nicht übernommen."});
    // The one open sequence is the one opened earlier in this test; the failed opening adds none.
    EXPECT_EQ(ctx->links.sequences->openSequenceCount(), 1);
    EXPECT_TRUE(app.windowExists(kDb));
    // The failed fetch leaves the local group file as it was, with the line of the other sequence
    // intact.
    EXPECT_EQ(groupFile("107"), std::vector<std::string>{seqs[0].groupLine()});
}

TEST_F(DatabaseWindowTest, AnOverLongOrDamagedLineIsLeftOutAndTheRestTakenOver) {
    openDatabase();
    std::vector<std::string> ids;  // the local index over all groups
    // The announced length matches the 1200 elements appended next, so only the size of the line
    // is wrong: 14 characters here plus 1200 times 2 give 2414, more than the permitted 2325 even
    // before the ID is put in front.
    std::string tooLong = ";0;SeqLen=1200";
    for (int i = 0; i < 1200; ++i) tooLong += ";2";
    const struct {
        std::string code;  // "302" and "303" are in the older plain format, "107" Base64-coded
        std::string line;  // served for the group's second sequence, after its compact ID
        std::string message;
    } cases[] = {
        {"302", tooLong, " ist zu lang (max. 2325 Zeichen)!"},
        // The coded line is then longer than the working buffer too.
        {"107", tooLong, " ist zu lang (max. 2325 Zeichen)!"},
        // Binary where the element codes should be.
        {"303", ";0;SeqLen=3;2;\x01\xff\x80;", " ist fehlerhaft!"},
    };
    for (const auto &c : cases) {
        const std::string &code = c.code;
        // Names the group in failure messages, since the same checks run once per case.
        SCOPED_TRACE(code);
        const auto &seqs = group(code).sequences;
        ASSERT_GE(seqs.size(), 3u);
        const std::string original = readFile(site / ("KORVEX/KSQ/" + code + ".psd"));
        const bool plain = original.compare(0, 10, "KSQ #V2.1#") == 0;
        // Makes sure the sample site really has the format each case relies on; otherwise a case
        // could test the wrong reading path unnoticed.
        ASSERT_EQ(plain, code != "107");
        std::vector<std::string> served = crlfLines(original);
        const std::string bad = wb::compactId(seqs[1].id) + c.line;
        ASSERT_EQ(served[2], plain ? seqs[1].groupLine() : wb::base64Encode(seqs[1].groupLine()));
        // In the coded group the bad line is coded like the good ones, so the decoding succeeds
        // and the fault shows only in the decoded line.
        served[2] = plain ? bad : wb::base64Encode(bad);
        std::string bytes;
        for (const auto &l : served) bytes += l + "\r\n";
        writeFile(site / ("KORVEX/KSQ/" + code + ".psd"), bytes);

        listGroup(code);
        dialogs.clear();
        // "Alle Auswählen" stays set from the first group.
        if (app.state(wb::kGadDbSelectAll) == 1) ASSERT_TRUE(app.clickGadget(wb::kGadDbSelectAll));
        // A click toggles the box. If it was still set from the previous group it has just been
        // cleared, so this click is sure to set it and to check the rows of the new group.
        ASSERT_TRUE(app.clickGadget(wb::kGadDbSelectAll));
        dialogs.queueMessage(gui::MsgResult::Ok);
        ASSERT_TRUE(app.clickToolBarButton(kTb, wb::kCmdDbDownload));
        turn();
        EXPECT_EQ(asked(), std::vector<std::string>{"Fehler!|Die Sequenzzeile " + wb::compactId(seqs[1].id) +
                                                    c.message + "\nDiese Sequenz wurde nicht übernommen."});
        std::vector<std::string> lines;
        // Everything but the second sequence is expected in the store: one bad line must not stop
        // the others before or after it.
        for (size_t i = 0; i < seqs.size(); ++i)
            if (i != 1) {
                ids.push_back(seqs[i].id);
                lines.push_back(seqs[i].groupLine());
            }
        EXPECT_EQ(localIndexFile(), ids);
        EXPECT_EQ(groupFile(code), lines);
        // The left-out sequence is still one to download.
        EXPECT_EQ(rows()[1], (Row{seqs[1].name, seqs[1].id, gui::Check::Unchecked, wb::kPicDbDownload}));

        // Mended on the server, the next download takes it.
        writeFile(site / ("KORVEX/KSQ/" + code + ".psd"), original);
        dialogs.clear();
        ASSERT_TRUE(app.clickItemCheckBox(wb::kGadDbList, 1));
        ASSERT_TRUE(app.clickToolBarButton(kTb, wb::kCmdDbDownload));
        turn();
        EXPECT_TRUE(asked().empty());
        // A sequence fetched later is appended to the index and to the group file, so both keep
        // the order of the downloads and not that of the catalogue.
        ids.push_back(seqs[1].id);
        lines.push_back(seqs[1].groupLine());
        EXPECT_EQ(localIndexFile(), ids);
        EXPECT_EQ(groupFile(code), lines);
        EXPECT_EQ(rows()[1].image, wb::kPicDbLocal);
    }
}

// ---- removing local sequences ---------------------------------------------------------------------

TEST_F(DatabaseWindowTest, ALocalSequenceIsRemovedAfterTheQuestion) {
    const auto &seqs = group("107").sequences;
    takeOver("107", {0, 1});
    // The window repeats the search for the group that takeOver listed, so the rows are there
    // without another listGroup.
    openDatabase();
    ASSERT_EQ(rows()[1].image, wb::kPicDbLocal);
    ASSERT_TRUE(app.chooseItem(wb::kGadDbList, 1));
    turn();
    const std::string question =
        "Entfernen!|Soll die lokale Sequenz " + seqs[1].name + " von Ihrem Computer entfernt werden?";

    dialogs.queueMessage(gui::MsgResult::No);
    ASSERT_TRUE(app.clickToolBarButton(kTb, wb::kCmdDbDelete));
    turn();
    EXPECT_EQ(asked(), std::vector<std::string>{question});
    // A No leaves both sequences in the store.
    EXPECT_EQ(localIndexFile().size(), 2u);

    dialogs.clear();
    dialogs.queueMessage(gui::MsgResult::Yes);
    ASSERT_TRUE(app.clickToolBarButton(kTb, wb::kCmdDbDelete));
    turn();
    EXPECT_EQ(asked(), std::vector<std::string>{question});
    EXPECT_EQ(localIndexFile(), std::vector<std::string>{seqs[0].id});
    // The line must disappear from the group file together with the index entry, while the other
    // sequence's line stays.
    EXPECT_EQ(groupFile("107"), std::vector<std::string>{seqs[0].groupLine()});
    // The row is a catalogue row again, in place and still selected.
    EXPECT_EQ(rows()[1], (Row{seqs[1].name, seqs[1].id, gui::Check::Unchecked, wb::kPicDbDownload}));
    // The selection must survive the refresh of the row, and the next step depends on it: it
    // clicks delete again without choosing a row.
    EXPECT_EQ(app.state(wb::kGadDbList), 1);

    // A sequence that is not local cannot be removed.
    dialogs.clear();
    // The answers are used in the order they are queued: Yes for the question, then Ok for the
    // error message. The question comes even though the row is not local.
    dialogs.queueMessage(gui::MsgResult::Yes);
    dialogs.queueMessage(gui::MsgResult::Ok);
    ASSERT_TRUE(app.clickToolBarButton(kTb, wb::kCmdDbDelete));
    turn();
    EXPECT_EQ(asked(), (std::vector<std::string>{question, "Fehler!|Sequenz konnte nicht entfernt werden!"}));
}

TEST_F(DatabaseWindowTest, ARemovalIsFinishedWholeOrNotAtAll) {
    const auto &seqs = group("107").sequences;
    takeOver("107", {0, 1});
    // Without its group file nothing of the sequence is left to remove but its entry.
    std::filesystem::remove(dir / "PSD/107.psd");
    openDatabase();
    ASSERT_TRUE(app.chooseItem(wb::kGadDbList, 1));
    turn();
    dialogs.clear();
    dialogs.queueMessage(gui::MsgResult::Yes);
    ASSERT_TRUE(app.clickToolBarButton(kTb, wb::kCmdDbDelete));
    turn();
    EXPECT_EQ(asked().size(), 1u);  // the question only
    // A missing group file does not count as a failure; the entry is removed all the same.
    EXPECT_EQ(localIndexFile(), std::vector<std::string>{seqs[0].id});
    EXPECT_EQ(rows()[1], (Row{seqs[1].name, seqs[1].id, gui::Check::Unchecked, wb::kPicDbDownload}));

    // Taken over again; then the group file cannot be written: the removal fails as a whole.
    ASSERT_TRUE(app.clickItemCheckBox(wb::kGadDbList, 1));
    ASSERT_TRUE(app.clickToolBarButton(kTb, wb::kCmdDbDownload));
    turn();
    // The group file was deleted above and is created anew by this download, so it holds only the
    // second sequence, while the index still lists both.
    ASSERT_EQ(groupFile("107"), std::vector<std::string>{seqs[1].groupLine()});
    // A directory under this name prevents a file of the same name from being created there, which
    // makes the rewriting of the group file fail.
    std::filesystem::create_directory(dir / "PSD/107.psd.new");
    ASSERT_TRUE(app.chooseItem(wb::kGadDbList, 1));
    turn();
    dialogs.clear();
    dialogs.queueMessage(gui::MsgResult::Yes);
    dialogs.queueMessage(gui::MsgResult::Ok);
    ASSERT_TRUE(app.clickToolBarButton(kTb, wb::kCmdDbDelete));
    turn();
    ASSERT_EQ(asked().size(), 2u);
    EXPECT_EQ(asked()[1], "Fehler!|Sequenz konnte nicht entfernt werden!");
    EXPECT_EQ(localIndexFile(), (std::vector<std::string>{seqs[0].id, seqs[1].id}));
    // The index in memory is checked beside the one on disk. If only one of them were restored,
    // the window and the store would disagree until the next reading.
    EXPECT_EQ(ctx->catalogue.localIndex(), (std::vector<std::string>{seqs[0].id, seqs[1].id}));
    EXPECT_EQ(groupFile("107"), std::vector<std::string>{seqs[1].groupLine()});
    EXPECT_EQ(rows()[1].image, wb::kPicDbLocal);
    EXPECT_EQ(rows()[1].check, gui::Check::None);
}

// ---- notes ------------------------------------------------------------------------------------

class NotesWindowTest : public DatabaseWindowTest {
protected:
    // Uses the main window's note button, so a sequence has to be open in a slot first.
    void openNote() {
        ASSERT_TRUE(app.clickToolBarButton(wb::kToolBarMain, wb::kTbNote));
        turn();
    }
    // Checks the header at the start of a note file and returns the RTF after the first line. With
    // a first line of just the 11 header characters the line break is at 11 and the text begins at
    // 13. A file without a line break gives an empty string.
    std::string noteFile(const std::string &rel) const {
        const std::string bytes = readFile(dir / rel);
        const size_t eol = bytes.find("\r\n");
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // for a prefix.
        EXPECT_EQ(bytes.rfind("KSQ #V2.25#", 0), 0u);
        return eol == std::string::npos ? "" : bytes.substr(eol + 2);
    }
};

TEST_F(NotesWindowTest, ANoteOfACatalogueSequenceIsSavedAndLinked) {
    const auto &s = group("204").sequences[0];
    // Opening the sequence also makes it local, which a note requires: the note is linked in the
    // sequence's entry of the local index.
    openRow("204", 0);
    openNote();
    ASSERT_TRUE(app.windowExists(wb::kWinNotes));
    EXPECT_EQ(app.windowTitle(wb::kWinNotes), "Notiz: " + s.name);
    EXPECT_EQ(app.toolBarCommands(wb::kToolBarNotes), (std::vector<int>{112, -1, 113, -1, 114}));
    EXPECT_EQ(app.text(wb::kGadNotesEditor), "");

    const std::string rel = "PSD/Notiz/" + wb::compactId(s.id) + ".rtf";
    ASSERT_TRUE(app.typeText(wb::kGadNotesEditor, "Erste Fassung"));
    ASSERT_TRUE(app.clickToolBarButton(wb::kToolBarNotes, wb::kCmdNoteSave));
    turn();
    EXPECT_TRUE(app.windowExists(wb::kWinNotes));
    EXPECT_EQ(noteFile(rel), app.richText(wb::kGadNotesEditor));
    // Saving adds "@" and the note's file name to the index entry; this link is what ties the note
    // to its sequence.
    EXPECT_EQ(localIndexFile(), std::vector<std::string>{s.id + "@" + wb::compactId(s.id) + ".rtf"});

    // Saving again overwrites; closing with Yes saves once more.
    ASSERT_TRUE(app.typeText(wb::kGadNotesEditor, "Zweite Fassung"));
    ASSERT_TRUE(app.clickToolBarButton(wb::kToolBarNotes, wb::kCmdNoteSave));
    turn();
    // Typing replaces the editor's whole content, so the second version stands alone and not after
    // the first.
    EXPECT_EQ(gui::parseRtf(noteFile(rel)).plainText(), "Zweite Fassung");
    ASSERT_TRUE(app.typeText(wb::kGadNotesEditor, "Dritte Fassung"));
    // The answer is queued before closing, because the question comes up while the close event is
    // handled.
    dialogs.queueMessage(gui::MsgResult::Yes);
    ASSERT_TRUE(app.requestClose(wb::kWinNotes));
    turn();
    EXPECT_EQ(asked(), std::vector<std::string>{"Frage:|Möchten Sie die Änderungen Speichern?"});
    EXPECT_FALSE(app.windowExists(wb::kWinNotes));
    EXPECT_EQ(gui::parseRtf(noteFile(rel)).plainText(), "Dritte Fassung");

    // Reopened, the note is loaded; the database window then lists the row with its note icon.
    openNote();
    EXPECT_EQ(app.text(wb::kGadNotesEditor), "Dritte Fassung");
    openDatabase();
    // The picture for a local sequence changes once a note is linked, so it tells more than that
    // the sequence is on disk.
    EXPECT_EQ(rows()[0].image, wb::kPicDbLocalNote);
    // While the note is open the sequence cannot be removed.
    dialogs.clear();
    dialogs.queueMessage(gui::MsgResult::Ok);
    ASSERT_TRUE(app.chooseItem(wb::kGadDbList, 0));
    turn();
    ASSERT_TRUE(app.clickToolBarButton(kTb, wb::kCmdDbDelete));
    turn();
    // This hint takes the place of the removal question, and the list shows that the question
    // itself was never asked.
    EXPECT_EQ(asked(),
              std::vector<std::string>{
                  "Hinweis!|Eine Notiz ist noch geöffnet!\nDiese muß zuert geschlossen werden, bevor Sie "
                  "diese Sequenz entfernen können!"});
    EXPECT_TRUE(exists(dir / rel));
}

TEST_F(NotesWindowTest, TheCloseQuestionCanKeepOrDropTheNote) {
    const auto &s = group("204").sequences[0];
    openRow("204", 0);
    openNote();
    ASSERT_TRUE(app.typeText(wb::kGadNotesEditor, "Entwurf"));
    // Cancel keeps the window and the typed text, so the same note can be closed again below with
    // another answer.
    dialogs.queueMessage(gui::MsgResult::Cancel);
    ASSERT_TRUE(app.requestClose(wb::kWinNotes));
    turn();
    EXPECT_TRUE(app.windowExists(wb::kWinNotes));
    dialogs.queueMessage(gui::MsgResult::No);
    ASSERT_TRUE(app.requestClose(wb::kWinNotes));
    turn();
    EXPECT_FALSE(app.windowExists(wb::kWinNotes));
    EXPECT_FALSE(exists(dir / ("PSD/Notiz/" + wb::compactId(s.id) + ".rtf")));
    // After a No neither a file nor a link in the index may be left from the draft.
    EXPECT_EQ(localIndexFile(), std::vector<std::string>{s.id});
    // An empty note closes without a question.
    dialogs.clear();
    openNote();
    ASSERT_TRUE(app.requestClose(wb::kWinNotes));
    turn();
    EXPECT_FALSE(app.windowExists(wb::kWinNotes));
    EXPECT_TRUE(dialogs.asked().empty());
}

TEST_F(NotesWindowTest, ASequenceNoLongerLocalHasNoNote) {
    openRow("204", 0);
    // Only the index in memory is emptied; the sequence stays open in its slot. The note window
    // has to look the sequence up again when it is opened, not rely on its having been local
    // earlier.
    ctx->catalogue.localIndex().clear();
    dialogs.queueMessage(gui::MsgResult::Ok);
    openNote();
    EXPECT_FALSE(app.windowExists(wb::kWinNotes));
    EXPECT_EQ(asked(), std::vector<std::string>{
                           "Hinweis!|Die ausgewählte Sequenz ist nicht mehr in der lokalen Datenbank!"});
    EXPECT_EQ(dialogs.asked()[0].icon, gui::MsgIcon::Error);
}

TEST_F(NotesWindowTest, ANoteOfASequenceFileLivesUnderTheFileName) {
    const std::string path = dir / "Sequenz/Meine Sequenz.KSQ";
    writeFile(path,
              "0;0;1;0;0;2;0;0;0.00;0;0.00;0;01.02.2026 10:20.30;Meine\r\n"
              "0;0;1;0;0;4;0;0;0.00;0;0.00;0;01.02.2026 10:20.30;Meine\r\n");
    // Supplies the path that the file dialog will return, so the toolbar command runs through
    // without a user.
    dialogs.queueOpenFile(path);
    ASSERT_TRUE(app.clickToolBarButton(wb::kToolBarMain, wb::kTbOpenFile));
    turn();
    ASSERT_EQ(ctx->links.sequences->openSequenceCount(), 1);
    openNote();
    ASSERT_TRUE(app.windowExists(wb::kWinNotes));
    EXPECT_EQ(app.windowTitle(wb::kWinNotes), "Notiz: Meine Sequenz.KSQ");
    ASSERT_TRUE(app.typeText(wb::kGadNotesEditor, "Zur Datei"));
    ASSERT_TRUE(app.clickToolBarButton(wb::kToolBarNotes, wb::kCmdNoteSave));
    turn();
    const std::string note = dir / "KSQ/Notiz/Meine Sequenz.rtf";
    // The note takes the file's name with .rtf in place of .KSQ and lies under KSQ/Notiz, apart
    // from the notes of catalogue sequences.
    EXPECT_EQ(gui::parseRtf(noteFile("KSQ/Notiz/Meine Sequenz.rtf")).plainText(), "Zur Datei");
    // A sequence from a file has no catalogue ID, so saving its note must not add an entry to the
    // local index.
    EXPECT_TRUE(localIndexFile().empty());

    dialogs.clear();
    dialogs.queueMessage(gui::MsgResult::Yes);
    ASSERT_TRUE(app.clickToolBarButton(wb::kToolBarNotes, wb::kCmdNoteDelete));
    turn();
    EXPECT_EQ(asked(),
              std::vector<std::string>{"Hinweis|Diese Notiz: Meine Sequenz.KSQ wirklich komplett löschen?"});
    EXPECT_FALSE(exists(note));
    // Deleting the note also closes its window, without the question about saving changes.
    EXPECT_FALSE(app.windowExists(wb::kWinNotes));
    EXPECT_TRUE(logged("* Datei gelöscht " + note));
}

TEST_F(NotesWindowTest, TheEditorPopupFormatsTheSelection) {
    openRow("204", 0);
    openNote();
    ASSERT_TRUE(app.typeText(wb::kGadNotesEditor, "Fett und rot"));
    // The formatting commands go to the editor that has the focus, so it is set before the popup
    // is used.
    app.setFocus(wb::kGadNotesEditor);
    // Opens the popup again for each command and handles the events before returning. The
    // selection made by the first command stays in force for those after it.
    auto choose = [&](int cmd) {
        app.showPopupMenu(wb::kMenuTextEditor, wb::kWinNotes, 10, 10);
        ASSERT_TRUE(app.chooseMenuItem(wb::kMenuTextEditor, cmd)) << cmd;
        turn();
    };
    choose(wb::kCmdSelectAll);
    choose(wb::kCmdBold);
    choose(wb::kCmdSize14);
    gui::RichText doc = gui::parseRtf(app.richText(wb::kGadNotesEditor));
    ASSERT_FALSE(doc.paragraphs.empty());
    for (const auto &run : doc.paragraphs[0].runs) {
        EXPECT_TRUE(run.bold);
        // RTF gives font sizes in half points, so 14 points appear as 28.
        EXPECT_EQ(run.sizeHalfPoints, 28);
    }
    // A cancelled colour dialog changes nothing; a chosen colour colours the selection.
    const std::string before = app.richText(wb::kGadNotesEditor);
    // An empty answer stands for a cancelled dialog; the RTF must then be identical, not just look
    // the same.
    dialogs.queueColour(std::nullopt);
    choose(wb::kCmdTextColour);
    EXPECT_EQ(app.richText(wb::kGadNotesEditor), before);
    dialogs.queueColour(gui::Rgb(200, 0, 0));
    choose(wb::kCmdTextColour);
    doc = gui::parseRtf(app.richText(wb::kGadNotesEditor));
    for (const auto &run : doc.paragraphs[0].runs) EXPECT_EQ(run.colour, gui::Rgb(200, 0, 0));
    choose(wb::kCmdNormal);
    doc = gui::parseRtf(app.richText(wb::kGadNotesEditor));
    for (const auto &run : doc.paragraphs[0].runs) EXPECT_FALSE(run.bold);
}

}  // namespace

namespace {

TEST_F(NotesWindowTest, FormattingGoesToTheEditorWithTheFocusOfItsWindow) {
    openRow("204", 0);
    openNote();
    ASSERT_TRUE(app.typeText(wb::kGadNotesEditor, "Notiz"));
    // A second rich-text editor in another window, as the NF-wave window's note editor.
    ASSERT_TRUE(app.openWindow(wb::kWinNfWave, {0, 0, 300, 200}, "NF", gui::kWinCentered));
    ASSERT_TRUE(app.addEditor(wb::kWinNfWave, wb::kGadNfNote, {5, 5, 290, 190}));
    ASSERT_TRUE(app.typeText(wb::kGadNfNote, "Programm"));
    // Two rich-text editors are now open, and the focus moves to the second. A handler that always
    // addressed the notes editor would format the wrong text.
    app.setFocus(wb::kGadNfNote);
    const std::string note = app.richText(wb::kGadNotesEditor);

    for (int cmd : {wb::kCmdSelectAll, wb::kCmdItalic}) {
        app.showPopupMenu(wb::kMenuTextEditor, wb::kWinNfWave, 10, 10);
        ASSERT_TRUE(app.chooseMenuItem(wb::kMenuTextEditor, cmd));
        turn();
    }
    const gui::RichText doc = gui::parseRtf(app.richText(wb::kGadNfNote));
    ASSERT_FALSE(doc.paragraphs.empty());
    ASSERT_FALSE(doc.paragraphs[0].runs.empty());
    for (const auto &run : doc.paragraphs[0].runs) EXPECT_TRUE(run.italic);
    // The notes editor's RTF is compared with the copy taken before the commands, so a change of
    // selection text or format there would show.
    EXPECT_EQ(app.richText(wb::kGadNotesEditor), note);
    // The test opened this window itself in the shared application object, so it also closes it.
    app.closeWindow(wb::kWinNfWave);
}

}  // namespace
