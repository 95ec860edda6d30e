// Status readings, tasks and the device reset.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../sim_fixture.h"

namespace {

using opxtest::Bytes;

class Status : public opxtest::SimLibrary {
protected:
    OPX_CONNECTION open(const std::string &model,
                        std::vector<std::pair<std::string, std::string>> options = {}) {
        dev = attach(model, "", 0x1011, "FT1011", std::move(options));
        OPX_CONNECTION c = connectOnly();
        EXPECT_NE(c, 0u) << lastText();
        bus().clearTrace();
        return c;
    }
    int32_t dev = 0;
};

TEST_F(Status, BatteryAndCharger) {
    OPX_CONNECTION c = open("korvex-k10", {{"battery-mv", "4123"}, {"battery-state", "3"}, {"charger", "1"}});
    OPX_BATTERY battery{};
    ASSERT_EQ(OPX_ReadBatteryState(c, &battery), 1) << lastText();
    EXPECT_FLOAT_EQ(battery.voltage, 4.123f);
    EXPECT_EQ(battery.state, 3);
    uint8_t charger = 0;
    ASSERT_EQ(OPX_GetChargerState(c, &charger), 1);
    EXPECT_EQ(charger, 1);
    ASSERT_EQ(OPX_SetChargerState(c, 0), 1) << lastText();
    EXPECT_EQ(bus().memory(dev, 0, 19, 1), (Bytes{0}));
    auto req = etpRequests(dev);
    ASSERT_EQ(req.size(), 3u);
    EXPECT_EQ(reqAddress(req[0]), 16u);
    EXPECT_EQ(reqLength(req[0]), 4u);
    EXPECT_EQ(reqAddress(req[1]), 19u);
    EXPECT_EQ(reqLength(req[1]), 1u);
    EXPECT_EQ(reqOp(req[2]), 2);

    // The raw millivolts are signed: -5 has to come out as -0.005 V, not as a large positive
    // voltage.
    ASSERT_TRUE(bus().device(dev)->setOption("battery-mv", "-5"));
    ASSERT_EQ(OPX_ReadBatteryState(c, &battery), 1);
    EXPECT_FLOAT_EQ(battery.voltage, -0.005f);
}

TEST_F(Status, Micro5ReportsTheChargerButDoesNotSwitchIt) {
    OPX_CONNECTION c = open("korvex-micro5", {{"charger", "2"}});
    // The library turns the call down by device type, before any transfer. The raw write further
    // down skips that check to show the device's own refusal.
    EXPECT_EQ(OPX_SetChargerState(c, 1), 0);
    EXPECT_EQ(lastError(), 5);
    EXPECT_TRUE(hostBytes(dev).empty());
    uint8_t charger = 0;
    ASSERT_EQ(OPX_GetChargerState(c, &charger), 1);
    EXPECT_EQ(charger, 2);
    // The device itself refuses the write too.
    const uint8_t on = 1;
    EXPECT_EQ(ETP_WriteEndpointData(c, 0, 19, &on, 1, nullptr), 0);
    EXPECT_EQ(lastError(), 6007);
    EXPECT_EQ(bus().memory(dev, 0, 19, 1), (Bytes{2}));
}

TEST_F(Status, SupplyVoltageAndHeatSink) {
    OPX_CONNECTION c = open("korvex-k20", {{"supply-mv", "-5"}, {"heatsink", "-123"}});
    float v = 0;
    ASSERT_EQ(OPX_GetExternalVoltage(c, &v), 1) << lastText();
    EXPECT_FLOAT_EQ(v, -0.005f);
    float t = 0;
    ASSERT_EQ(OPX_GetHeatsinkTemp(c, 1, &t), 1) << lastText();
    EXPECT_FLOAT_EQ(t, -12.3f);
    auto req = etpRequests(dev);
    ASSERT_EQ(req.size(), 2u);
    EXPECT_EQ(reqAddress(req[0]), 10u);
    EXPECT_EQ(reqAddress(req[1]), 12u);
    bus().clearTrace();
    // Sink 1 is the one index accepted here. The neighbours on both sides and a negative index are
    // refused without traffic, and t keeps its marker.
    for (int32_t sink : {0, 2, -1}) {
        t = 5.5f;
        EXPECT_EQ(OPX_GetHeatsinkTemp(c, sink, &t), 0);
        EXPECT_EQ(lastError(), 10001);
        EXPECT_EQ(lastText(), "OPX: Der angegebene Kühlkörper wird für dieses Gerät nicht unterstützt.");
        EXPECT_EQ(t, 5.5f);
    }
    EXPECT_TRUE(hostBytes(dev).empty());
}

TEST_F(Status, MeasurementLevelsAndCounts) {
    OPX_CONNECTION c = open("korvex-k20");
    const struct {
        int16_t level;
        float want;
    } levels[] = {{208, -10.0f}, {209, -10.0f},  {618, 0.0491400f}, {1023, 10.0f},
                  {1024, 10.0f}, {-300, -10.0f}, {30000, 10.0f},    {616, 0.0f}};
    for (const auto &k : levels) {
        ASSERT_TRUE(bus().device(dev)->setOption("bio-level", std::to_string(k.level)));
        OPX_BIOINFO info{};
        ASSERT_EQ(OPX_ReadBioInfo(c, &info), 1) << lastText();
        EXPECT_NEAR(info.level, k.want, 1e-4) << k.level;
    }
    const struct {
        int n, want;
    } counts[] = {{0, 0}, {1, 2}, {49, 50}, {50, 50}, {200, 50}, {255, 50}, {17, 18}};
    for (const auto &k : counts) {
        ASSERT_TRUE(bus().device(dev)->setOption("bio-count", std::to_string(k.n)));
        ASSERT_TRUE(bus().device(dev)->setOption("bio-value", std::to_string(k.n ^ 0x5A)));
        OPX_BIOINFO info{};
        ASSERT_EQ(OPX_ReadBioInfo(c, &info), 1);
        EXPECT_EQ(+info.count, k.want) << k.n;
        EXPECT_EQ(+info.value, k.n ^ 0x5A);
    }
}

TEST_F(Status, MeasurementAxisHoldsCountLevels) {
    std::string levels;
    // Raw levels 209, 225, 241 and so on up to 993, so axis[i] is expected at i * 16 * 20 / 814 -
    // 10; axis[1] comes to about -9.607.
    for (int i = 0; i < 50; ++i) levels += (i ? "," : "") + std::to_string(209 + i * 16);
    OPX_CONNECTION c = open("korvex-k20", {{"bio-levels", levels}, {"bio-count", "2"}});
    float axis[OPX_BIO_AXIS_LEVELS];
    std::fill(std::begin(axis), std::end(axis), 99.0f);
    int32_t n = -1;
    ASSERT_EQ(OPX_ReadBioAxis(c, axis, &n), 1) << lastText();
    EXPECT_EQ(n, 3);
    EXPECT_FLOAT_EQ(axis[0], -10.0f);
    EXPECT_NEAR(axis[1], 16 * 20.0f / 814.0f - 10.0f, 1e-5);
    EXPECT_NEAR(axis[2], 32 * 20.0f / 814.0f - 10.0f, 1e-5);
    EXPECT_EQ(axis[3], 99.0f);  // beyond the count nothing is written
    auto req = etpRequests(dev);
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(reqAddress(req[0]), 16u);
    // The full block is requested in one go, even though just three levels are passed on.
    EXPECT_EQ(reqLength(req[0]), 104u);

    ASSERT_TRUE(bus().device(dev)->setOption("bio-count", "120"));
    ASSERT_EQ(OPX_ReadBioAxis(c, axis, &n), 1);
    EXPECT_EQ(n, 50);
    // The last level is 784 * 20 / 814 - 10, about 9.263, so the upper limit does not come into
    // play here.
    EXPECT_NEAR(axis[49], std::min(10.0f, 49 * 16 * 20.0f / 814.0f - 10.0f), 1e-5);
}

TEST_F(Status, CurrentTask) {
    OPX_CONNECTION c = open("korvex-k30", {{"task", "1,2"}, {"tasks", "0,1,3"}});
    int32_t task[2] = {-1, -1};
    ASSERT_EQ(OPX_GetCurrentTask(c, task), 1);
    EXPECT_EQ(task[0], 1);
    EXPECT_EQ(task[1], 2);
    // A null result is a connection check without a transfer.
    bus().clearTrace();
    EXPECT_EQ(OPX_GetCurrentTask(c, nullptr), 1);
    EXPECT_TRUE(hostBytes(dev).empty());

    ASSERT_EQ(OPX_SetCurrentTask(c, 3, 200, 0), 1) << lastText();
    EXPECT_EQ(etp(dev).task(), 3);
    EXPECT_EQ(etp(dev).taskParameter(), 200);
    ASSERT_EQ(OPX_GetCurrentTask(c, task), 1);
    EXPECT_EQ(task[0], 3);
    EXPECT_EQ(task[1], 200);

    // A task the device does not take: verified 6010, unverified accepted.
    bus().clearTrace();
    EXPECT_EQ(OPX_SetCurrentTask(c, 7, 0, 0), 0);
    EXPECT_EQ(lastError(), 6010);
    // The write and the read that verifies it; the unverified call below sends the write alone.
    EXPECT_EQ(etpRequests(dev).size(), 2u);
    bus().clearTrace();
    EXPECT_EQ(OPX_SetCurrentTask(c, 7, 0, 1), 1);
    EXPECT_EQ(etpRequests(dev).size(), 1u);
    EXPECT_EQ(etp(dev).task(), 3);
}

TEST_F(Status, ResetLeavesTheConnectionInState0) {
    OPX_CONNECTION c = open("korvex-k10");
    ASSERT_EQ(OPX_DeviceReset(c), 1) << lastText();
    auto data = etpWriteData(dev);
    ASSERT_EQ(data.size(), 2u);
    // The device takes the reset command {2, 2} in task 0 only, so the task switch has to come
    // first.
    EXPECT_EQ(data[0], (Bytes{0, 0}));
    EXPECT_EQ(data[1], (Bytes{2, 2}));
    EXPECT_EQ(etp(dev).resetCount(), 1u);
    EXPECT_EQ(etp(dev).task(), 1);
    // The handle outlives the reset but can no longer be used for transfers: the calls below give
    // 6, and the second reset never reaches the device, whose count stays at 1. The test closes it
    // and connects again to read on.
    EXPECT_EQ(OPX_GetConnectionState(c), 0);
    OPX_BATTERY battery{};
    EXPECT_EQ(OPX_ReadBatteryState(c, &battery), 0);
    EXPECT_EQ(lastError(), 6);
    EXPECT_EQ(OPX_DeviceReset(c), 0);
    EXPECT_EQ(lastError(), 6);
    EXPECT_EQ(etp(dev).resetCount(), 1u);
    ASSERT_EQ(OPX_CloseConnection(c), 1);
    c = connectOnly();
    ASSERT_NE(c, 0u);
    EXPECT_EQ(OPX_ReadBatteryState(c, &battery), 1);
}

TEST_F(Status, ResetRefusedWhenTheDeviceStaysInItsTask) {
    // Task 1 alone is accepted, so the switch to task 0 fails its check and the call ends with
    // 6010 before any reset. Unlike after a completed reset, the connection stays connected.
    OPX_CONNECTION c = open("korvex-k20", {{"tasks", "1"}});
    EXPECT_EQ(OPX_DeviceReset(c), 0);
    EXPECT_EQ(lastError(), 6010);
    EXPECT_EQ(etp(dev).resetCount(), 0u);
    EXPECT_EQ(OPX_GetConnectionState(c), OPX_STATE_CONNECTED);
    // The device refuses the reset command outside task 0 by itself.
    EXPECT_EQ(ETP_WriteDeviceCommand(c, 2, 2), 0);
    EXPECT_EQ(lastError(), 6007);
    EXPECT_EQ(etp(dev).resetCount(), 0u);
}

// Each export against each device type: the types it does not offer give 5 without traffic.
TEST_F(Status, TypesOfferedPerExport) {
    using Call = std::function<uint8_t(OPX_CONNECTION)>;
    OPX_BATTERY battery;
    uint8_t byte;
    float f;
    OPX_BIOINFO info;
    float axis[OPX_BIO_AXIS_LEVELS];
    int32_t n, task[2];
    const struct {
        const char *name;
        Call call;
        std::vector<std::string> offered;
    } exports[] = {
        {"ReadBatteryState",
         [&](auto c) { return OPX_ReadBatteryState(c, &battery); },
         {"korvex-k10", "korvex-k30", "korvex-micro5"}},
        {"GetChargerState",
         [&](auto c) { return OPX_GetChargerState(c, &byte); },
         {"korvex-k10", "korvex-k30", "korvex-micro5"}},
        {"SetChargerState", [&](auto c) { return OPX_SetChargerState(c, 1); }, {"korvex-k10", "korvex-k30"}},
        {"GetExternalVoltage", [&](auto c) { return OPX_GetExternalVoltage(c, &f); }, {"korvex-k20"}},
        {"GetHeatsinkTemp", [&](auto c) { return OPX_GetHeatsinkTemp(c, 1, &f); }, {"korvex-k20"}},
        {"ReadBioInfo", [&](auto c) { return OPX_ReadBioInfo(c, &info); }, {"korvex-k20"}},
        {"ReadBioAxis", [&](auto c) { return OPX_ReadBioAxis(c, axis, &n); }, {"korvex-k20"}},
        {"GetCurrentTask",
         [&](auto c) { return OPX_GetCurrentTask(c, task); },
         {"korvex-k20", "korvex-k10", "korvex-k30", "korvex-micro5"}},
        {"SetCurrentTask",
         [&](auto c) { return OPX_SetCurrentTask(c, 1, 2, 0); },
         {"korvex-k20", "korvex-k10", "korvex-k30", "korvex-micro5"}},
    };
    for (const char *model :
         {"korvex-k20", "korvex-k10", "korvex-k30", "korvex-micro5", "korvex-k40d", "korvex-k40a"}) {
        bus().reset();
        OPX_CONNECTION c = open(model);
        for (const auto &e : exports) {
            const bool offered = std::find(e.offered.begin(), e.offered.end(), model) != e.offered.end();
            bus().clearTrace();
            EXPECT_EQ(e.call(c), offered ? 1 : 0) << e.name << " " << model << ": " << lastText();
            EXPECT_EQ(lastError(), offered ? 0 : 5) << e.name << " " << model;
            if (!offered) {
                EXPECT_TRUE(hostBytes(dev).empty()) << e.name << " " << model;
            }
        }
        ASSERT_EQ(OPX_CloseConnection(c), 1);
    }
}

TEST_F(Status, NullResultsAreRefusedBeforeAnyTransfer) {
    OPX_CONNECTION k10 = open("korvex-k10");
    const int32_t k10dev = dev;
    EXPECT_EQ(OPX_ReadBatteryState(k10, nullptr), 0);
    EXPECT_EQ(lastError(), 1017);
    EXPECT_EQ(OPX_GetChargerState(k10, nullptr), 0);
    EXPECT_EQ(lastError(), 1017);
    EXPECT_TRUE(hostBytes(k10dev).empty());
    ASSERT_EQ(OPX_CloseConnection(k10), 1);

    bus().reset();
    OPX_CONNECTION k20 = open("korvex-k20");
    float f = 0;
    int32_t n = 0;
    EXPECT_EQ(OPX_GetExternalVoltage(k20, nullptr), 0);
    EXPECT_EQ(lastError(), 1017);
    EXPECT_EQ(OPX_GetHeatsinkTemp(k20, 1, nullptr), 0);
    EXPECT_EQ(lastError(), 1017);
    EXPECT_EQ(OPX_ReadBioInfo(k20, nullptr), 0);
    EXPECT_EQ(lastError(), 1017);
    EXPECT_EQ(OPX_ReadBioAxis(k20, nullptr, &n), 0);
    EXPECT_EQ(lastError(), 1017);
    // f is a single float, not a full axis; that is enough because the null count is refused
    // before anything is stored.
    EXPECT_EQ(OPX_ReadBioAxis(k20, &f, nullptr), 0);
    EXPECT_EQ(lastError(), 1017);
    EXPECT_TRUE(hostBytes(dev).empty());
}

TEST_F(Status, FailedReadLeavesTheOutputAlone) {
    OPX_CONNECTION c = open("korvex-k10");
    // Makes the device answer the request with status 'A', which reaches the caller as 6006; the
    // sevens below must survive.
    bus().device(dev)->faults().status(sim::StatusPoint::Request, 'A', 1);
    OPX_BATTERY battery{7.0f, 7};
    EXPECT_EQ(OPX_ReadBatteryState(c, &battery), 0);
    EXPECT_EQ(lastError(), 6006);
    EXPECT_EQ(+battery.voltage, 7.0f);
    EXPECT_EQ(battery.state, 7);
}

}  // namespace
