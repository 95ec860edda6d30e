#pragma once
// A USB serial bridge as sysfs and /dev show it, built below a root folder: the USB device (vendor,
// product, strings, bus, port path), its interface, the ttyUSB port with its latency timer, the
// link in /sys/bus/usb-serial/devices and the device node in /dev (a link to a pty, say). The
// device server builds one for its pty; tests build odd ones.
#include <optional>
#include <string>

namespace tools {

struct FakeBridge {
    std::string port = "ttyUSB0";
    std::string vendor = "0403";
    std::string product = "6001";
    std::optional<std::string> description;  // unset: no product string file
    std::optional<std::string> serial;
    int bus = 1;
    std::string devpath = "1";
    int interfaceNumber = 0;
    int latencyTimerMs = 16;
    bool usbParent = true;  // false: the port hangs below a folder without USB attributes
    std::string node;       // what /dev/<port> links to; empty: no device node
};

class FakeTree {
public:
    FakeTree() = default;
    ~FakeTree() = default;
    FakeTree(const FakeTree &) = delete;
    FakeTree &operator=(const FakeTree &) = delete;

    // Builds the bridge below root (the device node last, so a watch on /dev sees it complete).
    bool add(const std::string &root, const FakeBridge &bridge);
    // Takes the bridge away again: device node first, then the sysfs entries.
    void remove();

private:
    std::string link_, node_, device_;
};

}  // namespace tools
