#include "frame/runtime.h"

#include "frame/modules.h"

namespace opx {

const char *const kDriverNames[kDriverNameCount] = {"FT_SetVIDPID",
                                                    "FT_GetVIDPID",
                                                    "FT_CreateDeviceInfoList",
                                                    "FT_GetDeviceInfoList",
                                                    "FT_GetDeviceInfoDetail",
                                                    "FT_ListDevices",
                                                    "FT_Open",
                                                    "FT_OpenEx",
                                                    "FT_Close",
                                                    "FT_Read",
                                                    "FT_Write",
                                                    "FT_SetBaudRate",
                                                    "FT_SetDivisor",
                                                    "FT_SetDataCharacteristics",
                                                    "FT_SetTimeouts",
                                                    "FT_SetFlowControl",
                                                    "FT_SetDtr",
                                                    "FT_ClrDtr",
                                                    "FT_SetRts",
                                                    "FT_ClrRts",
                                                    "FT_GetModemStatus",
                                                    "FT_GetQueueStatus",
                                                    "FT_GetDeviceInfo",
                                                    "FT_GetDriverVersion",
                                                    "FT_GetLibraryVersion",
                                                    "FT_GetComPortNumber",
                                                    "FT_GetStatus",
                                                    "FT_SetEventNotification",
                                                    "FT_SetChars",
                                                    "FT_SetBreakOn",
                                                    "FT_SetBreakOff",
                                                    "FT_Purge",
                                                    "FT_ResetDevice",
                                                    "FT_ResetPort",
                                                    "FT_CyclePort",
                                                    "FT_Rescan",
                                                    "FT_Reload",
                                                    "FT_SetResetPipeRetryCount",
                                                    "FT_StopInTask",
                                                    "FT_RestartInTask",
                                                    "FT_SetDeadmanTimeout",
                                                    "FT_ReadEE",
                                                    "FT_WriteEE",
                                                    "FT_EraseEE",
                                                    "FT_EE_Read",
                                                    "FT_EE_ReadEx",
                                                    "FT_EE_Program",
                                                    "FT_EE_ProgramEx",
                                                    "FT_EE_UASizeWrite",
                                                    "FT_EE_UARead",
                                                    "FT_EE_UAWrite",
                                                    "FT_SetLatencyTimer",
                                                    "FT_GetLatencyTimer",
                                                    "FT_SetBitmode",
                                                    "FT_GetBitmode",
                                                    "FT_SetUSBParameters",
                                                    "FT_W32_CreateFile",
                                                    "FT_W32_CloseHandle",
                                                    "FT_W32_ReadFile",
                                                    "FT_W32_WriteFile",
                                                    "FT_W32_GetOverlappedResult",
                                                    "FT_W32_EscapeCommFunction",
                                                    "FT_W32_GetCommModemStatus",
                                                    "FT_W32_SetupComm",
                                                    "FT_W32_SetCommState",
                                                    "FT_W32_GetCommState",
                                                    "FT_W32_SetCommTimeouts",
                                                    "FT_W32_GetCommTimeouts",
                                                    "FT_W32_SetCommBreak",
                                                    "FT_W32_ClearCommBreak",
                                                    "FT_W32_SetCommMask",
                                                    "FT_W32_GetCommMask",
                                                    "FT_W32_WaitCommEvent",
                                                    "FT_W32_PurgeComm",
                                                    "FT_W32_GetLastError",
                                                    "FT_W32_ClearCommError"};

// Built on the first call, so it is ready even for code that runs during static initialisation.
Runtime &rt() {
    static Runtime runtime;
    return runtime;
}

common::Clock &clock() {
    Runtime &r = rt();
    return r.clock ? *r.clock : common::systemClock();
}

const Driver &driver() {
    return rt().driver;
}

void clearError() {
    Runtime &r = rt();
    r.lastError = 0;
    r.lastErrorText.clear();
}

void setError(int32_t code) {
    Runtime &r = rt();
    r.lastError = code;
    std::string text = errorText(code);
    std::string stripped;
    stripped.reserve(text.size());
    // Line feeds are dropped from the whole text, message included, which keeps it on one line.
    for (char c : text)
        if (c != '\n') stripped += c;
    r.lastErrorText = stripped;
}

// Call it after setError, which overwrites the text. The key is built from one character, so digit
// must be 0 to 9.
void fillPlaceholder(int digit, const std::string &value) {
    std::string &t = rt().lastErrorText;
    const std::string key = std::string("#") + char('0' + digit) + "#";
    size_t pos = 0;
    while ((pos = t.find(key, pos)) != std::string::npos) {
        t.replace(pos, key.size(), value);
        // Continues behind the inserted value, so a value that itself contains the key cannot
        // cause an endless loop.
        pos += value.size();
    }
}

bool initCheck(int32_t code) {
    if (rt().initialised) return true;
    // Code 0 asks silently and leaves the last error as it was.
    if (code != 0) setError(code);
    return false;
}

void useDriver(const Driver &d) {
    Runtime &r = rt();
    r.driver = d;
    r.driverInjected = true;
}

void useClock(common::Clock *c) {
    rt().clock = c;
}

void resetForTests() {
    // Modules are reset first, while the driver table and clock are still in place.
    resetModules();
    Runtime &r = rt();
    unbindDriver();
    r.initialised = false;
    r.lastError = 0;
    r.lastErrorText.clear();
    r.driverInjected = false;
    r.driver = Driver{};
    r.clock = nullptr;
}

}  // namespace opx
