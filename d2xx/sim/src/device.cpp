/*
 * Holds what simulated devices have in common: USB identity, timing values, a memory image and the
 * link to the bus. configure applies the start parameters and sends the remaining options through
 * setOption, which a model such as EtpDevice extends with its own keys. Memory travels through
 * save and load, which the file methods wrap. Output, cancel and unplug requests are handed to the
 * bus and do nothing while the device has none.
 */
#include "sim/device.h"

#include <cstdio>
#include <fstream>

#include "sim/bus.h"
#include "util.h"

namespace sim {

Device::Device(std::string model) : model_(std::move(model)) {}

Device::~Device() = default;

// Empty texts keep the model's values, but the location is overwritten even by 0. Options apply in
// order, so a later one wins, and those before a bad one stay applied.
bool Device::configure(const DeviceParams &p, std::string *error) {
    if (!p.description.empty()) usb_.description = p.description;
    if (!p.serial.empty()) usb_.serial = p.serial;
    usb_.locationId = p.location;
    if (!p.memoryFile.empty()) memoryFile_ = p.memoryFile;
    for (auto &[key, value] : p.options) {
        if (!setOption(key, value)) {
            if (error) *error = "unknown option or bad value: " + key + "=" + value;
            return false;
        }
    }
    return true;
}

bool Device::setOption(const std::string &key, const std::string &value) {
    if (key == "description") {
        usb_.description = value;
        return true;
    }
    if (key == "serial") {
        usb_.serial = value;
        return true;
    }
    uint64_t v = 0;
    // The keys from here on take numbers, so other text fails whatever the key is.
    if (!detail::parseUint(value, v)) return false;
    // Each range is part of its condition, so a value such as 256 for latency-timer-ms falls
    // through to the last branch and is refused like an unknown key.
    if (key == "baud" && v > 0 && v <= 12000000) {
        baud_ = uint32_t(v);
    } else if (key == "latency-us" && v <= 10000000) {
        latencyUs_ = uint32_t(v);
    } else if (key == "latency-timer-ms" && v <= 255) {
        latencyTimerMs_ = uint32_t(v);
    } else if (key == "frame-gap-us") {
        frameGapUs_ = v;
    } else if (key == "location" && v <= 0xFFFFFFFFu) {
        usb_.locationId = uint32_t(v);
    } else if (key == "usb-type" && v <= 0xFFFFFFFFu) {
        usb_.type = uint32_t(v);
    } else if (key == "usb-id" && v <= 0xFFFFFFFFu) {
        usb_.id = uint32_t(v);
    } else if (key == "usb-flags" && v <= 0xFFFFFFFFu) {
        // Bit 0 is dropped whatever the caller gives: 3 is stored as 2.
        usb_.flags = uint32_t(v) & ~1u;
    } else {
        return false;
    }
    return true;
}

void Device::save(std::ostream &out) const {
    memory_.save(out);
}

bool Device::load(std::istream &in) {
    return memory_.load(in);
}

bool Device::saveFile(const std::string &path) const {
    // Write beside and rename, so a crash never leaves half a file behind.
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        save(out);
        // Buffered data may fail only when it is written out, so flush comes before the check. The
        // inner block then closes the file before the rename.
        out.flush();
        if (!out) return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

bool Device::loadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    return load(in);
}

void Device::send(const uint8_t *data, size_t length) {
    if (bus_ && length > 0) bus_->deviceSend(*this, data, length);
}

void Device::cancelOutput() {
    if (bus_) bus_->deviceCancel(*this);
}

void Device::unplugSelf() {
    if (bus_) bus_->deviceUnplug(*this);
}

}  // namespace sim
