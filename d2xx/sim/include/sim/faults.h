#pragma once
// Fault injection of one simulated device. Byte faults act on the bytes the device sends to the
// host, counted from the moment the fault is armed (index 0 = the next byte the device sends).
// Request faults act on the protocol engines: a chosen status character instead of the real one,
// or silence, for the next N requests.
#include <cstdint>
#include <random>
#include <vector>

namespace sim {

enum class Dir : uint8_t { HostToDevice = 0, DeviceToHost = 1 };

enum class ByteFault : uint8_t {
    Drop = 0,     // the byte never goes out
    Corrupt = 1,  // the byte goes out XOR param (param 0 means 0xFF)
    Delay = 2,    // the byte (and so everything after it) goes out param microseconds later
};

// Where an engine answers a status character.
enum class StatusPoint : uint8_t {
    Request = 0,     // ETP: status after a request frame; RTT: status of the response
    ReadBlock = 1,   // ETP: status character at the end of a read data block
    WriteBlock = 2,  // ETP: after a good write block that is not the last (normally silent)
    WriteFinal = 3,  // ETP: status after the last write block
};

class FaultPlan {
public:
    FaultPlan() : rng_(1) {}

    // ---- arming ----
    // The device->host byte number k from now (0 = next).
    void byteAt(ByteFault kind, uint64_t k, uint32_t param = 0);
    // The (skip+1)-th device->host byte equal to value from now.
    void byteMatching(ByteFault kind, uint8_t value, uint32_t skip = 0, uint32_t param = 0);
    // Answer status instead of the real one at point p, for the next count occasions.
    void status(StatusPoint p, uint8_t status, uint32_t count = 1);
    // Stay silent for the next count requests (the request is consumed and not acted on).
    void stall(uint32_t count);
    // Unplug once n more bytes went in direction dir (the n-th byte still arrives).
    void unplugAfter(uint64_t n, Dir dir = Dir::DeviceToHost);
    // Flip one random bit of a byte with probability rate per byte; seed makes it repeatable.
    void bitErrors(uint32_t seed, double rate, bool hostToDevice, bool deviceToHost);
    void clear();

    // ---- used by the bus and the engines ----
    struct Action {
        bool drop = false;
        uint8_t xorMask = 0;
        uint32_t delayUs = 0;
    };
    Action nextDeviceByte(uint8_t value);  // consumes matching rules, advances the byte counter
    uint8_t bitError(Dir dir, uint8_t value);
    bool takeStall();
    int takeStatus(StatusPoint p);  // -1 or the status character to answer
    // Counts one byte of direction dir against a pending unplug; true when that was the last one.
    bool countForUnplug(Dir dir);
    bool unplugArmed(Dir dir) const;

    uint64_t deviceBytesSent() const { return sent_; }

private:
    struct ByteRule {
        ByteFault kind;
        bool byValue;
        uint64_t index;  // absolute device->host byte number (byValue false)
        uint8_t value;   // byValue true
        uint32_t skip;
        uint32_t param;
    };
    struct StatusRule {
        StatusPoint point;
        uint8_t status;
        uint32_t count;
    };
    std::vector<ByteRule> byteRules_;
    std::vector<StatusRule> statusRules_;
    uint32_t stalls_ = 0;
    uint64_t sent_ = 0;
    bool unplugArmed_[2] = {false, false};
    uint64_t unplugLeft_[2] = {0, 0};
    double bitRate_ = 0;
    bool bitDir_[2] = {false, false};
    std::mt19937 rng_;
};

}  // namespace sim
