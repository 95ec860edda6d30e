#pragma once
// The base of every simulated device on the virtual USB bus. A device hears the host's bytes one
// at a time (receive), at the time each byte has fully arrived (now()), and answers by send().
// The bus turns answers into wire time at the device's own speed, applies injected faults and
// records everything in the trace.
//
// A device only understands the host when the host's port runs at the device's speed (baud(),
// within 3 %) with 8 data bits, 1 stop bit and no parity; every other byte reaches it as
// receiveGarbage(). Models change their speed with setBaud() (a bootloader mode at 250000, say).
//
// All hooks run with the bus lock held; they must not block.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/faults.h"
#include "sim/memory.h"

namespace sim {

class Bus;

// What FT_GetDeviceInfoDetail reports of the device's USB bridge.
struct UsbInfo {
    std::string description;  // Windows-1252 bytes, at most 63 reach the host
    std::string serial;       // at most 15 reach the host
    uint32_t locationId = 0;
    uint32_t flags = 0;        // the bus adds bit 0 (opened) itself
    uint32_t type = 5;         // FT232R
    uint32_t id = 0x04036001;  // vendor id << 16 | product id
};

// How a device is declared (config file line, SIM_Attach, Bus::attachModel).
struct DeviceParams {
    std::string model;
    std::string description;
    std::string serial;
    uint32_t location = 0;
    std::string memoryFile;  // loaded at attach when present, saved when the device goes away
    std::vector<std::pair<std::string, std::string>> options;  // handed to setOption in order
};

class Device {
public:
    explicit Device(std::string model);
    virtual ~Device();
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;

    const std::string &model() const { return model_; }
    int32_t id() const { return id_; }
    bool attached() const { return attached_; }
    UsbInfo &usb() { return usb_; }
    const UsbInfo &usb() const { return usb_; }

    // The speed the device speaks and understands now.
    uint32_t baud() const { return baud_; }
    void setBaud(uint32_t baud) { baud_ = baud; }
    // Time from a byte's arrival to the start of the device's answer.
    uint32_t latencyUs() const { return latencyUs_; }
    void setLatencyUs(uint32_t us) { latencyUs_ = us; }
    // A pause longer than this between two host bytes makes the engines drop a half-received
    // frame and wait for a new one.
    uint64_t frameGapUs() const { return frameGapUs_; }
    void setFrameGapUs(uint64_t us) { frameGapUs_ = us; }
    // The USB bridge's latency timer: the bridge hands the host what the device sent in USB
    // packets of up to 62 bytes; a packet goes when it is full, a shorter one when the timer runs
    // out (it restarts with every packet sent, and runs out every period while the bridge is
    // idle). 16 ms by default, as on the bridge; 1-255 ms. 0 leaves the bridge out (every byte
    // reaches the host as it arrives), for tests of the wire itself.
    uint32_t latencyTimerMs() const { return latencyTimerMs_; }
    void setLatencyTimerMs(uint32_t ms) { latencyTimerMs_ = ms; }
    static constexpr uint32_t kUsbPacketBytes = 62;

    MemoryBank &memory() { return memory_; }
    const MemoryBank &memory() const { return memory_; }
    FaultPlan &faults() { return faults_; }

    // Applies description, serial, location, memory file and options. Returns false (with a
    // reason in error) on an unknown option or a bad value.
    bool configure(const DeviceParams &p, std::string *error = nullptr);
    // Options the base knows: "baud", "latency-us", "frame-gap-us", "description", "serial",
    // "location", "usb-type", "usb-id", "usb-flags", "latency-timer-ms". Models extend this
    // (call the base last).
    virtual bool setOption(const std::string &key, const std::string &value);

    // Persistence of the device's state; the default is the memory bank.
    virtual void save(std::ostream &out) const;
    virtual bool load(std::istream &in);
    bool saveFile(const std::string &path) const;
    bool loadFile(const std::string &path);
    const std::string &memoryFile() const { return memoryFile_; }
    void setMemoryFile(const std::string &path) { memoryFile_ = path; }

    // ---- hooks the bus calls ----
    virtual void receive(uint8_t byte) = 0;
    virtual void receiveGarbage() {}
    // Plugged in (first attach or again after an unplug): start from a clean protocol state.
    virtual void plugged() {}
    virtual void unplugged() {}

protected:
    uint64_t now() const { return eventUs_; }
    void send(const uint8_t *data, size_t length);
    void send(const std::vector<uint8_t> &data) { send(data.data(), data.size()); }
    void send(std::initializer_list<uint8_t> bytes) { send(bytes.begin(), bytes.size()); }
    void send(uint8_t byte) { send(&byte, 1); }
    // Abandons every answer byte the host has not received by now().
    void cancelOutput();
    // When the last answer byte scheduled so far has fully left the device.
    uint64_t outputBusyUntil() const { return lineFreeUs_; }
    // Request faults, for the engines: consume one stall / one status override.
    bool takeStall() { return faults_.takeStall(); }
    int takeStatus(StatusPoint p) { return faults_.takeStatus(p); }
    void markDirty() { memory_.setDirty(true); }
    // Pulls the device's plug at the current event time (a model that re-enumerates).
    void unplugSelf();

private:
    friend class Bus;
    std::string model_;
    UsbInfo usb_;
    uint32_t baud_ = 500000;
    uint32_t latencyUs_ = 10;
    uint64_t frameGapUs_ = 250000;
    uint32_t latencyTimerMs_ = 16;
    MemoryBank memory_;
    FaultPlan faults_;
    std::string memoryFile_;
    // Bus bookkeeping.
    Bus *bus_ = nullptr;
    int32_t id_ = 0;
    bool attached_ = false;
    uint64_t epoch_ = 0;
    uint64_t eventUs_ = 0;
    uint64_t lineFreeUs_ = 0;
    uint64_t unplugAtUs_ = UINT64_MAX;
    // The bridge: when its latency timer last restarted, and the packet it is filling.
    uint64_t usbTimerBaseUs_ = 0;
    uint32_t packetBytes_ = 0;
    uint64_t packetDueUs_ = 0;
};

}  // namespace sim
