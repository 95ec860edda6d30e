// libftd2xx.so as a caller that loads it by name sees it: its exports, the control calls, and
// the config file beside it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ftd2xx.h"
#include "sim/sim_control.h"

namespace fs = std::filesystem;

namespace {

// Holds one loaded driver for the length of a test. Everything is looked up by name in this
// handle, and RTLD_LOCAL keeps the driver's symbols out of the lookup of other libraries. lib
// stays null when loading fails, so tests check it before the first call.
struct Driver {
    void *lib = nullptr;
    explicit Driver(const std::string &path) { lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
    ~Driver() {
        if (lib) dlclose(lib);
    }
    template <class F>
    F fn(const char *name) {
        // The cast is unchecked: F has to match the export. Callers take it from the header, as
        // decltype(&SIM_x) or a PFT_ type; decltype does not evaluate its operand, so the test
        // needs no link to the driver.
        return reinterpret_cast<F>(dlsym(lib, name));
    }
};

const char *const kD2xxNames[] = {"FT_CreateDeviceInfoList",
                                  "FT_GetDeviceInfoDetail",
                                  "FT_OpenEx",
                                  "FT_Close",
                                  "FT_SetDataCharacteristics",
                                  "FT_SetFlowControl",
                                  "FT_SetTimeouts",
                                  "FT_SetBaudRate",
                                  "FT_Write",
                                  "FT_Read",
                                  "FT_GetStatus",
                                  "FT_Purge",
                                  "FT_GetLibraryVersion"};

TEST(SharedDriver, ExportsTheD2xxAndControlNamesOnly) {
    Driver d(SIM_DRIVER_FILE);
    ASSERT_NE(d.lib, nullptr) << dlerror();
    for (const char *n : kD2xxNames) EXPECT_NE(dlsym(d.lib, n), nullptr) << n;
    for (const char *n : {"SIM_Reset", "SIM_Attach", "SIM_FaultByte", "SIM_TraceRead", "SIM_ClockNowUs"})
        EXPECT_NE(dlsym(d.lib, n), nullptr) << n;
    EXPECT_EQ(dlsym(d.lib, "_ZN3sim3busEv"), nullptr);  // sim::bus() stays inside
}

TEST(SharedDriver, ControlCallsDriveADeviceWithoutRealWaiting) {
    Driver d(SIM_DRIVER_FILE);
    ASSERT_NE(d.lib, nullptr);
    auto reset = d.fn<decltype(&SIM_Reset)>("SIM_Reset");
    auto attach = d.fn<decltype(&SIM_Attach)>("SIM_Attach");
    auto setMem = d.fn<decltype(&SIM_SetMemory)>("SIM_SetMemory");
    auto traceCount = d.fn<decltype(&SIM_TraceCount)>("SIM_TraceCount");
    auto traceRead = d.fn<decltype(&SIM_TraceRead)>("SIM_TraceRead");
    auto now = d.fn<decltype(&SIM_ClockNowUs)>("SIM_ClockNowUs");
    auto lastError = d.fn<decltype(&SIM_GetLastError)>("SIM_GetLastError");
    auto openEx = d.fn<PFT_OpenEx>("FT_OpenEx");
    auto setBaud = d.fn<PFT_SetBaudRate>("FT_SetBaudRate");
    auto setTimeouts = d.fn<PFT_SetTimeouts>("FT_SetTimeouts");
    auto write = d.fn<PFT_Write>("FT_Write");
    auto read = d.fn<PFT_Read>("FT_Read");
    auto close = d.fn<PFT_Close>("FT_Close");

    ASSERT_EQ(reset(), 1);
    // A failed attach returns 0 and leaves its reason in the last error; ids of attached devices
    // are positive.
    EXPECT_EQ(attach("nosuch", "X", 1, "S"), 0);
    EXPECT_STREQ(lastError(), "unknown model: nosuch");
    int32_t id = attach("etp", "KORVEX K30", 0x31, "FT31");
    ASSERT_GT(id, 0);
    // The bytes of 0x1234, low byte first, put at address 4 of class 0, where the request below
    // reads them.
    const uint8_t cfg[2] = {0x34, 0x12};
    ASSERT_EQ(setMem(id, 0, 4, cfg, 2), 1);

    FT_HANDLE h = nullptr;
    // Opening by location passes the number itself in the pointer argument, not the address of a
    // variable.
    ASSERT_EQ(openEx(reinterpret_cast<void *>(uintptr_t(0x31)), FT_OPEN_BY_LOCATION, &h), FT_OK);
    ASSERT_EQ(setBaud(h, 500000), FT_OK);
    ASSERT_EQ(setTimeouts(h, 300, 300), FT_OK);
    // A read request: 0xD1, operation 1, class 0, then address 4 and length 2 as 32-bit
    // little-endian values. The last byte makes all twelve add up to 0 modulo 256: the others sum
    // to 0xD8, so it becomes 0x28.
    uint8_t req[12] = {0xD1, 1, 0, 4, 0, 0, 0, 2, 0, 0, 0, 0};
    unsigned sum = 0;
    for (int i = 0; i < 11; ++i) sum += req[i];
    req[11] = uint8_t(-sum);
    DWORD n = 0;
    ASSERT_EQ(write(h, req, 12, &n), FT_OK);
    uint8_t ans[8] = {};
    ASSERT_EQ(read(h, ans, 5, &n), FT_OK);
    ASSERT_EQ(n, 5u);
    // The data sits between two 'K' bytes with its own checksum: 0x34 + 0x12 = 0x46, and 0x100 -
    // 0x46 = 0xBA.
    EXPECT_EQ(std::vector<uint8_t>(ans, ans + 5), (std::vector<uint8_t>{'K', 0x34, 0x12, 0xBA, 'K'}));

    // The trace holds one entry for each byte on the wire: 12 of the request and 5 of the answer.
    ASSERT_EQ(traceCount(id), 17u);
    SIM_TRACE_ENTRY e[17];
    ASSERT_EQ(traceRead(id, 0, e, 17), 17u);
    EXPECT_EQ(e[0].direction, SIM_DIR_HOST_TO_DEVICE);
    EXPECT_EQ(e[0].value, 0xD1);
    EXPECT_EQ(e[16].direction, SIM_DIR_DEVICE_TO_HOST);
    EXPECT_EQ(e[16].value, 'K');
    EXPECT_GT(e[16].timeUs, e[0].timeUs);

    // The loaded driver runs in real-time mode: a silent read still passes its time-out,
    // by skipping it.
    uint64_t t0 = now();
    // Nothing is left to read, so the call succeeds with 0 bytes. The clock counts microseconds,
    // so the 300 ms time-out must show as at least 300000.
    ASSERT_EQ(read(h, ans, 1, &n), FT_OK);
    EXPECT_EQ(n, 0u);
    EXPECT_GE(now() - t0, 300000u);
    EXPECT_EQ(close(h), FT_OK);
    reset();
}

// A copy of the driver in its own folder, so that its config file concerns only this test.
struct DriverCopy {
    fs::path dir;
    explicit DriverCopy(const char *tag) {
        // The tag keeps the tests apart and the process id keeps parallel runs apart.
        dir = fs::temp_directory_path() / (std::string("korvex_drv_") + tag + "_" + std::to_string(getpid()));
        fs::create_directories(dir);
        // A real copy and not a link: the loader recognises a file it has already loaded by its
        // identity, so only a separate file is sure to be loaded anew.
        fs::copy_file(SIM_DRIVER_FILE, dir / "libftd2xx.so", fs::copy_options::overwrite_existing);
    }
    ~DriverCopy() { fs::remove_all(dir); }
};

// Has the driver build its device list and returns the count, with the description of the first
// device. The list must come first, because the details are asked for by index into it; with no
// device the description is empty.
DWORD listedDevices(Driver &d, std::string &description) {
    DWORD n = 0;
    d.fn<PFT_CreateDeviceInfoList>("FT_CreateDeviceInfoList")(&n);
    char desc[64] = {};
    if (n > 0)
        d.fn<PFT_GetDeviceInfoDetail>("FT_GetDeviceInfoDetail")(0, nullptr, nullptr, nullptr, nullptr,
                                                                nullptr, desc, nullptr);
    description = desc;
    return n;
}

TEST(SharedDriver, LoadsTheConfigFileBesideItself) {
    DriverCopy copy("beside");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the driver is loaded. copy is declared before the Driver and so outlives it: the
    // folder goes only after the library is closed.
    std::ofstream(copy.dir / "ftd2xx_sim.cfg") << "device etp description=\"KORVEX micro5\" location=0x51\n";
    Driver d((copy.dir / "libftd2xx.so").string());
    ASSERT_NE(d.lib, nullptr) << dlerror();
    std::string desc;
    EXPECT_EQ(listedDevices(d, desc), 1u);
    EXPECT_EQ(desc, "KORVEX micro5");
}

TEST(SharedDriver, EnvironmentVariableNamesAnotherConfig) {
    DriverCopy copy("env");
    // This file lists one device and the other two, so the count alone tells which one was used.
    std::ofstream(copy.dir / "ftd2xx_sim.cfg") << "device etp description=beside location=1\n";
    std::ofstream(copy.dir / "other.cfg") << "device rtt description=\"KORVEX K40D\" location=2\n"
                                             "device rtt description=\"KORVEX K40A\" location=3\n";
    // The variable stays set from before the load until the list has been made, then is removed so
    // that later tests in this process do not inherit it.
    setenv("KORVEX_SIM_CONFIG", (copy.dir / "other.cfg").c_str(), 1);
    Driver d((copy.dir / "libftd2xx.so").string());
    std::string desc;
    DWORD n = listedDevices(d, desc);
    unsetenv("KORVEX_SIM_CONFIG");
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(desc, "KORVEX K40D");
}

}  // namespace
