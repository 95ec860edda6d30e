// The rules of the sequence doctor and the combination by tables: the marked copy, the elements
// of a group line, the order choice and the name of a combination; and the
// text of the text export.
#include <gtest/gtest.h>

#include <optional>

#include "core/local_sequence.h"
#include "sequences/combine.h"
#include "sequences/doctor.h"
#include "sequences/text_export.h"

namespace {

using Codes = std::vector<uint8_t>;

struct MarkCase {
    const char *what;
    Codes source;
    Codes marked;
};

TEST(MarkedCopy, MarksEveryGateThatFollowsAGate) {
    const MarkCase cases[] = {
        {"no gates in a row", {2, 1, 6, 5, 7}, {2, 1, 6, 5, 7}},
        {"1, 1", {1, 1}, {1, 0, 13, 1}},
        {"1, 1, 1: the third is dropped", {1, 1, 1}, {1, 0, 13, 1}},
        {"1, 5, 1", {1, 5, 1}, {1, 0, 13, 5, 0, 13, 1}},
        {"1, 5, 5", {1, 5, 5}, {1, 0, 13, 5}},
        {"a non-gate between gates", {1, 2, 1}, {1, 2, 1}},
        {"two runs, each afresh", {3, 9, 9, 4, 9, 9, 6}, {3, 9, 0, 13, 9, 4, 9, 0, 13, 9, 6}},
        {"ending in a gate run", {2, 5, 9}, {2, 5, 0, 13, 9}},
        {"empty", {}, {}},
    };
    for (const MarkCase &c : cases) EXPECT_EQ(wb::markDisturbances(c.source), c.marked) << c.what;
}

struct LineCase {
    const char *what;
    const char *line;
    std::optional<Codes> elements;  // nothing: the line is damaged
};

// The one rule by which the database window and the doctor take a group line apart.
TEST(GroupLine, ElementsOrDamaged) {
    const LineCase cases[] = {
        {"as the catalogue writes it", "10700013;x;SeqLen=4;2;1;5;13;", Codes{2, 1, 5, 13}},
        {"count below the fields", "10700013;x;SeqLen=2;2;3;4;", Codes{2, 3}},
        {"count above the fields", "10700013;x;SeqLen=9;6;7", std::nullopt},
        {"no element codes", "10700013;x;SeqLen=4;2;14;-1;Feuer;", std::nullopt},
        {"an empty field", "10700013;x;SeqLen=2;2;;", std::nullopt},
        {"no count", "10700013;x;SeqLen;2;3;", std::nullopt},
        {"zero", "10700013;x;SeqLen=0;2;3;", Codes{}},
    };
    for (const LineCase &c : cases) EXPECT_EQ(wb::groupLineCodes(c.line), c.elements) << c.what;
}

struct OrderCase {
    const char *what;
    std::vector<int> before;
    int row, k;
    std::vector<int> after;
};

TEST(CombineOrder, ChoicesStayAPermutation) {
    const OrderCase cases[] = {
        {"two: row 1 takes 2", {1, 2}, 1, 2, {2, 1}},
        {"two: row 2 takes 2 again", {1, 2}, 2, 2, {1, 2}},
        {"two: row 2 takes 1", {1, 2}, 2, 1, {2, 1}},
        {"three: row 2 takes 3", {1, 2, 3}, 2, 3, {1, 3, 2}},
        {"three: row 3 takes 1", {1, 3, 2}, 3, 1, {2, 3, 1}},
        {"three: row 1 keeps its number", {2, 3, 1}, 1, 2, {2, 3, 1}},
    };
    for (const OrderCase &c : cases) {
        std::vector<int> choices = c.before;
        // The option of the row shows k already when the choice is made.
        choices[size_t(c.row - 1)] = c.k;
        wb::chooseOrder(choices, c.row, c.k);
        EXPECT_EQ(choices, c.after) << c.what;
    }
}

TEST(CombineName, PrefixOnceBeforeTheJoinedTitles) {
    EXPECT_EQ(wb::combinationName({"B.KSQ", "A.KSQ"}), "Erstellte Kombination aus B.KSQ+A.KSQ");
    EXPECT_EQ(wb::combinationName({"Erstellte Kombination aus A+B", "C"}), "Erstellte Kombination aus A+B+C");
    EXPECT_EQ(wb::combinationName({"C", "Erstellte Kombination aus A+B", "Erstellte Kombination aus D"}),
              "Erstellte Kombination aus C+A+B+D");
}

TEST(TextExport, ElementNamesRunsOfGatesOnTheirOwnLines) {
    EXPECT_EQ(wb::sequenceText("A.KSQ", {2, 1, 5, 6}),
              "Sequenz: A.KSQ\r\n\r\n"
              " - Feuer\r\n"
              "#Geist<->Energie# - #Energie<->Körper# - Körper\r\n"
              "\r\n\r\n"
              "Seqenzlänge: 4\r\n\r\n"
              "Gefundene energetische Torstörungen: 1\r\n"
              "Betroffene Bereiche:\r\n"
              "  1  Feuer\r\n"
              "  1  Körper\r\n");
    // A sequence that begins with a gate run starts it on the first line; gates apart are not
    // disturbances; a count of three digits fills the three places.
    std::vector<uint8_t> many;
    for (int i = 0; i < 120; ++i) many.insert(many.end(), {3, 9, 9});
    const std::string text = wb::sequenceText("B", many);
    EXPECT_EQ(text.rfind("Sequenz: B\r\n\r\n - Sonne\r\n#Körper<->Geist# - #Körper<->Geist# - Sonne\r\n", 0),
              0u)
        << text.substr(0, 80);
    EXPECT_NE(text.find("Seqenzlänge: 360\r\n"), std::string::npos);
    EXPECT_NE(text.find("Torstörungen: 120\r\n"), std::string::npos);
    // Every Sonne between two runs is affected by both.
    EXPECT_NE(text.find("Betroffene Bereiche:\r\n239  Sonne\r\n"), std::string::npos);
    EXPECT_EQ(wb::sequenceText("C", {9, 6, 1, 4}),
              "Sequenz: C\r\n\r\n#Körper<->Geist# - Körper\r\n#Geist<->Energie# - Licht\r\n\r\n\r\n"
              "Seqenzlänge: 4\r\n\r\nGefundene energetische Torstörungen: 0\r\nBetroffene Bereiche:\r\n");
}

}  // namespace
