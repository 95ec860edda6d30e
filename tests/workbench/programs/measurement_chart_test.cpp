// Measurement points from device readings and the chart's drawing steps, by tables.
#include "programs/measurement_chart.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using wb::ChartStep;

struct ReadingCase {
    int16_t word;
    uint8_t value;
    int16_t bio;
    int8_t frequency;
};

TEST(MeasurementPoint, BioValueIsTheWordByEightWithinItsLimits) {
    const ReadingCase cases[] = {
        {0, 0, 15, 0},          // below the limit
        {1000, 50, 105, 50},    // 125 limited
        {480, 0, 60, 0},        // the middle line
        {127, 1, 15, 1},        // 15 by the division
        {847, 99, 105, 99},     // 105 by the division
        {-800, 10, 15, 10},     // a negative word
        {32767, 200, 105, -56}  // the value byte is signed
    };
    for (const ReadingCase &c : cases) {
        const wb::MeasurementPoint p = wb::measurementPoint(c.word, c.value, 1794819600);
        EXPECT_EQ(p.bio, c.bio) << c.word;
        EXPECT_EQ(p.frequency, c.frequency) << int(c.value);
        EXPECT_EQ(p.time, "16.11.2026 09:00:00");
    }
    EXPECT_EQ(wb::measurementTimeText(1794819600 + 86400 * 46 + 3600 * 5 + 61), "01.01.2027 14:01:01");
}

std::vector<ChartStep> curveLines(const std::vector<ChartStep> &steps, gui::Rgb colour) {
    std::vector<ChartStep> out;
    for (const ChartStep &s : steps)
        if (s.kind == ChartStep::Kind::Line && s.colour == colour) out.push_back(s);
    return out;
}

std::vector<wb::MeasurementPoint> points(const std::vector<std::pair<int, int>> &values) {
    std::vector<wb::MeasurementPoint> v;
    for (auto [bio, freq] : values) v.push_back({int16_t(bio), int8_t(freq), "01.01.2027 00:00:00"});
    return v;
}

TEST(MeasurementChart, GridLegendAndCurves) {
    const auto none = wb::measurementChartSteps({});
    // 84 ticks, 19 grid lines with their marks, two axes, two legend boxes.
    EXPECT_EQ(none.size(), 84u + 2 * 19 + 2 + 2);
    EXPECT_EQ(curveLines(none, wb::kChartGrey).size(), 19u);
    EXPECT_EQ(none.front(), (ChartStep{ChartStep::Kind::Line, 10, 465, 10, 475, gui::kBlack, 0}));
    EXPECT_EQ(none.back(), (ChartStep{ChartStep::Kind::Box, 88, 525, 20, 2, wb::kChartFrequency, 0}));

    // One point draws no curve; two draw one segment of each, frequency first.
    EXPECT_EQ(wb::measurementChartSteps(points({{60, 0}})), none);
    const auto two = wb::measurementChartSteps(points({{105, 50}, {15, -20}}));
    ASSERT_EQ(two.size(), none.size() + 2);
    EXPECT_EQ(two[none.size()], (ChartStep{ChartStep::Kind::Line, 10, 445, 15, 480, wb::kChartFrequency, 0}));
    EXPECT_EQ(two[none.size() + 1], (ChartStep{ChartStep::Kind::Line, 10, 425, 15, 515, wb::kChartBio, 0}));
    // An odd frequency value is halved towards zero.
    EXPECT_EQ(wb::chartFrequencyY(51), 445);
    EXPECT_EQ(wb::chartFrequencyY(-51), 495);
}

TEST(MeasurementChart, WrapsAtTheEightySixthPoint) {
    struct Case {
        size_t count;
        size_t wraps;
        int lastX;  // x of the last point
    };
    const Case cases[] = {{85, 0, 430}, {86, 1, 15}, {100, 1, 85}, {169, 1, 430}, {170, 2, 15}};
    for (const Case &c : cases) {
        const auto steps = wb::measurementChartSteps(std::vector<wb::MeasurementPoint>(c.count, {60, 0, ""}));
        const auto clears = std::count_if(
            steps.begin(), steps.end(), [](const ChartStep &s) { return s.kind == ChartStep::Kind::Clear; });
        EXPECT_EQ(size_t(clears), c.wraps) << c.count;
        const auto bio = curveLines(steps, wb::kChartBio);
        ASSERT_EQ(bio.size(), c.count - 1);
        EXPECT_EQ(bio.back().x2, c.lastX) << c.count;
        for (const ChartStep &s : bio) {
            EXPECT_GE(s.x1, 10);
            EXPECT_LE(s.x2, 430);
        }
        if (c.wraps == 0) continue;
        // Clearing shows the scroll bar with the number of points and draws the axes and ticks
        // again, without the grey grid.
        const auto at = std::find_if(steps.begin(), steps.end(),
                                     [](const ChartStep &s) { return s.kind == ChartStep::Kind::Clear; });
        ASSERT_LT(at + 5, steps.end());
        EXPECT_EQ(at[1].kind, ChartStep::Kind::ShowScroll);
        EXPECT_EQ(at[1].value, int(c.count));
        EXPECT_EQ(at[2], (ChartStep{ChartStep::Kind::Line, 7, 470, 430, 470, gui::kBlack, 0}));
        EXPECT_EQ(at[3], (ChartStep{ChartStep::Kind::Line, 10, 425, 10, 515, gui::kBlack, 0}));
        EXPECT_EQ(at[4], (ChartStep{ChartStep::Kind::Line, 10, 465, 10, 475, gui::kBlack, 0}));
        // The point before the wrap continues at x = 10.
        const auto next =
            std::find_if(at, steps.end(), [](const ChartStep &s) { return s.colour == wb::kChartBio; });
        ASSERT_NE(next, steps.end());
        EXPECT_EQ(next->x1, 10);
        EXPECT_EQ(next->x2, 15);
    }
}

}  // namespace
