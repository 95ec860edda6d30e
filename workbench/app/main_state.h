#pragma once
// The command-state rules of the main window (the state update operation) for its three modes:
// 0 = window just opened, 1 = the set of open sequences changed, 2 = the device connection
// changed. A mode sets only what its rule names; everything else keeps its state.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/types.h"

namespace wb {

class Context;

struct MainStateInputs {
    std::string deviceType;          // model name of the current device
    bool libraryConnection = false;  // a library connection handle is held
    bool connected = false;          // the current device's connected flag
    int devicesFound = 0;            // of the last device listing
    bool autoSoftwareCheck = false;
    bool autoFirmwareCheck = false;
    int openSequences = 0;  // mode 1: number of open sequences (1..3)
    int openElements = 0;   // total element count of the open sequences
    uint8_t beep = 0;       // beep state of the microKORVEX
};

// What one state update sets. Menu entries apply to menu 8, toolbar entries to toolbar 9.
struct MainStateChanges {
    std::optional<std::string> title;
    std::vector<std::pair<int, bool>> menuEnabled;
    std::vector<std::pair<int, bool>> toolbarEnabled;
    std::vector<std::pair<int, bool>> menuChecked;
    std::vector<std::pair<int, std::string>> toolbarToolTips;
    std::vector<std::pair<int, bool>> gadgetEnabled;  // slot options
    std::optional<int> selectedOption;                // slot option set to 1
    std::optional<std::string> statusText;            // control 345
    std::optional<gui::Rgb> statusColour;
    // Mode 2 without a usable device: close the battery monitor, remove the tray icon and close
    // the timer programs window or the data manager with their messages.
    bool dropDeviceWindows = false;
};

MainStateChanges mainWindowStateRules(int mode, const MainStateInputs &in);

// The state update: the rules above for the context's device and open sequences, applied to the
// main window (a command whose handler is not part of this build stays disabled).
void Update_MainWindowState(Context &ctx, int mode);

// The main window's "Sequenzdaten" (72) and "Timer Programme" (73): enabled for a library device
// only while neither the data manager nor the timer programs window is open ("Timer Programme"
// never for the KORVEX K20). The two windows call it when they open and close.
void Update_DeviceDataEntries(Context &ctx);

}  // namespace wb
