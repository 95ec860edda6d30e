/*
 * Runs a measurement from recording to file. Menu commands, buttons and repaint reach the
 * functions through the handlers set up in route, while periodicCheck drives Take_Measurement.
 * They share the NF-wave window's state: the points, the recording and unsaved flags, the current
 * file and the number modified, which is 3 while the points are held in a file, 1 or 2 once a
 * recording is started and 0 after a deletion. Starting, stopping, opening, saving and deleting
 * change this state first and then call Update_NfWaveWindowState.
 */
#include "programs/measurement.h"

#include "common/device_models.h"
#include "core/file_io.h"
#include "direct/direct_access.h"
#include "core/context.h"
#include "core/links.h"
#include "core/ids.h"
#include "core/program.h"
#include "core/router.h"
#include "programs/kwp_file.h"
#include "programs/nfwave_window.h"
#include "programs/measurement_chart.h"

namespace wb {

namespace {

constexpr const char *kMeasurementTitle = "lumivane Biophysikalische Messung: ";

NfWaveState &st(Context &ctx) {
    return ctx.get<NfWaveWindow>().state();
}

// Ignores the case of ASCII letters, so a name ending in ".KMS" does not get a second extension.
bool endsWithKms(const std::string &path) {
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    for (char &c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext == ".kms";
}

// Keeps the slash: "NFW/a.kms" gives "NFW/", and a bare "a.kms" gives an empty text.
std::string folderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void errorBox(Context &ctx, const std::string &text) {
    ctx.dialogs().message("Fehler!", text, gui::MsgIcon::Error);
}

// Line 2 of a measurement file: the current device's serial number and the time of saving.
std::string line2Text(Context &ctx) {
    // Serial number and time stamp are joined without a separator.
    return ctx.device.serial + fileTimeStamp(ctx.now());
}

bool replaceQuestion(Context &ctx, const std::string &path) {
    return ctx.dialogs().message("Frage",
                                 "Die Datei {" + fileNamePart(path) +
                                     "} existiert bereits!\nMöchten Sie diese durch die Neue ersetzen?",
                                 gui::MsgIcon::Exclamation, gui::MsgButtons::YesNo) == gui::MsgResult::Yes;
}

void clearArea(gui::Painter &p, gui::Rgb background) {
    p.box(kChartClearArea.x, kChartClearArea.y, kChartClearArea.w, kChartClearArea.h, background);
}

}  // namespace

// Painter and background are asked for only once the window is known to exist.
void Clear_MeasurementChart(Context &ctx) {
    gui::App &app = ctx.app;
    if (!app.windowExists(kWinNfWave)) return;
    gui::Painter p = app.windowPainter(kWinNfWave);
    clearArea(p, app.windowBackground(kWinNfWave));
}

// Replays the chart steps strictly in list order, because later steps paint over earlier ones: a
// wrapped chart has a Clear in the middle that must wipe the lines before it and not those after
// it. Nothing is cleared beforehand, so a caller that replaces the points calls
// Clear_MeasurementChart first.
void Draw_MeasurementChart(Context &ctx) {
    gui::App &app = ctx.app;
    if (!app.windowExists(kWinNfWave)) return;
    const gui::Rgb background = app.windowBackground(kWinNfWave);
    gui::Painter p = app.windowPainter(kWinNfWave);
    for (const ChartStep &s : measurementChartSteps(st(ctx).measurement)) {
        switch (s.kind) {
            case ChartStep::Kind::Line:
                p.line(s.x1, s.y1, s.x2, s.y2, s.colour);
                break;
            case ChartStep::Kind::Box:
                // In a Box step x2 and y2 carry width and height, not a second corner.
                p.box(s.x1, s.y1, s.x2, s.y2, s.colour);
                break;
            case ChartStep::Kind::Clear:
                clearArea(p, background);
                break;
            case ChartStep::Kind::ShowScroll:
                // The maximum is raised before the position is set to the same value, so the
                // position lies within the range.
                app.setAttribute(kGadNfChartScroll, gui::Attribute::Maximum, s.value);
                app.setState(kGadNfChartScroll, s.value);
                app.setVisible(kGadNfChartScroll, true);
                break;
        }
    }
}

void Take_Measurement(Context &ctx) {
    NfWaveState &s = st(ctx);
    // Tested before the device is asked: the point that fills the list is still taken normally,
    // and the tick after it ends the recording.
    if (s.measurement.size() >= kMaxMeasurementPoints) {
        // Cleared before the message opens, so a periodic check that came meanwhile would take no
        // further tick.
        s.recording = false;
        Update_NfWaveWindowState(ctx, 4);
        ctx.dialogs().message("Info:", "Maximale Anzahl der Messdaten erreicht!", gui::MsgIcon::Information);
        return;
    }
    // Comes before the capability is looked up, because periodicCheck tested the device before
    // this refresh. Without the capability the reading is skipped and r is 0, which counts as a
    // failed reading.
    ctx.links.devices->checkConnection();
    da::MeasurementReading reading;
    // Only an NF-wave device measures; another model plugged in instead gives no point.
    const int r = ctx.device.kind().has(common::kCapMeasurements) ? ctx.links.devices->directAccess().readMeasurementState(reading) : 0;
    // A device in a wrong mode, or one that does not answer, gives no point this minute; the
    // recording goes on and asks again a minute later.
    if (r != 1) {
        Update_NfWaveWindowState(ctx, 4);
        return;
    }
    // Word and value are converted together with the time of this tick, so the stored time is when
    // the point was taken, not when it was saved.
    s.measurement.push_back(measurementPoint(reading.word, reading.value, ctx.now()));
    s.measurementUnsaved = true;
    Draw_MeasurementChart(ctx);
    Update_NfWaveWindowState(ctx, 4);
}

// Replaces the points only after the file has been read, and leaves title, current file and
// modified to the caller.
bool Read_MeasurementFile(Context &ctx, const std::string &path) {
    const auto bytes = readWholeFile(path);
    if (!bytes) {
        errorBox(ctx,
                 "Datei {" + fileNamePart(path) + "} ist nicht vorhanden oder kann nicht geöffnet werden!");
        return false;
    }
    st(ctx).measurement = parseMeasurementFile(*bytes);
    // The points now equal the file's content, so there is nothing to save.
    st(ctx).measurementUnsaved = false;
    return true;
}

// Does not touch measurementUnsaved; the caller clears it after a true result.
bool Write_MeasurementFile(Context &ctx, const std::string &path, const std::string &line2) {
    if (!writeFileReplacing(path, serializeMeasurementFile(st(ctx).measurement, kProgramVersion, line2))) {
        errorBox(ctx, "Speichern von {" + fileNamePart(path) + "} nicht möglich!");
        return false;
    }
    return true;
}

// Discards the old points once the save question allows it; a refusal leaves everything unchanged.
// The time of the last check is set back by one millisecond more than kPeriodicCheckMs, so the
// interval already counts as over and the first point need not wait a minute.
void Start_Recording(Context &ctx, int state) {
    if (!NfWave_SaveQuestion(ctx)) return;
    NfWaveState &s = st(ctx);
    ctx.app.setWindowTitle(kWinNfWave, std::string(kMeasurementTitle) + "Neu");
    s.modified = state;
    s.recording = true;
    // The list is emptied before the chart is cleared, so a later repaint draws the bare grid and
    // not the old curves.
    s.measurement.clear();
    s.measurementUnsaved = false;
    Clear_MeasurementChart(ctx);
    Update_NfWaveWindowState(ctx, 0);
    Update_NfWaveWindowState(ctx, 4);
    // The first point comes at the next turn of the event loop, then one a minute.
    ctx.lastPeriodicCheckMs = ctx.clock.tickMs() - kPeriodicCheckMs - 1;
}

// Ends only the ticks: the points and their unsaved flag stay, ready for saving.
void Stop_Recording(Context &ctx) {
    st(ctx).recording = false;
    Update_NfWaveWindowState(ctx, 4);
}

void Open_MeasurementFile(Context &ctx) {
    NfWaveState &s = st(ctx);
    // The save question counts a measurement held in a file as nothing to save; when no other
    // file comes in its place, it is still the one held in its file.
    const int before = s.modified;
    // Puts back only a change from 3 to 0 made by the save question. Without it
    // Delete_MeasurementFile, which requires 3, would refuse the file still held.
    auto keepHeld = [&s, before] {
        if (before == 3 && s.modified == 0) s.modified = 3;
    };
    if (!NfWave_SaveQuestion(ctx)) return;
    // The dialog starts in the folder of the current file, or in "NFW/" when there is none.
    const std::string folder = s.currentFile.empty() ? ctx.path("NFW/") : folderOf(s.currentFile);
    const std::string path = ctx.dialogs().openFile("Datei Öffnen:", folder, kMeasurementOpenPattern);
    // Cancelled, or a file that cannot be read: points, current file and states stay.
    if (path.empty() || !Read_MeasurementFile(ctx, path)) {
        keepHeld();
        return;
    }
    // From here on the new points are in place, so file name, title and modified must all change
    // with them.
    s.currentFile = path;
    ctx.app.setWindowTitle(kWinNfWave, kMeasurementTitle + fileNamePart(path));
    s.modified = 3;
    s.programFile = false;
    Reset_NfEditor(ctx);
    Update_NfWaveWindowState(ctx, 0);
    Update_NfWaveWindowState(ctx, 4);
    // Drawn after the state update, which hides the scroll bar that a wrapped chart shows.
    Clear_MeasurementChart(ctx);
    if (!s.measurement.empty()) Draw_MeasurementChart(ctx);
}

// Asks for a name, completes it, confirms a replacement and writes. State and title change only
// after the write succeeds, so cancelling or a failure leaves the measurement unsaved under its
// former name.
void Save_MeasurementAs(Context &ctx) {
    NfWaveState &s = st(ctx);
    // The program's name is not offered for the measurement.
    const std::string current = s.programFile ? std::string() : s.currentFile;
    const std::string start = current.empty() ? ctx.path("NFW/") : current;
    std::string path = ctx.dialogs().saveFile("Messung Speichern:", start, kMeasurementPattern);
    if (path.empty()) return;
    // Added before the existence test, so that the question concerns the file really written:
    // "a.txt" becomes "a.txt.kms".
    if (!endsWithKms(path)) path += ".kms";
    if (fileExists(path) && !replaceQuestion(ctx, path)) return;
    if (!Write_MeasurementFile(ctx, path, line2Text(ctx))) return;
    s.measurementUnsaved = false;
    s.currentFile = path;
    // The current file is now a measurement, so the next save offers its name again.
    s.programFile = false;
    s.modified = 3;
    Update_NfWaveWindowState(ctx, 4);
    ctx.app.setWindowTitle(kWinNfWave, kMeasurementTitle + fileNamePart(path));
}

// Works only while modified is 3, so a fresh recording that was never saved cannot be deleted
// here.
void Delete_MeasurementFile(Context &ctx) {
    NfWaveState &s = st(ctx);
    if (s.modified != 3) return;
    const std::string part = fileNamePart(s.currentFile);
    if (ctx.dialogs().message("Achtung:", "Möchten Sie die Messung/Datei " + part + " wirklich löschen?",
                              gui::MsgIcon::Exclamation, gui::MsgButtons::YesNo) != gui::MsgResult::Yes)
        return;
    // The file goes first and the points after it: if removal fails, the measurement stays in
    // memory and on screen. An empty file name is treated as a failed removal.
    if (s.currentFile.empty() || !removeFile(s.currentFile)) {
        errorBox(ctx,
                 part +
                     " kann nicht gelöscht werden!\nDie Datei ist möglicherweise schreibgeschützt, oder wird "
                     "momentan von einem anderen Programm verwendet.");
        return;
    }
    s.measurement.clear();
    s.measurementUnsaved = false;
    Clear_MeasurementChart(ctx);
    s.modified = 0;
    Update_NfWaveWindowState(ctx, 0);
    Update_NfWaveWindowState(ctx, 4);
    ctx.app.setWindowTitle(kWinNfWave, "lumivane NF-Wellen:");
}

// ---- the table ---------------------------------------------------------------------------------------

void NfMeasurement::route(Router &r) {
    Context &ctx = ctx_;
    // The commands of the menu "Messung" do nothing while the NF-wave window is closed.
    const auto command = [&ctx](void (*action)(Context &)) {
        // The handler copies the action pointer but holds ctx by reference, so the Context must
        // outlive the routing table. The window is tested at each event, not once at registration.
        return [&ctx, action](const gui::Event &) {
            if (ctx.app.windowExists(kWinNfWave)) action(ctx);
        };
    };
    r.onCommand(kCmdNfMeasureOpen, command(Open_MeasurementFile));
    r.onCommand(kCmdNfMeasureRecord, command([](Context &ctx) { Start_Recording(ctx, 2); }));
    r.onCommand(kCmdNfMeasureStop, command(Stop_Recording));
    r.onCommand(kCmdNfMeasureSaveAs, command(Save_MeasurementAs));
    r.onCommand(kCmdNfMeasureDelete, command(Delete_MeasurementFile));

    // The buttons answer a click.
    const auto button = [&ctx](void (*action)(Context &)) {
        return [&ctx, action](const gui::Event &e) {
            // Other gadget events also reach this handler; without the type test they would start
            // the action too.
            if (ctx.app.windowExists(kWinNfWave) && e.type == gui::GadgetEvent::Click) action(ctx);
        };
    };
    // The state is chosen at the moment of the click, so it follows whichever file is current
    // then.
    r.onGadget(kGadNfRecord, button([](Context &ctx) { Start_Recording(ctx, st(ctx).programFile ? 1 : 2); }));
    r.onGadget(kGadNfRecordStop, button(Stop_Recording));
    r.onGadget(kGadNfRecordDelete, button(Delete_MeasurementFile));

    r.onRepaint(kWinNfWave, [&ctx](const gui::Event &) {
        if (ctx.app.windowExists(kWinNfWave)) Draw_MeasurementChart(ctx);
    });
}

// Ticks only while recording. A disconnected device or one without the capability skips the tick
// but leaves the recording on, so points resume once a suitable device is back.
void NfMeasurement::periodicCheck() {
    Context &ctx = ctx_;
    NfWaveState &s = st(ctx);
    if (!s.recording) return;
    // A recording belongs to the NF-wave window: once the window is gone it has ended.
    if (!ctx.app.windowExists(kWinNfWave)) {
        s.recording = false;
        return;
    }
    if (ctx.device.connected && ctx.device.kind().has(common::kCapMeasurements)) Take_Measurement(ctx);
}

}  // namespace wb
