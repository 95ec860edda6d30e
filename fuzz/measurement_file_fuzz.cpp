// Measurement files (".kms", and ".kwb" beside a program) are opened from anywhere: any bytes
// must parse without harm, the points read survive writing them again byte for byte, and their
// chart stays inside the chart's columns with one clearing per wrap.
#include <cstdlib>

#include "programs/kwp_file.h"
#include "programs/measurement_chart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char *>(data), size);

    const auto points = wb::parseMeasurementFile(bytes);
    // Every point takes at least its two value bytes.
    if (points.size() > size / 2) std::abort();
    const std::string written = wb::serializeMeasurementFile(points, "V2.25", "NF00000116112026090000");
    const auto again = wb::parseMeasurementFile(written);
    if (again != points) std::abort();
    if (wb::serializeMeasurementFile(again, "V2.25", "NF00000116112026090000") != written) std::abort();

    size_t curves = 0, clears = 0;
    for (const wb::ChartStep &s : wb::measurementChartSteps(points)) {
        if (s.kind == wb::ChartStep::Kind::Clear) ++clears;
        if (s.kind == wb::ChartStep::Kind::ShowScroll && size_t(s.value) != points.size()) std::abort();
        if (s.kind != wb::ChartStep::Kind::Line) continue;
        if (s.x1 < 7 || s.x2 > 430 || s.x1 > s.x2) std::abort();
        if (s.colour == wb::kChartBio) ++curves;
    }
    if (curves != (points.empty() ? 0 : points.size() - 1)) std::abort();
    // The first page holds points 0-84; the chart wraps at point 85 and every 84 points after it.
    const size_t expectedClears = points.size() <= 85 ? 0 : (points.size() - 1 - 85) / 84 + 1;
    if (clears != expectedClears) std::abort();
    return 0;
}
