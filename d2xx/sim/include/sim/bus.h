#pragma once
// The virtual USB bus: the attached devices, the open D2XX handles, the clock and the wire
// trace. There is one bus per process (bus()); the D2XX functions of the simulated driver work
// on it, and tests set it up through this class or through the SIM_ control calls.
//
// Time model: a byte on the wire costs (1 start + data + parity + stop) bits at the line's speed
// (10 bits for 8N1). FT_Write moves the clock to the moment its last byte has reached the device;
// answer bytes arrive one after another at the device's speed and reach the host in the bridge's
// USB packets (Device::latencyTimerMs); FT_Read returns once the
// requested count has arrived or the read time-out has passed, by moving the clock, never by
// waiting; FT_GetStatus counts what has arrived by now and costs pollCostUs() of time.
//
// Unplugged devices: every call on a handle opened before the unplug answers FT_IO_ERROR
// (FT_Close answers FT_OK and frees the handle); the device is no longer listed.
//
// Thread safety: every member locks the bus mutex (recursive, so device hooks may call back).
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ftd2xx.h"
#include "sim/device.h"
#include "sim/trace.h"
#include "sim/virtual_clock.h"

namespace sim {

class Bus {
public:
    static constexpr uint32_t kDefaultLibraryVersion = 0x00030115;

    Bus();
    ~Bus();

    std::recursive_mutex &mutex() { return mutex_; }
    VirtualClock &clock() { return clock_; }

    // Unplugs and forgets every device (saving memory files), closes all handles, clears the
    // trace, sets the clock back to 0 and the settings to their defaults.
    void reset();

    // ---- devices ----
    // Plugs a device in; returns its id (> 0). A device with a memory file loads it now; a
    // memory file that exists but cannot be read refuses the attach (0, reason in error), so
    // that a later save never replaces it with an empty memory.
    int32_t attach(std::shared_ptr<Device> device, std::string *error = nullptr);
    // Creates a device of a registered model and plugs it in; 0 (with error) on failure.
    int32_t attachModel(const DeviceParams &params, std::string *error = nullptr);
    bool unplug(int32_t id);  // the device keeps its memory and can be plugged in again
    bool replug(int32_t id);
    bool remove(int32_t id);  // unplug and forget
    std::shared_ptr<Device> device(int32_t id) const;
    int32_t findByLocation(uint32_t location) const;  // attached devices only; 0 if none
    std::vector<int32_t> deviceIds() const;           // attached, in bus order
    bool saveMemory(int32_t id);                      // to the device's memory file

    // Memory of a device, under the lock.
    bool setMemory(int32_t id, uint32_t space, uint32_t address, const std::vector<uint8_t> &data);
    std::vector<uint8_t> memory(int32_t id, uint32_t space, uint32_t address, size_t length) const;

    // ---- trace ----
    std::vector<TraceEntry> trace(int32_t device = 0) const;  // ordered by time; 0 = all devices
    std::vector<uint8_t> traceBytes(Dir dir, int32_t device = 0) const;
    std::vector<HostChunk> hostWrites(int32_t device = 0) const;
    std::vector<HostChunk> hostReads(int32_t device = 0) const;
    void clearTrace();
    void setTraceEnabled(bool on);       // also stops recording host chunks
    void setTraceLimit(size_t entries);  // bytes beyond the limit are not recorded

    // ---- settings ----
    void setLibraryVersion(uint32_t v);
    uint32_t libraryVersion() const;
    void setPollCostUs(uint32_t us);
    uint32_t pollCostUs() const;

    // Runs once before the first call of any exported function (the shared driver installs its
    // autoload of the config file here).
    using FirstCallHook = void (*)(Bus &);
    static void setFirstCallHook(FirstCallHook hook);
    void firstCall();

    // ---- the D2XX functions ----
    FT_STATUS createDeviceInfoList(DWORD *count);
    FT_STATUS getDeviceInfoDetail(DWORD index, DWORD *flags, DWORD *type, DWORD *id, DWORD *location,
                                  void *serial, void *description, FT_HANDLE *handle);
    FT_STATUS openEx(void *arg, DWORD flags, FT_HANDLE *handle);
    FT_STATUS close(FT_HANDLE handle);
    FT_STATUS setDataCharacteristics(FT_HANDLE handle, UCHAR wordLength, UCHAR stopBits, UCHAR parity);
    FT_STATUS setFlowControl(FT_HANDLE handle, USHORT flow, UCHAR xon, UCHAR xoff);
    FT_STATUS setTimeouts(FT_HANDLE handle, ULONG readMs, ULONG writeMs);
    FT_STATUS setBaudRate(FT_HANDLE handle, ULONG baud);
    FT_STATUS write(FT_HANDLE handle, const void *data, DWORD length, DWORD *written);
    FT_STATUS read(FT_HANDLE handle, void *buffer, DWORD length, DWORD *got);
    FT_STATUS getStatus(FT_HANDLE handle, DWORD *rx, DWORD *tx, DWORD *events);
    FT_STATUS purge(FT_HANDLE handle, ULONG mask);
    FT_STATUS getLibraryVersion(DWORD *version);

    // ---- used by Device ----
    void deviceSend(Device &d, const uint8_t *data, size_t length);
    void deviceCancel(Device &d);
    void deviceUnplug(Device &d);

private:
    struct RxByte {
        uint64_t arrivalUs;  // handed to the host by the bridge
        uint8_t value;
        uint32_t baud;    // speed the device sent it at
        uint64_t wireUs;  // fully sent by the device
    };
    struct Port {
        uintptr_t handle = 0;
        std::shared_ptr<Device> device;
        uint64_t epoch = 0;
        uint32_t baud = 9600;
        uint8_t wordLength = 8, stopBits = 0, parity = 0;
        uint16_t flow = 0;
        uint32_t readTimeoutMs = 0, writeTimeoutMs = 0;
        uint64_t txFreeUs = 0;
        std::deque<RxByte> rx;
    };
    struct ListEntry {
        uint32_t flags, type, id, location;
        std::string serial, description;
        uintptr_t handle;
    };

    Port *port(FT_HANDLE h);
    // FT_OK, FT_INVALID_HANDLE or FT_IO_ERROR (device gone); sets p.
    FT_STATUS usablePort(FT_HANDLE h, Port *&p);
    Port *openPortOf(const Device &d);
    // When the bridge hands the host a byte that reached it at wireUs (the USB packet rule).
    uint64_t bridgeDelivery(Device &d, Port &p, uint64_t wireUs);
    bool understands(const Port &p, uint32_t deviceBaud) const;
    static uint32_t bitsPerByte(const Port &p);
    void processPendingUnplugs();
    void doUnplug(Device &d);
    void record(uint64_t t, int32_t device, Dir dir, uint8_t value);
    void sortTrace() const;
    void saveIfDirty(Device &d);

    mutable std::recursive_mutex mutex_;
    VirtualClock clock_;
    std::vector<std::shared_ptr<Device>> devices_;  // every known device, attached or not
    std::map<uintptr_t, Port> ports_;
    std::vector<ListEntry> list_;
    uintptr_t nextHandle_ = 0x1001;
    int32_t nextId_ = 1;
    uint64_t nextEpoch_ = 1;
    mutable std::vector<TraceEntry> trace_;
    mutable size_t sortedPrefix_ = 0;  // trace_[0, sortedPrefix_) is in time order
    bool traceEnabled_ = true;
    size_t traceLimit_ = 16u << 20;
    std::vector<HostChunk> writes_, reads_;
    uint32_t libraryVersion_ = kDefaultLibraryVersion;
    uint32_t pollCostUs_ = 10;
    bool firstCallDone_ = false;
};

Bus &bus();

}  // namespace sim
