/*
 * Simulates a device that answers framed register requests arriving byte by byte. A header
 * collects in Idle; a read is carried out straight from it, while the write commands 'W' and 'M'
 * move to Data for their payload and check byte. The registers live in one memory space per
 * target, and every reply leaves through respond. After a header whose length cannot be used,
 * Discard swallows bytes until a pause longer than frameGapUs() starts afresh.
 */
#include "sim/rtt_device.h"

#include <sstream>

#include "common/checksum.h"
#include "util.h"

namespace sim {

RttDevice::RttDevice(std::string model) : Device(std::move(model)) {
    setBaud(kBaud);
    addTarget(1);
}

bool RttDevice::setOption(const std::string &key, const std::string &value) {
    uint64_t v = 0;
    if (key == "targets") {
        std::vector<uint8_t> targets;
        std::stringstream ss(value);
        std::string part;
        while (std::getline(ss, part, ',')) {
            // The whole list is parsed before a target is touched, so a bad entry such as the
            // empty one in "1,,2" leaves the old set in place. An empty value is accepted and
            // removes all targets.
            if (!detail::parseUint(part, v) || v > 255) return false;
            targets.push_back(uint8_t(v));
        }
        for (uint32_t n : memory().numbers()) removeTarget(uint8_t(n));
        for (uint8_t t : targets) addTarget(t);
        return true;
    }
    // The fixed parts "target" and "-size" take 6 + 5 = 11 characters, so a longer key has at
    // least one character for the number: "target3-size" has 12 and yields "3".
    if (key.rfind("target", 0) == 0 && key.size() > 11 && key.compare(key.size() - 5, 5, "-size") == 0) {
        uint64_t t = 0;
        if (!detail::parseUint(key.substr(6, key.size() - 11), t) || t > 255) return false;
        if (!detail::parseUint(value, v) || v > 0x10000) return false;
        memory().space(uint32_t(t)).setSize(v);
        return true;
    }
    return Device::setOption(key, value);
}

void RttDevice::plugged() {
    resetProtocol();
}

void RttDevice::resetProtocol() {
    state_ = State::Idle;
    have_ = 0;
    data_.clear();
    anyByte_ = false;
}

void RttDevice::receiveGarbage() {
    // The frame in progress is spoilt; ignore everything up to the next pause.
    state_ = State::Discard;
    have_ = 0;
    data_.clear();
    lastByteUs_ = now();
    anyByte_ = true;
}

void RttDevice::receive(uint8_t b) {
    uint64_t t = now();
    // The pause is measured before the byte is used, so a byte after a long gap is the first of a
    // new header and the unfinished frame is dropped without a reply.
    if (anyByte_ && t - lastByteUs_ > frameGapUs()) {
        state_ = State::Idle;
        have_ = 0;
        data_.clear();
    }
    lastByteUs_ = t;
    anyByte_ = true;
    switch (state_) {
        case State::Discard:
            return;
        case State::Idle:
            header_[have_++] = b;
            if (have_ == sizeof header_) {
                have_ = 0;
                handleHeader();
            }
            return;
        case State::Data:
            data_.push_back(b);
            // The payload is followed by one check byte, hence dataLen_ + 1: a masked write with
            // length 2 is complete after 3 bytes.
            if (data_.size() == size_t(dataLen_) + 1) {
                state_ = State::Idle;
                handleFrame();
            }
            return;
    }
}

void RttDevice::handleHeader() {
    uint8_t cmd = header_[0];
    // The header carries its own check byte, so an intact one sums to zero modulo 256.
    bool good = common::sum8(header_, sizeof header_) == 0;
    if (good && cmd == 'R') {
        handleFrame();
        return;
    }
    if (!good) {
        // A read frame ends here; for anything else the length cannot be trusted.
        if (cmd != 'R') state_ = State::Discard;
        if (!takeStall()) respond('C', 0);
        return;
    }
    if (cmd != 'W' && cmd != 'M') {
        state_ = State::Discard;
        if (!takeStall()) respond('U', 0);
        return;
    }
    uint16_t len = common::le16(header_ + 2);
    if (len == 0 || len > kMaxFrame) {
        state_ = State::Discard;
        if (!takeStall()) respond('A', 0);
        return;
    }
    dataLen_ = len;
    data_.clear();
    state_ = State::Data;
}

void RttDevice::handleFrame() {
    // A stalled request is neither carried out nor answered.
    if (takeStall()) return;
    uint8_t cmd = header_[0], target = header_[1];
    uint16_t address = common::le16(header_ + 4);
    char real;
    uint16_t length = 0;
    std::vector<uint8_t> out;
    if (cmd == 'R') {
        // A read sends its length negated: 0xFFF0 on the wire means 16 bytes. Zero wraps back to
        // zero and is refused with 'A' below.
        length = uint16_t(0x10000 - common::le16(header_ + 2));
        if (!knowsTarget(target))
            real = 'T';
        else if (length == 0 || length > kMaxFrame)
            real = 'A';
        else
            real = readRegisters(target, address, length, out);
        if (real == 'K' && out.size() != length) real = 'A';
    } else {
        length = dataLen_;
        if (common::sum8(data_.data(), data_.size()) != 0)
            real = 'C';
        else if (!knowsTarget(target))
            real = 'T';
        else if (cmd == 'M')
            real = length == 2 ? maskedWrite(target, address, data_[0], data_[1]) : 'A';
        else
            real = writeRegisters(target, address, std::span<const uint8_t>(data_.data(), length));
    }
    // The request has already been carried out here, so an injected status changes the reply and
    // not the registers. An injected 'K' over a real 'K' falls through to the normal reply with
    // its length and data.
    int o = takeStatus(StatusPoint::Request);
    if (o >= 0 && !(o == 'K' && real == 'K')) {
        respond(char(o), 0);
        return;
    }
    if (real != 'K') {
        respond(real, 0);
        return;
    }
    respond('K', length, cmd == 'R' ? &out : nullptr);
}

void RttDevice::respond(char status, uint16_t length, const std::vector<uint8_t> *data) {
    // The status goes out twice, then the length with its low byte first: a good 16-byte read
    // starts 'K' 'K' 0x10 0x00. Data is followed by its negated sum, so data and check byte add up
    // to zero.
    std::vector<uint8_t> r{uint8_t(status), uint8_t(status), uint8_t(length), uint8_t(length >> 8)};
    if (data) {
        r.insert(r.end(), data->begin(), data->end());
        r.push_back(common::negSum8(data->data(), data->size()));
    }
    send(r);
}

char RttDevice::checkRange(uint8_t target, uint32_t address, uint32_t length) const {
    const SparseMemory *m = memory().find(target);
    if (!m) return 'T';
    return m->contains(address, length) ? 'K' : 'A';
}

char RttDevice::readRegisters(uint8_t target, uint16_t address, uint16_t length, std::vector<uint8_t> &out) {
    char st = checkRange(target, address, length);
    if (st != 'K') return st;
    out = memory().find(target)->read(address, length);
    return 'K';
}

char RttDevice::writeRegisters(uint8_t target, uint16_t address, std::span<const uint8_t> data) {
    char st = checkRange(target, address, uint32_t(data.size()));
    if (st != 'K') return st;
    memory().space(target).write(address, data.data(), data.size());
    markDirty();
    return 'K';
}

char RttDevice::maskedWrite(uint8_t target, uint16_t address, uint8_t andMask, uint8_t orMask) {
    std::vector<uint8_t> old;
    char st = readRegisters(target, address, 1, old);
    if (st != 'K') return st;
    // Bits set in andMask survive, then orMask is added: 0xAB with masks 0xF0 and 0x05 becomes
    // 0xA5.
    uint8_t v = uint8_t((old[0] & andMask) | orMask);
    return writeRegisters(target, address, std::span<const uint8_t>(&v, 1));
}

}  // namespace sim
