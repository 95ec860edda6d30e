#pragma once
// A simulated bus for the device tests: the simulated driver (libftd2xx.so, linked into the test
// so that the program's own dlopen of the driver finds the same bus), a clock that is the bus's
// virtual clock, and helpers to attach direct-access devices and read their memory.
#include <cstdint>
#include <string>
#include <vector>

#include "common/clock.h"
#include "sim/sim_control.h"

namespace wbtest {

// The bus's virtual clock seen through the control calls, so that the program and the simulated
// devices share one time.
class SimClock final : public common::Clock {
public:
    explicit SimClock(int32_t dateAtZero = 1700000000) : dateAtZero_(dateAtZero) {}
    uint64_t nowUs() override { return SIM_ClockNowUs(); }
    void sleepUs(uint64_t us) override { SIM_ClockAdvanceUs(us); }
    int32_t localDateValue() override { return dateAtZero_ + int32_t(SIM_ClockNowUs() / 1000000); }
    void advanceSeconds(uint64_t s) { SIM_ClockAdvanceUs(s * 1000000); }

private:
    int32_t dateAtZero_;
};

// Memory bank spaces of the direct-access model.
enum DirectSpace : uint32_t { kStateSpace = 0, kArea1 = 1, kArea2 = 2, kGlobals = 3, kInfo = 5 };

// Attaches a direct-access device with the given USB description and options ("key=value").
int32_t attachDirect(const std::string &description, const std::vector<std::string> &options = {},
                     uint32_t location = 0x2001);
std::vector<uint8_t> deviceMemory(int32_t device, uint32_t space, uint32_t address, uint32_t length);
void setDeviceMemory(int32_t device, uint32_t space, uint32_t address, const std::vector<uint8_t> &bytes);
void setOption(int32_t device, const std::string &key, const std::string &value);

// The host's FT_Write chunks to a device, in order.
std::vector<std::vector<uint8_t>> hostWrites(int32_t device);
// The command bytes of the host's 7-byte frames to a device, in order.
std::vector<uint8_t> commandsSent(int32_t device);

}  // namespace wbtest
