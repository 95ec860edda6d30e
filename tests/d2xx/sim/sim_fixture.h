#pragma once
// A bus with one device and an open handle at the device's speed, 8N1, 300 ms time-outs.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "ftd2xx.h"
#include "sim/bus.h"
#include "sim/etp_device.h"
#include "sim/rtt_device.h"

namespace simtest {

using Bytes = std::vector<uint8_t>;

Bytes etpRequest(uint8_t op, uint8_t cls, uint32_t address, uint32_t length);
Bytes etpWriteBlock(const Bytes &data);  // "K" + data + checksum
Bytes rttRead(uint8_t target, uint16_t address, uint16_t length);
Bytes rttWrite(char cmd, uint8_t target, uint16_t address, const Bytes &data);
Bytes withChecksum(Bytes b);  // appends the negated sum

class SimFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Attaches dev at location 0x11 and opens it.
    void plug(std::shared_ptr<sim::Device> dev, uint32_t baud = 500000);
    void send(const Bytes &b);
    Bytes receive(size_t n);  // one FT_Read of n bytes
    DWORD rxWaiting();

    sim::Bus &bus = sim::bus();
    std::shared_ptr<sim::Device> device;
    int32_t id = 0;
    FT_HANDLE h = nullptr;
};

}  // namespace simtest
