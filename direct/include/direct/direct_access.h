#pragma once
// Operations on the direct-access devices (microKORVEX, NFW-K50, QRM-A1, QRM-B2): one command
// exchange each for the elementary reads and writes, 512-byte block transfers of the memory
// areas MMA 1 and 2, and the composite operations the device windows call (identity, beep,
// charging, battery, palette transfer, colour test, NF-wave settings, measurement, sequence).
//
// Command exchanges and block transfers make up to 5 attempts with 400 ms pauses and leave
// error 13 when all of them failed. The composite operations log and show their messages
// through the hooks; everything else leaves messages to its caller.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "direct/direct_access_port.h"
#include "direct/direct_access_protocol.h"

namespace da {

// What the program around the device operations provides.
struct DirectAccessHooks {
    std::function<void(const std::string &)> log;  // one line of the system log
    // A message box with the error icon: title, text.
    std::function<void(const std::string &, const std::string &)> showError;
    // The connection check of the device manager; true when a device is connected afterwards.
    std::function<bool()> checkConnection;
    // The current device's connected flag.
    std::function<bool()> deviceConnected;
};

struct DirectIdentity {
    bool ok = false;     // every read answered
    std::string serial;  // 8 characters, first one from the lowest byte of information long 16
    uint8_t major = 0;
    uint8_t minor = 0;
    int16_t build = 0;

    // major + "." + minor as two digits + "." + build, e.g. "1.01.351".
    std::string versionText() const;
};

// The version as one number: the digits of major, the two minor digits and build joined
// (1.01.351 -> 101351). Firmware from 101351 on knows the beep state and the new battery scale.
int64_t firmwareNumber(uint8_t major, uint8_t minor, int build);
// The same from a version text "major.minor.build" as the current device holds it (0 when the
// text is not of that form).
int64_t firmwareNumber(const std::string &versionText);
inline constexpr int64_t kFirmwareBeepAndNewBattery = 101351;

// The six values of an NF-wave program as the device holds them in global data 2, 3, 4, 5, 7, 8.
struct NfDeviceSettings {
    uint8_t waveForm = 0;  // 1-4
    uint8_t frequency = 0;
    uint8_t onTime = 0;
    uint8_t pause = 0;
    uint8_t power = 0;
    uint8_t therapyTime = 0;
};

// One reading of the measurement: global word 23 and global byte 11.
struct MeasurementReading {
    int16_t word = 0;
    uint8_t value = 0;
};

class DirectAccess {
public:
    static constexpr int kAttempts = 5;
    static constexpr uint32_t kWaitMs = 400;
    static constexpr uint32_t kPauseMs = 400;
    static constexpr int kVerifyAttempts = 11;
    static constexpr int kSequenceBlockAttempts = 5;
    static constexpr uint32_t kSequenceRepeatPauseMs = 100;

    DirectAccess(DirectPort &port, DirectAccessHooks hooks) : port_(port), hooks_(std::move(hooks)) {}

    DirectPort &port() { return port_; }
    int error() const { return port_.error(); }
    void setHooks(DirectAccessHooks hooks) { hooks_ = std::move(hooks); }

    // ---- elementary operations ----
    uint8_t readDeviceMode();
    uint8_t setDeviceMode(uint8_t mode, uint8_t p1 = 0, uint8_t p2 = 0);
    uint8_t readGlobalByte(uint8_t index);
    int16_t readGlobalWord(uint8_t index);
    uint8_t writeGlobalByte(uint8_t index, uint8_t value);
    uint8_t readInfoByte(uint8_t index);
    int16_t readInfoWord(uint8_t index);
    uint32_t readInfoLong(uint8_t index);
    uint8_t writeInfoByte(uint8_t index, uint8_t value);
    uint8_t finishPaletteTransfer();

    // area 1 or 2; address a multiple of 512 (else error 14 without traffic).
    bool blockRead(uint8_t *buffer, uint32_t address, int area);
    bool blockWrite(const uint8_t *data, uint32_t address, int area);

    // ---- composite operations ----
    DirectIdentity readIdentity();
    int readBeepState();  // 1 on, 0 off, -1 on error
    int beepOff();        // 1, or -1 on error
    int beepOn();
    int startCharging();
    int stopCharging();
    int readChargeState();       // 1 while charging, -1 otherwise
    float readBatteryVoltage();  // volts, -1.0 on error
    // Writes a block of area 1 and reads it back until both agree (at most 11 times).
    int verifiedBlockWrite(const uint8_t *data, uint32_t address);
    // Writes a palette block into the device. 1 on success, 0 on failure.
    int transferPalette(const PaletteBlock &block);
    void testColour(uint8_t red, uint8_t green, uint8_t blue);
    // 1; -1 in a wrong mode; 0 with no device connected or when the device did not answer.
    int readNfSettings(NfDeviceSettings &out);
    // 1; -1 in a wrong mode; 0 with no device, a wave form outside 1-4, or a failed exchange.
    int writeNfSettings(const NfDeviceSettings &settings);
    // 1; -1 in a wrong mode or without a valid reading; 0 with no device or a failed exchange.
    int readMeasurementState(MeasurementReading &out);
    // The micro model's sequence upload into area 2 from address 512. 1, or -1.
    int writeSequence(const std::string &name, const uint8_t *bytes, size_t length);

private:
    // One command exchange with its attempts; dataLength 0 = acknowledge answer.
    bool exchange(uint8_t command, uint32_t value, uint8_t *data, size_t dataLength);
    bool attempt(uint8_t command, uint32_t value, uint8_t *data, size_t dataLength);
    bool blockAttemptRead(uint8_t *buffer, uint32_t address, int area);
    bool blockAttemptWrite(const uint8_t *data, uint32_t address, int area);
    // Reads the control byte and writes it back with bits added; false on error.
    bool addControlBits(uint8_t bits);
    int controlCommand(uint8_t bits);
    // The connection and programming-menu steps of the palette transfer and the colour test.
    bool enterProgrammingMenu();
    void log(const std::string &line) {
        if (hooks_.log) hooks_.log(line);
    }
    void showError(const std::string &title, const std::string &text) {
        if (hooks_.showError) hooks_.showError(title, text);
    }
    bool connected() { return hooks_.deviceConnected ? hooks_.deviceConnected() : port_.isOpen(); }
    bool failed() const { return port_.error() != kDaNoError; }

    DirectPort &port_;
    DirectAccessHooks hooks_;
};

}  // namespace da
