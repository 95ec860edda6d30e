// The global and local data areas in endpoint class 2: one range check and one transfer per call.

#include "access/device.h"
#include "frame/runtime.h"
#include "opx.h"
#include "transport/transport.h"

namespace opx {

namespace {

enum class Area { global, local };

struct Span {
    int32_t start = 0;
    int32_t size = 0;
};

// Area of a device type; size 0 for types without data areas.
Span areaOf(uint16_t type, Area area) {
    if (type == kTypeK20) return area == Area::global ? Span{0, 48} : Span{48, 32};
    if (type == kTypeK10 || type == kTypeK30 || type == kTypeMicro5)
        return area == Area::global ? Span{0, 30} : Span{30, 16};
    return {};
}

// The checks every export makes; gives the endpoint address of the access or nullptr.
Connection *checkedAccess(uintptr_t handle, Area area, int32_t index, int64_t width, uint32_t &address) {
    Connection *c = connectedDevice(handle);
    if (!c || !deviceTypeIn(*c, {kTypeK20, kTypeK10, kTypeK30, kTypeMicro5})) return nullptr;
    const Span s = areaOf(c->deviceType, area);
    // A run of no bytes is not an access of the area.
    if (index < 0 || width < 1 || int64_t(index) + width > s.size) {
        setError(area == Area::global ? 7001 : 7002);
        return nullptr;
    }
    address = uint32_t(s.start + index);
    return c;
}

uint8_t readArea(uintptr_t handle, Area area, int32_t index, void *out, int32_t width) {
    uint32_t address = 0;
    Connection *c = checkedAccess(handle, area, index, width, address);
    if (!c || !resultPointer(out)) return 0;
    return etpRead(*c, 2, address, static_cast<uint8_t *>(out), uint32_t(width), nullptr) ? 1 : 0;
}

uint8_t writeArea(uintptr_t handle, Area area, int32_t index, const void *in, int32_t width) {
    uint32_t address = 0;
    Connection *c = checkedAccess(handle, area, index, width, address);
    if (!c || !resultPointer(in)) return 0;
    return etpWrite(*c, 2, address, static_cast<const uint8_t *>(in), uint32_t(width), nullptr) ? 1 : 0;
}

// The low bytes of value in little-endian order.
uint8_t writeValue(uintptr_t handle, Area area, int32_t index, int32_t value, int32_t width) {
    const uint32_t v = uint32_t(value);
    const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return writeArea(handle, area, index, bytes, width);
}

}  // namespace

}  // namespace opx

using namespace opx;

extern "C" {

OPX_API uint8_t OPX_CALL OPX_ReadGlobalByte(OPX_CONNECTION connection, int32_t index, uint8_t *value) {
    return readArea(connection, Area::global, index, value, 1);
}
OPX_API uint8_t OPX_CALL OPX_ReadGlobalWord(OPX_CONNECTION connection, int32_t index, uint16_t *value) {
    return readArea(connection, Area::global, index, value, 2);
}
OPX_API uint8_t OPX_CALL OPX_ReadGlobalLong(OPX_CONNECTION connection, int32_t index, uint32_t *value) {
    return readArea(connection, Area::global, index, value, 4);
}
OPX_API uint8_t OPX_CALL OPX_ReadGlobalData(OPX_CONNECTION connection, int32_t index, uint8_t *buffer,
                                            int32_t length) {
    return readArea(connection, Area::global, index, buffer, length);
}
OPX_API uint8_t OPX_CALL OPX_WriteGlobalByte(OPX_CONNECTION connection, int32_t index, int32_t value) {
    return writeValue(connection, Area::global, index, value, 1);
}
OPX_API uint8_t OPX_CALL OPX_WriteGlobalWord(OPX_CONNECTION connection, int32_t index, int32_t value) {
    return writeValue(connection, Area::global, index, value, 2);
}
OPX_API uint8_t OPX_CALL OPX_WriteGlobalLong(OPX_CONNECTION connection, int32_t index, int32_t value) {
    return writeValue(connection, Area::global, index, value, 4);
}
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
OPX_API uint8_t OPX_CALL OPX_ReadLocalLong(OPX_CONNECTION connection, int32_t index, uint32_t *value) {
    return readArea(connection, Area::local, index, value, 4);
}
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
OPX_API uint8_t OPX_CALL OPX_WriteLocalLong(OPX_CONNECTION connection, int32_t index, int32_t value) {
    return writeValue(connection, Area::local, index, value, 4);
}
OPX_API uint8_t OPX_CALL OPX_WriteLocalData(OPX_CONNECTION connection, int32_t index, const uint8_t *buffer,
                                            int32_t length) {
    return writeArea(connection, Area::local, index, buffer, length);
}

}  // extern "C"
