// libopx.so as a third-party caller sees it: loaded by file name with the simulated driver
// beside it, every export bound by name, records read by their fixed layout.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../dl_module.h"
#include "opx.h"
#include "sim/sim_control.h"

namespace {

using opxtest::Module;

// The connection-info record by its documented byte layout (64-bit: pointers of 8 bytes).
struct RawInfo {
    // The members are not in the record's order and the compiler may pad them, so this struct must
    // never be laid over a record; readInfo() fills it.
    int32_t index;
    const char *name, *typeName, *serial;
    uint16_t type;
    uint8_t opened;
    uint8_t sw[5], hw[5];
};
// The record is packed. With 8-byte pointers the index is at 0, name at 4, typeName at 12, type at
// 20, serial at 22, opened at 30, and the versions at 31 and 36. The pointers are not aligned,
// hence memcpy. Only the pointers are copied, so the strings still belong to the library.
RawInfo readInfo(const void *record) {
    const auto *p = static_cast<const unsigned char *>(record);
    const size_t ptr = sizeof(void *);
    RawInfo r{};
    std::memcpy(&r.index, p, 4);
    std::memcpy(&r.name, p + 4, ptr);
    std::memcpy(&r.typeName, p + 4 + ptr, ptr);
    std::memcpy(&r.type, p + 4 + 2 * ptr, 2);
    std::memcpy(&r.serial, p + 6 + 2 * ptr, ptr);
    r.opened = p[6 + 3 * ptr];
    std::memcpy(r.sw, p + 7 + 3 * ptr, 5);
    std::memcpy(r.hw, p + 12 + 3 * ptr, 5);
    return r;
}

// Follows one simulated device through listing, connecting, configuring and unplugging. The
// simulator is set up before the library is initialised, and it later serves to look at the
// device's memory from the other side.
TEST(Library, BoundByNameAgainstTheSimulatedDriver) {
    // The same file the library loads from its own folder: one simulator in the process.
    Module driver(OPX_TEST_DRIVER_FILE);
    ASSERT_NE(driver.lib, nullptr) << dlerror();
    BIND(driver, SIM_Reset);
    BIND(driver, SIM_Attach);
    BIND(driver, SIM_SetOption);
    BIND(driver, SIM_GetMemory);
    BIND(driver, SIM_Unplug);
    BIND(driver, SIM_GetLastError);
    ASSERT_EQ(SIM_Reset(), 1);
    const int32_t dev = SIM_Attach("korvex-k10", "KORVEX K10", 0x2011, "IT2011");
    ASSERT_GT(dev, 0) << SIM_GetLastError();
    // The name and the software version have to be set before the listing, because probing reads
    // them from the device and the checks on the info record expect them.
    ASSERT_EQ(SIM_SetOption(dev, "name", "Integration"), 1);
    ASSERT_EQ(SIM_SetOption(dev, "sw", "2.5"), 1);

    Module opx(OPX_TEST_LIBRARY_FILE);
    ASSERT_NE(opx.lib, nullptr) << dlerror();
    BIND(opx, OPX_Init);
    BIND(opx, OPX_GetLastError);
    BIND(opx, OPX_ExamineConnection);
    BIND(opx, OPX_NextConnection);
    BIND(opx, OPX_GetConnectionInfo);
    BIND(opx, OPX_Connect);
    BIND(opx, OPX_GetConnectionState);
    BIND(opx, OPX_GetDeviceName);
    BIND(opx, OPX_GetDeviceSerial);
    BIND(opx, OPX_GetDeviceSVersion);
    BIND(opx, OPX_SetConfigValue);
    BIND(opx, OPX_WriteConfiguration);
    BIND(opx, OPX_ReadBatteryState);
    BIND(opx, OPX_CloseConnection);

    const uint8_t version[3] = {1, 3, 4};
    ASSERT_EQ(OPX_Init(0, 0, version), 1) << OPX_GetLastError();
    // As the workbench does: all types, probing.
    ASSERT_EQ(OPX_ExamineConnection(0x106, ""), 1) << OPX_GetLastError();
    ASSERT_EQ(OPX_NextConnection(), 1);
    const RawInfo info = readInfo(OPX_GetConnectionInfo());
    EXPECT_EQ(info.index, 1);
    EXPECT_STREQ(info.name, "Integration");
    EXPECT_STREQ(info.typeName, "KORVEX K10");
    EXPECT_STREQ(info.serial, "IT2011");
    EXPECT_EQ(info.type, 2);
    // Probing talks to the device but leaves no connection behind, so the record still says not
    // opened.
    EXPECT_EQ(info.opened, 0);
    EXPECT_EQ(info.sw[0], 2);
    EXPECT_EQ(info.sw[1], 5);
    // Only one device is attached, so the second step finds the end of the list.
    EXPECT_EQ(OPX_NextConnection(), 0);

    const uintptr_t c = OPX_Connect(1, 0);
    ASSERT_NE(c, 0u) << OPX_GetLastError();
    EXPECT_EQ(OPX_GetConnectionState(c), 1);
    EXPECT_STREQ(OPX_GetDeviceName(c), "Integration");
    EXPECT_STREQ(OPX_GetDeviceSerial(c), "IT2011");
    OPX_VERSION sw{};
    ASSERT_EQ(OPX_GetDeviceSVersion(c, &sw), 1);
    EXPECT_EQ(sw.major, 2);
    for (int32_t id = 1; id <= 4; ++id) ASSERT_EQ(OPX_SetConfigValue(c, id, id == 2 ? "0" : "1"), 1);
    ASSERT_EQ(OPX_WriteConfiguration(c), 1) << OPX_GetLastError();
    uint8_t word[2] = {};
    ASSERT_EQ(SIM_GetMemory(dev, 0, 4, word, 2), 1);
    // Values 1, 3 and 4 were set to "1" and value 2 to "0". Value n is bit n - 1 of the word: 1 +
    // 4 + 8 = 0x0D. The simulator's memory is read, so the values must have reached the device.
    EXPECT_EQ(word[0], 0x0D);
    EXPECT_EQ(word[1], 0);

    ASSERT_EQ(SIM_Unplug(dev), 1);
    OPX_BATTERY battery{};
    EXPECT_EQ(OPX_ReadBatteryState(c, &battery), 0);
    EXPECT_EQ(OPX_GetLastError(), 1005);
    // The failed read has turned the state to 0, but the handle is still accepted: closing it must
    // succeed even though the device is gone.
    EXPECT_EQ(OPX_GetConnectionState(c), 0);
    EXPECT_EQ(OPX_CloseConnection(c), 1);
}

TEST(Library, ExportsOnlyTheInterfaceNames) {
    // nm prints the symbols that the library defines for others; the quotes keep a path with
    // blanks in one piece.
    const std::string command = std::string("nm -D --defined-only '") + OPX_TEST_LIBRARY_FILE + "'";
    FILE *p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        // A line reads address, type, name, so the name is what follows the last blank.
        const size_t blank = s.find_last_of(' ');
        names.push_back(blank == std::string::npos ? s : s.substr(blank + 1));
    }
    // pclose gives the command's exit status. Without this check a failing nm could pass for a
    // library with few names.
    ASSERT_EQ(pclose(p), 0) << command;
    ASSERT_FALSE(names.empty());
    size_t opx = 0;
    for (const std::string &n : names) {
        const std::string prefix = n.substr(0, 4);
        EXPECT_TRUE(prefix == "OPX_" || prefix == "SST_" || prefix == "ETP_" || prefix == "RTT_") << n;
        if (prefix == "OPX_") ++opx;
    }
    for (const char *n : {"OPX_Init", "OPX_ExamineConnection", "OPX_Connect", "OPX_GetConnectionInfo",
                          "OPX_DeviceReset", "OPX_GetConfigValue", "ETP_ReadEndpointData", "RTT_ReadData"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
    // The prefix check alone would also pass if most exports had vanished, so a minimum count is
    // required as well.
    EXPECT_GT(opx, 30u);
}

}  // namespace

namespace {

// The driver is looked for beside the library only: a copy of the library in a folder without
// the driver cannot initialise, whatever else the process can reach.
TEST(Library, DriverMissingBesideTheLibraryIsError4) {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/opx-nodriver-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string copy = std::string(dir) + "/libopx.so";
    {
        FILE *in = std::fopen(OPX_TEST_LIBRARY_FILE, "rb");
        FILE *out = std::fopen(copy.c_str(), "wb");
        ASSERT_TRUE(in && out);
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) std::fwrite(buf, 1, n, out);
        std::fclose(in);
        // Closing writes out what is still buffered; the copy has to be complete before it is
        // loaded below.
        std::fclose(out);
    }
    // The driver is already loaded in this process (as if found in a system folder).
    Module driver(OPX_TEST_DRIVER_FILE);
    ASSERT_NE(driver.lib, nullptr);
    {
        Module opx(copy.c_str());
        // Loading the library works without the driver; the missing driver shows only when
        // OPX_Init is called.
        ASSERT_NE(opx.lib, nullptr) << dlerror();
        BIND(opx, OPX_Init);
        BIND(opx, OPX_GetLastError);
        BIND(opx, OPX_GetLastErrorString);
        BIND(opx, OPX_ExamineConnection);
        const uint8_t v[3] = {1, 3, 4};
        EXPECT_EQ(OPX_Init(0, 0, v), 0);
        EXPECT_EQ(OPX_GetLastError(), 4);
        EXPECT_STREQ(OPX_GetLastErrorString(), "OPX: DLL konnte nicht geladen werden.");
        // Still not initialised: device exports fail with 2.
        EXPECT_EQ(OPX_ExamineConnection(2, ""), 0);
        // The code changes from 4 to 2: a later call reports the missing initialisation, not its
        // cause, so a caller has to read the error directly after OPX_Init.
        EXPECT_EQ(OPX_GetLastError(), 2);
    }
    std::remove(copy.c_str());
    // rmdir removes only an empty folder, so the copy has to be deleted first.
    rmdir(dir);
}

}  // namespace
