#pragma once
// Process-wide state of the library: the initialised flag, the last error, the bound driver and
// the clock. Everything else in the library reaches these through the functions below.
#include <cstdint>
#include <string>

#include "common/clock.h"
#include "ftd2xx.h"

namespace opx {

// The D2XX entry points the library calls. Bound by name from the driver file beside the
// library, or handed in directly by in-process tests.
struct Driver {
    PFT_CreateDeviceInfoList CreateDeviceInfoList = nullptr;
    PFT_GetDeviceInfoDetail GetDeviceInfoDetail = nullptr;
    PFT_OpenEx OpenEx = nullptr;
    PFT_Close Close = nullptr;
    PFT_SetDataCharacteristics SetDataCharacteristics = nullptr;
    PFT_SetFlowControl SetFlowControl = nullptr;
    PFT_SetTimeouts SetTimeouts = nullptr;
    PFT_SetBaudRate SetBaudRate = nullptr;
    PFT_Write Write = nullptr;
    PFT_Read Read = nullptr;
    PFT_GetStatus GetStatus = nullptr;
    PFT_Purge Purge = nullptr;
    PFT_GetLibraryVersion GetLibraryVersion = nullptr;
};

// The 76 driver names the library looks up; a name the driver lacks stays empty.
constexpr int kDriverNameCount = 76;
extern const char *const kDriverNames[kDriverNameCount];

struct Runtime {
    bool initialised = false;
    uintptr_t instance = 0;
    uintptr_t libraryHandle = 0;
    int32_t lastError = 0;
    std::string lastErrorText;
    void *driverModule = nullptr;  // dlopen handle of the driver, if loaded by name
    void *driverSymbols[kDriverNameCount] = {};
    Driver driver;
    bool driverInjected = false;  // set by useDriver(): OPX_Init does not load a file
    common::Clock *clock = nullptr;
    bool verifyWrites = false;  // OPX_SetWriteVerify: stores read back what they wrote
};

Runtime &rt();
common::Clock &clock();
const Driver &driver();

void clearError();
void setError(int32_t code);
// Replaces every "#<digit>#" in the last error text by value.
void fillPlaceholder(int digit, const std::string &value);
// Returns the initialised flag; when 0 and code != 0, sets error(code).
bool initCheck(int32_t code);
// Text of a code: module prefix (line feeds removed) + message, or "" for an unknown code.
std::string errorText(int32_t code);

// For in-process tests and benches: use this driver table instead of loading the driver file,
// and this clock instead of the system clock. Must be called before OPX_Init.
void useDriver(const Driver &d);
void useClock(common::Clock *c);
// Forgets the initialisation, the driver binding and all module state (test isolation).
void resetForTests();

}  // namespace opx
