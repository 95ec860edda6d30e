#pragma once
// The biophysical measurement of the NFW-K50 in the NF-wave window (6): a recording takes one
// point a minute from the device (bio value and frequency value with their time), the chart
// "Biophysikalische Resonanzmessung:" shows both curves, and measurement files (".kms") keep the
// points. The points and the recording flag are the NF-wave window's state (nfwave_state.h);
// this object's table holds the window's menu "Messung" (46-48, 51, 52), its buttons 324-326 and
// the window's repaint, which draws the chart.
#include <string>

#include "core/window.h"
#include "gui/types.h"

namespace wb {

class Context;

class NfMeasurement final : public Window {
public:
    explicit NfMeasurement(Context &ctx) : ctx_(ctx) {}
    void route(Router &router) override;
    // The event loop's 60-second check: the tick of a running recording on a connected NFW-K50.
    void periodicCheck();

private:
    Context &ctx_;
};

inline constexpr const char *kMeasurementPattern = "Lumivane-BioMessung (*.KMS)|*.KMS";
inline constexpr const char *kMeasurementOpenPattern = "Lumivane-NF (*.KMS)|*.KMS";

// One measurement tick: one point, or the end of the recording once the list is full.
void Take_Measurement(Context &ctx);
// Grid, legend marks and both curves into the NF-wave window.
void Draw_MeasurementChart(Context &ctx);
// The chart area to the window's background.
void Clear_MeasurementChart(Context &ctx);
// Replaces the points by the file's; false after the error message (the points stay).
bool Read_MeasurementFile(Context &ctx, const std::string &path);
// Writes the points with line 2 (serial number + time of saving); false after the error message.
bool Write_MeasurementFile(Context &ctx, const std::string &path, const std::string &line2);
// Commands 47 (state 2) and 324 (state 1 with a program file, else 2).
void Start_Recording(Context &ctx, int state);
// Commands 48 and 325.
void Stop_Recording(Context &ctx);
// Command 46.
void Open_MeasurementFile(Context &ctx);
// Command 51.
void Save_MeasurementAs(Context &ctx);
// Commands 52 and 326 (only for a measurement held in a file).
void Delete_MeasurementFile(Context &ctx);

}  // namespace wb
