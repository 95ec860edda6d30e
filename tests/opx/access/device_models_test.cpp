// The KORVEX device models as the library meets them: what they refuse and with which status,
// unplugging in the middle of a sequence, and a device that keeps its memory between runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../sim_fixture.h"

namespace {

using opxtest::Bytes;

// Checks through library calls how simulated devices refuse requests, lose their plug and keep
// their memory. A refusal by the device reaches the caller as return value 0 plus a last error,
// and several tests then look into the model to see that nothing changed. Losing the device ends
// the connection's state but not its handle, which still has to be closed.
class DeviceModels : public opxtest::SimLibrary {};

TEST_F(DeviceModels, RefusalsCarryTheProtocolsStatus) {
    const int32_t dev = attach("korvex-k10");
    OPX_CONNECTION c = connectOnly();
    ASSERT_NE(c, 0u);
    const Bytes six(6, 1), timers(176, 0);
    Bytes out(512);
    const struct {
        const char *what;
        std::function<uint8_t()> call;
        int32_t error;
    } cases[] = {
        {"identity is read-only", [&] { return ETP_WriteEndpointData(c, 1, 0, six.data(), 4, nullptr); },
         6007},
        {"unknown class-0 register", [&] { return ETP_WriteEndpointData(c, 0, 6, six.data(), 2, nullptr); },
         6006},
        {"unknown endpoint class", [&] { return ETP_ReadEndpointData(c, 9, 0, out.data(), 1, nullptr); },
         6005},
        {"beyond the class", [&] { return ETP_ReadEndpointData(c, 0, 250, out.data(), 10, nullptr); }, 6006},
        {"unknown device command", [&] { return ETP_WriteDeviceCommand(c, 7, 7); }, 6004},
        {"timers without level", [&] { return ETP_ReadEndpointData(c, 4, 0x1000, out.data(), 176, nullptr); },
         6007},
        {"flash without level", [&] { return ETP_WriteEndpointData(c, 3, 0, out.data(), 512, nullptr); },
         6007},
        {"timers write", [&] { return ETP_WriteEndpointData(c, 4, 0x1000, timers.data(), 176, nullptr); },
         6007},
    };
    for (const auto &k : cases) {
        EXPECT_EQ(k.call(), 0) << k.what;
        EXPECT_EQ(lastError(), k.error) << k.what;
    }
    // With task 0 and level 1 the timers open up.
    ASSERT_EQ(ETP_SetDeviceTaskID(c, 0, 0, 0), 1);
    ASSERT_EQ(ETP_SetDeviceAccess(c, 1), 1);
    EXPECT_EQ(ETP_ReadEndpointData(c, 4, 0x1000, out.data(), 176, nullptr), 1) << lastText();
    EXPECT_EQ(etp(dev).accessLevel(), 1);
}

TEST_F(DeviceModels, K20HasNoClockCommands) {
    attach("korvex-k20");
    OPX_CONNECTION c = connectOnly();
    EXPECT_EQ(ETP_WriteDeviceCommand(c, 0, 5), 0);
    EXPECT_EQ(lastError(), 6004);
}

TEST_F(DeviceModels, RttIdentityIsFixedExceptTheName) {
    const int32_t dev = attach("korvex-k40a", "", 0x1011, "FT1011", {{"name", "Fest"}});
    OPX_CONNECTION c = connectOnly();
    const uint8_t type = 2;
    EXPECT_EQ(RTT_WriteData(c, 1, &type, 1, nullptr), 0);
    EXPECT_EQ(lastError(), 13001);
    // The refused write left the type byte at 6, the code of the K40A, and not at the 2 that was
    // sent.
    EXPECT_EQ(bus().memory(dev, 0, 1, 1), (Bytes{6}));
    EXPECT_EQ(rtt(dev).name(0), "Fest");
}

TEST_F(DeviceModels, UnitOfAnUnknownTypeStaysUnidentified) {
    attach("korvex-k40d", "", 0x1011, "FT1011",
           {{"units", "13"}, {"unit-type", "9"}, {"unit13-name", "Fremd"}});
    ASSERT_EQ(OPX_ExamineConnection(OPX_EXAMINE_ALL_TYPES | OPX_EXAMINE_PROBE, ""), 1);
    ASSERT_EQ(OPX_NextConnection(), 1);
    ASSERT_EQ(OPX_NextConnection(), 1);
    EXPECT_STREQ(OPX_GetConnectionInfo()->name, "Fremd");  // it answered, so it stays listed
    EXPECT_EQ(OPX_NextConnection(), 0);
    OPX_CONNECTION unit = OPX_Connect(2, 0);
    ASSERT_NE(unit, 0u) << lastText();
    EXPECT_EQ(OPX_GetConnectionState(unit), OPX_STATE_PORT_OPEN);
    EXPECT_EQ(OPX_SetDeviceName(unit, "x"), 0);
    EXPECT_EQ(lastError(), 6);
    EXPECT_EQ(OPX_CloseConnection(unit), 1);
}

TEST_F(DeviceModels, UnpluggedInTheMiddleOfTheConfigurationWrite) {
    // The request for the word is the fourth frame: task, task read-back, level, word. Pull the
    // plug after the first 40 host bytes: before the word goes out.
    const int32_t dev = attach("korvex-k10", "", 0x1011, "FT1011", {{"config", "5"}});
    OPX_CONNECTION c = connectOnly();
    // All four values must be set, or the write would end with 11003 before a byte is sent and the
    // plug would never be pulled.
    for (int32_t id = 1; id <= 4; ++id) ASSERT_EQ(OPX_SetConfigValue(c, id, "1"), 1);
    bus().device(dev)->faults().unplugAfter(40, sim::Dir::HostToDevice);
    EXPECT_EQ(OPX_WriteConfiguration(c), 0);
    EXPECT_EQ(lastError(), 1005);
    EXPECT_EQ(etp(dev).configWord(), 5);
    EXPECT_EQ(OPX_GetConnectionState(c), 0);
    EXPECT_EQ(OPX_WriteConfiguration(c), 0);
    EXPECT_EQ(lastError(), 6);
    EXPECT_EQ(OPX_CloseConnection(c), 1);
}

TEST_F(DeviceModels, RenamedDeviceKeepsItsNameInItsMemoryFile) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("korvex_k30_" + std::to_string(::getpid()) + ".mem");
    // A file left from an earlier run could already hold a name, so it goes before the model is
    // attached.
    std::filesystem::remove(file);
    sim::DeviceParams p{"korvex-k30", "", "FT3000", 0x1030, file.string(), {}};
    std::string error;
    int32_t dev = bus().attachModel(p, &error);
    ASSERT_GT(dev, 0) << error;
    OPX_CONNECTION c = connectOnly();
    ASSERT_EQ(OPX_SetDeviceName(c, "Behalten"), 1) << lastText();
    ASSERT_EQ(OPX_CloseConnection(c), 1);
    bus().reset();  // saves the changed memory
    // The same parameters name the same file, so the new model starts from the saved memory. The
    // connection below is new too, so the name cannot come from the old one.
    dev = bus().attachModel(p, &error);
    ASSERT_GT(dev, 0) << error;
    c = connectOnly();
    EXPECT_STREQ(OPX_GetDeviceName(c), "Behalten");
    std::filesystem::remove(file);
}

}  // namespace
