#pragma once
// The device manager and the connection monitor: listing the library's devices into the device
// manager window (20), connecting and disconnecting, detection at start-up and from the
// no-device window (with the fallback probe of the direct-access models), the connection check
// that runs before device commands and once a minute, and device info.
// DeviceManagerWindow is the window's object: what the listing read and its table.
//
// Operations return as the program's device operations do: 1 on success, 0 on a failure already
// reported, -1 when there is no connection handle.
#include <array>
#include <string>

#include "core/library_errors.h"
#include "core/window.h"
#include "devices/update.h"

#include "direct/direct_access.h"
#include "gui/types.h"

namespace wb {

class Context;

// Flags of the listing: add the known type names (2) and probe each device (4); 256 has no effect.
inline constexpr int kListFlags = 262;

class DeviceManagerWindow final : public Window {
public:
    explicit DeviceManagerWindow(Context &ctx) : ctx_(ctx) {}
    // Gadgets 430-432, Return (169: the device name) and the close box (hides the window).
    void route(Router &router) override;
    // Creates the window (invisible), with its list, buttons and name field.
    void create();

    // Versions of the last entry the device listing read ("%ma.%mi").
    std::string listedSoftwareVersion;
    std::string listedHardwareVersion;

private:
    Context &ctx_;
};

// The direct-access operations with this context's port, log, messages and connection check.
da::DirectAccess directAccess(Context &ctx);
// True for the models the program drives over its own D2XX binding.
bool isDirectModel(const std::string &model);

// DeviceManagerWindow::create of the program's device manager.
void Create_DeviceManagerWindow(Context &ctx);

// Rebuilds the device list; the number of rows, or -1 when the library could not examine the
// connections.
int List_Devices(Context &ctx);
// Opens a library connection to list entry index (1-based) unless one is held.
bool Connect_Device(Context &ctx, int index);
// Closes the library connection and clears the current device.
void Disconnect_Device(Context &ctx);
// The full detection: connects a single library device or lets the user choose, falls back to
// the direct-access probe, and opens the window that fits the device.
void Detect_Device(Context &ctx);
// Part of the detection: a library device found in its bootloader (it answers no identity, so
// the listing's probing drops it) is reached by a connection without identification and offered
// the last verified firmware again. 1 when a device was programmed.
int Recover_BootloaderDevices(Context &ctx);

// The firmware update's device steps on the current library connection: the battery level
// (100 for the mains-powered KORVEX K20, -1 when it cannot be read), and the bootloader start and
// programming with the progress window; after a success the connection is made again, so the
// program sees the new firmware.
int Firmware_BatteryLevel(Context &ctx);
FirmwareRun Program_Firmware(Context &ctx, const std::string &image, std::array<uint8_t, 2> version);
// Re-lists, notices a lost library connection, connects a single device automatically and
// probes the direct-access models.
void Check_Connection(Context &ctx);
// The direct-access probe alone (NFW-K50, microKORVEX, KORVEX K10/K20 left alone, QRM-A1, QRM-B2).
bool Probe_DirectDevices(Context &ctx);
// "Geräteinfo" (and the connect buttons of the device windows): connection check and device data.
void Show_DeviceInfo(Context &ctx, bool fromMainWindow);
// "Therapiegerät verbinden" / toolbar "Gerätverbinden" (button false) and button 428 (true) of the
// no-device window: detection, then the device line or the not-ready message.
void Detect_FromNoDeviceWindow(Context &ctx, bool button);

// Device manager window events: selection (430), "Verbinden" (431), "Trennen" (432).
void DeviceManager_Selection(Context &ctx);
void DeviceManager_Connect(Context &ctx);
void DeviceManager_Disconnect(Context &ctx);

// The 60-second device check of the event loop (battery models; the measurement tick of the
// NFW-K50 belongs to the measurement).
void Devices_PeriodicCheck(Context &ctx);

// The device line of the system log: "* Device <type> V<version> Ser.-Nr.:<serial> connect".
std::string deviceConnectLine(const Context &ctx);

}  // namespace wb
