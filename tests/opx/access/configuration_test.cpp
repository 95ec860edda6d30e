// The configuration values and the configuration word on the device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../sim_fixture.h"

namespace {

using opxtest::Bytes;

// Exercises how a connection holds four configuration values, each "0" or "1", and how they travel
// to and from the low four bits of a 16-bit word on the simulated device. Values come in through
// OPX_SetConfigValue or OPX_ReadConfiguration and leave through OPX_WriteConfiguration; the tests
// then compare the device's configWord and the recorded traffic. Connecting with identity sends a
// request of its own, so tests that count requests clear the trace after connecting.
class Configuration : public opxtest::SimLibrary {
protected:
    // The && chain stops at the first refused value, so the ids after it keep whatever they held
    // before.
    bool setAll(OPX_CONNECTION c, const char *v1, const char *v2, const char *v3, const char *v4) {
        return OPX_SetConfigValue(c, 1, v1) && OPX_SetConfigValue(c, 2, v2) && OPX_SetConfigValue(c, 3, v3) &&
               OPX_SetConfigValue(c, 4, v4);
    }
};

TEST_F(Configuration, WritingWithoutValuesFailsBeforeAnythingIsSent) {
    const int32_t dev = attach("korvex-k10", "", 0x1011, "FT1011", {{"config", "0x0007"}});
    OPX_CONNECTION c = connectOnly();
    bus().clearTrace();
    EXPECT_EQ(OPX_WriteConfiguration(c), 0);
    EXPECT_EQ(lastError(), 11003);
    EXPECT_EQ(lastText(), "OPX: Die Konfiguration ist unvollständig.");
    // Three of four are not enough either.
    ASSERT_EQ(OPX_SetConfigValue(c, 1, "1"), 1);
    ASSERT_EQ(OPX_SetConfigValue(c, 2, "1"), 1);
    ASSERT_EQ(OPX_SetConfigValue(c, 4, "1"), 1);
    // Id 3 is still missing, and one missing value gives the same 11003 as four.
    EXPECT_EQ(OPX_WriteConfiguration(c), 0);
    EXPECT_EQ(lastError(), 11003);
    EXPECT_TRUE(hostBytes(dev).empty());
    EXPECT_EQ(etp(dev).configWord(), 0x0007);
}

TEST_F(Configuration, ValuesBecomeTheWordOnTheDevice) {
    // Id n sets bit n-1: "1", "0", "1", "1" gives 1 + 4 + 8 = 0x000D. That first row is not
    // symmetrical, so a reversed bit order would give 0x000B and fail.
    const struct {
        const char *v[4];
        uint16_t word;
    } cases[] = {
        {{"1", "0", "1", "1"}, 0x000D},
        {{"0", "0", "0", "0"}, 0x0000},
        {{"1", "1", "1", "1"}, 0x000F},
        {{"0", "1", "0", "0"}, 0x0002},
    };
    // The upper twelve bits start set, so the first case also proves that the write replaces the
    // whole word: 0x000D, not 0xFFFD.
    const int32_t dev = attach("korvex-k30", "", 0x1011, "FT1011", {{"config", "0xFFF0"}});
    OPX_CONNECTION c = connectOnly();
    for (const auto &k : cases) {
        ASSERT_TRUE(setAll(c, k.v[0], k.v[1], k.v[2], k.v[3]));
        bus().clearTrace();
        ASSERT_EQ(OPX_WriteConfiguration(c), 1) << lastText();
        EXPECT_EQ(etp(dev).configWord(), k.word);
        // Maintenance task (verified), level 1, the word, command [1, 4], the normal task.
        auto req = etpRequests(dev);
        ASSERT_EQ(req.size(), 6u);
        EXPECT_EQ(reqAddress(req[3]), 4u);
        EXPECT_EQ(reqLength(req[3]), 2u);
        // The task read-back is a request without payload, so six requests leave five payloads,
        // and the word is req[3] but data[2].
        auto data = etpWriteData(dev);
        ASSERT_EQ(data.size(), 5u);
        EXPECT_EQ(data[0], (Bytes{0, 0}));
        EXPECT_EQ(data[1], (Bytes{1}));
        EXPECT_EQ(data[2], (Bytes{uint8_t(k.word), 0}));
        EXPECT_EQ(data[3], (Bytes{1, 4}));
        EXPECT_EQ(data[4], (Bytes{1, 2}));
        EXPECT_EQ(etp(dev).task(), 1);
        // The level has dropped back to 0 although the last two payloads are the command and the
        // task, not a level.
        EXPECT_EQ(etp(dev).accessLevel(), 0);
    }
}

TEST_F(Configuration, ReadThenWriteGivesBackTheSameFourBits) {
    const int32_t dev = attach("korvex-micro5", "", 0x1011, "FT1011", {{"config", "0xA5A6"}});
    OPX_CONNECTION c = connectOnly();
    bus().clearTrace();
    ASSERT_EQ(OPX_ReadConfiguration(c), 1) << lastText();
    auto req = etpRequests(dev);
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(reqOp(req[0]), 1);
    EXPECT_EQ(reqAddress(req[0]), 4u);
    // The low digit 6 is binary 0110, so ids 2 and 3 read "1" and ids 1 and 4 read "0".
    EXPECT_STREQ(OPX_GetConfigValue(c, 1), "0");
    EXPECT_STREQ(OPX_GetConfigValue(c, 2), "1");
    EXPECT_STREQ(OPX_GetConfigValue(c, 3), "1");
    EXPECT_STREQ(OPX_GetConfigValue(c, 4), "0");
    // The read has filled all four values, so the write is complete without a call to
    // OPX_SetConfigValue.
    ASSERT_EQ(OPX_WriteConfiguration(c), 1) << lastText();
    // The upper bits are written as 0.
    EXPECT_EQ(etp(dev).configWord(), 0x0006);
}

TEST_F(Configuration, SetValueChecksIdAndValue) {
    attach("korvex-k10");
    OPX_CONNECTION c = connectOnly();
    const struct {
        int32_t id;
        const char *value;
        int32_t error;
    } cases[] = {
        {0, "1", 11001},  {5, "1", 11001},  {-1, "0", 11001},    {1, "true", 11002}, {2, "", 11002},
        {3, "01", 11002}, {4, " 1", 11002}, {1, nullptr, 11002}, {1, "1", 0},        {4, "0", 0},
    };
    for (const auto &k : cases) {
        EXPECT_EQ(OPX_SetConfigValue(c, k.id, k.value), k.error == 0 ? 1 : 0) << k.id;
        EXPECT_EQ(lastError(), k.error) << k.id << " " << (k.value ? k.value : "(null)");
    }
    EXPECT_STREQ(OPX_GetConfigValue(c, 1), "1");
    EXPECT_STREQ(OPX_GetConfigValue(c, 2), "");  // never set
    EXPECT_STREQ(OPX_GetConfigValue(c, 4), "0");
    EXPECT_STREQ(OPX_GetConfigValue(c, 9), "");
    // A refused value leaves the stored one.
    EXPECT_EQ(OPX_SetConfigValue(c, 1, "2"), 0);
    EXPECT_STREQ(OPX_GetConfigValue(c, 1), "1");
}

TEST_F(Configuration, K20HasNoConfigurationToTransfer) {
    const int32_t dev = attach("korvex-k20");
    OPX_CONNECTION c = connectOnly();
    bus().clearTrace();
    for (const char *v : {"0", "1"})
        for (int32_t id = 1; id <= 4; ++id) {
            // Even "0" and "1" are refused here, with the error for a bad value, since this model
            // takes none.
            EXPECT_EQ(OPX_SetConfigValue(c, id, v), 0);
            EXPECT_EQ(lastError(), 11002);
        }
    EXPECT_EQ(OPX_ReadConfiguration(c), 1);
    EXPECT_EQ(lastError(), 0);
    // With nothing to transfer, both calls report success and send nothing, where a K10 without
    // values fails with 11003.
    EXPECT_EQ(OPX_WriteConfiguration(c), 1);
    EXPECT_TRUE(hostBytes(dev).empty());
}

TEST_F(Configuration, RttDevicesHaveNoConfiguration) {
    const int32_t dev = attach("korvex-k40a");
    OPX_CONNECTION c = connectOnly();
    bus().clearTrace();
    EXPECT_EQ(OPX_SetConfigValue(c, 1, "1"), 0);
    EXPECT_EQ(lastError(), 5);
    // The id is checked before the kind of device: 7 gives 11001, while the valid id 1 gives 5.
    EXPECT_EQ(OPX_SetConfigValue(c, 7, "1"), 0);
    EXPECT_EQ(lastError(), 11001);
    EXPECT_EQ(OPX_ReadConfiguration(c), 0);
    EXPECT_EQ(lastError(), 5);
    EXPECT_EQ(OPX_WriteConfiguration(c), 0);
    EXPECT_EQ(lastError(), 5);
    EXPECT_TRUE(hostBytes(dev).empty());
}

TEST_F(Configuration, ValuesBelongToTheirConnectionAndGoWithIt) {
    attach("korvex-k10", "", 0x1001);
    attach("korvex-k10", "", 0x1002);
    ASSERT_EQ(OPX_ExamineConnection(OPX_EXAMINE_ALL_TYPES, ""), 1);
    OPX_CONNECTION a = OPX_Connect(1, 0);
    OPX_CONNECTION b = OPX_Connect(2, 0);
    ASSERT_EQ(OPX_SetConfigValue(a, 1, "1"), 1);
    ASSERT_EQ(OPX_SetConfigValue(b, 1, "0"), 1);
    EXPECT_STREQ(OPX_GetConfigValue(a, 1), "1");
    EXPECT_STREQ(OPX_GetConfigValue(b, 1), "0");
    ASSERT_EQ(OPX_CloseConnection(a), 1);
    // An empty string alone does not tell an unset value from a closed handle; the error 1002
    // does.
    EXPECT_STREQ(OPX_GetConfigValue(a, 1), "");
    EXPECT_EQ(lastError(), 1002);
    EXPECT_EQ(OPX_SetConfigValue(a, 1, "1"), 0);
    EXPECT_EQ(lastError(), 1002);
    EXPECT_STREQ(OPX_GetConfigValue(b, 1), "0");
    // A new connection to the same device starts without values.
    a = OPX_Connect(1, 0);
    ASSERT_NE(a, 0u);
    EXPECT_STREQ(OPX_GetConfigValue(a, 1), "");
}

TEST_F(Configuration, SettingValuesNeedsNoIdentifiedConnection) {
    const int32_t dev = attach("korvex-k10");
    OPX_CONNECTION c = connectOnly(1, OPX_CONNECT_NO_IDENTITY);
    ASSERT_EQ(OPX_GetConnectionState(c), OPX_STATE_PORT_OPEN);
    EXPECT_EQ(OPX_SetConfigValue(c, 2, "1"), 1);
    EXPECT_STREQ(OPX_GetConfigValue(c, 2), "1");
    ASSERT_TRUE(setAll(c, "1", "1", "1", "1"));
    // All four values are present, so error 6 comes from the connection state and not from an
    // incomplete configuration.
    EXPECT_EQ(OPX_WriteConfiguration(c), 0);
    EXPECT_EQ(lastError(), 6);
    EXPECT_TRUE(etpRequests(dev).empty());
}

TEST_F(Configuration, DeviceRefusesTheWordWithoutTheAccessLevel) {
    const int32_t dev = attach("korvex-k10", "", 0x1011, "FT1011", {{"config", "3"}});
    OPX_CONNECTION c = connectOnly();
    const uint8_t word[2] = {0x0F, 0};
    EXPECT_EQ(ETP_WriteEndpointData(c, 0, 4, word, 2, nullptr), 0);
    EXPECT_EQ(lastError(), 6007);
    ASSERT_EQ(ETP_SetDeviceAccess(c, 1), 1);
    EXPECT_EQ(ETP_WriteEndpointData(c, 0, 4, word, 2, nullptr), 0);  // still not in task 0
    EXPECT_EQ(lastError(), 6007);
    EXPECT_EQ(etp(dev).configWord(), 3);
}

}  // namespace
