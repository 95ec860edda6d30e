#pragma once
// Every device model the program knows, in one table: its type name (as the device library
// lists it, or as the program names a device it drives itself), the USB description of its
// bridge, the description the direct-access probe asks for, the window it opens and what it can
// do. The program asks this table instead of comparing model names.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace common {

// The first window a connected model gets.
enum class DeviceWindow : uint8_t {
    None,           // no window of its own: the no-device window stays
    Sequences,      // the main window (sequence view)
    NfWave,         // the NF-wave window
    PaletteEditor,  // the palette editor
};

// What a model offers (bits of DeviceModel::caps).
enum DeviceCap : uint32_t {
    kCapLibrary = 1u << 0,         // served by the device library
    kCapDirect = 1u << 1,          // driven over the program's own D2XX binding
    kCapSendSequence = 1u << 2,    // takes sequences from the sequence view (the KORVEX models)
    kCapBattery = 1u << 3,         // battery monitor: the library's charger, or a direct charge
    kCapMainsPowered = 1u << 4,    // powered from the mains: no battery level
    kCapTimers = 1u << 5,          // timer programs
    kCapClockAtConnect = 1u << 6,  // its clock is set when it connects
    kCapFirmware = 1u << 7,        // firmware update and bootloader through the library
    kCapBeep = 1u << 8,            // beep switch (direct access)
    kCapDirectSequence = 1u << 9,  // holds one sequence, sent straight from the sequence view
    kCapNfSettings = 1u << 10,     // NF-wave settings over direct access
    kCapMeasurements = 1u << 11,   // measurements over direct access
    kCapLibraryNfWave = 1u << 12,  // NF-wave programs in the library (its NF-wave window can go
                                   // back to the sequence view)
    kCapPalettes = 1u << 13,       // colour palettes
};

struct DeviceModel {
    std::string_view typeName;          // "KORVEX K10", "microKORVEX", ...; empty: not in the table
    std::string_view usbDescription;    // the bridge's USB description (as the udev rule names it)
    std::string_view probeDescription;  // what the direct-access probe opens; empty: not probed
    int probeRank;                      // place in the probe's order (1 first); 0: not probed
    int32_t libraryType;                // the library's device type (OPX_TYPE_...); 0: none
    DeviceWindow window;
    uint32_t caps;
    size_t nameLength;              // characters of the device name the device keeps
    int paletteFirst, paletteLast;  // the palette positions the user may edit; 0, 0: none

    bool has(uint32_t cap) const { return (caps & cap) == cap; }
    bool editablePalettePosition(int position) const {
        return has(kCapPalettes) && position >= paletteFirst && position <= paletteLast;
    }
};

// The rows, library models in the order of their device types, then the direct-access models.
std::span<const DeviceModel> deviceModels();
// The row of a type name. A name the table does not hold (the units behind a K40D list an empty
// one) gets the row of an unknown library device: no window, no capability but the timer
// programs, which the program offers every library device but the mains-powered one.
const DeviceModel &deviceModel(std::string_view typeName);
// The row of a library device type, or null.
const DeviceModel *deviceModelOfLibraryType(int32_t type);
// The probe's descriptions in its order.
std::vector<const DeviceModel *> probedDeviceModels();
// True for a USB description of a KORVEX bridge.
bool isKorvexBridge(std::string_view usbDescription);

}  // namespace common
