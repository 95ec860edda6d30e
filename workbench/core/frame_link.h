#pragma once
// What the areas ask of the app layer: the main window and the no-device window, the text
// editors' popup menu, and the end paths. Set by the app layer when it puts the program together
// (app/assembly.cpp).

namespace wb {

class FrameLink {
public:
    virtual ~FrameLink() = default;

    // The main window's enabling rules for the current device and the open sequences (the modes
    // of app/main_state.h).
    virtual void updateMainWindowState(int mode) = 0;
    // "Sequenzdaten" and "Timer Programme" of the main window, as the device windows open and close.
    virtual void updateDeviceDataEntries() = 0;
    // Creates the main window invisible; creates and shows the no-device window.
    virtual void openMainWindow() = 0;
    virtual void openNoDeviceWindow() = 0;
    // Popup menu 4 of the rich-text editors.
    virtual void createTextEditorMenu() = 0;

    // The end paths (app/shutdown.h).
    virtual void closeDeviceDataWindows() = 0;
    virtual bool closePaletteEditorWindow(bool paletteChanged) = 0;
    virtual void closeNfWaveWindow() = 0;
    virtual void endProgram() = 0;
};

}  // namespace wb
