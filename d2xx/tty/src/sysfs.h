#pragma once
// The kernel's USB serial ports as sysfs shows them: /sys/bus/usb-serial/devices/ttyUSB* with
// their USB parent (vendor, product string, serial, bus and port path) and the device node in
// /dev. The root of both can be moved (tests build a fake tree; KORVEX_TTY_ROOT).
#include <cstdint>
#include <string>
#include <vector>

namespace tty {

struct PortInfo {
    std::string name;         // ttyUSB0
    std::string node;         // <root>/dev/ttyUSB0
    std::string description;  // the USB product string
    std::string serial;
    uint32_t location = 0;  // stable for the USB port the bridge is plugged into
    uint32_t type = 0;      // D2XX device type from the product id
    uint32_t id = 0;        // vendor id << 16 | product id
    bool highSpeed = false;
    int latencyMs = -1;  // the port's latency timer, -1 when sysfs does not say
};

// The root from the environment ("" = the real /).
std::string rootFromEnvironment();

// Every FTDI bridge (vendor 0403) among the USB serial ports below root, in natural name order
// (ttyUSB2 before ttyUSB10). Entries without a USB parent or of another vendor are left out;
// missing strings read as empty.
std::vector<PortInfo> listPorts(const std::string &root);

// Location id of a USB port: bus, port path and interface as hexadecimal digits (bus 1, port
// path 1.4, interface 0: 0x1140); a path that does not fit in eight digits gets a hash with the
// top bit set.
uint32_t locationId(int bus, const std::string &devpath, int interfaceNumber);

// The latency timer in ms of the port called name, -1 when unknown.
int latencyTimerMs(const std::string &root, const std::string &name);

}  // namespace tty
