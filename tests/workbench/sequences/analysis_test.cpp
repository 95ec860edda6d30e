// The element vocabulary, the gate analysis, the run list of the sequence-sequence view and the
// lines of the sequence export file, by tables of cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp1252.h"
#include "common/date.h"
#include "core/elements.h"
#include "core/sequence_file.h"
#include "sequences/gate_analysis.h"
#include "sequences/sequence_view.h"

namespace {

using Codes = std::vector<uint8_t>;

struct ElementCase {
    int code;
    const char *name;
    const char *colourName;
    gui::Rgb colour;
    bool gate;
};

// Covers the whole code range, 0 to 13, one row per code. Only 1, 5 and 9 are gates, which the
// gate analysis cases below rely on. A new element needs a row here and a fresh look at the
// outside codes further down.
TEST(Elements, VocabularyNamesColoursAndGates) {
    const ElementCase cases[] = {
        {0, "<SPACE>", "schwarz", {0, 0, 0}, false},
        {1, "#Geist<->Energie#", "scharlach", {230, 0, 155}, true},
        {2, "Feuer", "rot", {255, 0, 0}, false},
        {3, "Sonne", "orange", {255, 180, 0}, false},
        {4, "Licht", "gelb", {255, 255, 0}, false},
        {5, "#Energie<->Körper#", "gelbgrün", {216, 255, 0}, true},
        {6, "Körper", "grün", {0, 255, 0}, false},
        {7, "Organe", "türkis", {0, 255, 230}, false},
        {8, "Horizont", "blau", {0, 0, 255}, false},
        {9, "#Körper<->Geist#", "indigo", {160, 0, 255}, true},
        {10, "Gedanken", "violett", {204, 0, 255}, false},
        {11, "Intuition", "purpur", {255, 0, 200}, false},
        {12, "Seele", "magenta", {255, 0, 255}, false},
        {13, "SUMME", "weiß", {255, 255, 255}, false},
    };
    for (const ElementCase &c : cases) {
        // Failure messages then name the element code, as the checks in the loop are the same for
        // each row.
        SCOPED_TRACE(c.code);
        EXPECT_EQ(wb::elementName(c.code), c.name);
        EXPECT_EQ(wb::elementColourName(c.code), c.colourName);
        EXPECT_TRUE(wb::elementColour(c.code) == c.colour);
        EXPECT_EQ(wb::isGate(c.code), c.gate);
    }
    // -1 and 14 lie directly on either side of the valid range, and 255 is the largest value a
    // uint8_t code can hold. Such codes yield empty texts.
    for (int outside : {-1, 14, 255}) {
        EXPECT_EQ(wb::elementName(outside), "");
        EXPECT_EQ(wb::elementColourName(outside), "");
    }
    EXPECT_TRUE(wb::gateMarkColour(1) == gui::kWhite);
    EXPECT_TRUE(wb::gateMarkColour(5) == gui::kBlack);
    EXPECT_TRUE(wb::gateMarkColour(9) == gui::kWhite);
}

struct GateCase {
    const char *what;
    Codes codes;
    // Counts neighbouring pairs of gates, so a run of n gates adds n - 1: 1, 5, 9 in a row gives
    // 2, while a gate standing alone gives 0.
    int disturbances;
    std::vector<std::pair<int, int>> affected;  // code, count; every other code 0
};

// A run of two or more gates affects the element just before it and the one just after it. In 6 1
// 1 6 5 5 6 the middle 6 closes one run and opens the next, so it counts twice and 6 reaches 4.
// The ends differ: a sequence opening with 1 5 counts the first gate itself in place of the
// missing area, whereas one ending in 9 9 counts nothing after the run.
TEST(GateAnalysis, DisturbancesAndAffectedAreas) {
    const GateCase cases[] = {
        {"one pair of gates", {2, 1, 5, 6}, 1, {{2, 1}, {6, 1}}},
        {"a run of three gates", {2, 1, 5, 9, 6}, 2, {{2, 1}, {6, 1}}},
        {"gates not adjacent", {2, 1, 6, 5, 7}, 0, {}},
        {"starting with two gates", {1, 5, 3}, 1, {{1, 1}, {3, 1}}},
        {"ending in a gate run", {4, 9, 9}, 1, {{4, 1}}},
        {"two runs around the same area", {6, 1, 1, 6, 5, 5, 6}, 2, {{6, 4}}},
        {"only areas", {2, 3, 4, 4}, 0, {}},
        {"empty", {}, 0, {}},
    };
    for (const GateCase &c : cases) {
        SCOPED_TRACE(c.what);
        wb::GateAnalysis a = wb::Analyse_Gates(c.codes);
        EXPECT_EQ(a.length, int(c.codes.size()));
        EXPECT_EQ(a.disturbances, c.disturbances);
        // Value initialisation sets every count to 0, so comparing whole arrays also catches a
        // count booked on an unlisted code. The listed codes are used as indexes and must stay
        // below kElementCount.
        std::array<int, wb::kElementCount> expected{};
        for (auto [code, n] : c.affected) expected[code] = n;
        EXPECT_EQ(a.affected, expected);
    }
}

TEST(GateAnalysis, StepTellsTheFirstGateOfEachRun) {
    wb::GateAnalyser a;
    std::vector<bool> first;
    // One analyser takes the whole sequence, because each answer depends on the codes stepped
    // before it.
    for (uint8_t c : Codes{2, 1, 5, 6, 9, 6, 5, 1, 9}) first.push_back(a.step(c));
    // True falls on the 1, the lone 9 and the second 5: a single gate is flagged as well, though
    // it makes no disturbance.
    EXPECT_EQ(first, (std::vector<bool>{false, true, false, false, true, false, true, false, false}));
}

struct RunCase {
    const char *what;
    std::vector<std::pair<int, int>> elements;    // slot, code
    std::vector<std::tuple<int, int, int>> runs;  // slot, code, length
};

// A run needs the same slot and the same code without a break. Codes 6 6 6 with slots 1 2 2
// therefore give one run of length 2 in slot 2, and the lone first element is dropped.
TEST(RunList, RunsOfTwoOrMoreEqualElementsPerSlot) {
    const RunCase cases[] = {
        {"the runs 3 x 2 and 4 x 3",
         {{1, 3}, {1, 3}, {1, 4}, {1, 4}, {1, 4}, {1, 5}},
         {{1, 3, 2}, {1, 4, 3}}},
        {"single elements make no run", {{1, 2}, {1, 3}, {1, 2}}, {}},
        {"a slot change ends a run", {{1, 6}, {2, 6}, {2, 6}}, {{2, 6, 2}}},
        {"the same code again after a break",
         {{1, 7}, {1, 7}, {1, 8}, {1, 7}, {1, 7}, {1, 7}, {1, 7}},
         {{1, 7, 2}, {1, 7, 4}}},
    };
    for (const RunCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<wb::SequenceElement> elements;
        for (auto [slot, code] : c.elements) {
            wb::SequenceElement e;
            e.slot = uint8_t(slot);
            e.code = uint8_t(code);
            elements.push_back(e);
        }
        std::vector<wb::RunRecord> runs;
        std::vector<wb::RunElement> expanded;
        wb::buildRunList(elements, runs, expanded);
        // Must be an ASSERT: the loop below indexes c.runs by the size of runs, so a surplus run
        // would read past the table.
        ASSERT_EQ(runs.size(), c.runs.size());
        size_t total = 0;
        for (size_t i = 0; i < runs.size(); ++i) {
            auto [slot, code, length] = c.runs[i];
            EXPECT_EQ(runs[i].slot, slot);
            EXPECT_EQ(runs[i].code, code);
            EXPECT_EQ(runs[i].length, length);
            total += size_t(length);
        }
        // The expanded list holds one entry per element of a run and leaves out single ones: the
        // first case has six elements but expands to 2 + 3 = 5. The check also keeps expanded[at]
        // in bounds below.
        ASSERT_EQ(expanded.size(), total);
        size_t at = 0;
        for (auto [slot, code, length] : c.runs)
            for (int i = 0; i < length; ++i, ++at) {
                EXPECT_EQ(expanded[at].slot, slot);
                EXPECT_EQ(expanded[at].code, code);
            }
    }
}

TEST(SequenceFileLine, ReadsEveryFieldAndTakesTheSlotItIsOpenedInto) {
    const std::string line =
        common::utf8ToCp1252("12345678;-4;2;17;0;9;3;4;1.25;6;-0.50;7;24.12.2026 18:05.09;Körper; Test;2");
    // The second argument is the slot the sequence is opened into, and it overrides the third
    // field of the line.
    auto e = wb::parseSequenceLine(line, 3);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number, 12345678);
    EXPECT_EQ(e->reserved1, -4);
    EXPECT_EQ(e->slot, 3);  // not the file's 2
    EXPECT_EQ(e->reserved2, 17);
    EXPECT_EQ(e->reserved3, 0);
    EXPECT_EQ(e->code, 9);
    EXPECT_EQ(e->reserved4, 3);
    EXPECT_EQ(e->reserved5, 4);
    EXPECT_DOUBLE_EQ(e->reservedReal1, 1.25);
    EXPECT_EQ(e->reserved6, 6);
    EXPECT_DOUBLE_EQ(e->reservedReal2, -0.5);
    EXPECT_EQ(e->reserved7, 7);
    EXPECT_EQ(e->timeStamp, common::toDateValue({2026, 12, 24, 18, 5, 9}));
    // Only the first 13 semicolons separate fields, so later ones belong to the name. The expected
    // text is UTF-8 again, although the line was passed in as CP1252.
    EXPECT_EQ(e->name, "Körper; Test;2");  // the name runs to the end of the line

    // Written back: the reserved fields unchanged, the slot of the record, the given time.
    const int32_t date = common::toDateValue({2027, 1, 2, 3, 4, 5});
    // The date argument replaces the record's own time stamp, and the reals keep two decimals, as
    // in -0.50.
    EXPECT_EQ(
        wb::formatSequenceLine(*e, date),
        common::utf8ToCp1252("12345678;-4;3;17;0;9;3;4;1.25;6;-0.50;7;02.01.2027 03:04.05;Körper; Test;2"));
}

TEST(SequenceFileLine, DamagedLinesAreRefused) {
    const char *bad[] = {
        "0;0;1;0;0;2;0;0;0.00;0;0.00;0;01.01.2026 10:00.00",     // 13 fields
        "0;0;1;0;0;14;0;0;0.00;0;0.00;0;01.01.2026 10:00.00;x",  // no element code
        "0;0;1;0;0;-1;0;0;0.00;0;0.00;0;01.01.2026 10:00.00;x",
        "0;0;1;0;0;;0;0;0.00;0;0.00;0;01.01.2026 10:00.00;x",
        "0;0;1;0;0;2a;0;0;0.00;0;0.00;0;01.01.2026 10:00.00;x",
        "",
    };
    // The code must be a whole number from 0 to 13; 2a is refused rather than read as 2.
    for (const char *line : bad) EXPECT_FALSE(wb::parseSequenceLine(line, 1)) << line;
    // A time stamp that is not a date is carried as 0; the element stays.
    auto e = wb::parseSequenceLine("0;0;1;0;0;4;0;0;0;0;0;0;gestern;x", 1);
    // Reals written without decimals are accepted here too.
    ASSERT_TRUE(e);
    EXPECT_EQ(e->timeStamp, 0);
    EXPECT_EQ(e->code, 4);
}

TEST(SequenceFileLine, TimeStampMask) {
    const int32_t date = common::toDateValue({2026, 3, 7, 9, 8, 1});
    EXPECT_EQ(wb::formatSequenceTime(date), "07.03.2026 09:08.01");
    EXPECT_EQ(wb::parseSequenceTime("07.03.2026 09:08.01"), date);
    // In turn: a colon before the seconds, missing leading zeros, a day that February lacks, and
    // no text at all.
    for (const char *bad : {"07.03.2026 09:08:01", "7.3.2026 09:08.01", "31.02.2026 09:08.01", ""})
        EXPECT_FALSE(wb::parseSequenceTime(bad)) << bad;
}

}  // namespace
