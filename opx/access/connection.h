#pragma once
// Connection records, the port records they share, and the handle registry. A handle is an
// opaque number that is never reused; a handle the library did not hand out, or one already
// closed, is never dereferenced.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/version.h"
#include "ftd2xx.h"

namespace opx {

struct DeviceProfile;

// As delivered by FT_GetDeviceInfoDetail (and the open port's handle).
struct DriverNode {
    uint32_t flags = 0;
    uint32_t type = 0;
    uint32_t id = 0;
    uint32_t locationId = 0;
    std::string serial;
    std::string description;
    FT_HANDLE handle = nullptr;
};

// The four bytes of the bootloader's query answer, then the flash geometry.
struct BootloaderInfo {
    uint8_t query[4] = {};  // query[0]: processor family, 0 until the bootloader is initialised
    uint32_t flashSize = 0;
    uint32_t erasePage = 0;
    uint32_t writeRow = 0;
};

enum : uint8_t { kInterfaceD2xx = 1 };
enum : uint8_t { kStateNotConnected = 0, kStateConnected = 1, kStatePortOpen = 2 };

struct Connection {
    std::string name;
    std::string typeName;
    uint16_t deviceType = 0;
    const DeviceProfile *profile = nullptr;  // the row of the device type; nullptr for type 0
    std::string serial;
    common::VersionRecord software{};
    common::VersionRecord hardware{};
    uint8_t state = 0;          // in a connection-info entry: the opened flag
    uint8_t interfaceKind = 0;  // 1 = D2XX
    uint32_t location = 0;
    DriverNode node;
    uint16_t protocolFlags = 0;  // 6 for types 1-4, 8 for type 5 and its units
    BootloaderInfo bootloader;
    uint8_t rttTarget = 0;
    int32_t lightSeqCount = 0;
    uintptr_t handle = 0;  // the handle it is registered under (0 for a connection-info entry)
};

// The registry of open connections. registerConnection stores the new handle in the record.
uintptr_t registerConnection(std::unique_ptr<Connection> c);
Connection *findConnection(uintptr_t handle);  // nullptr for unknown or closed handles
std::unique_ptr<Connection> unregisterConnection(uintptr_t handle);
std::vector<uintptr_t> openHandles();
void clearConnectionRegistry();

// The connection behind an export's handle argument; for a handle the library did not hand out
// or one already closed, sets error 1002 ("Ungültiges Handle.") and returns nullptr.
Connection *connectionArg(uintptr_t handle);

}  // namespace opx
