// The firmware exports of libopx.so as a third-party caller binds them: by name, with the
// simulated driver beside the library, checked through the simulator's C control calls.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../dl_module.h"
#include "hex_image.h"
#include "opx.h"
#include "sim/sim_control.h"

namespace {

using opxtest::Module;

// Runs the firmware exports end to end through two shared libraries loaded at run time: the
// simulated driver, used to attach a device and look into its memory, and the library under test.
// The order matters: the device is attached before the library examines the bus, the dump and the
// flash ID vector are handled in the application, and the bootloader is started before the
// firmware is programmed. A second connect then shows the new version.
constexpr uint32_t kFlashSpace = 0x100;  // the simulator's program flash, 3 bytes an instruction

TEST(FirmwareLibrary, ProgramsAndLoadsADumpThroughTheExports) {
    Module driver(OPX_TEST_DRIVER_FILE);
    ASSERT_NE(driver.lib, nullptr) << dlerror();
    BIND(driver, SIM_Reset);
    BIND(driver, SIM_Attach);
    BIND(driver, SIM_SetOption);
    BIND(driver, SIM_GetMemory);
    BIND(driver, SIM_GetLastError);
    ASSERT_EQ(SIM_Reset(), 1);
    const int32_t dev = SIM_Attach("korvex-micro5", "KORVEX micro5", 0x3011, "FW3011");
    ASSERT_GT(dev, 0) << SIM_GetLastError();
    ASSERT_EQ(SIM_SetOption(dev, "processor", "223"), 1);

    // Declared after the driver and so closed before it, since locals are destroyed in reverse
    // order.
    Module opx(OPX_TEST_LIBRARY_FILE);
    ASSERT_NE(opx.lib, nullptr) << dlerror();
    BIND(opx, OPX_Init);
    BIND(opx, OPX_GetLastError);
    BIND(opx, OPX_ExamineConnection);
    BIND(opx, OPX_Connect);
    BIND(opx, OPX_CloseConnection);
    BIND(opx, OPX_GetDeviceHVersion);
    BIND(opx, OPX_IsBootloaderAktive);
    BIND(opx, OPX_InitBootloader);
    BIND(opx, OPX_ProgrammDevice);
    BIND(opx, OPX_LoadFlashDump);
    BIND(opx, OPX_ClearFlashIDVector);
    const uint8_t expected[3] = {1, 3, 4};
    ASSERT_EQ(OPX_Init(0, 0, expected), 1) << OPX_GetLastError();
    ASSERT_EQ(OPX_ExamineConnection(2, ""), 1);
    uintptr_t c = OPX_Connect(1, 0);
    ASSERT_NE(c, 0u) << OPX_GetLastError();

    // A flash dump and the cleared flash ID vector, in the application.
    const std::string dump =
        fwtest::hexRecord(0, 0x0100, {0xDE, 0xAD}) + "\r\n" + fwtest::endRecord() + "\r\n";
    int32_t progress = 0;
    ASSERT_EQ(OPX_LoadFlashDump(c, &progress, dump.data(), int32_t(dump.size())), 1) << OPX_GetLastError();
    EXPECT_EQ(progress, 100);
    uint8_t got[2] = {};
    // Address 0x100 of the dump ends up at 0x80000 + 0x100 in space 3.
    ASSERT_EQ(SIM_GetMemory(dev, 3, 0x80000 + 0x100, got, 2), 1);
    EXPECT_EQ(got[0], 0xDE);
    EXPECT_EQ(got[1], 0xAD);
    ASSERT_EQ(OPX_ClearFlashIDVector(c), 1) << OPX_GetLastError();
    uint8_t vector[4] = {};
    ASSERT_EQ(SIM_GetMemory(dev, 3, 0, vector, 4), 1);
    EXPECT_EQ(std::vector<uint8_t>(vector, vector + 4), (std::vector<uint8_t>{1, 0, 1, 0}));

    // The firmware, through the bootloader.
    EXPECT_EQ(OPX_IsBootloaderAktive(c), 0);
    ASSERT_EQ(OPX_InitBootloader(c), 1) << OPX_GetLastError();
    std::map<uint32_t, uint32_t> words = fwtest::instructionPattern(0x3000, 64, 21);
    // The image's own reset vector; it is checked again below at its new place.
    words[0] = 0x041800;
    const std::string image = fwtest::firmwareImage(words);
    const uint8_t version[2] = {9, 4};
    // Starts at -1 so that the 0 checked afterwards must come from the call.
    int32_t critical = -1;
    progress = 0;
    ASSERT_EQ(OPX_ProgrammDevice(c, &progress, &critical, image.data(), int32_t(image.size()), version), 1)
        << OPX_GetLastError();
    EXPECT_EQ(progress, 100);
    EXPECT_EQ(critical, 0);
    uint8_t row[6] = {};
    ASSERT_EQ(SIM_GetMemory(dev, kFlashSpace, 0, row, 6), 1);  // the bootloader's reset vector, then 0
    // Flash bytes come as high, low, middle, so 04 FC 03 is 0x0403FC. Its low part 0x3FC is 1020,
    // the address where the image's own vector is checked next.
    EXPECT_EQ(std::vector<uint8_t>(row, row + 6), (std::vector<uint8_t>{0x04, 0xFC, 0x03, 0, 0, 0}));
    ASSERT_EQ(SIM_GetMemory(dev, kFlashSpace, 1020 / 2 * 3, row, 3), 1);  // the image's vector, moved
    EXPECT_EQ(std::vector<uint8_t>(row, row + 3), (std::vector<uint8_t>{0x04, 0x00, 0x18}));
    // An instruction covers two flash addresses and three bytes here, so 0x1800 lies at byte
    // 0x1800 / 2 * 3 = 0x2400. The image counts twice as far, so the same instruction has key
    // 0x3000.
    ASSERT_EQ(SIM_GetMemory(dev, kFlashSpace, 0x1800 / 2 * 3, row, 3), 1);
    const uint32_t first = words.at(0x3000);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 3),
              (std::vector<uint8_t>{uint8_t(first >> 16), uint8_t(first), uint8_t(first >> 8)}));
    EXPECT_EQ(OPX_CloseConnection(c), 1);

    ASSERT_EQ(OPX_ExamineConnection(2, ""), 1);
    c = OPX_Connect(1, 0);
    ASSERT_NE(c, 0u) << OPX_GetLastError();
    OPX_VERSION hw{};
    // The version handed over with the image comes back as the hardware version of the new
    // connection.
    ASSERT_EQ(OPX_GetDeviceHVersion(c, &hw), 1);
    EXPECT_EQ(hw.major, 9);
    EXPECT_EQ(hw.minor, 4);
    EXPECT_EQ(OPX_CloseConnection(c), 1);
    SIM_Reset();
}

}  // namespace
