// Live status of a connected device (battery, charger, supply voltage, heat sink, measurement
// values), its current task, and the device reset.
#include <cstring>

#include "access/device.h"
#include "common/checksum.h"
#include "frame/entry.h"
#include "frame/runtime.h"
#include "opx.h"
#include "transport/transport.h"

namespace opx {

namespace {

constexpr uint32_t kTaskAddress = 2;
constexpr uint32_t kSupplyAddress = 10;
constexpr uint32_t kHeatsinkAddress = 12;
constexpr uint32_t kStatusAddress = 16;
constexpr uint32_t kChargerAddress = 19;
// Four leading bytes and two per level. OPX_ReadBioAxis takes up to 50 levels from a buffer of
// this size, so OPX_BIO_AXIS_LEVELS must not drop below 50.
constexpr uint32_t kAxisSize = 4 + 2 * OPX_BIO_AXIS_LEVELS;

int16_t signedWord(const uint8_t *p) {
    return int16_t(common::le16(p));
}

// Reads one status endpoint of class 0.
bool readStatus(Connection &c, uint32_t address, uint8_t *b, uint32_t n) {
    return etpRead(c, 0, address, b, n, nullptr);
}

// Measurement level w: 209-1023 map linearly onto -10.0 to +10.0, beyond that the ends.
float measurementLevel(int16_t w) {
    // The span 1023 - 209 is 814, so 616 comes out as 407 * 20 / 814 - 10 = 0. Negative words also
    // end at -10.0.
    if (w < 209) return -10.0f;
    if (w > 1023) return 10.0f;
    return float(w - 209) * 20.0f / 814.0f - 10.0f;
}

// Measurement count byte n: 0 stays 0, 1-49 become n + 1, 50 and more 50.
int32_t measurementCount(uint8_t n) {
    if (n == 0) return 0;
    // The result skips 1: a byte of 1 gives 2, and 49 gives 50.
    if (n < 50) return n + 1;
    return 50;
}

}  // namespace

}  // namespace opx

using namespace opx;

extern "C" {

OPX_API uint8_t OPX_CALL OPX_ReadBatteryState(OPX_CONNECTION connection, OPX_BATTERY *battery) {
    return enter(onConnected(kCapBattery), connection, {battery}, uint8_t(0), [&](Connection &c) {
        uint8_t b[4];
        if (!readStatus(c, kStatusAddress, b, 4)) return false;
        // The word counts thousandths, 12600 giving 12.6, and the caller's struct is filled after
        // a successful read.
        battery->voltage = float(signedWord(b)) / 1000.0f;
        battery->state = b[2];
        return true;
    });
}

OPX_API uint8_t OPX_CALL OPX_GetChargerState(OPX_CONNECTION connection, uint8_t *chargerState) {
    return enter(onConnected(kCapBattery), connection, {chargerState}, uint8_t(0), [&](Connection &c) {
        uint8_t b = 0;
        if (!readStatus(c, kChargerAddress, &b, 1)) return false;
        *chargerState = b;
        return true;
    });
}

OPX_API uint8_t OPX_CALL OPX_SetChargerState(OPX_CONNECTION connection, uint8_t chargerState) {
    // Switching needs its own capability: a micro5 may report the charger state but has no
    // kCapCharger for this call.
    return enter(onConnected(kCapCharger), connection, uint8_t(0),
                 [&](Connection &c) { return etpWrite(c, 0, kChargerAddress, &chargerState, 1, nullptr); });
}

OPX_API uint8_t OPX_CALL OPX_GetExternalVoltage(OPX_CONNECTION connection, float *volts) {
    return enter(onConnected(kCapSupply), connection, {volts}, uint8_t(0), [&](Connection &c) {
        uint8_t b[2];
        if (!readStatus(c, kSupplyAddress, b, 2)) return false;
        *volts = float(signedWord(b)) / 1000.0f;
        return true;
    });
}

OPX_API uint8_t OPX_CALL OPX_GetHeatsinkTemp(OPX_CONNECTION connection, int32_t heatsink, float *degrees) {
    // The heat sink number is checked before the result pointer.
    return enter(onConnected(kCapSupply), connection, uint8_t(0), [&](Connection &c) {
        if (heatsink != 1) {
            setError(10001);
            return false;
        }
        uint8_t b[2];
        // The pointer is checked before the read, so a null one fails with 1017 and the endpoint
        // is not read. The word counts tenths, 365 giving 36.5.
        if (!resultPointer(degrees) || !readStatus(c, kHeatsinkAddress, b, 2)) return false;
        *degrees = float(signedWord(b)) / 10.0f;
        return true;
    });
}

OPX_API uint8_t OPX_CALL OPX_ReadBioInfo(OPX_CONNECTION connection, OPX_BIOINFO *info) {
    return enter(onConnected(kCapMeasurements), connection, {info}, uint8_t(0), [&](Connection &c) {
        // This is the address of the battery block too, but the devices differ: in the profile
        // table the model with measurements has no battery capability, and those with a battery
        // have no measurements. Byte 0 is the value, byte 1 the count, bytes 2-3 the level.
        uint8_t b[4];
        if (!readStatus(c, kStatusAddress, b, 4)) return false;
        info->value = b[0];
        info->level = measurementLevel(signedWord(b + 2));
        info->count = measurementCount(b[1]);
        return true;
    });
}

OPX_API uint8_t OPX_CALL OPX_ReadBioAxis(OPX_CONNECTION connection, float *levels, int32_t *count) {
    return enter(onConnected(kCapMeasurements), connection, {levels, count}, uint8_t(0), [&](Connection &c) {
        uint8_t b[kAxisSize];
        if (!readStatus(c, kStatusAddress, b, kAxisSize)) return false;
        // The caller's array needs room for 50 floats, the largest count. A count of 0 leaves it
        // untouched, and entries past the count are not written.
        const int32_t n = measurementCount(b[1]);
        *count = n;
        for (int32_t i = 0; i < n; ++i) levels[i] = measurementLevel(signedWord(b + 4 + 2 * i));
        return true;
    });
}

// A null task makes the call a connection check.
OPX_API uint8_t OPX_CALL OPX_GetCurrentTask(OPX_CONNECTION connection, int32_t *task) {
    return enter(onConnected(kCapTasks), connection, uint8_t(0), [&](Connection &c) {
        // The checks of the entry layer are done by now, so success needs no read.
        if (!task) return true;
        uint8_t b[2];
        if (!readStatus(c, kTaskAddress, b, 2)) return false;
        // Two values are written, so task must point to an array of at least two.
        task[0] = b[0];
        task[1] = b[1];
        return true;
    });
}

OPX_API uint8_t OPX_CALL OPX_SetCurrentTask(OPX_CONNECTION connection, uint8_t task, uint8_t parameter,
                                            int32_t flags) {
    // Just bit 0 of flags is passed on.
    return enter(onConnected(kCapTasks), connection, uint8_t(0),
                 [&](Connection &c) { return etpSetTask(c, task, parameter, uint32_t(flags) & 1); });
}

OPX_API uint8_t OPX_CALL OPX_DeviceReset(OPX_CONNECTION connection) {
    return enter(onConnected(kCapTasks), connection, uint8_t(0), [&](Connection &c) {
        // Task 0 comes before the reset command, and the state drops after both succeeded. The
        // handle stays registered, so the caller still has to close it.
        if (!etpSetTask(c, 0, 0, 0) || !etpDeviceCommand(c, 2, 2)) return false;
        c.state = kStateNotConnected;
        return true;
    });
}

}  // extern "C"
