#pragma once
// The KORVEX device models: the ETP devices K20, K10, K30 and micro5 (models "korvex-k20",
// "korvex-k10", "korvex-k30", "korvex-micro5") and the RTT devices K40D with its units and K40A
// ("korvex-k40d", "korvex-k40a"). Their USB description defaults to the device's type name.
//
// ETP devices (class 0 status endpoints, class 1 identity):
//   class 0   0  write 1 byte: access level; write 2 bytes: device command [group, command]
//             2  task id, task parameter; the device takes only the tasks of its task list
//                (others are acknowledged but leave the task as it was)
//             4  configuration word (LE16); writing it needs task 0 and access level 1
//            10  K10/K30/micro5: clock block (second, minute, hour, day, month 0-11, year-1900);
//                command [0, 5] latches the running clock into it, [0, 6] sets the clock from it
//            10  K20: supply voltage (LE16 signed, mV);  12: heat-sink temperature (tenths)
//            16  K10/K30/micro5: battery voltage (LE16 signed, mV), battery state, charger
//                state (byte 19; writable on K10 and K30 only)
//            16  K20: measurement value, count, level (LE16), then 50 levels (LE16 each)
//   class 1   0  identity: software major, minor, hardware major, minor, serial (16), name (48
//                at address 20; writable with task 0 and access level 1)
//   class 3      writes need task 0 and access level 2; class 4 event timer areas (0x1000,
//                176 bytes; 0x1400, 512 bytes) need task 0 and access level 1 for both ways.
// Refusals: a protected transfer without the task or level is answered "S"; a class-0 write
// outside the registers "A"; an unknown device command "C"; the reset [2, 2] outside task 0 "S".
// The access level drops to 0 when the device leaves task 0 and on reset; a reset returns the
// device to its normal task [1, 2].
//
// RTT devices: identity at address 0 of each target (38 bytes: unused, device type, software
// major, minor, hardware major, minor, serial 16, name 16 at address 22; only the name is
// writable, other identity writes are answered "A"). The K40D answers target 1 and its units
// at the targets of the option "units" (a subset of 10-14); the K40A answers target 0.
//
// Options (config file keys or SIM_SetOption):
//   all:     name, device-serial (default: the USB serial), sw, hw ("major.minor")
//   ETP:     tasks (accepted task ids, default "0,1"), task ("id,parameter", default "1,2"),
//            config (word), clock-offset (seconds the device clock runs ahead of the
//            simulator's calendar, may be negative)
//   K10/K30/micro5: battery-mv, battery-state, charger
//   K20:     supply-mv, heatsink (tenths of a degree), bio-value, bio-count, bio-level,
//            bio-levels (comma-separated, up to 50)
//   K40D:    units ("10,12"), unit-type (device type the units report, default 6),
//            unit<N>-name, unit<N>-serial
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sim/bootloader.h"
#include "sim/etp_device.h"
#include "sim/rtt_device.h"

namespace sim {

class KorvexEtp : public EtpDevice {
public:
    // type: 1 K20, 2 K10, 3 K30, 4 micro5.
    KorvexEtp(std::string model, uint16_t type);

    uint16_t deviceType() const { return type_; }
    bool hasClock() const { return type_ >= 2; }
    bool hasBattery() const { return type_ >= 2; }
    bool chargerWritable() const { return type_ == 2 || type_ == 3; }

    uint8_t accessLevel() const { return access_; }
    uint8_t task() const;
    uint8_t taskParameter() const;
    uint16_t configWord() const;
    std::string name() const;
    // The device clock now, as a date value.
    int32_t clockDate() const;
    void setClockDate(int32_t date);
    uint32_t resetCount() const { return resets_; }
    // Every device command the device took, oldest first.
    const std::vector<std::pair<uint8_t, uint8_t>> &commands() const { return commands_; }
    // Fills serial from the USB serial unless the option device-serial was given.
    void finishConfiguration();

    bool setOption(const std::string &key, const std::string &value) override;
    void plugged() override;

    // The PCB bootloader with the program flash (device command [2, 1] in task 0; option
    // "processor"); while it runs the device speaks PCB at 250000 baud. Class 3 holds the flash
    // ID vector and the system partition. (models/bootloader.cpp)
    PcbBootloader &bootloader() { return boot_; }
    void receive(uint8_t byte) override;
    void receiveGarbage() override;

protected:
    char readEndpoint(uint8_t cls, uint32_t address, uint32_t length, std::vector<uint8_t> &out) override;
    char acceptWrite(uint8_t cls, uint32_t address, uint32_t length) override;
    char writeEndpoint(uint8_t cls, uint32_t address, std::span<const uint8_t> data) override;
    char finishWrite(uint8_t cls, uint32_t address, uint32_t length) override;
    // A device command [group, command]; "K" when taken. Models with more commands extend it.
    virtual char deviceCommand(uint8_t group, uint8_t command);
    // The access level a transfer needs (0: none, and then no task either).
    virtual uint8_t requiredAccess(bool write, uint8_t cls, uint32_t address, uint32_t length) const;
    // True when the class-0 write of length bytes at address hits one writable register.
    virtual bool writableRegister(uint32_t address, uint32_t length) const;
    bool acceptsTask(uint8_t task) const;

private:
    uint16_t type_;
    uint8_t access_ = 0;
    std::vector<uint8_t> tasks_{0, 1};
    std::vector<uint8_t> pending_;  // class-0 register write in progress
    int64_t clockOffset_ = 0;       // device clock minus the simulator's calendar, seconds
    uint32_t resets_ = 0;
    bool serialGiven_ = false;
    std::vector<std::pair<uint8_t, uint8_t>> commands_;
    // models/bootloader.cpp
    char startBootloader();
    void resetBootloader();
    PcbBootloader boot_;
    bool bootPending_ = false;
};

class KorvexRtt : public RttDevice {
public:
    // type: 5 K40D (target 1 and its units), 6 K40A (target 0).
    KorvexRtt(std::string model, uint16_t type);

    uint16_t deviceType() const { return type_; }
    uint8_t mainTarget() const { return type_ == 5 ? 1 : 0; }
    std::string name(uint8_t target) const;
    std::vector<uint8_t> units() const;
    void finishConfiguration();

    bool setOption(const std::string &key, const std::string &value) override;

protected:
    char writeRegisters(uint8_t target, uint16_t address, std::span<const uint8_t> data) override;

private:
    void writeIdentity(uint8_t target, uint8_t type, const std::string &serial, const std::string &name);
    uint16_t type_;
    uint8_t unitType_ = 6;
    bool serialGiven_ = false;
};

}  // namespace sim
