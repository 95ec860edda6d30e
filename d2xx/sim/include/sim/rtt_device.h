#pragma once
// RTT engine: a device that speaks the register transfer protocol at 500000 baud.
//
// Read request (7 bytes): "R", target, negated length LE16, address LE16, checksum. Write
// request: "W" (plain) or "M" (masked), target, length LE16, address LE16, header checksum, data,
// data checksum. Response: status, status, LE16 length; after a good read the data and their
// checksum. Status "K" good, "T" unknown target, "C" checksum error, "U" unknown command, "A"
// bad address or length (1-64 bytes per frame). A masked write carries an AND and an OR mask for
// one byte: the byte becomes (old AND mask) OR or-mask.
//
// Each target has its own 16-bit byte-addressed register memory (memory bank space = target).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sim/device.h"

namespace sim {

class RttDevice : public Device {
public:
    static constexpr uint32_t kBaud = 500000;
    static constexpr uint16_t kMaxFrame = 64;

    explicit RttDevice(std::string model = "rtt");  // answers target 1

    void addTarget(uint8_t target, uint32_t size = 0x10000, uint8_t fill = 0) {
        memory().define(target, size, fill);
    }
    void removeTarget(uint8_t target) { memory().remove(target); }

    // Options: "targets" (comma-separated list, replaces the set), "target<N>-size".
    bool setOption(const std::string &key, const std::string &value) override;

    void receive(uint8_t byte) override;
    void receiveGarbage() override;
    void plugged() override;

protected:
    virtual bool knowsTarget(uint8_t target) const { return memory().has(target); }
    virtual char readRegisters(uint8_t target, uint16_t address, uint16_t length, std::vector<uint8_t> &out);
    virtual char writeRegisters(uint8_t target, uint16_t address, std::span<const uint8_t> data);
    // Default: read the byte, combine, write it back through the two hooks above.
    virtual char maskedWrite(uint8_t target, uint16_t address, uint8_t andMask, uint8_t orMask);
    char checkRange(uint8_t target, uint32_t address, uint32_t length) const;

    void resetProtocol();

private:
    enum class State { Idle, Data, Discard };
    void handleHeader();
    void handleFrame();
    void respond(char status, uint16_t length, const std::vector<uint8_t> *data = nullptr);

    State state_ = State::Idle;
    uint8_t header_[7] = {};
    size_t have_ = 0;
    std::vector<uint8_t> data_;
    uint16_t dataLen_ = 0;
    uint64_t lastByteUs_ = 0;
    bool anyByte_ = false;
};

}  // namespace sim
