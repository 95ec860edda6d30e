// KORVEX K20, K10, K30 and micro5: ETP devices with identity, task, access level, device
// commands, configuration word, clock, battery and charger (K10, K30, micro5) or supply voltage,
// heat sink and measurement values (K20). The register map is in sim/korvex.h.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "common/checksum.h"
#include "common/date.h"
#include "sim/bus.h"
#include "sim/korvex.h"
#include "sim/korvex_stores.h"
#include "sim/models.h"
#include "util.h"

namespace sim {

namespace {

// Models the KORVEX devices as ETP endpoint memory with access rules and device commands layered
// over EtpDevice. A read is checked for range and access level before the base class serves it. A
// write runs through acceptWrite, writeEndpoint and finishWrite in that order: status-class bytes
// collect in pending_ and take effect only at the end, as a register value, an access level or a
// command. The task register and access_ together open the protected ranges. The factories at the
// end build a device, apply its options, fill in the serial and then clear the dirty flag.
constexpr uint8_t kStatusClass = 0;
constexpr uint8_t kIdentityClass = 1;
constexpr uint32_t kRegCommand = 0;
constexpr uint32_t kRegTask = 2;
constexpr uint32_t kRegConfig = 4;
constexpr uint32_t kRegClock = 10;
// Address 10 has two uses: the six clock bytes where hasClock() holds, the supply word on models
// without a battery.
constexpr uint32_t kRegSupply = 10;
constexpr uint32_t kRegHeatsink = 12;
// With a battery: voltage word at 16, state byte at 18, charger byte at 19. Without one: bio value
// at 16, bio count at 17, level word at 18, and the level list from 20.
constexpr uint32_t kRegStatus = 16;
constexpr uint32_t kRegCharger = 19;
constexpr uint32_t kSerialAt = 4, kSerialSize = 16;
constexpr uint32_t kNameAt = 20, kNameSize = 48;
// Versions take bytes 0-3, the serial 4-19 and the name 20-67, hence 20 + 48 = 68.
constexpr uint32_t kIdentitySize = 68;
constexpr int kAxisLevels = 50;

// Indexed by the type number the factories pass, 1 to 4; the empty slot 0 keeps the numbers
// aligned.
const char *const kTypeNames[] = {"", "KORVEX K20", "KORVEX K10", "KORVEX K30", "KORVEX micro5"};

// Strips one leading minus and parses the rest as unsigned. Capping the magnitude at INT64_MAX
// keeps the negation from overflowing, so INT64_MIN itself is refused. out changes only on
// success.
bool parseInt(const std::string &s, int64_t &out) {
    if (s.empty()) return false;
    const bool negative = s[0] == '-';
    uint64_t v = 0;
    if (!detail::parseUint(negative ? s.substr(1) : s, v) || v > uint64_t(INT64_MAX)) return false;
    out = negative ? -int64_t(v) : int64_t(v);
    return true;
}

// An empty string succeeds with an empty list. "1,,2" fails on its empty part, while "1,2," passes
// because getline yields nothing after the last comma.
bool parseList(const std::string &s, std::vector<int64_t> &out) {
    out.clear();
    std::stringstream ss(s);
    std::string part;
    while (std::getline(ss, part, ',')) {
        int64_t v = 0;
        if (!parseInt(part, v)) return false;
        out.push_back(v);
    }
    return true;
}

// "major.minor", each 0-255.
bool parseVersion(const std::string &s, uint8_t &major, uint8_t &minor) {
    size_t dot = s.find('.');
    uint64_t a = 0, b = 0;
    if (dot == std::string::npos || !detail::parseUint(s.substr(0, dot), a) ||
        !detail::parseUint(s.substr(dot + 1), b) || a > 255 || b > 255)
        return false;
    major = uint8_t(a);
    minor = uint8_t(b);
    return true;
}

bool inInt16(int64_t v) {
    return v >= INT16_MIN && v <= INT16_MAX;
}

// Half-open ranges, summed in 64 bits so that a high address cannot wrap. Against a range from
// 0x1000, address 0x0FFF with length 1 ends at 0x1000 and misses; length 2 overlaps.
bool overlaps(uint32_t address, uint32_t length, uint32_t from, uint32_t size) {
    return uint64_t(address) < uint64_t(from) + size && uint64_t(address) + length > from;
}

int32_t calendarNow() {
    return bus().clock().localDateValue();
}

}  // namespace

KorvexEtp::KorvexEtp(std::string model, uint16_t type)
    : EtpDevice(std::move(model)), type_(type), boot_(memory(), faults(), type) {
    usb().description = kTypeNames[type];
    // Software 2.3 and hardware 1.1, in the places the options "sw" and "hw" write. The remaining
    // bytes are zero, which also pads the name.
    uint8_t identity[kIdentitySize] = {2, 3, 1, 1};
    const std::string name = kTypeNames[type];
    std::memcpy(identity + kNameAt, name.data(), std::min<size_t>(name.size(), kNameSize));
    memory().space(kIdentityClass).write(0, identity, sizeof identity);
    // Starting in task 1 keeps the protected ranges shut until the host switches to task 0.
    uint8_t task[2] = {1, 2};
    memory().space(kStatusClass).write(kRegTask, task, 2);
    if (hasBattery()) {
        uint8_t battery[4];
        common::putLe16(battery, 4100);
        battery[2] = 1;
        battery[3] = 0;
        memory().space(kStatusClass).write(kRegStatus, battery, 4);
    } else {
        uint8_t values[4];
        common::putLe16(values, 12000);
        common::putLe16(values + 2, 250);
        // One write fills both registers, since the heat sink word at 12 directly follows the
        // supply word at 10.
        memory().space(kStatusClass).write(kRegSupply, values, 4);
    }
    memory().setDirty(false);
}

uint8_t KorvexEtp::task() const {
    return memory().find(kStatusClass)->at(kRegTask);
}
uint8_t KorvexEtp::taskParameter() const {
    return memory().find(kStatusClass)->at(kRegTask + 1);
}

uint16_t KorvexEtp::configWord() const {
    uint8_t b[2];
    memory().find(kStatusClass)->read(kRegConfig, b, 2);
    return common::le16(b);
}

// The name ends at the first zero byte or at the end of the field, so a name of all 48 bytes needs
// no terminator.
std::string KorvexEtp::name() const {
    std::vector<uint8_t> b = memory().find(kIdentityClass)->read(kNameAt, kNameSize);
    size_t n = 0;
    while (n < b.size() && b[n]) ++n;
    return std::string(b.begin(), b.begin() + ptrdiff_t(n));
}

int32_t KorvexEtp::clockDate() const {
    return int32_t(calendarNow() + clockOffset_);
}

// Only the distance to the bus calendar is kept, so the clock runs on after being set. With the
// calendar at 1000, setting 1500 stores 500; at 1010 the clock reads 1510.
void KorvexEtp::setClockDate(int32_t date) {
    clockOffset_ = int64_t(date) - calendarNow();
}

// Must run after configure(), when it is known whether "device-serial" was given; otherwise the
// USB serial is used, cut or zero-padded to 16 bytes.
void KorvexEtp::finishConfiguration() {
    if (serialGiven_) return;
    uint8_t field[kSerialSize] = {};
    const std::string &s = usb().serial;
    std::memcpy(field, s.data(), std::min<size_t>(s.size(), kSerialSize));
    memory().space(kIdentityClass).write(kSerialAt, field, kSerialSize);
}

// An option that does not fit the model, such as "battery-mv" on one without a battery, falls
// through to EtpDevice like an unknown key.
bool KorvexEtp::setOption(const std::string &key, const std::string &value) {
    SparseMemory &status = memory().space(kStatusClass);
    SparseMemory &identity = memory().space(kIdentityClass);
    int64_t v = 0;
    std::vector<int64_t> list;
    auto word = [&](uint32_t address, int64_t x) {
        uint8_t b[2];
        // The casts keep the low 16 bits, so signed levels and the unsigned configuration word
        // share this helper: 65535 becomes -1 and is stored as FF FF.
        common::putLe16(b, uint16_t(int16_t(x)));
        status.write(address, b, 2);
    };
    if (PcbBootloader::ownsOption(key)) return boot_.setOption(key, value);
    if (key == "name" || key == "device-serial") {
        const bool isName = key == "name";
        std::vector<uint8_t> field(isName ? kNameSize : kSerialSize, 0);
        std::memcpy(field.data(), value.data(), std::min(field.size(), value.size()));
        // Writes the whole zero-padded field, so a shorter value leaves no tail of the previous
        // one.
        identity.write(isName ? kNameAt : kSerialAt, field);
        if (!isName) serialGiven_ = true;
    } else if (key == "sw" || key == "hw") {
        uint8_t b[2];
        if (!parseVersion(value, b[0], b[1])) return false;
        identity.write(key == "sw" ? 0 : 2, b, 2);
    } else if (key == "tasks") {
        if (!parseList(value, list)) return false;
        tasks_.clear();
        for (int64_t t : list) {
            if (t < 0 || t > 255) return false;
            tasks_.push_back(uint8_t(t));
        }
    } else if (key == "task") {
        if (!parseList(value, list) || list.size() != 2 || list[0] < 0 || list[0] > 255 || list[1] < 0 ||
            list[1] > 255)
            return false;
        const uint8_t b[2] = {uint8_t(list[0]), uint8_t(list[1])};
        // Set directly, without asking acceptsTask(); the "tasks" list limits only what the host
        // writes.
        status.write(kRegTask, b, 2);
    } else if (key == "config") {
        if (!parseInt(value, v) || v < 0 || v > 0xFFFF) return false;
        word(kRegConfig, v);
    } else if (key == "clock-offset" && hasClock()) {
        if (!parseInt(value, v)) return false;
        clockOffset_ = v;
    } else if ((key == "battery-mv" && hasBattery()) || (key == "supply-mv" && !hasBattery()) ||
               (key == "heatsink" && !hasBattery()) || (key == "bio-level" && !hasBattery())) {
        if (!parseInt(value, v) || !inInt16(v)) return false;
        word(key == "battery-mv"  ? kRegStatus
             : key == "supply-mv" ? kRegSupply
             : key == "heatsink"  ? kRegHeatsink
                                  : kRegStatus + 2,
             v);
    } else if ((key == "battery-state" || key == "charger") && hasBattery()) {
        if (!parseInt(value, v) || v < 0 || v > 255) return false;
        const uint8_t b = uint8_t(v);
        status.write(key == "charger" ? kRegCharger : kRegStatus + 2, &b, 1);
    } else if ((key == "bio-value" || key == "bio-count") && !hasBattery()) {
        if (!parseInt(value, v) || v < 0 || v > 255) return false;
        const uint8_t b = uint8_t(v);
        status.write(key == "bio-value" ? kRegStatus : kRegStatus + 1, &b, 1);
    } else if (key == "bio-levels" && !hasBattery()) {
        if (!parseList(value, list) || list.size() > size_t(kAxisLevels)) return false;
        for (size_t i = 0; i < list.size(); ++i) {
            if (!inInt16(list[i])) return false;
            // Level i lies at 20 + 2 * i, so 50 levels end at byte 119.
            word(kRegStatus + 4 + uint32_t(2 * i), list[i]);
        }
    } else {
        return EtpDevice::setOption(key, value);
    }
    markDirty();
    return true;
}

// Plugging in drops the access level and any half-received write; the task register is not touched
// here.
void KorvexEtp::plugged() {
    EtpDevice::plugged();
    access_ = 0;
    pending_.clear();
    resetBootloader();
}

bool KorvexEtp::acceptsTask(uint8_t t) const {
    return std::find(tasks_.begin(), tasks_.end(), t) != tasks_.end();
}

// Returns the access level a request needs, 0 meaning open. Reads are restricted only in two areas
// of class 4, 0x1000-0x10AF and 0x1400-0x15FF, where touching a single byte is enough.
uint8_t KorvexEtp::requiredAccess(bool write, uint8_t cls, uint32_t address, uint32_t length) const {
    if (write && cls == kStatusClass && address == kRegConfig) return 1;
    if (write && cls == kIdentityClass) return 1;
    if (write && cls == 3) return 2;
    if (cls == 4 && (overlaps(address, length, 0x1000, 176) || overlaps(address, length, 0x1400, 512)))
        return 1;
    return 0;
}

// Registers are matched by exact start and length: the task parameter can be written together with
// the task at 2, but not alone at 3.
bool KorvexEtp::writableRegister(uint32_t address, uint32_t length) const {
    if ((address == kRegCommand || address == kRegTask) && (length == 1 || length == 2)) return true;
    if (address == kRegConfig && length == 2) return true;
    if (address == kRegClock && length == 6 && hasClock()) return true;
    if (address == kRegCharger && length == 1 && chargerWritable()) return true;
    return false;
}

char KorvexEtp::readEndpoint(uint8_t cls, uint32_t address, uint32_t length, std::vector<uint8_t> &out) {
    char st = checkRange(cls, address, length);
    if (st != 'K') return st;
    if (cls == 3 && !PcbBootloader::flashClassRange(address, length)) return 'A';
    uint8_t level = requiredAccess(false, cls, address, length);
    // A level counts only while task 0 runs, so both conditions must hold; unprotected ranges skip
    // this test.
    if (level > 0 && (task() != 0 || access_ < level)) return 'S';
    return EtpDevice::readEndpoint(cls, address, length, out);
}

char KorvexEtp::acceptWrite(uint8_t cls, uint32_t address, uint32_t length) {
    char st = checkRange(cls, address, length);
    if (st != 'K') return st;
    if (cls == 3 && !PcbBootloader::flashClassRange(address, length)) return 'A';
    uint8_t level = requiredAccess(true, cls, address, length);
    if (level > 0 && (task() != 0 || access_ < level)) return 'S';
    // Only the name can be written; the versions and the serial stay refused at every access
    // level.
    if (cls == kIdentityClass && (address < kNameAt || uint64_t(address) + length > kNameAt + kNameSize))
        return 'S';
    if (cls == kStatusClass) {
        // Must come before the general register test, which would answer 'A' instead of 'S' for a
        // charger that exists but is read-only.
        if (address == kRegCharger && length == 1 && hasBattery() && !chargerWritable()) return 'S';
        if (!writableRegister(address, length)) return 'A';
        // Discards what an unfinished earlier write left behind, which would otherwise be
        // prepended to this one and spoil the length check.
        pending_.clear();
    }
    return 'K';
}

char KorvexEtp::writeEndpoint(uint8_t cls, uint32_t address, std::span<const uint8_t> data) {
    if (cls != kStatusClass) return EtpDevice::writeEndpoint(cls, address, data);
    // The address is ignored, so the pieces of a write must arrive in order.
    pending_.insert(pending_.end(), data.begin(), data.end());
    return 'K';
}

char KorvexEtp::finishWrite(uint8_t cls, uint32_t address, uint32_t length) {
    if (cls != kStatusClass) return 'K';
    std::vector<uint8_t> v;
    // Swapping empties pending_ whichever way the method returns.
    v.swap(pending_);
    if (v.size() != length) return 'N';
    SparseMemory &status = memory().space(kStatusClass);
    if (address == kRegCommand) {
        // The length selects the meaning: one byte sets the access level, two bytes are a
        // command's group and number. Level 2 also satisfies ranges that need 1.
        if (length == 1) {
            access_ = v[0];
            return 'K';
        }
        char st = deviceCommand(v[0], v[1]);
        // Only commands that succeeded are recorded.
        if (st == 'K') commands_.emplace_back(v[0], v[1]);
        return st;
    }
    if (address == kRegTask) {
        if (!acceptsTask(v[0])) return 'K';  // acknowledged, but the task does not start
        // A one-byte write changes the task and leaves its parameter as it was.
        status.write(kRegTask, v.data(), v.size());
        // Leaving task 0 gives up the access level, so returning to it later requires setting the
        // level again.
        if (v[0] != 0) access_ = 0;
    } else {
        // Writing the clock register only stores the bytes; the clock itself moves when command
        // 0/6 follows.
        status.write(address, v.data(), v.size());
    }
    markDirty();
    return 'K';
}

char KorvexEtp::deviceCommand(uint8_t group, uint8_t command) {
    SparseMemory &status = memory().space(kStatusClass);
    if (group == 0 && (command == 5 || command == 6)) {
        if (!hasClock()) return 'C';
        if (command == 5) {
            // Command 5 copies the running clock into the register for the host to read. Months
            // count from 0 and years from 1900, so March 2024 is stored as 2 and 124; command 6
            // reverses this.
            const common::DateFields f = common::fromDateValue(clockDate());
            const uint8_t b[6] = {uint8_t(f.second), uint8_t(f.minute),    uint8_t(f.hour),
                                  uint8_t(f.day),    uint8_t(f.month - 1), uint8_t(f.year - 1900)};
            status.write(kRegClock, b, 6);
        } else {
            uint8_t b[6];
            status.read(kRegClock, b, 6);
            common::DateFields f;
            f.year = 1900 + b[5];
            f.month = b[4] + 1;
            f.day = b[3];
            f.hour = b[2];
            f.minute = b[1];
            f.second = b[0];
            setClockDate(common::toDateValue(f));
        }
        return 'K';
    }
    if (group == 1 && (command == 3 || command == 4)) return 'K';
    if (group == 2 && command == 1) return startBootloader();
    if (group == 2 && command == 2) {
        // The reset is taken only in task 0; it restores the constructor's task 1, parameter 2,
        // and drops the access level.
        if (task() != 0) return 'S';
        const uint8_t normal[2] = {1, 2};
        status.write(kRegTask, normal, 2);
        access_ = 0;
        ++resets_;
        markDirty();
        return 'K';
    }
    return 'C';
}

namespace {
std::shared_ptr<Device> makeKorvexEtp(const DeviceParams &params, const char *model, uint16_t type) {
    auto d = newKorvexEtp(model, type);  // with its store memory (korvex_stores.cpp)
    if (!d->configure(params)) return nullptr;
    d->finishConfiguration();
    // Cleared last, so that neither the options nor the serial count as changes made by the host.
    d->memory().setDirty(false);
    return d;
}
}  // namespace

std::shared_ptr<Device> makeKorvexK20(const DeviceParams &p) {
    return makeKorvexEtp(p, "korvex-k20", 1);
}
std::shared_ptr<Device> makeKorvexK10(const DeviceParams &p) {
    return makeKorvexEtp(p, "korvex-k10", 2);
}
std::shared_ptr<Device> makeKorvexK30(const DeviceParams &p) {
    return makeKorvexEtp(p, "korvex-k30", 3);
}
std::shared_ptr<Device> makeKorvexMicro5(const DeviceParams &p) {
    return makeKorvexEtp(p, "korvex-micro5", 4);
}

}  // namespace sim
