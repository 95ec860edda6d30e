// KORVEX K40D (target 1, with its units at a subset of the targets 10-14) and K40A (target 0):
// RTT devices with an identity block per target. The register map is in sim/korvex.h.
#include <algorithm>
#include <cstring>
#include <sstream>

#include "sim/korvex.h"
#include "sim/models.h"
#include "util.h"

namespace sim {

namespace {

// Simulates register devices whose targets each carry an identity block with type, versions,
// serial and name. The constructor sets up the main target, and on type 5 the option "units" adds
// or removes further targets, with the memory itself as the record of which exist. Options write
// the identity directly, whereas writes through writeRegisters are refused below the name. The
// factories configure the device first, then fill in a missing serial and clear the dirty flag.
constexpr uint32_t kTypeAt = 1;
constexpr uint32_t kVersionAt = 2;
// Bytes 2-5 hold the versions, software then hardware, so the serial starts at 6 and ends at 21,
// right before the name at 22-37.
constexpr uint32_t kSerialAt = 6, kSerialSize = 16;
constexpr uint32_t kNameAt = 22, kNameSize = 16;
constexpr uint8_t kFirstUnit = 10, kLastUnit = 14;

// Pads with zeros or cuts to the field size. A string that fills the field has no zero after it,
// which name() allows for.
std::vector<uint8_t> field(const std::string &s, size_t size) {
    std::vector<uint8_t> f(size, 0);
    std::memcpy(f.data(), s.data(), std::min(size, s.size()));
    return f;
}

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

std::string unitName(uint8_t t) {
    return "Einheit " + std::to_string(t);
}
std::string unitSerial(uint8_t t) {
    return "U" + std::to_string(t) + "-0001";
}

// "unit<N>-<what>" with N in 10-14.
bool unitKey(const std::string &key, const std::string &what, uint8_t &target) {
    const std::string suffix = "-" + what;
    if (key.rfind("unit", 0) != 0 || key.size() <= 4 + suffix.size() ||
        key.compare(key.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    uint64_t t = 0;
    if (!detail::parseUint(key.substr(4, key.size() - 4 - suffix.size()), t) || t < kFirstUnit ||
        t > kLastUnit)
        return false;
    target = uint8_t(t);
    return true;
}

}  // namespace

KorvexRtt::KorvexRtt(std::string model, uint16_t type) : RttDevice(std::move(model)), type_(type) {
    usb().description = type == 5 ? "KORVEX K40D" : "KORVEX K40A";
    // The base class starts with target 1, which has to go when the main target is another one.
    if (mainTarget() != 1) {
        removeTarget(1);
        addTarget(mainTarget());
    }
    writeIdentity(mainTarget(), uint8_t(type), "", usb().description);
    // Software 1.4 and hardware 2.0; writeIdentity leaves these four bytes alone.
    const uint8_t versions[4] = {1, 4, 2, 0};
    memory().space(mainTarget()).write(kVersionAt, versions, 4);
    memory().setDirty(false);
}

void KorvexRtt::writeIdentity(uint8_t target, uint8_t type, const std::string &serial,
                              const std::string &name) {
    SparseMemory &m = memory().space(target);
    m.write(kTypeAt, &type, 1);
    m.write(kSerialAt, field(serial, kSerialSize));
    m.write(kNameAt, field(name, kNameSize));
}

std::string KorvexRtt::name(uint8_t target) const {
    const SparseMemory *m = memory().find(target);
    // A target that does not exist has an empty name.
    if (!m) return std::string();
    std::vector<uint8_t> b = m->read(kNameAt, kNameSize);
    size_t n = 0;
    while (n < b.size() && b[n]) ++n;
    return std::string(b.begin(), b.begin() + ptrdiff_t(n));
}

// Built anew from the targets in memory, so there is no second list to keep in step.
std::vector<uint8_t> KorvexRtt::units() const {
    std::vector<uint8_t> v;
    for (uint32_t n : memory().numbers())
        if (n >= kFirstUnit && n <= kLastUnit) v.push_back(uint8_t(n));
    return v;
}

// Runs after the options, so that "device-serial" wins over the USB serial. Units are not
// affected; they get their serial when they are added.
void KorvexRtt::finishConfiguration() {
    if (serialGiven_) return;
    memory().space(mainTarget()).write(kSerialAt, field(usb().serial, kSerialSize));
}

bool KorvexRtt::setOption(const std::string &key, const std::string &value) {
    uint8_t target = mainTarget();
    if (key == "name") {
        memory().space(target).write(kNameAt, field(value, kNameSize));
    } else if (key == "device-serial") {
        memory().space(target).write(kSerialAt, field(value, kSerialSize));
        serialGiven_ = true;
    } else if (key == "sw" || key == "hw") {
        uint8_t b[2];
        if (!parseVersion(value, b[0], b[1])) return false;
        memory().space(target).write(kVersionAt + (key == "sw" ? 0 : 2), b, 2);
    } else if (type_ == 5 && key == "units") {
        std::vector<uint8_t> wanted;
        std::stringstream ss(value);
        std::string part;
        while (std::getline(ss, part, ',')) {
            uint64_t t = 0;
            if (!detail::parseUint(part, t) || t < kFirstUnit || t > kLastUnit) return false;
            wanted.push_back(uint8_t(t));
        }
        for (uint8_t t : units())
            if (std::find(wanted.begin(), wanted.end(), t) == wanted.end()) removeTarget(t);
        for (uint8_t t : wanted) {
            if (memory().has(t)) continue;
            addTarget(t);
            writeIdentity(t, unitType_, unitSerial(t), unitName(t));
            const uint8_t versions[4] = {1, 0, 1, 0};
            memory().space(t).write(kVersionAt, versions, 4);
        }
    } else if (type_ == 5 && key == "unit-type") {
        uint64_t t = 0;
        if (!detail::parseUint(value, t) || t > 255) return false;
        unitType_ = uint8_t(t);
        for (uint8_t u : units()) memory().space(u).write(kTypeAt, &unitType_, 1);
    } else if (type_ == 5 && (unitKey(key, "name", target) || unitKey(key, "serial", target))) {
        if (!memory().has(target)) return false;
        const bool isName = key.ends_with("-name");
        memory().space(target).write(isName ? kNameAt : kSerialAt,
                                     field(value, isName ? kNameSize : kSerialSize));
    } else {
        return RttDevice::setOption(key, value);
    }
    markDirty();
    return true;
}

// Compares the start address alone and holds for every target; the remaining checks are left to
// RttDevice.
char KorvexRtt::writeRegisters(uint8_t target, uint16_t address, std::span<const uint8_t> data) {
    // The identity before the name is fixed in the device.
    if (address < kNameAt) return 'A';
    return RttDevice::writeRegisters(target, address, data);
}

namespace {
std::shared_ptr<Device> makeKorvexRtt(const DeviceParams &params, const char *model, uint16_t type) {
    auto d = std::make_shared<KorvexRtt>(model, type);
    if (!d->configure(params)) return nullptr;
    d->finishConfiguration();
    // Comes last, because the options and the serial would otherwise leave a new device marked as
    // changed.
    d->memory().setDirty(false);
    return d;
}
}  // namespace

std::shared_ptr<Device> makeKorvexK40D(const DeviceParams &p) {
    return makeKorvexRtt(p, "korvex-k40d", 5);
}
std::shared_ptr<Device> makeKorvexK40A(const DeviceParams &p) {
    return makeKorvexRtt(p, "korvex-k40a", 6);
}

}  // namespace sim
