#pragma once
// The entry points of device handling for the program's dispatchers: which commands, gadgets,
// window closes and tray clicks belong to the device manager, the device settings and the battery
// monitor, and the once-a-minute device check of the event loop. Start-up runs Detect_Device
// (device_manager.h) as its device detection.
#include "core/ids.h"
#include "gui/types.h"

namespace wb {

class Context;

// Commands handled here: 68, 105 device info; 95 beep of the microKORVEX; 106 battery monitor;
// 118 device info and 119 battery monitor of the palette editor; 159, 166 device detection of the
// no-device window; 169 device name (Return in the device manager window).
bool Devices_HandlesCommand(int command);
// Runs the command's handler; false when the command is not one of device handling's.
bool Devices_Menu(Context &ctx, int command);
// Gadgets: 428 (connect button of the no-device window), 430-432 (device manager), 350, 351
// (battery monitor). False when the gadget is not one of device handling's.
bool Devices_Gadget(Context &ctx, const gui::Event &e);
// The close button of window 10 (battery monitor) and 20 (device manager: hidden).
bool Devices_Close(Context &ctx, int window);
// Tray icon 11: the icon goes, the battery monitor comes back.
bool Devices_Tray(Context &ctx, int tray);
// The 60-second device check of the event loop (battery models; the measurement tick of the
// NFW-K50 belongs to the measurement).
void Devices_PeriodicCheck(Context &ctx);

}  // namespace wb
