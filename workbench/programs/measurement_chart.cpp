/*
 * Turns device readings into points and points into a list of drawing steps, without touching a
 * window itself. The steps hold fixed window coordinates and rely on being carried out in order,
 * since black lines are meant to cover grey ones and a Clear wipes what came before it.
 */
#include "programs/measurement_chart.h"

#include <algorithm>
#include <cstdio>

#include "common/date.h"

namespace wb {

namespace {

using Kind = ChartStep::Kind;

void line(std::vector<ChartStep> &out, int x1, int y1, int x2, int y2, gui::Rgb c) {
    ChartStep s;
    s.kind = Kind::Line;
    s.x1 = x1;
    s.y1 = y1;
    s.x2 = x2;
    s.y2 = y2;
    s.colour = c;
    out.push_back(s);
}

// Width and height travel in x2 and y2.
void box(std::vector<ChartStep> &out, int x, int y, int w, int h, gui::Rgb c) {
    ChartStep s;
    s.kind = Kind::Box;
    s.x1 = x;
    s.y1 = y;
    s.x2 = w;
    s.y2 = h;
    s.colour = c;
    out.push_back(s);
}

// 84 ticks across the middle line.
void ticks(std::vector<ChartStep> &out) {
    for (int x = 10; x <= 425; x += 5) line(out, x, 465, x, 475, gui::kBlack);
}

// The middle line and the left axis.
void axes(std::vector<ChartStep> &out) {
    line(out, 7, 470, 430, 470, gui::kBlack);
    line(out, 10, 425, 10, 515, gui::kBlack);
}

}  // namespace

std::string measurementTimeText(int32_t date) {
    const common::DateFields f = common::fromDateValue(date);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", f.day, f.month, f.year, f.hour, f.minute,
                  f.second);
    return buf;
}

// Division drops the fraction towards zero before the limits apply: word 100 gives 12 and -100
// gives -12. The value byte is taken as signed, so 250 becomes -6.
MeasurementPoint measurementPoint(int16_t word, uint8_t value, int32_t date) {
    MeasurementPoint p;
    p.bio = int16_t(std::clamp(word / 8, kBioMinimum, kBioMaximum));
    p.frequency = int8_t(value);
    p.time = measurementTimeText(date);
    return p;
}

std::vector<ChartStep> measurementChartSteps(const std::vector<MeasurementPoint> &points) {
    std::vector<ChartStep> out;
    ticks(out);
    // Each grey line gets a black mark over its left end; the axes follow so that the middle line
    // covers the grey one at 470.
    for (int y = 425; y <= 515; y += 5) {
        line(out, 7, y, 430, y, kChartGrey);
        line(out, 7, y, 14, y, gui::kBlack);
    }
    axes(out);
    box(out, 18, 525, 20, 2, kChartBio);
    box(out, 88, 525, 20, 2, kChartFrequency);
    if (points.empty()) return out;
    // The first point only sets the start of both curves, so a single point draws no curve.
    int prevX = 10;
    int prevBio = chartBioY(points[0].bio), prevFreq = chartFrequencyY(points[0].frequency);
    for (size_t i = 1; i < points.size(); ++i) {
        int x = prevX + 5;
        // Point 84 lands on x = 430, so point 85 is the first to wrap. It is drawn from x = 10 to
        // 15, starting at the heights of point 84, which keeps the curves continuous.
        if (x > 430) {
            ChartStep clear;
            clear.kind = Kind::Clear;
            out.push_back(clear);
            ChartStep scroll;
            scroll.kind = Kind::ShowScroll;
            scroll.value = int(std::min<size_t>(points.size(), 0x7fffffff));
            out.push_back(scroll);
            // Needed again because the Clear step wiped the first ones.
            axes(out);
            ticks(out);
            prevX = 10;
            x = 15;
        }
        const int bio = chartBioY(points[i].bio), freq = chartFrequencyY(points[i].frequency);
        // Frequency goes first, so the bio curve lies on top where they meet.
        line(out, prevX, prevFreq, x, freq, kChartFrequency);
        line(out, prevX, prevBio, x, bio, kChartBio);
        prevX = x;
        prevBio = bio;
        prevFreq = freq;
    }
    return out;
}

}  // namespace wb
