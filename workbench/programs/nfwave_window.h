#pragma once
// The NF-wave window (6) of the NFW-K50: templates from "nfv.dat", program editing, program files
// (".kwp" with a measurement file ".kwb" beside them), sending the settings to the device and
// reading them back, and the online NF-wave database window (7) with the downloads of its
// programs. The measurement itself (recording, chart, its own commands) lives in
// sequences/measurement.h: its controls are laid out here and follow its state in mode 4.
#include <string>

#include "core/ids.h"
#include "gui/types.h"

namespace wb {

class Context;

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

// ---- Dispatch ---------------------------------------------------------------------------------
// The NF-wave window's own commands (25-37, 50, 53-58), "NF-Wellentherapie" (78) of the main window
// and "NF-Wellen" (158) of the no-device window.
bool NfWave_HandlesCommand(int command);
bool NfWave_Menu(Context &ctx, int command);
// Gadgets 293-322 of the NF-wave window and 333-335 of the online database window.
bool NfWave_Gadget(Context &ctx, const gui::Event &e);
// The close box of window 6.
bool NfWave_Close(Context &ctx, int window);

}  // namespace wb
