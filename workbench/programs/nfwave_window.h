#pragma once
// The NF-wave window (6) of the NFW-K50: templates from "nfv.dat", program editing, program files
// (".kwp" with a measurement file ".kwb" beside them), sending the settings to the device and
// reading them back, and the online NF-wave database window (7) with the downloads of its
// programs. The window object owns the program state (nfwave_state.h) and the template list;
// its table holds the window's menu, toolbar and shortcut, "NF-Wellentherapie" (78) of the main
// window, "NF-Wellen" (158) of the no-device window, its gadgets and its close box. The
// measurement itself (recording, chart, its own commands) lives in programs/measurement.h: its
// controls are laid out here and follow its state in mode 4.
#include <string>
#include <vector>

#include "core/ids.h"
#include "core/window.h"
#include "gui/types.h"
#include "programs/nfv_templates.h"
#include "programs/nfwave_state.h"

namespace wb {

class Context;

class NfWaveWindow final : public Window {
public:
    explicit NfWaveWindow(Context &ctx) : ctx_(ctx) {}
    void route(Router &router) override;
    NfWaveState &state() { return state_; }
    // The NF-wave program templates of "nfv.dat" (loaded when the window opens, written at the
    // first installation and taken over with imported program data).
    std::vector<NfwSettings> &templates() { return templates_; }

private:
    Context &ctx_;
    NfWaveState state_;
    std::vector<NfwSettings> templates_;
};

// The online NF-wave database window (7): the list of the vendor's programs and their download.
class NfDatabaseWindow final : public Window {
public:
    explicit NfDatabaseWindow(Context &ctx) : ctx_(ctx) {}
    void route(Router &router) override;
    // Names of the last download that failed.
    std::vector<std::string> &failed() { return failed_; }

private:
    Context &ctx_;
    std::vector<std::string> failed_;
};

inline constexpr const char *kNfProgramPattern = "Lumivane-NF (*.KWP)|*.KWP";

// Opening the window: closes the main window and the sequence database window, loads the
// templates, creates the window, resets the editor and fills the template box.
void Open_NfWaveWindow(Context &ctx);
// The NF-wave window as the first window of a detected NFW-K50 (the no-device window closes).
void Open_NfWaveWindowForDevice(Context &ctx);

// The save question before the window's content is replaced or the window closes: true =
// continue, false = stop.
bool NfWave_SaveQuestion(Context &ctx);
// Window state update: 0 nothing loaded, 1 program loaded, 2 new or read program, 4 measurement
// controls, 10 device status.
void Update_NfWaveWindowState(Context &ctx, int mode);

void Reset_NfEditor(Context &ctx);
// The record into the window (title from the current path).
void Show_NfProgram(Context &ctx);
// The window into the record.
void Collect_NfProgram(Context &ctx);
// Program files; false after the error message. The measurement goes beside the program (".kwb")
// with withMeasurement (menu 50) or while "Messungen immer mit dem Programm speichern" is on; a
// recording that went into no file leaves the modified state at 2, so the save question asks.
// Opening refuses a file without the program header.
bool Write_NfProgramFile(Context &ctx, const std::string &path, bool withMeasurement);
bool Open_NfProgramFile(Context &ctx, const std::string &path);
// The templates from "nfv.dat" into the list and the template box.
void Reload_NfTemplates(Context &ctx);

// The online NF-wave database (menu 32) and the download of its checked programs (button 334).
void Open_NfOnlineDatabase(Context &ctx);
void Download_NfPrograms(Context &ctx);

}  // namespace wb
