/*
 * Builds the request frames of both protocols and runs the simulated bus for the tests. A test
 * plugs in a device, which also opens it, then sends a frame and receives the answer through the
 * FT_ calls. The bus is shared by the whole process, so it is reset before and after each test.
 * The frame builders put numbers low byte first and close header and data each with a negated sum.
 */
#include "sim_fixture.h"

#include "common/checksum.h"

namespace simtest {

Bytes withChecksum(Bytes b) {
    b.push_back(common::negSum8(b.data(), b.size()));
    return b;
}

Bytes etpRequest(uint8_t op, uint8_t cls, uint32_t address, uint32_t length) {
    Bytes b(11);
    b[0] = 0xD1;
    b[1] = op;
    b[2] = cls;
    common::putLe32(&b[3], address);
    common::putLe32(&b[7], length);
    return withChecksum(b);
}

Bytes etpWriteBlock(const Bytes &data) {
    Bytes b{'K'};
    b.insert(b.end(), data.begin(), data.end());
    b.push_back(common::negSum8(data.data(), data.size()));
    return b;
}

Bytes rttRead(uint8_t target, uint16_t address, uint16_t length) {
    Bytes b{'R', target, 0, 0, 0, 0};
    // The length goes out as its 16-bit two's complement: 38 becomes 0xFFDA. The cast turns length
    // 0 back into 0.
    common::putLe16(&b[2], uint16_t(0x10000 - length));
    common::putLe16(&b[4], address);
    return withChecksum(b);
}

Bytes rttWrite(char cmd, uint8_t target, uint16_t address, const Bytes &data) {
    Bytes b{uint8_t(cmd), target, 0, 0, 0, 0};
    common::putLe16(&b[2], uint16_t(data.size()));
    common::putLe16(&b[4], address);
    // The header gets its checksum before the data is appended, so the two sums stay independent.
    b = withChecksum(b);
    b.insert(b.end(), data.begin(), data.end());
    b.push_back(common::negSum8(data.data(), data.size()));
    return b;
}

void SimFixture::SetUp() {
    bus.reset();
}

void SimFixture::TearDown() {
    // The handle is closed while its device is still on the bus; h is null when plug did not get
    // as far as opening.
    if (h) FT_Close(h);
    bus.reset();
}

void SimFixture::plug(std::shared_ptr<sim::Device> dev, uint32_t baud) {
    device = dev;
    device->usb().locationId = 0x11;
    // These tests look at the wire itself: the bridge's USB packets have tests of their own.
    device->setLatencyTimerMs(0);
    id = bus.attach(device);
    ASSERT_GT(id, 0);
    ASSERT_EQ(FT_OpenEx(reinterpret_cast<void *>(uintptr_t(0x11)), FT_OPEN_BY_LOCATION, &h), FT_OK);
    ASSERT_EQ(FT_SetDataCharacteristics(h, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE), FT_OK);
    ASSERT_EQ(FT_SetFlowControl(h, FT_FLOW_NONE, 0, 0), FT_OK);
    ASSERT_EQ(FT_SetTimeouts(h, 300, 300), FT_OK);
    ASSERT_EQ(FT_SetBaudRate(h, baud), FT_OK);
}

void SimFixture::send(const Bytes &b) {
    DWORD written = 0;
    ASSERT_EQ(FT_Write(h, const_cast<uint8_t *>(b.data()), DWORD(b.size()), &written), FT_OK);
    ASSERT_EQ(written, b.size());
}

Bytes SimFixture::receive(size_t n) {
    Bytes b(n);
    DWORD got = 0;
    EXPECT_EQ(FT_Read(h, b.data(), DWORD(n), &got), FT_OK);
    // A read that timed out yields a shorter vector, so comparing with the expected bytes also
    // checks the count.
    b.resize(got);
    return b;
}

DWORD SimFixture::rxWaiting() {
    DWORD rx = 0, tx = 0, ev = 0;
    EXPECT_EQ(FT_GetStatus(h, &rx, &tx, &ev), FT_OK);
    return rx;
}

}  // namespace simtest
