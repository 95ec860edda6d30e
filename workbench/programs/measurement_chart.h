#pragma once
// The biophysical measurement without the window: turning one device reading into a measurement
// point, and the chart of the points as a list of drawing steps in NF-wave window coordinates.
//
// Chart area: x 10..430, y 425..515 (bio value 105 at the top, 15 at the bottom, 60 on the middle
// line y = 470); frequency values hang from the middle line (y = 470 - frequency / 2). Point i
// stands at x = 10 + 5 i; a point that would lie right of x = 430 clears the area and starts the
// chart again at the left, with the previous point at x = 10.
#include <cstdint>
#include <string>
#include <vector>

#include "gui/types.h"
#include "programs/kwp_file.h"

namespace wb {

// At most this many points are recorded; the tick after the last one ends the recording.
inline constexpr size_t kMaxMeasurementPoints = 84;
inline constexpr int kBioMinimum = 15;
inline constexpr int kBioMaximum = 105;

inline constexpr gui::Rgb kChartGrey{180, 180, 180};
inline constexpr gui::Rgb kChartBio{0, 0, 255};
inline constexpr gui::Rgb kChartFrequency{255, 255, 0};

// The area that clearing the chart fills with the window's background.
inline constexpr gui::Rect kChartClearArea{10, 425, 421, 90};

// "%dd.%mm.%yyyy %hh:%ii:%ss" of a date value.
std::string measurementTimeText(int32_t date);

// A point from the device's raw word (global word 23) and value byte (global byte 11): the bio
// value is word / 8 limited to 15..105, the frequency value the byte.
MeasurementPoint measurementPoint(int16_t word, uint8_t value, int32_t date);

struct ChartStep {
    enum class Kind {
        Line,        // (x1, y1)-(x2, y2), both ends drawn
        Box,         // filled box at (x1, y1), x2 wide and y2 high
        Clear,       // the chart area to the background
        ShowScroll,  // the scroll bar shows `value` points
    };
    Kind kind = Kind::Line;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    gui::Rgb colour;
    int value = 0;

    bool operator==(const ChartStep &) const = default;
};

inline int chartBioY(int bio) {
    return 530 - bio;
}
inline int chartFrequencyY(int frequency) {
    return 470 - frequency / 2;
}

// Grid, legend marks and both curves, in drawing order.
std::vector<ChartStep> measurementChartSteps(const std::vector<MeasurementPoint> &points);

}  // namespace wb
