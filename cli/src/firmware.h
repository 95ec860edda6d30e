#pragma once
// The firmware update of a library device from the command line: the checks before the
// bootloader starts (device type, the image against the processor's program memory, the
// battery, the user's explicit yes), then the programming with its progress.
#include <ostream>
#include <string>

#include "backup/device_stores.h"
#include "opx.h"

namespace cli {

struct FirmwareRun {
    std::ostream &err;
    bool yes = false;
    std::string version;  // "MAJOR.MINOR" the image is to carry; "" keeps the device's
    bk::TransferRunner run;
};

struct FirmwareResult {
    int status = 0;  // an exit status
    std::string text;
    std::string expectedHardware;  // "major.minor" the device must report afterwards
};

inline constexpr int kMinBatteryPercent = 30;
// Program memory of the larger processor model (223), in program addresses.
inline constexpr uint32_t kLargestFlash = 88064;

// The highest program address the data records of an Intel HEX text reach (image address / 2,
// rounded down to an even number); -1 when the text holds no data record.
int64_t highestProgramAddress(const std::string &hex);

FirmwareResult programFirmware(FirmwareRun &run, OPX_CONNECTION h, int32_t deviceType,
                               const std::string &typeName, const std::string &imagePath,
                               const std::string &currentHardware);

}  // namespace cli
