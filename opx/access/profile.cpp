/*
 * Keeps the fixed table of device models and finds a row by exact USB description or by type code.
 * Callers get pointers into a constant table, which stay valid for the whole run and are not
 * theirs to free. Both searches scan the rows from the top and return nullptr without a match.
 */
#include "access/profile.h"

#include <iterator>

namespace opx {

namespace {

constexpr uint32_t kEtpDevice =
    kCapName | kCapTasks | kCapConfiguration | kCapLightSeq | kCapDataAreas | kCapFirmware;
constexpr uint32_t kBatteryDevice = kEtpDevice | kCapClock | kCapConfigWord | kCapBattery | kCapTimers;
constexpr AreaSpan kK20Global{0, 48}, kK20Local{48, 32};
constexpr AreaSpan kGlobal{0, 30}, kLocal{30, 16};

// Protocol flags 8 are what make a probe look for units; the K40A speaks RTT too but has 0.
const DeviceProfile kProfiles[] = {
    {1, "KORVEX K20", Protocol::etp, 6, 0, kEtpDevice | kCapSupply | kCapMeasurements | kCapNfWave,
     kK20Global, kK20Local},
    {2, "KORVEX K10", Protocol::etp, 6, 0, kBatteryDevice | kCapCharger, kGlobal, kLocal},
    {3, "KORVEX K30", Protocol::etp, 6, 0, kBatteryDevice | kCapCharger, kGlobal, kLocal},
    {4, "KORVEX micro5", Protocol::etp, 6, 0, kBatteryDevice, kGlobal, kLocal},
    {5, "KORVEX K40D", Protocol::rtt, 8, 1, kCapName, {}, {}},
    {6, "KORVEX K40A", Protocol::rtt, 0, 0, kCapName, {}, {}},
};

}  // namespace

const DeviceProfile *profileOfDescription(const std::string &description) {
    for (const DeviceProfile &p : kProfiles)
        if (description == p.description) return &p;
    return nullptr;
}

const DeviceProfile *profileOfType(uint16_t type) {
    for (const DeviceProfile &p : kProfiles)
        if (p.type == type) return &p;
    return nullptr;
}

const DeviceProfile *profilesBegin() {
    return std::begin(kProfiles);
}
const DeviceProfile *profilesEnd() {
    return std::end(kProfiles);
}

}  // namespace opx
