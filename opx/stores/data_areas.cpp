// The global and local data areas in endpoint class 2: one range check and one transfer per call.

#include "access/device.h"
#include "access/profile.h"
#include "frame/entry.h"
#include "frame/runtime.h"
#include "opx.h"
#include "transport/transport.h"

namespace opx {

namespace {

// Selects both the span taken from the device profile and the error number of a failed range
// check.
enum class Area { global, local };

// The range check of an access (after the checks of the entry layer); gives the endpoint address.
bool inArea(const Connection &c, Area area, int32_t index, int64_t width, uint32_t &address) {
    // The limits come from the profile of this connection, so the same index can be valid on one
    // device and refused on another.
    const AreaSpan s = area == Area::global ? c.profile->globalArea : c.profile->localArea;
    // A run of no bytes is not an access of the area.
    if (index < 0 || width < 1 || int64_t(index) + width > s.size) {
        // The sum in the check is 64 bits wide, so an index near the int32_t maximum cannot wrap
        // around and pass. With a size of 100, index 98 and width 2 end exactly at 100 and pass,
        // while width 4 gives 102 and fails. On failure address is left unchanged.
        setError(area == Area::global ? 7001 : 7002);
        return false;
    }
    address = uint32_t(s.start + index);
    return true;
}

// Shared path of all area reads. The lambda holds the work on the connection, and enter is given
// the connection and capability requirement along with it.
uint8_t readArea(uintptr_t handle, Area area, int32_t index, void *out, int32_t width) {
    return enter(onConnected(kCapDataAreas), handle, uint8_t(0), [&](Connection &c) {
        uint32_t address = 0;
        // The range is checked before the pointer, so a bad index is reported as 7001 or 7002 even
        // when out is null. Either failure returns before a transfer starts and leaves the
        // caller's buffer untouched.
        if (!inArea(c, area, index, width, address) || !resultPointer(out)) return false;
        // Casting width is harmless here because inArea has already refused values below 1; a
        // negative length would otherwise become a huge one. The null argument means no progress
        // record.
        return etpRead(c, 2, address, static_cast<uint8_t *>(out), uint32_t(width), nullptr);
    });
}

// Mirrors readArea with the same order of checks; in must supply at least width bytes.
uint8_t writeArea(uintptr_t handle, Area area, int32_t index, const void *in, int32_t width) {
    return enter(onConnected(kCapDataAreas), handle, uint8_t(0), [&](Connection &c) {
        uint32_t address = 0;
        if (!inArea(c, area, index, width, address) || !resultPointer(in)) return false;
        return etpWrite(c, 2, address, static_cast<const uint8_t *>(in), uint32_t(width), nullptr);
    });
}

// The low bytes of value in little-endian order.
uint8_t writeValue(uintptr_t handle, Area area, int32_t index, int32_t value, int32_t width) {
    // Shifting the unsigned copy gives the two's complement bytes of negative values too: -2
    // becomes FE FF FF FF.
    const uint32_t v = uint32_t(value);
    const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    // Passes on the first width bytes, so width may be at most 4. For 0x12345678 the array is 78
    // 56 34 12, and width 2 sends 78 56.
    return writeArea(handle, area, index, bytes, width);
}

}  // namespace

}  // namespace opx

using namespace opx;

extern "C" {

OPX_API uint8_t OPX_CALL OPX_ReadGlobalByte(OPX_CONNECTION connection, int32_t index, uint8_t *value) {
    return readArea(connection, Area::global, index, value, 1);
}
// The index is not scaled by the width: index 3 reads bytes 3 and 4.
OPX_API uint8_t OPX_CALL OPX_ReadGlobalWord(OPX_CONNECTION connection, int32_t index, uint16_t *value) {
    return readArea(connection, Area::global, index, value, 2);
}
OPX_API uint8_t OPX_CALL OPX_ReadGlobalLong(OPX_CONNECTION connection, int32_t index, uint32_t *value) {
    return readArea(connection, Area::global, index, value, 4);
}
// The caller's length is the width that gets checked, so a length of 0 fails with 7001 instead of
// succeeding without a transfer.
OPX_API uint8_t OPX_CALL OPX_ReadGlobalData(OPX_CONNECTION connection, int32_t index, uint8_t *buffer,
                                            int32_t length) {
    return readArea(connection, Area::global, index, buffer, length);
}
// Higher bits are cut off without an error: 300 is written as 44.
OPX_API uint8_t OPX_CALL OPX_WriteGlobalByte(OPX_CONNECTION connection, int32_t index, int32_t value) {
    return writeValue(connection, Area::global, index, value, 1);
}
// Keeps the low 16 bits, so 70000 is written as 4464.
OPX_API uint8_t OPX_CALL OPX_WriteGlobalWord(OPX_CONNECTION connection, int32_t index, int32_t value) {
    return writeValue(connection, Area::global, index, value, 2);
}
OPX_API uint8_t OPX_CALL OPX_WriteGlobalLong(OPX_CONNECTION connection, int32_t index, int32_t value) {
    return writeValue(connection, Area::global, index, value, 4);
}
// Sends the buffer in its given order, without the byte splitting that writeValue does.
OPX_API uint8_t OPX_CALL OPX_WriteGlobalData(OPX_CONNECTION connection, int32_t index, const uint8_t *buffer,
                                             int32_t length) {
    return writeArea(connection, Area::global, index, buffer, length);
}
OPX_API uint8_t OPX_CALL OPX_ReadLocalByte(OPX_CONNECTION connection, int32_t index, uint8_t *value) {
    return readArea(connection, Area::local, index, value, 1);
}
OPX_API uint8_t OPX_CALL OPX_ReadLocalWord(OPX_CONNECTION connection, int32_t index, uint16_t *value) {
    return readArea(connection, Area::local, index, value, 2);
}
// All four bytes must lie inside the local area; a value that crosses its end is refused whole
// with 7002.
OPX_API uint8_t OPX_CALL OPX_ReadLocalLong(OPX_CONNECTION connection, int32_t index, uint32_t *value) {
    return readArea(connection, Area::local, index, value, 4);
}
// The buffer needs room for length bytes, since only the area's limits can be checked here.
OPX_API uint8_t OPX_CALL OPX_ReadLocalData(OPX_CONNECTION connection, int32_t index, uint8_t *buffer,
                                           int32_t length) {
    return readArea(connection, Area::local, index, buffer, length);
}
OPX_API uint8_t OPX_CALL OPX_WriteLocalByte(OPX_CONNECTION connection, int32_t index, int32_t value) {
    return writeValue(connection, Area::local, index, value, 1);
}
OPX_API uint8_t OPX_CALL OPX_WriteLocalWord(OPX_CONNECTION connection, int32_t index, int32_t value) {
    return writeValue(connection, Area::local, index, value, 2);
}
// Takes the full bit pattern, so unsigned values above the int32_t maximum can be passed as
// negative numbers: -1 writes FF FF FF FF.
OPX_API uint8_t OPX_CALL OPX_WriteLocalLong(OPX_CONNECTION connection, int32_t index, int32_t value) {
    return writeValue(connection, Area::local, index, value, 4);
}
OPX_API uint8_t OPX_CALL OPX_WriteLocalData(OPX_CONNECTION connection, int32_t index, const uint8_t *buffer,
                                            int32_t length) {
    return writeArea(connection, Area::local, index, buffer, length);
}

}  // extern "C"
