#pragma once
// The device settings' flags beside the current-device record (context.h) that the windows of
// several areas share: the lock state as last read, and whether the timer programs or the light
// sequences of the device were changed and not yet written. The program context holds one
// (Context::deviceState).
#include <cstdint>

namespace wb {

struct DeviceState {
    uint8_t lockState = 0;             // configuration value 3 as last read
    bool timerDataChanged = false;     // set by the timer programs window
    bool sequenceDataChanged = false;  // set by the sequence data manager
};

}  // namespace wb
