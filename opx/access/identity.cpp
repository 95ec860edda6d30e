// The identity of a connected device (name, serial number, versions), renaming it, and the
// device clock.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "access/device.h"
#include "access/profile.h"
#include "common/date.h"
#include "frame/entry.h"
#include "frame/runtime.h"
#include "opx.h"
#include "transport/transport.h"

namespace opx {

namespace {

// The fields match the identity blocks: the ETP name starts at 20, after four version bytes and 16
// of serial, the RTT name at 22, after six bytes and the serial.
constexpr size_t kEtpNameField = 48;
constexpr uint32_t kEtpNameAddress = 20;
constexpr size_t kRttNameField = 16;
constexpr int32_t kRttNameAddress = 22;
constexpr uint32_t kClockAddress = 10;
constexpr uint32_t kClockSize = 6;

// The name cut to the field, the rest of the field zero bytes.
std::vector<uint8_t> nameField(const std::string &name, size_t size) {
    // The whole field is sent, so a short name also wipes the rest of a longer old one; "AB" gives
    // two letters and 14 zero bytes in the RTT field. A name that fills the field has no
    // terminator.
    std::vector<uint8_t> field(size, 0);
    std::memcpy(field.data(), name.data(), std::min(size, name.size()));
    return field;
}

bool setDeviceName(Connection &c, const std::string &name) {
    if (c.profile && c.profile->protocol == Protocol::etp) {
        const std::vector<uint8_t> field = nameField(name, kEtpNameField);
        // For ETP the order is task 0, access, then the write, and the first failing step ends the
        // sequence.
        if (!etpSetTask(c, 0, 0, 0) || !etpSetAccess(c, 1) ||
            !etpWrite(c, 1, kEtpNameAddress, field.data(), uint32_t(field.size()), nullptr))
            return false;
        c.name = name;
        // The name is already written and kept in the record here, so a false result from this
        // last step does not mean the old name is still in place.
        return etpSetTask(c, 1, 2, 1);
    }
    const std::vector<uint8_t> field = nameField(name, kRttNameField);
    if (!rttWrite(c, kRttNameAddress, field.data(), int32_t(field.size()), nullptr)) return false;
    c.name = name;
    return true;
}

bool readDeviceTime(Connection &c, int32_t &date) {
    uint8_t b[kClockSize] = {};
    // Command 5 goes out before the block is read; writeDeviceTime works the other way round and
    // sends command 6 after the block is written.
    if (!etpDeviceCommand(c, 0, 5) || !etpRead(c, 0, kClockAddress, b, kClockSize, nullptr)) return false;
    // A block that is no calendar date (month byte 12, day 0) is carried over arithmetically, the
    // way the device's own calendar would roll over.
    common::DateFields f;
    // Bytes 30, 15, 8, 24, 4, 125 mean 08:15:30 on 24 May 2025: the month counts from 0, the year
    // from 1900.
    f.year = 1900 + b[5];
    f.month = b[4] + 1;
    f.day = b[3];
    f.hour = b[2];
    f.minute = b[1];
    f.second = b[0];
    date = common::toDateValue(f);
    return true;
}

bool writeDeviceTime(Connection &c, int32_t date) {
    const common::DateFields f = common::fromDateValue(date);
    const uint8_t b[kClockSize] = {uint8_t(f.second), uint8_t(f.minute),    uint8_t(f.hour),
                                   uint8_t(f.day),    uint8_t(f.month - 1), uint8_t(f.year - 1900)};
    return etpWrite(c, 0, kClockAddress, b, kClockSize, nullptr) && etpDeviceCommand(c, 0, 6);
}

}  // namespace

}  // namespace opx

using namespace opx;

extern "C" {

// The name and serial getters take any handle the library handed out, also before OPX_Init.
OPX_API const char *OPX_CALL OPX_GetDeviceName(OPX_CONNECTION connection) {
    // The returned pointer leads into this static string and holds until the next call, whichever
    // connection that is for. The string is emptied first so that a refused handle yields an empty
    // text.
    static std::string buffer;
    buffer.clear();
    return enter(onAnyHandle(), connection, buffer.c_str(), [&](Connection &c) {
        buffer = c.name;
        return buffer.c_str();
    });
}

OPX_API const char *OPX_CALL OPX_GetDeviceSerial(OPX_CONNECTION connection) {
    static std::string buffer;
    buffer.clear();
    return enter(onAnyHandle(), connection, buffer.c_str(), [&](Connection &c) {
        buffer = c.serial;
        return buffer.c_str();
    });
}

OPX_API uint8_t OPX_CALL OPX_GetDeviceSVersion(OPX_CONNECTION connection, OPX_VERSION *version) {
    return enter(onKnown(), connection, {version}, uint8_t(0), [&](Connection &c) {
        std::memcpy(version, &c.software, sizeof *version);
        return true;
    });
}

OPX_API uint8_t OPX_CALL OPX_GetDeviceHVersion(OPX_CONNECTION connection, OPX_VERSION *version) {
    return enter(onKnown(), connection, {version}, uint8_t(0), [&](Connection &c) {
        std::memcpy(version, &c.hardware, sizeof *version);
        return true;
    });
}

OPX_API uint8_t OPX_CALL OPX_SetDeviceName(OPX_CONNECTION connection, const char *name) {
    return enter(onConnected(kCapName), connection, {name}, uint8_t(0),
                 [&](Connection &c) { return setDeviceName(c, name); });
}

OPX_API uint8_t OPX_CALL OPX_ReadDeviceTime(OPX_CONNECTION connection, int32_t *date) {
    return enter(onConnected(kCapClock), connection, {date}, uint8_t(0), [&](Connection &c) {
        // Reading into a local leaves the caller's value alone when the read fails.
        int32_t value = 0;
        if (!readDeviceTime(c, value)) return false;
        *date = value;
        return true;
    });
}

OPX_API uint8_t OPX_CALL OPX_WriteDeviceTime(OPX_CONNECTION connection, int32_t date) {
    return enter(onConnected(kCapClock), connection, uint8_t(0),
                 [&](Connection &c) { return writeDeviceTime(c, date); });
}

}  // extern "C"
