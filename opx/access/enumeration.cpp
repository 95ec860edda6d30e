// Enumeration of the attached devices, the connection-info list, connecting, closing and the
// connection state.
#include <algorithm>
#include <cstring>

#include "access/device.h"
#include "access/profile.h"
#include "frame/entry.h"
#include "frame/modules.h"
#include "frame/runtime.h"
#include "opx.h"
#include "transport/transport.h"

namespace opx {

namespace {

// Flags 2 and 4 are read by examineDevices, flag 8 by connectRegistered. A probe connects with
// flags 0, so it reads the identity.
constexpr int32_t kFlagAllTypes = 2;
constexpr int32_t kFlagProbe = 4;
constexpr int32_t kFlagNoIdentity = 8;

// The 68 bytes are four version bytes, 16 of serial and 48 of name; the 38 of the RTT block are
// six leading bytes (type and versions among them), 16 of serial and 16 of name. The offsets in
// readEtpIdentity and readRttIdentity depend on these layouts.
constexpr uint32_t kIdentityEtpSize = 68;
constexpr uint32_t kIdentityRttSize = 38;
constexpr uint8_t kFirstUnitTarget = 10;
constexpr int kUnitCount = 5;

// The list owns its entries and ports owns the port records, while Port::connections holds bare
// pointers to records the registry owns, so a record must leave its port before it is freed. Port
// records sit behind unique_ptr, so a Port pointer survives growth of the vector.
struct State {
    std::vector<std::unique_ptr<Connection>> entries;  // the connection-info list
    size_t cursor = 0;                                 // 1-based, 0 = before the first entry
    std::vector<std::unique_ptr<Port>> ports;
};
State &state() {
    static State s;
    return s;
}

// Sets 1001 + status for a failing D2XX call; a status beyond the published ones is "unknown".
bool d2xxFailed(FT_STATUS s) {
    if (s == FT_OK) return false;
    // A status of 16 gives 1017 and 19, the last published one, gives 1020; 20 and above give
    // 1019.
    setError(s <= FT_DEVICE_LIST_NOT_READY ? int32_t(1001 + s) : 1001 + FT_OTHER_ERROR);
    return true;
}

// A driver without one of the calls the library needs.
bool missing(const void *fn) {
    if (fn) return false;
    setError(1001 + FT_NOT_SUPPORTED);
    return true;
}

// Stops at the first zero byte or after n bytes, so a field filled to its end needs no terminator.
std::string fieldText(const uint8_t *p, size_t n) {
    size_t len = 0;
    while (len < n && p[len] != 0) ++len;
    return std::string(reinterpret_cast<const char *>(p), len);
}

std::string trimmed(const std::string &s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// A null list counts as empty and blank items are dropped: " KORVEX K20 ;;KORVEX K10" gives two
// names. Duplicates stay, which changes nothing because examineDevices just tests for membership.
std::vector<std::string> typeList(int32_t flags, const char *types) {
    std::string all = types ? types : "";
    // Flag 2 appends the known type names in the order of their codes.
    if (flags & kFlagAllTypes)
        for (const DeviceProfile *p = profilesBegin(); p != profilesEnd(); ++p)
            all += std::string(";") + p->description;
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(';', start);
        if (end == std::string::npos) end = all.size();
        std::string name = trimmed(all.substr(start, end - start));
        if (!name.empty()) names.push_back(name);
        start = end + 1;
    }
    return names;
}

// One FT_GetDeviceInfoDetail; false with 1001 + status.
bool deviceDetail(DWORD index, DriverNode &node) {
    const Driver &d = driver();
    if (missing(reinterpret_cast<const void *>(d.GetDeviceInfoDetail))) return false;
    char serial[32 + 1] = {};
    char description[128 + 1] = {};
    DWORD flags = 0, type = 0, id = 0, location = 0;
    FT_HANDLE handle = nullptr;
    if (d2xxFailed(d.GetDeviceInfoDetail(index, &flags, &type, &id, &location, serial, description, &handle)))
        return false;
    node.flags = flags;
    node.type = type;
    node.id = id;
    node.locationId = location;
    node.serial = serial;
    node.description = description;
    node.handle = handle;
    return true;
}

// D2XX builds its device list in this call, and GetDeviceInfoDetail reads from that list by index,
// so the count has to be taken before deviceDetail is used.
bool deviceCount(DWORD &count) {
    const Driver &d = driver();
    if (missing(reinterpret_cast<const void *>(d.CreateDeviceInfoList))) return false;
    count = 0;
    return !d2xxFailed(d.CreateDeviceInfoList(&count));
}

void clearInfoList() {
    state().entries.clear();
    state().cursor = 0;
}

// Opens the USB bridge at the location with the serial settings of the device protocols. A port
// that fails half-way is closed again, so no handle is left behind.
bool openPort(uint32_t location, FT_HANDLE &handle) {
    const Driver &d = driver();
    if (missing(reinterpret_cast<const void *>(d.OpenEx)) ||
        missing(reinterpret_cast<const void *>(d.SetDataCharacteristics)) ||
        missing(reinterpret_cast<const void *>(d.SetFlowControl)) ||
        missing(reinterpret_cast<const void *>(d.SetTimeouts)))
        return false;
    FT_HANDLE h = nullptr;
    if (d2xxFailed(d.OpenEx(reinterpret_cast<PVOID>(uintptr_t(location)), FT_OPEN_BY_LOCATION, &h)))
        return false;
    if (d2xxFailed(d.SetDataCharacteristics(h, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE)) ||
        d2xxFailed(d.SetFlowControl(h, FT_FLOW_NONE, 0, 0)) || d2xxFailed(d.SetTimeouts(h, 300, 300))) {
        if (d.Close && h) d.Close(h);
        return false;
    }
    handle = h;
    return true;
}

// Bytes 0-1 hold the software version, 2-3 the hardware version, 4-19 the serial and 20-67 the
// name. A failed read leaves these fields of the record unchanged.
bool readEtpIdentity(Connection &c) {
    uint8_t b[kIdentityEtpSize] = {};
    if (!etpRead(c, 1, 0, b, kIdentityEtpSize, nullptr)) return false;
    c.software = {b[0], b[1], 0, 0};
    c.hardware = {b[2], b[3], 0, 0};
    c.serial = fieldText(b + 4, 16);
    c.name = fieldText(b + 20, 48);
    return true;
}

// Byte 1 tells the device type, from which profile and type name are looked up again; this is how
// a unit listed with type 0 gets its type. A type without a row leaves a null profile and an empty
// type name.
bool readRttIdentity(Connection &c) {
    uint8_t b[kIdentityRttSize] = {};
    if (!rttRead(c, 0, b, kIdentityRttSize, nullptr)) return false;
    c.deviceType = b[1];
    c.profile = profileOfType(c.deviceType);
    c.typeName = typeNameOf(c.deviceType);
    c.software = {b[2], b[3], 0, 0};
    c.hardware = {b[4], b[5], 0, 0};
    c.serial = fieldText(b + 6, 16);
    c.name = fieldText(b + 22, 16);
    return true;
}

// Type, type name and profile are not copied. A probed unit therefore stays a type 0 entry in the
// list, which is the form connect recognises as a unit.
void copyIdentity(const Connection &from, Connection &to) {
    to.software = from.software;
    to.hardware = from.hardware;
    to.name = from.name;
    to.serial = from.serial;
}

// closeConnection keeps the last error, so the caller still sees why connecting failed.
uintptr_t failConnect(uintptr_t handle) {
    closeConnection(handle);
    return 0;
}

// Closes a connection when it goes out of scope (a probe's connection, also when copying its
// identity runs out of memory).
class ClosedAtEnd {
public:
    explicit ClosedAtEnd(uintptr_t handle) : handle_(handle) {}
    ~ClosedAtEnd() { closeConnection(handle_); }
    ClosedAtEnd(const ClosedAtEnd &) = delete;
    ClosedAtEnd &operator=(const ClosedAtEnd &) = delete;

private:
    uintptr_t handle_;
};

bool examineDevices(int32_t flags, const char *types);
uintptr_t connectRegistered(Connection &connection, uintptr_t handle, Port *port, int32_t flags);

}  // namespace

uint16_t deviceTypeOf(const std::string &description) {
    const DeviceProfile *p = profileOfDescription(description);
    return p ? p->type : uint16_t(kTypeUnknown);
}

std::string typeNameOf(uint16_t type) {
    const DeviceProfile *p = profileOfType(type);
    return p ? p->description : std::string();
}

Port *findPort(uint8_t interfaceKind, uint32_t location) {
    for (auto &p : state().ports)
        if (p->interfaceKind == interfaceKind && p->location == location) return p.get();
    return nullptr;
}

size_t connectionInfoCount() {
    return state().entries.size();
}

Connection *connectionInfoEntry(size_t index) {
    State &s = state();
    return index >= 1 && index <= s.entries.size() ? s.entries[index - 1].get() : nullptr;
}

bool examineConnection(int32_t flags, const char *types) {
    // Running out of memory half-way leaves no half-built list behind.
    try {
        return examineDevices(flags, types);
    } catch (...) {
        clearInfoList();
        throw;
    }
}

namespace {

// Runs in two passes: the first lists the devices whose description is wanted, the second, with
// flag 4, adds possible units and keeps what can be connected. The old list is gone even when the
// call fails.
bool examineDevices(int32_t flags, const char *types) {
    clearInfoList();
    const std::vector<std::string> names = typeList(flags, types);
    if (names.empty()) {
        setError(3001);
        return false;
    }
    State &s = state();
    DWORD count = 0;
    if (!deviceCount(count)) return false;
    for (DWORD i = 0; i < count; ++i) {
        DriverNode node;
        if (!deviceDetail(i, node)) {
            clearInfoList();
            return false;
        }
        if (std::find(names.begin(), names.end(), node.description) == names.end()) continue;
        auto e = std::make_unique<Connection>();
        e->typeName = node.description;
        e->profile = profileOfDescription(node.description);
        e->deviceType = e->profile ? e->profile->type : uint16_t(kTypeUnknown);
        e->state = 0;
        e->interfaceKind = kInterfaceD2xx;
        e->location = node.locationId;
        e->node = node;
        // A caller may name a description that has no profile. Such a device is listed with type 0
        // and protocol flags 0, so connect refuses it with error 5 and a probe removes it.
        if (e->profile) {
            e->protocolFlags = e->profile->protocolFlags;
            e->rttTarget = e->profile->rttTarget;
        }
        if (Port *p = findPort(kInterfaceD2xx, e->location))
            for (Connection *c : p->connections)
                if (c->typeName == e->typeName) e->state = 1;
        s.entries.push_back(std::move(e));
    }
    if (flags & kFlagProbe) {
        // The units behind a K40D answer at the targets 10-14 of its port.
        const size_t before = s.entries.size();
        // The bound is the count taken before the loop. Appended units carry protocol flags 8 too
        // and would otherwise be expanded in turn without end; one K40D gives six entries, itself
        // and targets 10 to 14.
        for (size_t i = 0; i < before; ++i) {
            if (s.entries[i]->protocolFlags != kProtocolRtt) continue;
            for (int u = 0; u < kUnitCount; ++u) {
                // The copy keeps location, driver node and protocol flags, which connect needs to
                // reach the port. Clearing type and profile marks it as a unit, and the opened
                // flag copied from the K40D does not apply to it.
                auto unit = std::make_unique<Connection>(*s.entries[i]);
                unit->typeName.clear();
                unit->deviceType = kTypeUnknown;
                unit->profile = nullptr;
                unit->state = 0;
                unit->rttTarget = uint8_t(kFirstUnitTarget + u);
                s.entries.push_back(std::move(unit));
            }
        }
        // Every entry is connected once; what does not answer leaves the list.
        size_t k = 1;
        while (k <= s.entries.size()) {
            // connect takes 1-based indexes. k moves on after a success and stays after a removal,
            // since the next entry slides into the gap: with entry 2 of 3 silent, the former entry
            // 3 is tried as 2.
            const uintptr_t h = connect(int32_t(k), 0);
            if (h) {
                const ClosedAtEnd closing(h);
                if (Connection *c = findConnection(h)) copyIdentity(*c, *s.entries[k - 1]);
                ++k;
            } else if (rt().lastError == 3) {
                // Out of memory is no silent device: the listing fails.
                clearInfoList();
                return false;
            } else {
                s.entries.erase(s.entries.begin() + ptrdiff_t(k - 1));
                clearError();
            }
        }
    }
    clearError();
    return true;
}

}  // namespace

uintptr_t connect(int32_t index, int32_t flags) {
    Connection *entry = index >= 1 ? connectionInfoEntry(size_t(index)) : nullptr;
    if (!entry) {
        setError(3002);
        return 0;
    }
    if (entry->interfaceKind != kInterfaceD2xx) {
        setError(1001);
        return 0;
    }
    const bool knownType = entry->profile != nullptr;
    const bool unit =
        !entry->profile && entry->deviceType == kTypeUnknown && entry->protocolFlags == kProtocolRtt;
    if (!knownType && !unit) {
        setError(5);
        return 0;
    }

    // The device must still be where enumeration found it.
    DWORD count = 0;
    // Enumerating again rebuilds the driver's list, so indexes from the earlier listing are not
    // reused; the location is the key. A different description at the same location gives 3003, as
    // does an empty place.
    if (!deviceCount(count)) return 0;
    bool found = false;
    for (DWORD i = 0; i < count && !found; ++i) {
        DriverNode node;
        if (!deviceDetail(i, node)) return 0;
        if (node.locationId != entry->location) continue;
        if (node.description != entry->node.description) {
            setError(3003);
            return 0;
        }
        found = true;
    }
    if (!found) {
        setError(3003);
        return 0;
    }

    Port *port = findPort(kInterfaceD2xx, entry->location);
    if (port) {
        for (Connection *c : port->connections) {
            // On a port with protocol flags 8 the K40D and its units are told apart by RTT target;
            // on other ports the type name decides.
            const bool same = port->protocolFlags == kProtocolRtt ? c->rttTarget == entry->rttTarget
                                                                  : c->typeName == entry->node.description;
            if (!same) continue;
            copyIdentity(*c, *entry);
            entry->state = 1;
            setError(3004);
        }
    }

    auto record = std::make_unique<Connection>(*entry);
    Connection *conn = record.get();
    // Registration comes first because failConnect and closeConnection work by handle. Moving the
    // unique_ptr leaves the object in place, so conn stays valid until the connection is closed.
    const uintptr_t handle = registerConnection(std::move(record));
    // From here on the connection is registered: whatever fails, also for want of memory, closes it.
    try {
        return connectRegistered(*conn, handle, port, flags);
    } catch (...) {
        closeConnection(handle);
        throw;
    }
}

namespace {

// Joins the given port or opens a new one, then sets the baud rate and reads the identity. A null
// port means that no connection has this location open yet.
uintptr_t connectRegistered(Connection &connection, uintptr_t handle, Port *port, int32_t flags) {
    Connection *conn = &connection;

    if (port) {
        conn->node = port->node;
    } else {
        // The port record is made before the port is opened, so that an open port always has
        // its record (and is closed with the connection).
        auto p = std::make_unique<Port>();
        // With the slot reserved, push_back below needs no allocation and cannot fail once the
        // port is open.
        state().ports.reserve(state().ports.size() + 1);
        FT_HANDLE h = nullptr;
        if (!openPort(conn->location, h)) return failConnect(handle);
        conn->node.handle = h;
        conn->state = kStatePortOpen;
        p->interfaceKind = conn->interfaceKind;
        p->location = conn->location;
        p->node = conn->node;
        p->protocolFlags = conn->protocolFlags;
        port = p.get();
        state().ports.push_back(std::move(p));
    }
    port->connections.push_back(conn);

    bool rttIdentityRead = false;
    // A unit's type and profile come from its identity, so that block is read even with flag 8,
    // and the baud rate is set before it.
    if (conn->deviceType == kTypeUnknown) {
        if (conn->protocolFlags != kProtocolRtt) {
            setError(3005);
            return failConnect(handle);
        }
        if (!sstSetBaudRate(*conn, kBaudNormal) || !readRttIdentity(*conn)) return failConnect(handle);
        rttIdentityRead = true;
    }
    // With flag 8 the identity is not read below and the state is not raised; on a port opened by
    // this call it stays kStatePortOpen.
    const bool identify = !(flags & kFlagNoIdentity);
    const Protocol protocol = conn->profile ? conn->profile->protocol : Protocol::rtt;
    if (conn->profile && protocol == Protocol::etp) {
        if (!sstSetBaudRate(*conn, kBaudNormal)) return failConnect(handle);
        if (identify) {
            if (!readEtpIdentity(*conn)) return failConnect(handle);
            conn->state = kStateConnected;
        }
    } else if (conn->profile && protocol == Protocol::rtt) {
        if (!rttIdentityRead && !sstSetBaudRate(*conn, kBaudNormal)) return failConnect(handle);
        if (identify) {
            if (!rttIdentityRead && !readRttIdentity(*conn)) return failConnect(handle);
            conn->state = kStateConnected;
        }
    }
    return handle;
}

}  // namespace

// Does nothing for an unknown or closed handle, so closing twice has no effect.
void closeConnection(uintptr_t handle) {
    Connection *c = findConnection(handle);
    if (!c) return;
    Runtime &r = rt();
    const int32_t keptCode = r.lastError;
    std::string keptText = std::move(r.lastErrorText);  // moved, not copied: closing never allocates
    // The clean-up runs while the record is still registered and before its port is left; an error
    // it sets is replaced below by the kept one.
    connectionClosing(*c);

    State &s = state();
    Port *port = nullptr;
    for (auto &p : s.ports) {
        auto it = std::find(p->connections.begin(), p->connections.end(), c);
        if (it == p->connections.end()) continue;
        p->connections.erase(it);
        port = p.get();
        break;
    }
    // When no port lists this connection, for instance because adding it to a new port ran out of
    // memory, the port is looked up by location. A port that other connections use is not empty
    // and stays open.
    if (!port) port = findPort(c->interfaceKind, c->location);
    if (port && port->connections.empty()) {
        if (port->node.handle && driver().Close) driver().Close(port->node.handle);
        s.ports.erase(std::find_if(s.ports.begin(), s.ports.end(), [&](auto &p) { return p.get() == port; }));
    }
    // This frees the record; c must not be used after it.
    unregisterConnection(handle);
    r.lastError = keptCode;
    r.lastErrorText = std::move(keptText);
}

// A failing status call sets the stored state to not connected, and later good answers do not
// raise it again. The last error is untouched, and without GetStatus the stored state is returned.
uint8_t connectionState(Connection &c) {
    const Driver &d = driver();
    if (c.interfaceKind == kInterfaceD2xx && d.GetStatus) {
        DWORD rx = 0, tx = 0, ev = 0;
        if (d.GetStatus(c.node.handle, &rx, &tx, &ev) != FT_OK) c.state = kStateNotConnected;
    }
    return c.state;
}

bool resultPointer(const void *p) {
    if (p) return true;
    setError(1001 + FT_INVALID_ARGS);
    return false;
}

bool initConnections() {
    clearInfoList();
    state().ports.clear();
    return true;
}

// Port records go before the registry because they point to connections the registry owns.
void resetConnections() {
    clearInfoList();
    state().ports.clear();
    clearConnectionRegistry();
}

}  // namespace opx

using namespace opx;

extern "C" {

OPX_API uint8_t OPX_CALL OPX_ExamineConnection(int32_t flags, const char *types) {
    return enter(library(), uint8_t(0), [&] { return examineConnection(flags, types); });
}

OPX_API uint8_t OPX_CALL OPX_NextConnection(void) {
    return enter(anytime(), uint8_t(0), [&] {
        if (!initCheck(0)) return false;
        State &s = state();
        // The cursor stays on the last entry once the end is reached: two entries give 1, 1, 0 and
        // leave it at 2, where OPX_GetConnectionInfo still reads the second.
        if (s.cursor >= s.entries.size()) return false;
        ++s.cursor;
        return true;
    });
}

OPX_API OPX_CONNECTION_INFO *OPX_CALL OPX_GetConnectionInfo(void) {
    // The record and the strings its pointers lead to live until the next call. It is emptied
    // first; running out of memory while copying the strings leaves it empty.
    static OPX_CONNECTION_INFO info;
    static std::string name, typeName, serial;
    name.clear();
    typeName.clear();
    serial.clear();
    std::memset(&info, 0, sizeof info);
    // The pointers lead to empty strings rather than null. Without a current entry the same record
    // is returned with index 0, and error 3002 is set.
    info.name = name.c_str();
    info.typeName = typeName.c_str();
    info.serial = serial.c_str();
    return enter(anytime(), &info, [&] {
        State &s = state();
        const Connection *e = rt().initialised ? connectionInfoEntry(s.cursor) : nullptr;
        if (!e) {
            setError(3002);
            return &info;
        }
        // Copying can throw, swapping cannot, so the copies are made before the first static
        // string changes.
        std::string n = e->name, t = e->typeName, sn = e->serial;
        name.swap(n);
        typeName.swap(t);
        serial.swap(sn);
        info.index = int32_t(s.cursor);
        info.name = name.c_str();
        info.typeName = typeName.c_str();
        info.deviceType = e->deviceType;
        info.serial = serial.c_str();
        info.opened = e->state;
        std::memcpy(&info.software, &e->software, sizeof info.software);
        std::memcpy(&info.hardware, &e->hardware, sizeof info.hardware);
        return &info;
    });
}

OPX_API OPX_CONNECTION OPX_CALL OPX_Connect(int32_t index, int32_t flags) {
    return enter(library(), OPX_CONNECTION(0), [&] { return connect(index, flags); });
}

OPX_API uint8_t OPX_CALL OPX_CloseConnection(OPX_CONNECTION connection) {
    return enter(onKnown(), connection, uint8_t(0), [&] {
        closeConnection(connection);
        return true;
    });
}

OPX_API uint8_t OPX_CALL OPX_GetConnectionState(OPX_CONNECTION connection) {
    return enter(onAnyHandle(), connection, uint8_t(0), [&](Connection &c) { return connectionState(c); });
}

}  // extern "C"
