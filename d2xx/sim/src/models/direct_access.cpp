// The devices the workbench drives without the device library: the micro model "microKORVEX",
// the NF-wave device "NFW-K50" and the palette devices "QRM-A1" and "QRM-B2". They share one
// small command protocol at 57600 baud:
//
//   host:   "i", command, value (LE32), checksum            (7 bytes)
//   device: 1, 1, command                                   (acknowledge)
//           1, 1, data..., checksum                         (data answer)
//   checksum: c = 0; per byte x: c ^= x, c = rotl1(c), c ^= x; at the end c = rotl1(c)
//
// Commands: 1 read mode, 2 set mode (mode | p1 << 8 | p2 << 16; mode 255 keeps the mode and takes
// the parameters), 3 read global data (2 bytes at index), 4 write global byte (index | value << 8),
// 5 read information (4 bytes at index), 6 write information byte, 0x10/0x40 read a 512-byte
// block of MMA area 2/1 (acknowledge, then 1, 1, 512 bytes, checksum), 0x11/0x41 write one
// (acknowledge, host sends 512 bytes and their checksum, acknowledge), 0x30 finish a palette
// transfer (palette models only). A request the device refuses (unknown command, address not a
// block start or outside the area, a write outside an open transfer, a bad block checksum) is
// answered 1, 0, command. A frame with a bad checksum gets no answer.
//
// Global data 1 is the control byte. On the battery models (micro and palette) the host's write
// is a command: bit 0 opens a transfer, bit 1 closes it, bit 2 starts charging (palette models in
// the programming menu, mode 0: shows the test colour of globals 2-4 instead), bit 3 stops
// charging, bit 5 / bit 6 switch the key beep on / off (micro firmware 1.01.351 and newer). What
// the host reads back is the state: bit 4 while charging, bit 7 while the beep is on. Global word
// 10 is the battery measurement (volts = word x 3 x 66 / 56 / 1024); it rises while charging
// and the charge ends by itself at the full voltage. On the NFW-K50 global data is plain storage;
// globals 2-8 hold the NF-wave program, and in the measuring modes 5 and 10 bit 0 of global 10
// marks a valid reading of global 11 (value) and word 23 (bio value).
//
// Memory bank spaces (SIM_GetMemory / SIM_SetMemory; kept in the memory file):
//   1 MMA area 1 (palette block at 0), 2 MMA area 2 (sequence image from 512), 3 global data,
//   5 information values (serial 0x10-0x17, firmware major 0x22, minor 0x23, build 0x24 LE16),
//   0 the device's state as the host cannot read it: 0 mode, 1 p1, 2 p2, 3 transfer open,
//     4 palette transfers finished, 5 transfers closed, 6 test colour shown, 7-9 its red, green,
//     blue.
//
// Options: kind (micro, nfw, qrm-a1, qrm-b2; default from the description), firmware
// ("1.01.351"), device-serial (8 characters), mode (power-on mode), mode-lock (1: mode changes are
// acknowledged but not taken), battery (volts of the reading), battery-full (volts at which a
// charge ends; default 2.22 on firmware 1.01.351 and newer, 2.41 before), charge-rate (volts per
// minute), charging (0/1), beep (0/1), bio-word, bio-value (the NFW-K50's reading), bad-writes
// (the next N block writes store damaged data, so that the read-back differs).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/checksum.h"
#include "sim/device.h"
#include "sim/models.h"
#include "util.h"

namespace sim {

namespace {

constexpr uint32_t kDirectBaud = 57600;
constexpr size_t kBlock = 512;
constexpr uint32_t kSpaceState = 0, kSpaceArea1 = 1, kSpaceArea2 = 2, kSpaceGlobal = 3, kSpaceInfo = 5;
constexpr uint32_t kAreaSize = 0x10000;

constexpr uint8_t kCtlOpen = 0x01, kCtlClose = 0x02, kCtlStart = 0x04, kCtlStop = 0x08, kCtlCharging = 0x10,
                  kCtlBeepOn = 0x20, kCtlBeepOff = 0x40, kCtlBeepIsOn = 0x80;

// The device firmware's own checksum routine.
uint8_t rotXor(const uint8_t *p, size_t n) {
    uint8_t c = 0;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        c = uint8_t((c << 1) | (c >> 7));
        c ^= p[i];
    }
    return uint8_t((c << 1) | (c >> 7));
}

enum class Kind { Micro, Nfw, QrmA1, QrmB2 };

bool kindFromName(const std::string &s, Kind &k) {
    if (s == "micro" || s == "microKORVEX")
        k = Kind::Micro;
    else if (s == "nfw" || s == "NFW-K50")
        k = Kind::Nfw;
    else if (s == "qrm-a1" || s == "QRM-A1")
        k = Kind::QrmA1;
    else if (s == "qrm-b2" || s == "QRM-B2")
        k = Kind::QrmB2;
    else
        return false;
    return true;
}

class DirectAccessDevice final : public Device {
public:
    DirectAccessDevice() : Device("direct") {
        setBaud(kDirectBaud);
        memory().define(kSpaceState, 16);
        memory().define(kSpaceArea1, kAreaSize);
        memory().define(kSpaceArea2, kAreaSize);
        memory().define(kSpaceGlobal, 256);
        memory().define(kSpaceInfo, 256);
        setSerial("MK000001");
        setFirmware(1, 1, 351);
    }

    bool setOption(const std::string &key, const std::string &value) override {
        uint64_t v = 0;
        double f = 0;
        if (key == "kind") {
            if (!kindFromName(value, kind_)) return false;
            kindSet_ = true;
            applyDefaults();
            return true;
        }
        if (key == "firmware") {
            int ma = 0, mi = 0, bu = 0, used = 0;
            if (std::sscanf(value.c_str(), "%d.%d.%d%n", &ma, &mi, &bu, &used) != 3 ||
                size_t(used) != value.size() || ma < 0 || ma > 255 || mi < 0 || mi > 255 || bu < 0 ||
                bu > 0xFFFF)
                return false;
            setFirmware(uint8_t(ma), uint8_t(mi), uint16_t(bu));
            applyDefaults();
            return true;
        }
        if (key == "device-serial") {
            if (value.size() > 8) return false;
            setSerial(value);
            return true;
        }
        if (key == "mode" || key == "mode-lock" || key == "charging" || key == "beep" || key == "bio-word" ||
            key == "bio-value" || key == "bad-writes") {
            if (!detail::parseUint(value, v)) return false;
            if (key == "mode") {
                if (v > 255) return false;
                powerOnMode_ = int(v);
                setState(0, uint8_t(v));
            } else if (key == "mode-lock") {
                modeLocked_ = v != 0;
            } else if (key == "charging") {
                setControlBit(kCtlCharging, v != 0);
                chargeFromUs_ = UINT64_MAX;
            } else if (key == "beep") {
                setControlBit(kCtlBeepIsOn, v != 0);
                beepSet_ = true;
            } else if (key == "bio-word") {
                if (v > 0xFFFF) return false;
                uint8_t w[2];
                common::putLe16(w, uint16_t(v));
                globals().write(23, w, 2);
            } else if (key == "bio-value") {
                if (v > 255) return false;
                uint8_t b = uint8_t(v);
                globals().write(11, &b, 1);
            } else {
                badWrites_ = uint32_t(v);
            }
            return true;
        }
        if (key == "battery" || key == "battery-full" || key == "charge-rate") {
            if (!detail::parseDouble(value, f) || f < 0 || f > 10) return false;
            if (key == "battery") {
                voltage_ = f;
                chargeFromUs_ = UINT64_MAX;
            } else if (key == "battery-full") {
                fullV_ = f;
            } else {
                ratePerMin_ = f;
            }
            return true;
        }
        return Device::setOption(key, value);
    }

    // Defaults that follow from the kind and the firmware, once all options are in.
    void settle() {
        if (!kindSet_) kindFromName(usb().description, kind_);
        applyDefaults();
        storeBatteryWord();
        plugged();
    }

    void plugged() override {
        collecting_ = Collect::Frame;
        have_ = 0;
        anyByte_ = false;
        chargeFromUs_ = UINT64_MAX;
        setState(0, powerOnModeNow());
        setState(1, 0);
        setState(2, 0);
        setState(3, 0);
        setState(6, 0);
    }

    void receiveGarbage() override {
        collecting_ = Collect::Frame;
        have_ = 0;
        lastByteUs_ = now();
        anyByte_ = true;
    }

    void receive(uint8_t b) override {
        const uint64_t t = now();
        if (anyByte_ && t - lastByteUs_ > frameGapUs()) {
            collecting_ = Collect::Frame;
            have_ = 0;
        }
        lastByteUs_ = t;
        anyByte_ = true;
        if (collecting_ == Collect::Block) {
            block_[have_++] = b;
            if (have_ == kBlock + 1) {
                collecting_ = Collect::Frame;
                have_ = 0;
                finishBlockWrite();
            }
            return;
        }
        if (have_ == 0 && b != 0x69) return;  // wait for the start of a frame
        frame_[have_++] = b;
        if (have_ == sizeof frame_) {
            have_ = 0;
            handleFrame();
        }
    }

private:
    enum class Collect { Frame, Block };

    void applyDefaults() {
        if (!beepSet_) setControlBit(kCtlBeepIsOn, beepSupported());
        if (powerOnMode_ < 0) setState(0, powerOnModeNow());
    }
    uint8_t powerOnModeNow() const {
        return uint8_t(powerOnMode_ >= 0 ? powerOnMode_ : (kind_ == Kind::Nfw ? 1 : 2));
    }

    SparseMemory &globals() { return memory().space(kSpaceGlobal); }
    SparseMemory &info() { return memory().space(kSpaceInfo); }
    uint8_t state(uint32_t at) { return memory().space(kSpaceState).at(at); }
    void setState(uint32_t at, uint8_t v) { memory().space(kSpaceState).write(at, &v, 1); }
    uint8_t control() { return globals().at(1); }
    void setControl(uint8_t v) {
        globals().write(1, &v, 1);
        markDirty();
    }
    void setControlBit(uint8_t bit, bool on) {
        setControl(uint8_t(on ? (control() | bit) : (control() & ~bit)));
    }
    bool batteryModel() const { return kind_ != Kind::Nfw; }
    bool paletteModel() const { return kind_ == Kind::QrmA1 || kind_ == Kind::QrmB2; }

    void setSerial(const std::string &s) {
        uint8_t b[8] = {};
        for (size_t i = 0; i < s.size() && i < 8; ++i) b[i] = uint8_t(s[i]);
        info().write(0x10, b, 8);
    }
    void setFirmware(uint8_t major, uint8_t minor, uint16_t build) {
        uint8_t b[4] = {major, minor, uint8_t(build), uint8_t(build >> 8)};
        info().write(0x22, b, 4);
    }
    uint32_t firmwareNumber() {
        char digits[32];
        std::snprintf(digits, sizeof digits, "%u%02u%u", unsigned(info().at(0x22)), unsigned(info().at(0x23)),
                      unsigned(info().at(0x24) | info().at(0x25) << 8));
        return uint32_t(std::strtoul(digits, nullptr, 10));
    }
    bool newFirmware() { return firmwareNumber() >= 101351; }
    bool beepSupported() { return kind_ == Kind::Micro && newFirmware(); }
    double fullVoltage() { return fullV_ >= 0 ? fullV_ : (newFirmware() ? 2.22 : 2.41); }

    // Brings the battery up to now(): a running charge raises the voltage and ends at full.
    void updateBattery() {
        if (!batteryModel()) return;
        if (!(control() & kCtlCharging)) {
            chargeFromUs_ = UINT64_MAX;
            storeBatteryWord();
            return;
        }
        const uint64_t t = now();
        if (chargeFromUs_ == UINT64_MAX) {
            chargeFromUs_ = t;
            chargeFromV_ = voltage_;
        }
        voltage_ = chargeFromV_ + ratePerMin_ * double(t - chargeFromUs_) / 60e6;
        if (voltage_ >= fullVoltage()) {
            voltage_ = std::max(fullVoltage(), chargeFromV_);
            setControlBit(kCtlCharging, false);
            chargeFromUs_ = UINT64_MAX;
        }
        storeBatteryWord();
    }
    void storeBatteryWord() {
        const long raw = std::lround(voltage_ * 1024.0 * 56.0 / (3.0 * 66.0));
        uint8_t w[2];
        common::putLe16(w, uint16_t(std::clamp(raw, 0L, 0x7FFFL)));
        globals().write(10, w, 2);
    }

    void ack(uint8_t command, StatusPoint point = StatusPoint::Request) {
        int o = takeStatus(point);
        send({1, uint8_t(o >= 0 ? o : 1), command});
    }
    void refuse(uint8_t command) { send({1, 0, command}); }
    void dataAnswer(const uint8_t *data, size_t n, StatusPoint point = StatusPoint::Request) {
        std::vector<uint8_t> out{1, 1};
        int o = takeStatus(point);
        if (o >= 0) out[1] = uint8_t(o);
        out.insert(out.end(), data, data + n);
        out.push_back(rotXor(out.data(), out.size()));
        send(out);
    }

    void handleFrame() {
        if (rotXor(frame_, 6) != frame_[6]) return;  // spoilt frame: no answer
        if (takeStall()) return;
        const uint8_t command = frame_[1];
        const uint32_t value = common::le32(frame_ + 2);
        const uint8_t index = uint8_t(value);
        const uint8_t arg = uint8_t(value >> 8);
        switch (command) {
            case 0x01: {
                uint8_t m = state(0);
                dataAnswer(&m, 1);
                return;
            }
            case 0x02:
                setMode(uint8_t(value), arg, uint8_t(value >> 16));
                ack(command);
                return;
            case 0x03: {
                if (value > 0xFF) return refuse(command);
                if (index == 1 || index == 10) updateBattery();
                if (kind_ == Kind::Nfw) updateMeasurement();
                uint8_t d[2] = {globals().at(index), index < 255 ? globals().at(index + 1u) : uint8_t(0)};
                dataAnswer(d, 2);
                return;
            }
            case 0x04:
                if (value > 0xFFFF) return refuse(command);
                if (index == 1 && batteryModel())
                    controlWrite(arg);
                else {
                    globals().write(index, &arg, 1);
                    markDirty();
                }
                ack(command);
                return;
            case 0x05: {
                if (value > 0xFF) return refuse(command);
                uint8_t d[4];
                for (unsigned i = 0; i < 4; ++i) d[i] = index + i < 256 ? info().at(index + i) : 0;
                dataAnswer(d, 4);
                return;
            }
            case 0x06:
                if (value > 0xFFFF) return refuse(command);
                info().write(index, &arg, 1);
                markDirty();
                ack(command);
                return;
            case 0x10:
            case 0x40: {
                const uint32_t space = command == 0x40 ? kSpaceArea1 : kSpaceArea2;
                if (!blockAddressOk(value)) return refuse(command);
                ack(command);
                uint8_t data[kBlock];
                memory().space(space).read(value, data, kBlock);
                dataAnswer(data, kBlock, StatusPoint::ReadBlock);
                return;
            }
            case 0x11:
            case 0x41:
                if (!blockAddressOk(value) || !state(3)) return refuse(command);
                blockSpace_ = command == 0x41 ? kSpaceArea1 : kSpaceArea2;
                blockAddress_ = value;
                blockCommand_ = command;
                collecting_ = Collect::Block;
                have_ = 0;
                ack(command);
                return;
            case 0x30:
                if (!paletteModel()) return refuse(command);
                setState(4, uint8_t(state(4) + 1));
                ack(command);
                return;
            default:
                refuse(command);
                return;
        }
    }

    static bool blockAddressOk(uint32_t address) {
        return address % kBlock == 0 && address + kBlock <= kAreaSize;
    }

    void finishBlockWrite() {
        if (rotXor(block_, kBlock) != block_[kBlock]) return refuse(blockCommand_);
        if (badWrites_ > 0) {
            --badWrites_;
            block_[kBlock / 2] ^= 0x5A;  // a cell that does not keep what it was given
        }
        memory().space(blockSpace_).write(blockAddress_, block_, kBlock);
        markDirty();
        ack(blockCommand_, StatusPoint::WriteFinal);
    }

    bool modeKnown(uint8_t mode) const { return kind_ == Kind::Nfw ? mode <= 10 : mode <= 3; }

    void setMode(uint8_t mode, uint8_t p1, uint8_t p2) {
        if (mode != 255) {
            if (modeLocked_ || !modeKnown(mode)) return;
            setState(0, mode);
        }
        setState(1, p1);
        setState(2, p2);
    }

    void controlWrite(uint8_t v) {
        uint8_t c = uint8_t(control() & (kCtlCharging | kCtlBeepIsOn));
        setControl(c);
        if (v & kCtlOpen) setState(3, 1);
        if ((v & kCtlClose) && state(3)) {
            setState(3, 0);
            setState(5, uint8_t(state(5) + 1));
        }
        if (v & kCtlStart) {
            if (paletteModel() && state(0) == 0) {
                setState(6, 1);
                setState(7, globals().at(2));
                setState(8, globals().at(3));
                setState(9, globals().at(4));
            } else {
                updateBattery();
                setControlBit(kCtlCharging, true);
                chargeFromUs_ = UINT64_MAX;
                updateBattery();  // starts the clock of the charge (and ends it when already full)
            }
        }
        if (v & kCtlStop) {
            updateBattery();
            setControlBit(kCtlCharging, false);
            chargeFromUs_ = UINT64_MAX;
        }
        if (beepSupported()) {
            if (v & kCtlBeepOn) setControlBit(kCtlBeepIsOn, true);
            if (v & kCtlBeepOff) setControlBit(kCtlBeepIsOn, false);
        }
    }

    void updateMeasurement() {
        const uint8_t mode = state(0);
        uint8_t status = globals().at(10);
        status = uint8_t((mode == 5 || mode == 10) ? (status | 1) : (status & ~1));
        globals().write(10, &status, 1);
    }

    Kind kind_ = Kind::Micro;
    bool kindSet_ = false;
    int powerOnMode_ = -1;  // -1: the kind's own (1 on the NFW-K50, 2 on the others)
    bool beepSet_ = false;
    bool modeLocked_ = false;
    double voltage_ = 2.1;
    double fullV_ = -1;
    double ratePerMin_ = 0.01;
    uint64_t chargeFromUs_ = UINT64_MAX;
    double chargeFromV_ = 0;
    uint32_t badWrites_ = 0;

    Collect collecting_ = Collect::Frame;
    uint8_t frame_[7] = {};
    uint8_t block_[kBlock + 1] = {};
    size_t have_ = 0;
    uint32_t blockSpace_ = kSpaceArea2;
    uint32_t blockAddress_ = 0;
    uint8_t blockCommand_ = 0;
    uint64_t lastByteUs_ = 0;
    bool anyByte_ = false;
};

}  // namespace

std::shared_ptr<Device> makeDirectAccess(const DeviceParams &params) {
    auto d = std::make_shared<DirectAccessDevice>();
    if (!d->configure(params)) return nullptr;
    d->settle();
    return d;
}

}  // namespace sim
