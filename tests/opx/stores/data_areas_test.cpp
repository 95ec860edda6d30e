// The global and local data areas in endpoint class 2 of simulated devices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stores_fixture.h"

namespace {

using namespace storetest;

// Puts the sixteen global and local access functions behind one dispatcher, so that a table row or
// a loop can choose an access by area, direction and width.
class DataAreas : public Stores {
protected:
    // Failure traces print the operation as its number: 0 to 3 are the reads and 4 to 7 the
    // writes, both in the order byte, word, long, data.
    enum Op { readByte, readWord, readLong, readData, writeByte, writeWord, writeLong, writeData };

    // Returns the library's own result and drops the value read. The length reaches the two data
    // operations only; rows for the fixed widths still state it, because it is compared with the
    // length in the request.
    static uint8_t call(OPX_CONNECTION c, bool global, Op op, int32_t index, int32_t length = 1) {
        uint8_t b = 0;
        uint16_t wv = 0;
        uint32_t l = 0;
        // The longest valid run in the table is 32 bytes. Rows with a length such as 0x7FFFFFFF
        // rely on the library refusing the call before it touches this buffer.
        std::vector<uint8_t> buf(64, 0x5A);  // every valid run is shorter
        switch (op) {
            case readByte:
                return global ? OPX_ReadGlobalByte(c, index, &b) : OPX_ReadLocalByte(c, index, &b);
            case readWord:
                return global ? OPX_ReadGlobalWord(c, index, &wv) : OPX_ReadLocalWord(c, index, &wv);
            case readLong:
                return global ? OPX_ReadGlobalLong(c, index, &l) : OPX_ReadLocalLong(c, index, &l);
            case readData:
                return global ? OPX_ReadGlobalData(c, index, buf.data(), length)
                              : OPX_ReadLocalData(c, index, buf.data(), length);
            case writeByte:
                return global ? OPX_WriteGlobalByte(c, index, 1) : OPX_WriteLocalByte(c, index, 1);
            case writeWord:
                return global ? OPX_WriteGlobalWord(c, index, 1) : OPX_WriteLocalWord(c, index, 1);
            case writeLong:
                return global ? OPX_WriteGlobalLong(c, index, 1) : OPX_WriteLocalLong(c, index, 1);
            case writeData:
                return global ? OPX_WriteGlobalData(c, index, buf.data(), length)
                              : OPX_WriteLocalData(c, index, buf.data(), length);
        }
        return 0;
    }
};

// The local area follows the global one in the same address space, and an access must end inside
// its own area. A K10 has 30 global bytes: a long at 26 ends at 29, while one at 27 would need
// byte 30 and gives 7001. Local index 15 becomes address 30 + 15 = 45; on a K20 local index 31
// becomes 48 + 31 = 79.
TEST_F(DataAreas, RangesByDeviceTypeAndWidth) {
    struct Case {
        const char *model;
        bool global;
        Op op;
        int32_t index, length;
        uint32_t address;  // endpoint address of a valid access
        // Expected last error: 0 for success, 7001 for the global area, 7002 for the local one.
        // Failing rows leave the address at 0, which is then not compared.
        int32_t code;
    } cases[] = {
        {"korvex-k10", true, readLong, 26, 4, 26, 0},
        {"korvex-k10", true, readLong, 27, 4, 0, 7001},
        {"korvex-k10", true, writeLong, 27, 4, 0, 7001},
        {"korvex-k10", true, readWord, 28, 2, 28, 0},
        {"korvex-k10", true, readByte, 30, 1, 0, 7001},
        {"korvex-k10", false, readByte, 15, 1, 45, 0},
        {"korvex-k10", false, readByte, 16, 1, 0, 7002},
        {"korvex-k10", false, writeLong, 12, 4, 42, 0},
        {"korvex-k10", false, writeLong, 13, 4, 0, 7002},
        {"korvex-k10", true, readData, 0, 30, 0, 0},
        {"korvex-k10", true, readData, 0, 31, 0, 7001},
        {"korvex-k10", true, writeData, 1, 30, 0, 7001},
        {"korvex-k10", false, writeData, 6, 10, 36, 0},
        {"korvex-k10", false, readData, 7, 10, 0, 7002},
        {"korvex-k10", true, readData, 0, 0, 0, 7001},
        {"korvex-k10", false, writeData, 3, -5, 0, 7002},
        {"korvex-k10", true, readData, 2, 0x7FFFFFFF, 0, 7001},
        {"korvex-k20", true, readByte, 47, 1, 47, 0},
        {"korvex-k20", true, readByte, 48, 1, 0, 7001},
        {"korvex-k20", false, readByte, 31, 1, 79, 0},
        {"korvex-k20", false, readByte, 32, 1, 0, 7002},
        {"korvex-k20", true, writeLong, 44, 4, 44, 0},
        {"korvex-k20", false, readData, 0, 32, 48, 0},
        {"korvex-micro5", false, writeWord, 0, 2, 30, 0},
        {"korvex-k30", false, readWord, 14, 2, 44, 0},
        {"korvex-k30", false, readWord, 15, 2, 0, 7002},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.model) + (k.global ? " global " : " local ") + std::to_string(k.op) + " " +
                     std::to_string(k.index) + " " + std::to_string(k.length));
        // Starts again from an empty bus, as the devices of earlier rows would otherwise still be
        // plugged in.
        SetUp();
        int32_t dev = 0;
        OPX_CONNECTION c = plugIn(k.model, dev);
        // Drops the traffic of connecting, so that the requests counted below belong to the one
        // access.
        bus().clearTrace();
        EXPECT_EQ(call(c, k.global, k.op, k.index, k.length), k.code == 0 ? 1 : 0) << lastText();
        EXPECT_EQ(lastError(), k.code);
        const std::vector<Bytes> reqs = etpRequests(dev);
        if (k.code == 0) {
            // One transfer on class 2, nothing around it.
            ASSERT_EQ(reqs.size(), 1u);
            EXPECT_EQ(reqClass(reqs[0]), 2);
            EXPECT_EQ(reqAddress(reqs[0]), k.address);
            EXPECT_EQ(reqLength(reqs[0]), uint32_t(k.length));
        } else {
            // A refused access must be stopped in the library, without asking the device.
            EXPECT_TRUE(reqs.empty());
        }
    }
    // Index -1 fails for every width.
    int32_t dev = 0;
    SetUp();
    OPX_CONNECTION c = plugIn("korvex-k10", dev);
    // With index -1 and length 1 the run ends at 0, which is inside the area, so a check of the
    // upper limit alone would let it pass.
    for (Op op : {readByte, readWord, readLong, readData, writeByte, writeWord, writeLong, writeData}) {
        EXPECT_EQ(call(c, true, op, -1, 1), 0);
        EXPECT_EQ(lastError(), 7001);
        EXPECT_EQ(call(c, false, op, -1, 1), 0);
        EXPECT_EQ(lastError(), 7002);
    }
    // The last call of the loop was a local one, so the text belongs to 7002.
    EXPECT_EQ(lastText(), "OPX: Zugriffsversuch auf ungültigen Lokaldatenbereich.");
}

// Writes are compared with the device's memory before anything is read back, so a byte order
// swapped in both directions cannot cancel itself out.
TEST_F(DataAreas, ValuesTravelLittleEndian) {
    int32_t dev = 0;
    OPX_CONNECTION c = plugIn("korvex-k10", dev);
    ASSERT_EQ(OPX_WriteGlobalWord(c, 4, 0x71234), 1) << lastText();  // low 16 bits
    EXPECT_EQ(bus().memory(dev, 2, 4, 2), (Bytes{0x34, 0x12}));
    // Local index 2 is address 30 + 2 = 32.
    ASSERT_EQ(OPX_WriteLocalLong(c, 2, int32_t(0xA1B2C3D4)), 1);
    EXPECT_EQ(bus().memory(dev, 2, 32, 4), (Bytes{0xD4, 0xC3, 0xB2, 0xA1}));
    // Index 29 is the last global byte; of 0x1FF the low byte 0xFF is stored.
    ASSERT_EQ(OPX_WriteGlobalByte(c, 29, 0x1FF), 1);
    EXPECT_EQ(bus().memory(dev, 2, 29, 1), Bytes{0xFF});
    const Bytes run = {1, 2, 3, 4, 5};
    // Five bytes from local index 11 cover addresses 41 to 45 and so end exactly on the last byte
    // of the area.
    ASSERT_EQ(OPX_WriteLocalData(c, 11, run.data(), 5), 1);
    EXPECT_EQ(bus().memory(dev, 2, 41, 5), run);

    uint16_t word = 0;
    uint32_t l = 0;
    uint8_t b = 0;
    Bytes back(5, 0);
    ASSERT_EQ(OPX_ReadGlobalWord(c, 4, &word), 1);
    EXPECT_EQ(word, 0x1234);
    ASSERT_EQ(OPX_ReadLocalLong(c, 2, &l), 1);
    EXPECT_EQ(l, 0xA1B2C3D4u);
    ASSERT_EQ(OPX_ReadGlobalByte(c, 29, &b), 1);
    EXPECT_EQ(b, 0xFF);
    ASSERT_EQ(OPX_ReadLocalData(c, 11, back.data(), 5), 1);
    EXPECT_EQ(back, run);
}

TEST_F(DataAreas, FailuresLeaveTheCallersMemoryAlone) {
    int32_t dev = 0;
    OPX_CONNECTION c = plugIn("korvex-k10", dev);
    uint32_t l = 0xDEADBEEF;
    stores(dev).faults().stall(6);  // six silent attempts
    EXPECT_EQ(OPX_ReadGlobalLong(c, 0, &l), 0);
    EXPECT_EQ(lastError(), 6001);
    EXPECT_EQ(l, 0xDEADBEEFu);
    EXPECT_EQ(OPX_ReadGlobalLong(c, 0, nullptr), 0);
    EXPECT_EQ(lastError(), 1017);
    ASSERT_EQ(OPX_DeviceReset(c), 1);
    EXPECT_EQ(OPX_ReadGlobalLong(c, 0, &l), 0);
    EXPECT_EQ(lastError(), 6);

    int32_t k40 = 0;
    OPX_CONNECTION rtt = plugIn("korvex-k40d", k40, 0x1040);
    ASSERT_NE(rtt, 0u) << lastText();
    EXPECT_EQ(OPX_ReadGlobalByte(rtt, -1, reinterpret_cast<uint8_t *>(&l)), 0);
    EXPECT_EQ(lastError(), 5);  // before the range check
    // 0x77 did not come from a connect call, hence 1002.
    EXPECT_EQ(OPX_WriteLocalData(0x77, 0, reinterpret_cast<uint8_t *>(&l), 1), 0);
    EXPECT_EQ(lastError(), 1002);
    // The reset takes back OPX_Init. The handle c came from a successful connect, yet the answer
    // is 2 and not 1002, so initialisation is checked ahead of the handle.
    opx::resetForTests();
    EXPECT_EQ(OPX_WriteGlobalByte(c, 0, 1), 0);
    EXPECT_EQ(lastError(), 2);
}

}  // namespace
