// The device configuration: four switch variables held per connection as "0" / "1" and
// transferred as one 16-bit configuration word.
#include <string>
#include <vector>

#include "access/device.h"
#include "common/checksum.h"
#include "frame/entry.h"
#include "frame/runtime.h"
#include "opx.h"
#include "transport/transport.h"

namespace opx {

namespace {

// Ids 1 to 4 map to bits 0 to 3 of the word, so the shifts below use id - 1.
constexpr int32_t kFirstVariable = 1;
constexpr int32_t kLastVariable = 4;
constexpr uint32_t kConfigAddress = 4;

// There is at most one entry for each connection and id, because setConfigValue() overwrites a
// match before it appends.
struct ConfigValue {
    uintptr_t connection;
    int32_t id;
    std::string value;
};
std::vector<ConfigValue> &values() {
    static std::vector<ConfigValue> v;
    return v;
}

// The pointer leads into the vector, so use it before the next set, close or reset. Null means the
// variable was never set on this connection.
const std::string *storedValue(uintptr_t connection, int32_t id) {
    for (const ConfigValue &v : values())
        if (v.connection == connection && v.id == id) return &v.value;
    return nullptr;
}

bool setConfigValue(Connection &c, int32_t id, const char *value) {
    if (id < kFirstVariable || id > kLastVariable) {
        setError(11001);
        return false;
    }
    // A device that has a configuration but no configuration word takes no value at all.
    const bool word = hasCapability(c, kCapConfigWord);
    // The order of tests decides the error: a bad id gives 11001, a refused value 11002, and a
    // device with neither capability 5.
    const bool noWord = hasCapability(c, kCapConfiguration) && !word;
    if (noWord || (word && (!value || (std::string(value) != "0" && std::string(value) != "1")))) {
        setError(11002);
        return false;
    }
    if (!word) {
        setError(5);
        return false;
    }
    // From here word is true, so value has passed the test above and is "0" or "1", never null.
    for (ConfigValue &v : values())
        if (v.connection == c.handle && v.id == id) {
            v.value = value;
            return true;
        }
    values().push_back({c.handle, id, value});
    return true;
}

bool readConfiguration(Connection &c) {
    if (!hasCapability(c, kCapConfigWord)) return true;
    uint8_t b[2] = {};
    if (!etpRead(c, 0, kConfigAddress, b, 2, nullptr)) return false;
    const uint16_t word = common::le16(b);
    // A word of 0x0005 sets variables 1 and 3 to "1" and 2 and 4 to "0"; higher bits are ignored.
    for (int32_t id = kFirstVariable; id <= kLastVariable; ++id)
        if (!setConfigValue(c, id, (word >> (id - 1)) & 1 ? "1" : "0")) return false;
    return true;
}

bool writeConfiguration(Connection &c) {
    if (!hasCapability(c, kCapConfigWord)) return true;
    uint16_t word = 0;
    // All four variables must be set, by a read or by hand. A gap gives 11003 before anything is
    // sent. Bits 4 to 15 go out as zero.
    for (int32_t id = kFirstVariable; id <= kLastVariable; ++id) {
        const std::string *v = storedValue(c.handle, id);
        if (v && *v == "1") {
            word |= uint16_t(1u << (id - 1));
        } else if (!v || *v != "0") {
            setError(11003);
            return false;
        }
    }
    uint8_t b[2];
    common::putLe16(b, word);
    // The steps run left to right and the first failure ends the chain, so the word is written
    // only after the task and access calls succeed.
    return etpSetTask(c, 0, 0, 0) && etpSetAccess(c, 1) && etpWrite(c, 0, kConfigAddress, b, 2, nullptr) &&
           etpDeviceCommand(c, 1, 4) && etpSetTask(c, 1, 2, 1);
}

}  // namespace

bool initConfiguration() {
    values().clear();
    return true;
}

// Drops this connection's values and leaves those of other connections in place.
void closeConfiguration(Connection &c) {
    std::vector<ConfigValue> &v = values();
    std::erase_if(v, [&](const ConfigValue &e) { return e.connection == c.handle; });
}

void resetConfiguration() {
    values().clear();
}

}  // namespace opx

using namespace opx;

extern "C" {

// A device with a configuration but no configuration word gets success here, with nothing
// transferred or stored.
OPX_API uint8_t OPX_CALL OPX_ReadConfiguration(OPX_CONNECTION connection) {
    return enter(onConnected(kCapConfiguration), connection, uint8_t(0),
                 [&](Connection &c) { return readConfiguration(c); });
}

OPX_API uint8_t OPX_CALL OPX_WriteConfiguration(OPX_CONNECTION connection) {
    return enter(onConnected(kCapConfiguration), connection, uint8_t(0),
                 [&](Connection &c) { return writeConfiguration(c); });
}

OPX_API const char *OPX_CALL OPX_GetConfigValue(OPX_CONNECTION connection, int32_t id) {
    // One buffer serves all connections, so the returned text lasts only until the next call. An
    // unset variable gives an empty string.
    static std::string buffer;
    buffer.clear();
    return enter(onKnown(), connection, buffer.c_str(), [&](Connection &c) {
        if (const std::string *v = storedValue(c.handle, id)) buffer = *v;
        return buffer.c_str();
    });
}

OPX_API uint8_t OPX_CALL OPX_SetConfigValue(OPX_CONNECTION connection, int32_t id, const char *value) {
    return enter(onKnown(), connection, uint8_t(0),
                 [&](Connection &c) { return setConfigValue(c, id, value); });
}

}  // extern "C"
