#pragma once
// The battery monitor and charging: window 10 with its status text and bar, the charge level
// from the library (KORVEX K10, K30) or from a voltage measurement (microKORVEX, QRM-A1, QRM-B2),
// starting and cancelling a charge, tray icon 11 while a charge runs in the background, the
// device log "Batt" of a charge started from the program, and the once-a-minute device check.
// BatteryWindow is the window's object: its charge state, the running indicator and its table.
#include <cstdint>
#include <string>

#include "core/window.h"
#include "gui/types.h"

namespace wb {

class Context;

// The step of the charging indicator, a running bar while a charge goes on.
inline constexpr unsigned kIndicatorStepMs = 70;

// The battery monitor's charge state.
struct BatteryState {
    // For library devices the flag takes the charger state as read (0 off, 1 charging,
    // 2 discharging); for direct-access devices 1 while a charge runs.
    uint8_t chargingFlag = 0;
    float peakVoltage = 0.0f;      // highest voltage of the current charge (direct access)
    uint8_t chargeLevel = 0;       // percent
    bool charging = false;         // a battery is being charged: the indicator runs
    uint32_t lastIndicatorMs = 0;  // tick of the last step of the charging indicator
};

class BatteryWindow final : public Window {
public:
    explicit BatteryWindow(Context &ctx) : ctx_(ctx) {}
    // Toolbar buttons 106 and 119, gadgets 350 and 351, the close box and tray icon 11.
    void route(Router &router) override;
    // Creates the window (hidden when visible is false).
    void create(bool visible);
    BatteryState &state() { return state_; }
    // One turn of the event loop: the running bar of a charge moves on every 70 ms.
    void stepIndicator(uint32_t tickMs);

private:
    Context &ctx_;
    BatteryState state_;
};

// Sets the charging flag and keeps the charging indicator in step.
void setChargingFlag(Context &ctx, uint8_t flag);

// The limits of the level from voltage for one firmware generation.
struct BatteryScale {
    double offset;  // added to the device reading
    double full;    // at and above: 100 %
    double empty;   // at and below: 0 %
    double low;     // below: ask to charge
};
// Firmware 1.01.351 and newer, and older firmware.
inline constexpr BatteryScale kBatteryScaleNew{0.18367, 2.4, 2.08, 2.25};
inline constexpr BatteryScale kBatteryScaleOld{0.0, 2.4, 2.25, 2.3};
const BatteryScale &batteryScale(const std::string &firmwareText);

// The level in percent of a measured voltage v (reading + offset): above full 100, below empty 0,
// in between (v - empty) x 100 / (full - empty) rounded to the nearest integer.
int levelFromVoltage(double v, const BatteryScale &scale);

// BatteryWindow::create of the program's battery monitor.
void Create_BatteryMonitor(Context &ctx, bool visible);
// Frame title and bar together.
void Battery_ShowStatus(Context &ctx, int level, const std::string &text);

// Library devices.
int Library_ReadBattery(Context &ctx);  // level, or -1
int Library_ReadCharger(Context &ctx);  // 1, 0 after a failure, -1 without handle
bool Library_SwitchCharger(Context &ctx, bool on);
void Battery_LibraryStep(Context &ctx);

// Direct-access devices: the check of the event loop, the battery button and the charge button.
// The level of the idle branch; 0 while charging or when a charge has just ended; -1 without
// D2XX; -2 when no device is connected.
int Battery_DirectCheck(Context &ctx);

// "Geräte-Akkumanager" (main window toolbar, palette editor).
void Open_BatteryMonitor(Context &ctx);
// Button 350: "Laden" starts a charge, "Abbrechen" cancels it after asking.
void Battery_ChargeButton(Context &ctx);
// Button 351 and the window's close button: while charging the window goes behind the tray icon.
void Battery_Close(Context &ctx);
// The click on tray icon 11: the icon goes, the window comes back.
void Battery_TrayClick(Context &ctx);
// The 60-second device check of the event loop for the battery models.
void Battery_PeriodicCheck(Context &ctx);

}  // namespace wb
