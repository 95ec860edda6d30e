#pragma once
// Device access inside the library: the device type table, the port records that connections on
// one USB bridge share, the connection-info list, connecting and closing, and the checks that
// every device-level export makes before it talks to the device.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "access/connection.h"

namespace opx {

// ---- Device types ----
enum : uint16_t {
    kTypeUnknown = 0,
    kTypeK20 = 1,
    kTypeK10 = 2,
    kTypeK30 = 3,
    kTypeMicro5 = 4,
    kTypeK40D = 5,
    kTypeK40A = 6,
};
enum : uint16_t { kProtocolEtp = 6, kProtocolRtt = 8 };

// Exact, case-sensitive match of a USB description; 0 when it is none of the known ones.
uint16_t deviceTypeOf(const std::string &description);
// The type name of a code; empty for codes without one.
std::string typeNameOf(uint16_t type);

// ---- Port records: one per open USB bridge ----
struct Port {
    uint8_t interfaceKind = kInterfaceD2xx;
    uint32_t location = 0;
    DriverNode node;  // holds the D2XX handle of the open port
    uint16_t protocolFlags = 0;
    std::vector<Connection *> connections;
};

Port *findPort(uint8_t interfaceKind, uint32_t location);

// ---- Connection-info list ----
size_t connectionInfoCount();
Connection *connectionInfoEntry(size_t index);  // 1-based; nullptr outside the list

// ---- Internal forms of the exports (they take the library's bound driver) ----
bool examineConnection(int32_t flags, const char *types);
uintptr_t connect(int32_t index, int32_t flags);
// Runs the modules' clean-up for the connection, leaves its port (closing the USB handle with
// the port's last connection) and frees the record. The last error is left as it is.
void closeConnection(uintptr_t handle);
uint8_t connectionState(Connection &c);

// ---- Checks inside the exports (the entry layer, frame/entry.h, makes the common ones) ----
// A result pointer the caller must pass: false with error 1017 when it is null.
bool resultPointer(const void *p);

// Module steps, entered in the tables of frame/modules.cpp.
bool initConnections();
void resetConnections();
bool initConfiguration();
void closeConfiguration(Connection &c);
void resetConfiguration();

}  // namespace opx
