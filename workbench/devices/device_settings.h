#pragma once
// Device settings: the configuration values (light, beep, key lock), the device clock, the
// device name from the device manager, the key beep of the microKORVEX and the save question of
// the timer programs window.
//
// Library operations return 1 on success, 0 after a reported library error and -1 when no
// connection handle is held.
#include <cstdint>
#include <functional>
#include <string>

namespace wb {

class Context;

// Configuration variables of the library.
inline constexpr int kConfigLight = 1;
inline constexpr int kConfigBeep = 2;
inline constexpr int kConfigLock = 3;

int Read_DeviceConfig(Context &ctx);
int Write_DeviceConfig(Context &ctx, int id, const std::string &value);
// fromMenu: "KORVEX Uhr stellen" shows the success message; at a connection nothing is shown.
int Set_DeviceClock(Context &ctx, bool fromMenu);
// Return in the device manager window: the text of the name field becomes the device's name.
int Store_DeviceName(Context &ctx);
// "Signaltöne": switches the key beep of the microKORVEX.
void Toggle_MicroBeep(Context &ctx);
// The beep state as the current device keeps it: read from devices with firmware 1.01.351 or
// newer (1 on, 0 off, -1 failed), 255 for older firmware that has no switchable beep.
int Read_MicroBeepState(Context &ctx);

// The save question of the timer programs window. writeTimers writes the timer programs (it
// reports its own errors). 1 = close the window, 0 = keep it open.
int Ask_TimerSave(Context &ctx, const std::function<int()> &writeTimers, bool *declined = nullptr);
// "Gerät programmieren" and the write button of the timer programs window: the timer programs,
// then configuration value 3 with the lock state. True when the timer programs were written.
bool Write_TimersAndLock(Context &ctx, const std::function<int()> &writeTimers);

}  // namespace wb
