/*
 * Lays out a bridge's folders, attribute files and links below a root, and takes them away again.
 * add() clears what an earlier call left, then records each path in a member, which remove() later
 * works from. The destructor deletes nothing, so the owner calls remove().
 */
#include "fake_tree.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace tools {

namespace fs = std::filesystem;

namespace {
void attribute(const fs::path &file, const std::string &text) {
    std::ofstream(file) << text << "\n";
}
}  // namespace

bool FakeTree::add(const std::string &root, const FakeBridge &b) {
    remove();
    const std::string usbName = std::to_string(b.bus) + "-" + b.devpath;
    // With the defaults the port folder ends in usb1/1-1/1-1:1.0/ttyUSB0; without a USB parent,
    // platform-ttyUSB0 replaces the 1-1 folder.
    const fs::path device = fs::path(root) / "sys/devices/pci0000:00/0000:00:14.0" /
                            ("usb" + std::to_string(b.bus)) / (b.usbParent ? usbName : "platform-" + b.port);
    const fs::path iface = device / (usbName + ":1." + std::to_string(b.interfaceNumber));
    const fs::path portDir = iface / b.port;
    std::error_code ec;
    fs::create_directories(portDir, ec);
    fs::create_directories(fs::path(root) / "sys/bus/usb-serial/devices", ec);
    fs::create_directories(fs::path(root) / "dev", ec);
    if (ec) return false;
    if (b.usbParent) {
        attribute(device / "idVendor", b.vendor);
        attribute(device / "idProduct", b.product);
        if (b.description) attribute(device / "product", *b.description);
        if (b.serial) attribute(device / "serial", *b.serial);
        attribute(device / "busnum", std::to_string(b.bus));
        attribute(device / "devpath", b.devpath);
        attribute(device / "speed", "12");
        // Padded to two digits: interface 0 is written as 00.
        attribute(iface / "bInterfaceNumber",
                  (b.interfaceNumber < 10 ? "0" : "") + std::to_string(b.interfaceNumber));
    }
    attribute(portDir / "latency_timer", std::to_string(b.latencyTimerMs));
    device_ = device.string();
    link_ = (fs::path(root) / "sys/bus/usb-serial/devices" / b.port).string();
    // create_symlink fails on an existing name, so a link left by an earlier run has to go first.
    fs::remove(link_, ec);
    fs::create_symlink(portDir, link_, ec);
    if (ec) return false;
    if (!b.node.empty()) {
        node_ = (fs::path(root) / "dev" / b.port).string();
        fs::remove(node_, ec);
        fs::create_symlink(b.node, node_, ec);
        if (ec) return false;
    }
    return true;
}

// Clearing the paths makes a second call do nothing, as when the server ends after an unplug. The
// shared parent folders stay.
void FakeTree::remove() {
    std::error_code ec;
    if (!node_.empty()) fs::remove(node_, ec);
    if (!link_.empty()) fs::remove(link_, ec);
    if (!device_.empty()) fs::remove_all(device_, ec);
    node_.clear();
    link_.clear();
    device_.clear();
}

}  // namespace tools
