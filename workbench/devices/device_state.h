#pragma once
// The program-wide state of device handling beside the current-device record (context.h): the
// battery monitor's charge state, the device settings' flags and the progress value shared with
// a long library transfer. The program context holds one (Context::deviceState).
#include <atomic>
#include <cstdint>
#include <string>

#include "devices/palette_editor.h"

namespace wb {

class Context;

struct DeviceState {
    // Battery monitor. For library devices the flag takes the charger state as read (0 off,
    // 1 charging, 2 discharging); for direct-access devices 1 while a charge runs.
    uint8_t chargingFlag = 0;
    float peakVoltage = 0.0f;  // highest voltage of the current charge (direct access)
    uint8_t chargeLevel = 0;   // percent

    // Device settings.
    uint8_t lockState = 0;             // configuration value 3 as last read
    bool timerDataChanged = false;     // set by the timer programs window
    bool sequenceDataChanged = false;  // set by the sequence data manager

    // Progress of a long library transfer: 0..100 while it runs, -1 when it has ended. The
    // library writes it as a plain 32-bit value on the transfer's thread; the progress window
    // reads it on the GUI thread through std::atomic_ref (any intermediate value is fine).
    alignas(std::atomic_ref<int32_t>::required_alignment) int32_t transferProgress = 0;

    // The palette editor of the palette devices.
    PaletteEditorState paletteEditor;

    // Versions of the last entry the device listing read ("%ma.%mi").
    std::string listedSoftwareVersion;
    std::string listedHardwareVersion;
};

// Sets the battery monitor's charging flag and keeps the frame's charging indicator in step.
void setChargingFlag(Context &ctx, uint8_t flag);

}  // namespace wb
