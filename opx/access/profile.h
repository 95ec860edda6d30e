#pragma once
// The device profiles: one row per device type the library serves, with what the library needs
// to know of it (USB description, protocol, RTT target) and the capabilities the exports check
// before they talk to the device. A connection looks its profile up once, when it is listed or
// identified; adding a model is adding its row.
#include <cstdint>
#include <string>

namespace opx {

// What a device offers, as the exports check it (a device without the capability an export needs
// is refused with error 5).
enum Capability : uint32_t {
    kCapNone = 0,
    kCapName = 1u << 0,           // renaming the device
    kCapTasks = 1u << 1,          // current task, task change, reset
    kCapClock = 1u << 2,          // the device clock
    kCapConfiguration = 1u << 3,  // reading and writing the configuration
    kCapConfigWord = 1u << 4,     // a configuration word with the four switch variables
    kCapBattery = 1u << 5,        // battery and charger state
    kCapCharger = 1u << 6,        // switching the charger
    kCapSupply = 1u << 7,         // supply voltage and heat sink
    kCapMeasurements = 1u << 8,   // biophysical measurement values
    kCapLightSeq = 1u << 9,       // light-sequence database
    kCapNfWave = 1u << 10,        // NF-wave program database
    kCapTimers = 1u << 11,        // event timers
    kCapDataAreas = 1u << 12,     // global and local data areas
    kCapFirmware = 1u << 13,      // bootloader, flash dumps, flash ID vector
};

enum class Protocol : uint8_t { etp, rtt };

// A data area in endpoint class 2: its first address and its size in bytes.
struct AreaSpan {
    int32_t start = 0;
    int32_t size = 0;
};

struct DeviceProfile {
    uint16_t type;            // the device type code
    const char *description;  // the USB description of its bridge, also its type name
    Protocol protocol;
    uint16_t protocolFlags;  // 6 ETP devices, 8 a device that shares its port with RTT units
    uint8_t rttTarget;       // the RTT target of the device itself
    uint32_t capabilities;
    AreaSpan globalArea, localArea;
};

// By exact, case-sensitive comparison of the description; nullptr when it is none of the table.
const DeviceProfile *profileOfDescription(const std::string &description);
// By type code; nullptr for codes without a row (0, the units behind a type-5 device, before
// they are identified).
const DeviceProfile *profileOfType(uint16_t type);
// The rows in the order of their type codes.
const DeviceProfile *profilesBegin();
const DeviceProfile *profilesEnd();

}  // namespace opx
