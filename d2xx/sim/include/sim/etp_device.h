#pragma once
// ETP engine: a device that speaks the endpoint protocol at 500000 baud.
//
// Request frame (12 bytes): 0xD1, operation (1 read, 2 write), class, address LE32, length LE32,
// checksum (all 12 bytes add up to 0). Answers: one status character; for a read then data
// blocks of at most 64 bytes, each followed by its checksum and a status character, streamed
// without pause; a host "L" abandons the rest of the stream. For a write the host sends blocks
// "K" + data + checksum; a good block that is not the last is answered with nothing, the last
// one with the final status; a damaged block with "N".
//
// Endpoint access goes through the virtual hooks below, so a model can refuse ("E", "A", "S",
// "O", ...). The defaults serve classes 0-4 from the memory bank (space number = class).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sim/device.h"

namespace sim {

class EtpDevice : public Device {
public:
    static constexpr uint8_t kFrameStart = 0xD1;
    static constexpr uint8_t kRead = 1, kWrite = 2;
    static constexpr uint32_t kBlock = 64;
    static constexpr uint32_t kBaud = 500000;

    struct Request {
        uint8_t op = 0, cls = 0;
        uint32_t address = 0, length = 0;
    };

    explicit EtpDevice(std::string model = "etp");

    // Endpoint classes served by the default hooks (0: 256 bytes, 1: 256, 2: 64 KiB,
    // 3: 16 MiB, 4: 0x1E900000 bytes). A class that is not defined answers "E".
    void defineClass(uint8_t cls, uint64_t size, uint8_t fill = 0) { memory().define(cls, size, fill); }
    void removeClass(uint8_t cls) { memory().remove(cls); }
    // Reads longer than this are refused with "O" (the answer is built in one piece).
    void setMaxReadLength(uint32_t n) { maxRead_ = n; }

    // Options: "class<N>-size" (define / resize class N), "class<N>-fill", "no-class<N>",
    // "max-read".
    bool setOption(const std::string &key, const std::string &value) override;

    void receive(uint8_t byte) override;
    void receiveGarbage() override;
    void plugged() override;

    // The last request frames the engine accepted (for assertions), oldest first, at most 64.
    const std::vector<Request> &recentRequests() const { return recent_; }

protected:
    // Read: fill out with length bytes and answer "K", or answer a refusal.
    virtual char readEndpoint(uint8_t cls, uint32_t address, uint32_t length, std::vector<uint8_t> &out);
    // Write request: "K" lets the data blocks come.
    virtual char acceptWrite(uint8_t cls, uint32_t address, uint32_t length);
    // One good write block (address of its first byte). Anything but "K" is answered at once
    // and ends the transfer.
    virtual char writeEndpoint(uint8_t cls, uint32_t address, std::span<const uint8_t> data);
    // After the last block was stored: the final status.
    virtual char finishWrite(uint8_t cls, uint32_t address, uint32_t length);
    // "K" when the class is defined and the range lies in it; else "E" or "A".
    char checkRange(uint8_t cls, uint32_t address, uint32_t length) const;

    // Returns the engine to waiting for a request (models switching modes call it).
    void resetProtocol();

private:
    enum class State { Idle, Header, WriteData, Streaming };
    void handleRequest();
    void handleWriteBlock();
    void answer(char real, StatusPoint p);

    State state_ = State::Idle;
    uint8_t frame_[12] = {};
    size_t have_ = 0;
    std::vector<uint8_t> block_;
    Request cur_;
    uint32_t done_ = 0;  // bytes of the write stored so far
    uint64_t lastByteUs_ = 0;
    bool anyByte_ = false;
    uint64_t streamEndUs_ = 0;
    uint32_t maxRead_ = 4u << 20;
    std::vector<Request> recent_;
};

}  // namespace sim
