/*
 * Finds FTDI serial ports by reading a sysfs tree. The listing collects and sorts the port names,
 * resolves each one to its real device folder, climbs from there to the USB device and fills a
 * PortInfo from the attribute files it passes. Small helpers read an attribute, parse it strictly
 * and turn ids and port paths into numbers. No state is kept, so each call sees the tree as it is
 * at that moment.
 */
#include "sysfs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tty {

namespace fs = std::filesystem;

namespace {

constexpr size_t kAttributeLimit = 4096;  // the kernel hands out at most a page

// The first line of a sysfs attribute, without its line end; "" when it cannot be read. An
// attribute is a regular file of at most a page: anything else (a device node, a pipe, an endless
// file in a tree that is not the kernel's) reads as empty or is cut there, so a listing never
// blocks and never grows without bound.
std::string attribute(const fs::path &file) {
    // O_NONBLOCK keeps the open of a pipe without a writer from hanging, and O_NOCTTY keeps a
    // terminal from becoming the controlling one; the file type can only be checked on the
    // descriptor afterwards.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {};
    struct stat st {};
    std::string line;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buf[kAttributeLimit];
        size_t got = 0;
        // Short reads are joined until end of file or a full buffer; an error other than EINTR
        // keeps what has arrived so far.
        while (got < sizeof buf) {
            const ssize_t n = ::read(fd, buf + got, sizeof buf - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        line.assign(buf, got);
    }
    ::close(fd);
    line = line.substr(0, line.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// The whole text has to be a number: "12x" is refused. out is written only on success, so callers
// can preset a fallback such as -1. errno is cleared first because strtol sets it on overflow but
// never resets it.
bool parseInt(const std::string &text, int base, long &out) {
    if (text.empty()) return false;
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, base);
    if (errno || !end || *end) return false;
    out = v;
    return true;
}

uint32_t typeOfProduct(long product) {
    switch (product) {
        case 0x6001:
            return 5;  // FT232R
        case 0x6010:
            return 6;  // FT2232H
        case 0x6011:
            return 7;  // FT4232H
        case 0x6014:
            return 8;  // FT232H
        case 0x6015:
            return 9;  // FT-X series
        default:
            return 3;  // unknown
    }
}

// Natural order: the digits at the end compare by value.
bool naturalLess(const std::string &a, const std::string &b) {
    // "ttyUSB10" splits into "ttyUSB" and 10. No digits, or ten and more, give -1, which keeps
    // strtol within a 32-bit long.
    auto split = [](const std::string &s) {
        size_t i = s.size();
        while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9') --i;
        long n = -1;
        if (i < s.size() && s.size() - i < 10) n = std::strtol(s.c_str() + i, nullptr, 10);
        return std::make_pair(s.substr(0, i), n);
    };
    auto x = split(a), y = split(b);
    if (x.first != y.first) return x.first < y.first;
    if (x.second != y.second) return x.second < y.second;
    // Equal values such as "ttyUSB1" and "ttyUSB01" still need a fixed order, so the full text
    // decides.
    return a < b;
}

uint32_t fnv1a(const std::string &s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

}  // namespace

std::string rootFromEnvironment() {
    const char *r = std::getenv("KORVEX_TTY_ROOT");
    // Paths are appended with their own leading slash, so "/tmp/fake/" becomes "/tmp/fake" and "/"
    // becomes "".
    std::string root = r ? r : "";
    while (!root.empty() && root.back() == '/') root.pop_back();
    return root;
}

uint32_t locationId(int bus, const std::string &devpath, int interfaceNumber) {
    std::vector<long> digits;
    digits.push_back(bus);
    size_t start = 0;
    bool ok = bus >= 0;
    while (ok && start <= devpath.size()) {
        size_t dot = devpath.find('.', start);
        std::string part = devpath.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        long v;
        ok = parseInt(part, 10, v) && v >= 0;
        digits.push_back(v);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    digits.push_back(interfaceNumber);
    // Bus and interface take two of the eight digits, leaving six for the port path. A value above
    // 15 would carry into the digit beside it.
    ok = ok && digits.size() <= 8 && interfaceNumber >= 0;
    for (long d : digits) ok = ok && d <= 15;
    if (!ok)
        return 0x80000000u |
               (fnv1a(std::to_string(bus) + "-" + devpath + ":" + std::to_string(interfaceNumber)) &
                0x7FFFFFFFu);
    uint32_t v = 0;
    // Bus 2, path "3", interface 1 runs through 0x2 and 0x23 to 0x231.
    for (long d : digits) v = v * 16 + uint32_t(d);
    return v;
}

int latencyTimerMs(const std::string &root, const std::string &name) {
    long v;
    if (!parseInt(attribute(fs::path(root + "/sys/bus/usb-serial/devices") / name / "latency_timer"), 10, v))
        return -1;
    // A value outside 0 to 255 counts as unknown, like an unreadable attribute.
    return v >= 0 && v <= 255 ? int(v) : -1;
}

std::vector<PortInfo> listPorts(const std::string &root) {
    std::vector<PortInfo> ports;
    std::error_code ec;
    const fs::path folder = root + "/sys/bus/usb-serial/devices";
    std::vector<std::string> names;
    // With the error_code forms a missing folder gives an empty list instead of an exception, and
    // an error midway keeps the names found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("ttyUSB", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end(), naturalLess);
    for (const std::string &name : names) {
        std::error_code e;
        // The entry is normally a symbolic link; climbing by parent_path only reaches the USB
        // folders from the resolved path. A port that vanished since the scan fails here and is
        // skipped.
        const fs::path portDir = fs::canonical(folder / name, e);
        if (e) continue;
        // Up from the port: its USB interface (bInterfaceNumber), then the USB device (idVendor).
        fs::path dir = portDir.parent_path();
        int interfaceNumber = 0;
        fs::path device;
        for (int depth = 0; depth < 8 && !dir.empty() && dir != dir.root_path(); ++depth) {
            if (fs::exists(dir / "idVendor", e)) {
                device = dir;
                break;
            }
            long n;
            // The attribute is hexadecimal. Levels without it leave the number alone, so it stays
            // 0 if none has one.
            if (parseInt(attribute(dir / "bInterfaceNumber"), 16, n)) interfaceNumber = int(n);
            dir = dir.parent_path();
        }
        if (device.empty()) continue;
        long vendor = -1, product = -1, bus = -1;
        if (!parseInt(attribute(device / "idVendor"), 16, vendor) || vendor != 0x0403) continue;
        parseInt(attribute(device / "idProduct"), 16, product);
        // If busnum is unreadable, bus stays -1 and locationId falls back to its hash.
        parseInt(attribute(device / "busnum"), 10, bus);
        PortInfo p;
        p.name = name;
        p.node = root + "/dev/" + name;
        // 63 and 15 characters plus a terminator fit the 64 and 16 byte text fields of a D2XX
        // device info node.
        p.description = attribute(device / "product").substr(0, 63);
        p.serial = attribute(device / "serial").substr(0, 15);
        std::string devpath = attribute(device / "devpath");
        if (devpath.empty()) {
            // The device folder is called <bus>-<port path>.
            const std::string folderName = device.filename().string();
            const size_t dash = folderName.find('-');
            // A folder "1-1.4" gives "1.4".
            if (dash != std::string::npos) devpath = folderName.substr(dash + 1);
        }
        p.location = locationId(int(bus), devpath, interfaceNumber);
        // Product 0x6001 gives 0x04036001; an unreadable product is still -1 and gives 0x0403FFFF
        // with type 3.
        p.id = (uint32_t(vendor) << 16) | uint32_t(product & 0xFFFF);
        p.type = typeOfProduct(product);
        // sysfs states the speed in Mbit/s; 480 is USB high speed, while a full speed device shows
        // 12.
        p.highSpeed = attribute(device / "speed") == "480";
        p.latencyMs = latencyTimerMs(root, name);
        ports.push_back(std::move(p));
    }
    return ports;
}

}  // namespace tty
