#pragma once
// The tty driver as its callers see it (loaded by file name, every call bound by name) over a
// fake sysfs tree in a temporary root (KORVEX_TTY_ROOT) with pseudo-terminals as the bridges.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fake_tree.h"
#include "ftd2xx.h"
#include "ftd2xx_tty.h"

namespace ttytest {

// The driver's calls, bound by name from the built file.
struct Driver {
    void *lib = nullptr;
#define TTY_CALL(name) decltype(&::name) name = nullptr;
    TTY_CALL(FT_CreateDeviceInfoList)
    TTY_CALL(FT_GetDeviceInfoDetail)
    TTY_CALL(FT_OpenEx)
    TTY_CALL(FT_Close)
    TTY_CALL(FT_SetDataCharacteristics)
    TTY_CALL(FT_SetFlowControl)
    TTY_CALL(FT_SetTimeouts)
    TTY_CALL(FT_SetBaudRate)
    TTY_CALL(FT_Write)
    TTY_CALL(FT_Read)
    TTY_CALL(FT_GetStatus)
    TTY_CALL(FT_Purge)
    TTY_CALL(FT_GetLibraryVersion)
    TTY_CALL(FT_GetLatencyTimer)
    TTY_CALL(KORVEX_TTY_GetPortAccess)
    TTY_CALL(KORVEX_TTY_GetDeviceFolder)
    TTY_CALL(KORVEX_TTY_GetLatencyTimer)
#undef TTY_CALL
    Driver() {
        lib = dlopen(TTY_DRIVER_FILE, RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;
#define TTY_BIND(name) name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));
        TTY_BIND(FT_CreateDeviceInfoList)
        TTY_BIND(FT_GetDeviceInfoDetail)
        TTY_BIND(FT_OpenEx)
        TTY_BIND(FT_Close)
        TTY_BIND(FT_SetDataCharacteristics)
        TTY_BIND(FT_SetFlowControl)
        TTY_BIND(FT_SetTimeouts)
        TTY_BIND(FT_SetBaudRate)
        TTY_BIND(FT_Write)
        TTY_BIND(FT_Read)
        TTY_BIND(FT_GetStatus)
        TTY_BIND(FT_Purge)
        TTY_BIND(FT_GetLibraryVersion)
        TTY_BIND(FT_GetLatencyTimer)
        TTY_BIND(KORVEX_TTY_GetPortAccess)
        TTY_BIND(KORVEX_TTY_GetDeviceFolder)
        TTY_BIND(KORVEX_TTY_GetLatencyTimer)
#undef TTY_BIND
    }
    ~Driver() {
        if (lib) dlclose(lib);
    }
};

Driver &driver();

// A pseudo-terminal: the test holds the master (the "device" side) and the slave open.
struct Pty {
    int master = -1, slave = -1;
    std::string slaveName;
    Pty();
    ~Pty();
    void closeMaster();
    std::vector<uint8_t> readMaster(size_t n, int timeoutMs = 2000);
    void writeMaster(const std::vector<uint8_t> &bytes);
};

// A temporary root with bridges in it; KORVEX_TTY_ROOT points at it while the fixture lives.
class TtyTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    tools::FakeTree &bridge(const tools::FakeBridge &b);
    // A KORVEX K10 bridge on a pty (bus 1, port 1.4: location 0x1140).
    tools::FakeBridge k10(const Pty &pty) const;

    std::string root;
    std::vector<std::unique_ptr<tools::FakeTree>> trees;
    Driver &d = driver();
};

}  // namespace ttytest
