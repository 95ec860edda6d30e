// The searches of the database window against a straightforward reference: on a generated
// catalogue with hand-made odd lines and many local sequences (with and without notes), every
// search option gives the same rows (texts, order, pictures, check boxes), the same hit count and
// the same download state as a line-by-line search written the plain way; and the indication box
// holds the distinct indications the plain way finds.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/event_loop.h"
#include "app/main_state.h"
#include "app/windows.h"
#include "catalogue/database_window.h"
#include "common/cp1252.h"
#include "core/ids.h"
#include "core/ksq_format.h"
#include "core/pictures.h"
#include "workbench_fixture.h"

using namespace wbtest;

namespace {

// ---- The reference: the window's rules, one line at a time ------------------------------------

// Upper case by characters: a-z, and U+00E0..U+00FE without U+00F7.
std::string plainUpper(const std::string &utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // In UTF-8 the characters U+00C0 to U+00FF are C3 followed by 80 to BF, and the small
        // letters lie 0x20 above the capitals: "ä" is C3 A4 and becomes C3 84, "Ä". The byte B7 is
        // "÷" and stays, as does BF, "ÿ", which has no capital in this range. Other multi-byte
        // characters pass through unchanged, since their bytes are all above 'z'.
        if (c == 0xC3 && i + 1 < utf8.size()) {
            unsigned char d = static_cast<unsigned char>(utf8[i + 1]);
            out += char(c);
            out += char(d >= 0xA0 && d <= 0xBE && d != 0xB7 ? d - 0x20 : d);
            ++i;
            continue;
        }
        out += char(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    return out;
}

std::vector<std::string> split(const std::string &s, char sep) {
    // Starts with one empty piece, so the result is never empty and back() is valid from the first
    // character on. Separators in a row give empty pieces: "a,,b" has three.
    std::vector<std::string> out(1);
    for (char c : s) {
        if (c == sep)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

std::string field(const std::string &s, char sep, size_t n) {
    // Fields are counted from 1, and a missing one reads as empty. In "1.01.0001.1.Doppelt.Stress"
    // the ID takes up fields 1 to 4, the name is field 5 and the indications are field 6;
    // "1.01.9004.7" has neither of the last two.
    std::vector<std::string> f = split(s, sep);
    return n <= f.size() ? f[n - 1] : std::string();
}

bool has(const std::string &hay, const std::string &needle) {
    // An empty search text has to be excluded explicitly, because find() reports an empty string
    // as found at position 0 and a criterion left blank would then match all lines.
    return !needle.empty() && plainUpper(hay).find(plainUpper(needle)) != std::string::npos;
}

// One line of the result list as the user sees it. Equality covers all four values, so a wrong
// picture or check box fails the comparison just like a wrong text, and PrintTo makes such a
// failure readable.
struct Row {
    std::string name, id;
    gui::Check check;
    int image;
    friend bool operator==(const Row &, const Row &) = default;
    friend void PrintTo(const Row &r, std::ostream *os) {
        *os << "{" << r.name << ", " << r.id << ", check " << int(r.check) << ", image " << r.image << "}";
    }
};

// -1 not local, 0 local, 1 local with a note: the first entry of the ID counts.
int localKind(const std::vector<std::string> &localIndex, const std::string &id) {
    for (const auto &e : localIndex)
        if (field(e, '@', 1) == id) return field(e, '@', 2).empty() ? 0 : 1;
    return -1;
}

// The settings of one search. The prefix is the five-character start of an ID, such as "1.01.",
// and stays empty when the whole catalogue is searched.
struct Search {
    bool inGroup;
    std::string prefix;  // "Nur in der Gruppe"
    std::string indication, keyword;
    bool indicationOnly;
};

std::vector<Row> reference(const std::vector<std::string> &lines, const std::vector<std::string> &localIndex,
                           const Search &s) {
    std::vector<Row> rows;
    for (const auto &line : lines) {
        // The ID is cut by length, 11 characters as in "1.01.0001.1". A shorter line such as "1.0"
        // simply gives a shorter ID, since substr from position 0 cannot fail.
        const std::string name = field(line, '.', 5), ind = field(line, '.', 6), id = line.substr(0, 11);
        if (!s.inGroup) {
            // Over the whole catalogue the criteria are joined by "or", and indicationOnly has no
            // effect. With both texts empty no line would match.
            if (!has(ind, s.indication) && !has(ind, s.keyword) && !has(name, s.keyword)) continue;
            const int local = localKind(localIndex, id);
            // These rows have no check box, whether the sequence is local or not, and a local one
            // shows the picture of its group.
            rows.push_back(
                {name, id, gui::Check::None, local < 0 ? wb::kPicDbDownload : wb::groupPicture(id)});
            continue;
        }
        if (line.substr(0, 5) != s.prefix) continue;
        // Within a group, blank criteria mean the opposite of the whole-catalogue search: all
        // sequences of the group are listed. Otherwise indicationOnly drops the name from the
        // keyword search, while the indications are still searched for the keyword.
        const bool all = s.indication.empty() && s.keyword.empty();
        if (!all && !has(ind, s.indication) && !has(ind, s.keyword) &&
            (s.indicationOnly || !has(name, s.keyword)))
            continue;
        const int local = localKind(localIndex, id);
        // Sequences that are not yet local get a check box, as they are the ones that can be
        // chosen for download.
        rows.push_back({name, id, local < 0 ? gui::Check::Unchecked : gui::Check::None,
                        local < 0    ? wb::kPicDbDownload
                        : local == 0 ? wb::kPicDbLocal
                                     : wb::kPicDbLocalNote});
    }
    return rows;
}

std::vector<std::string> referenceIndications(const std::vector<std::string> &lines) {
    std::vector<std::string> out;
    for (const auto &line : lines)
        for (const auto &item : split(field(line, '.', 6), ','))
            if (!item.empty() && item.find('?') == std::string::npos &&
                std::find(out.begin(), out.end(), item) == out.end())
                out.push_back(item);
    // Distinct means exactly equal, so "MÜDIGKEIT" and "müdigkeit" both stay in the list. The sort
    // treats them as equal, and only a stable one keeps them in catalogue order and gives a
    // definite result to compare with.
    std::stable_sort(out.begin(), out.end(), [](const std::string &a, const std::string &b) {
        return plainUpper(a) < plainUpper(b);
    });
    return out;
}

// ---- The window ------------------------------------------------------------------------------------

class CatalogueSearchTest : public WorkbenchTest {
protected:
    // Builds one set of lines and uses it twice: written as an index file for the program to read,
    // and kept in memory for the reference. It ends with the database window open, reached through
    // the toolbar as a user would.
    void SetUp() override {
        WorkbenchTest::SetUp();
        tools::SampleSiteOptions o;
        o.sequences = 3000;
        o.indications = 40;
        o.groupFiles = false;
        const tools::SampleCatalogue cat = tools::makeCatalogue(o);
        for (const auto &g : cat.groups) {
            groupLines.push_back(g.line);
            for (const auto &q : g.sequences) lines.push_back(q.id + "." + q.name + "." + q.indications);
        }
        // Odd lines: case and umlauts, a second "." after the indications, missing fields, a
        // repeated ID, a name with the keyword only across the field border, characters of the
        // upper half of Windows-1252.
        for (const std::string &odd : {
                 // "Eiche 1" followed by "Mide" is the case for the keyword "1.m": it occurs in
                 // the raw line but in neither field, so a search over the whole line would
                 // wrongly find it. The last line, "1.0", is too short for any group prefix and
                 // has no name, yet it must still count as a line of the catalogue.
                 std::string("1.01.9001.3.Ährenöl Müde.Übelkeit,MÜDIGKEIT,müdigkeit.rest"),
                 std::string("1.01.9002.1.ÄRENÖL.stress"),
                 std::string("1.01.9003.9.Ohne Indikation"),
                 std::string("1.01.9004.7"),
                 std::string("1.01.0001.1.Doppelt.Stress"),
                 std::string("1.01.9005.5.Eiche 1.Mide"),
                 std::string("1.01.9006.2.€uro „Zeichen“.Œdem,Šum,?"),
                 std::string("2.01.9007.0.Gewürz ÿ.ÿ,Ÿ,÷"),
                 std::string("1.0"),
             })
            lines.push_back(odd);
        // Local sequences: every seventh line, every third of them with a note, some twice
        // (the first entry counts), and entries no catalogue line has.
        for (size_t i = 0; i < lines.size(); i += 7) {
            const std::string id = lines[i].substr(0, 11);
            localIndex.push_back(i % 3 == 0 ? id + "@" + wb::compactId(id) + ".rtf" : id);
            // The second entry has the opposite note state of the first. For i = 0 the first has a
            // note and the second none; for i = 35 it is the other way round. A search that took
            // the last entry would therefore show the wrong picture.
            if (i % 5 == 0) localIndex.push_back(id + (i % 3 == 0 ? "" : "@zweite.rtf"));
        }
        localIndex.push_back("1.01.9001.3@n.rtf");
        localIndex.push_back("9.99.9999.9");
        localIndex.push_back("kein Format");

        std::string index = "KSQ #V2.25#5\r\n";
        // The number of media is a single byte and has to agree with the lines written next, while
        // the two counts further down take four bytes each.
        index += char(4);
        for (const auto &m : cat.media) index += common::utf8ToCp1252(m) + "\r\n";
        // Writes the number with its lowest byte first: 3000, which is 0x0BB8, becomes B8 0B 00
        // 00.
        auto put32 = [&](uint32_t v) {
            for (int k = 0; k < 4; ++k) index += char(uint8_t(v >> (8 * k)));
        };
        put32(uint32_t(groupLines.size()));
        // The test keeps its texts in UTF-8 and the file is in Windows-1252, so all text is
        // converted on the way out.
        for (const auto &g : groupLines) index += common::utf8ToCp1252(g) + "\r\n";
        put32(uint32_t(lines.size()));
        // Line ends of every kind.
        for (size_t i = 0; i < lines.size(); ++i)
            index += common::utf8ToCp1252(lines[i]) + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");

        prepare();
        // Puts the timed catalogue check out of reach, so that no turn of the event loop starts
        // one in the middle of a search.
        ctx->nextCatalogueCheck = INT32_MAX;
        writeFile(dir / "PSD/KSQ_index.dat", index);
        ASSERT_TRUE(ctx->catalogue.Read_KSQindex());
        // Equal counts show that lines ending in CR LF, LF or CR alone are each taken as one line
        // and that the odd ones are not dropped.
        ASSERT_EQ(ctx->catalogue.sequences().size(), lines.size());
        ctx->catalogue.localIndex() = localIndex;
        wb::Create_ProgramPictures(app);
        // The main window comes first because its toolbar button is the way to the database
        // window.
        wb::Open_MainWindow(*ctx);
        wb::Update_MainWindowState(*ctx, 0);
        app.showWindow(wb::kWinMain);
        ASSERT_TRUE(app.clickToolBarButton(wb::kToolBarMain, wb::kTbDatabase));
        turn();
        ASSERT_TRUE(app.windowExists(wb::kWinSequenceDatabase));
    }

    void turn() {
        // One turn is always made, and then more as long as events are waiting, because handling
        // one event can raise others. Without this the checks could see a window that is only half
        // updated.
        wb::EventLoop_Turn(*ctx);
        while (!ctx->ended && app.pendingEvents() > 0) wb::EventLoop_Turn(*ctx);
    }

    std::vector<Row> rows() const {
        std::vector<Row> out;
        for (int r = 0; r < app.countItems(wb::kGadDbList); ++r)
            out.push_back({app.itemText(wb::kGadDbList, r, 0), app.itemText(wb::kGadDbList, r, 1),
                           app.itemCheck(wb::kGadDbList, r), app.itemImage(wb::kGadDbList, r)});
        return out;
    }

    // Sets the window's controls as the user would and searches.
    void search(const Search &s) {
        // A failed ASSERT in here leaves this helper but not the calling test, which then goes on
        // to its own comparison.
        if (s.inGroup) {
            // The media are listed in the order of the first digit of the ID, so '1' is item 0 and
            // '2' is item 1.
            ASSERT_TRUE(app.chooseItem(wb::kGadDbMedium, s.prefix[0] - '1'));
            // The group list depends on the chosen medium and has to be refilled before it is
            // searched for the prefix.
            turn();
            int item = -1;
            for (int i = 0; i < app.countItems(wb::kGadDbGroup); ++i)
                if (app.itemText(wb::kGadDbGroup, i).substr(0, 5) == s.prefix) item = i;
            ASSERT_GE(item, 0) << s.prefix;
            ASSERT_TRUE(app.chooseItem(wb::kGadDbGroup, item));
            turn();
            ASSERT_EQ(app.state(wb::kGadDbInGroup), 1);
        } else {
            ASSERT_TRUE(app.clickGadget(wb::kGadDbAllSequences));
        }
        int indication = 0;
        // Item 0 is the empty entry, so the search begins at 1 and an index of 0 stands for
        // "none". The check below then demands that an indication was found exactly when one was
        // asked for.
        for (int i = 1; !s.indication.empty() && i < app.countItems(wb::kGadDbIndication); ++i)
            if (app.itemText(wb::kGadDbIndication, i) == s.indication) indication = i;
        ASSERT_EQ(indication > 0, !s.indication.empty()) << s.indication;
        ASSERT_TRUE(app.chooseItem(wb::kGadDbIndication, indication));
        if (s.keyword.empty())
            app.setText(wb::kGadDbKeyword, "");
        else
            ASSERT_TRUE(app.typeText(wb::kGadDbKeyword, s.keyword));
        // A click toggles the box, and the box keeps its state from the previous search, so it is
        // clicked only when that state differs from the wanted one.
        if ((app.state(wb::kGadDbIndicationOnly) == 1) != s.indicationOnly)
            ASSERT_TRUE(app.clickGadget(wb::kGadDbIndicationOnly));
        turn();
        ASSERT_TRUE(app.clickGadget(wb::kGadDbSearchButton));
        turn();
    }

    gui::App &app = testApp();
    // All three are kept in UTF-8. The order of lines is the order in which the rows are expected.
    std::vector<std::string> groupLines, lines, localIndex;
};

// Runs through the combinations of 3 indications, 19 keywords and 7 modes in the same window, so
// leftovers of one search would show up in the next.
TEST_F(CatalogueSearchTest, EverySearchOptionGivesTheRowsOfTheReference) {
    // The indication box: "" and then the distinct indications.
    const std::vector<std::string> indications = referenceIndications(lines);
    ASSERT_EQ(app.countItems(wb::kGadDbIndication), int(indications.size()) + 1);
    for (size_t i = 0; i < indications.size(); ++i)
        EXPECT_EQ(app.itemText(wb::kGadDbIndication, int(i) + 1), indications[i]) << i;

    const std::string someIndication = indications[indications.size() / 2];
    const std::string keywords[] = {"",
                                    "a",
                                    "ä",
                                    "Ä",
                                    "MÜDIGKEIT",
                                    "ärenöl",
                                    "stress",
                                    "1.m",
                                    "1",
                                    "0001",
                                    "€uro „",
                                    "ÿ",
                                    "Ÿ",
                                    "?",
                                    "œdem",
                                    "ŠUM",
                                    "÷",
                                    "zzz nowhere",
                                    someIndication.substr(1, 3)};
    const std::string groupPrefixes[] = {"1.01.", "2.01.", "3.02."};
    int searches = 0;
    for (const std::string &indication : {std::string(), someIndication, std::string("Übelkeit")})
        for (const std::string &keyword : keywords)
            for (int mode = 0; mode < 7; ++mode) {
                // Mode 0 searches the whole catalogue. Modes 1 and 2 take the first group, 3 and 4
                // the second, 5 and 6 the third, and the even one of each pair also sets
                // indicationOnly.
                Search s{mode > 0, mode > 0 ? groupPrefixes[(mode - 1) / 2] : "", indication, keyword,
                         mode > 0 && mode % 2 == 0};
                if (!s.inGroup && indication.empty() && keyword.empty()) continue;  // nothing to search
                SCOPED_TRACE((s.inGroup ? "group " + s.prefix : std::string("whole catalogue")) +
                             " indication \"" + indication + "\" keyword \"" + keyword + "\"" +
                             (s.indicationOnly ? " only" : ""));
                search(s);
                const std::vector<Row> want = reference(lines, localIndex, s);
                ASSERT_EQ(rows(), want);
                // The special text for no hits belongs to the group search. Over the whole
                // catalogue an empty result reads "0 Photonensequenzen gefunden".
                if (s.inGroup && want.empty())
                    EXPECT_EQ(app.text(wb::kGadDbResultFrame), "Keine Photonensequenzen gefunden");
                else
                    EXPECT_EQ(app.text(wb::kGadDbResultFrame),
                              std::to_string(want.size()) + " Photonensequenzen gefunden");
                const bool downloadable = std::any_of(
                    want.begin(), want.end(), [](const Row &r) { return r.check == gui::Check::Unchecked; });
                // The download button needs both a search within a group and at least one row that
                // is not local yet. Whole-catalogue results never enable it.
                EXPECT_EQ(app.toolBarButtonEnabled(wb::kToolBarDatabase, wb::kCmdDbDownload),
                          s.inGroup && downloadable);
                ++searches;
            }
    // 3 * 19 * 7 is 399, less the one combination with nothing to search for. The bound catches a
    // change to the loops that would skip most of them unnoticed.
    EXPECT_GT(searches, 300);
}

}  // namespace
