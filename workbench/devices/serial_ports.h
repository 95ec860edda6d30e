#pragma once
// The KORVEX bridges on the serial ports, as the driver beside the library lists them: a bridge
// the user may not open is reported with its fix instead of showing no device, and while the
// no-device window is open a bridge plugged in is noticed (a watch on the folder of the device
// nodes) and detection runs. Both need our Linux driver's own calls; with another driver (the
// simulator, the vendor's library) there is nothing to report or to watch.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/window.h"

namespace wb {

class Context;

struct BlockedPort {
    std::string description;  // the bridge's USB description, a KORVEX device's name
    std::string node;         // the device node, /dev/ttyUSB0
    bool busy = false;        // another program holds the port (else: no permission)
};

// KORVEX bridges that are listed but may not be opened: for lack of permission, or because
// another program holds the port (found when this process last tried to open it).
std::vector<BlockedPort> Find_BlockedPorts(Context &ctx);

// Logs every blocked bridge with its fix and tells the user once per device node, cause and
// session.
// True when there was one.
bool Report_BlockedPorts(Context &ctx);

// The USB latency timer of the current device's bridge in ms (the port this process holds with
// that description), -1 when the driver does not say.
int Port_LatencyTimerMs(Context &ctx);

// inotify on the folder of the device nodes: new or changed ttyUSB nodes. The program has one (a
// service of device handling).
class SerialPortWatch final : public Service {
public:
    SerialPortWatch() = default;
    ~SerialPortWatch() override { stop(); }
    SerialPortWatch(const SerialPortWatch &) = delete;
    SerialPortWatch &operator=(const SerialPortWatch &) = delete;

    bool start(const std::string &folder);
    void stop();
    bool watching() const { return fd_ >= 0; }
    // True when a ttyUSB node appeared or changed (its permissions, say) since the last call;
    // never waits.
    bool portsChanged();

    // Detection is due this long after the last change: udev sets the node's permissions a
    // moment after the kernel made it.
    static constexpr uint32_t kSettleMs = 300;
    bool pending = false;
    uint32_t dueMs = 0;
    std::set<std::string> reported;  // device nodes the user has been told about

private:
    int fd_ = -1;
    std::string folder_;
};

// One turn of the event loop: keeps the watch while the no-device window is open and runs the
// detection once a new bridge has settled.
void SerialPorts_Turn(Context &ctx);

}  // namespace wb
