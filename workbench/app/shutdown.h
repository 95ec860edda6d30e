#pragma once
// The ways the program ends: the one end routine and the paths that lead to it.
namespace wb {

class Context;

// The end routine: frees windows, tray icons, files and libraries and ends the program with
// exit code 0 (in the program main() returns; in tests the context is marked ended). It saves
// nothing itself.
void End_Program(Context &ctx);

// Closes the windows that work on the device's data (timer programs, data manager and its
// chooser) without the lost-connection message: an end path that has asked their save questions
// lets go of the device next.
void Close_DeviceDataWindows(Context &ctx);

// Close button of the main window (window 8).
void Close_MainWindow(Context &ctx);
// Close button of the no-device window (window 18).
void Close_NoDeviceWindow(Context &ctx);
// "Programm Beenden" of the main window (command 66).
void Quit_MainWindow(Context &ctx);
// "Beenden" of the no-device window (command 160).
void Quit_NoDeviceWindow(Context &ctx);
// Close button of the palette editor (window 13); paletteChanged: the palettes were edited since
// they were loaded or saved. Asks whether to save them (Cancel, or a save that failed, keeps the
// window: false), then
// ends the program with a device connected, or goes to the no-device window without one.
bool Close_PaletteEditorWindow(Context &ctx, bool paletteChanged);
// Close of the NF-wave window (window 6) after its own save question: ends the program with a
// device connected, or goes to the no-device window without one.
void Close_NfWaveWindow(Context &ctx);

}  // namespace wb
