// The SIM_ control calls: C wrappers over the bus for tests that load the driver with dlopen.
#include <cstring>
#include <filesystem>

#include "sim/bus.h"
#include "sim/config.h"
#include "sim/sim_control.h"

namespace {

// One text per thread, so a failure on one thread does not overwrite what another is about to
// read.
thread_local std::string gLastError;

// Entry step of the control calls. It clears the error text, so a message lasts only until the
// next such call on the same thread.
sim::Bus &b() {
    sim::Bus &bus = sim::bus();
    bus.firstCall();
    gLastError.clear();
    return bus;
}

// Returns 0 so that a call can end with "return fail(...)". Calls where 0 is a valid result ignore
// that value and return -1 themselves.
int32_t fail(const std::string &why) {
    gLastError = why;
    return 0;
}

// Callers hold the bus mutex while they look up and use the device. The shared_ptr keeps the
// object alive for as long as they work on it.
std::shared_ptr<sim::Device> dev(sim::Bus &bus, int32_t id) {
    auto d = bus.device(id);
    if (!d) gLastError = "no device with id " + std::to_string(id);
    return d;
}

// Accepts the whole span between the two constants, ends included. Callers check this before
// casting the number to sim::ByteFault.
bool validKind(int32_t kind) {
    return kind >= SIM_FAULT_DROP && kind <= SIM_FAULT_DELAY;
}

}  // namespace

extern "C" {

int32_t SIM_Reset(void) {
    b().reset();
    return 1;
}

// Returns the number of devices attached, so 0 is a success for a file without device lines;
// failure is -1.
int32_t SIM_LoadConfig(const char *path) {
    sim::Bus &bus = b();
    if (!path) {
        fail("no path");
        return -1;
    }
    std::string err;
    int n = sim::loadConfig(bus, path, &err);
    if (n < 0) gLastError = err;
    return n;
}

// Does not go through b(), which would clear the text before it is returned. The pointer refers to
// this thread's string, so a caller must copy the text before making another control call.
const char *SIM_GetLastError(void) {
    return gLastError.c_str();
}

int32_t SIM_Attach(const char *model, const char *description, uint32_t location, const char *serial) {
    sim::Bus &bus = b();
    if (!model) return fail("no model");
    sim::DeviceParams p;
    p.model = model;
    // Null becomes an empty string, which Device::configure takes as "keep the model's own value".
    p.description = description ? description : "";
    p.serial = serial ? serial : "";
    p.location = location;
    std::string err;
    int32_t id = bus.attachModel(p, &err);
    if (id == 0) return fail(err);
    return id;
}

int32_t SIM_SetOption(int32_t device, const char *key, const char *value) {
    sim::Bus &bus = b();
    if (!key || !value) return fail("no key or value");
    // The lock covers both the lookup and the change, so they act as one step for others that take
    // this mutex.
    std::lock_guard lk(bus.mutex());
    auto d = dev(bus, device);
    if (!d) return 0;
    if (!d->setOption(key, value))
        return fail(std::string("unknown option or bad value: ") + key + "=" + value);
    return 1;
}

int32_t SIM_Unplug(int32_t device) {
    // The condition runs first, so b() has already cleared the old error by the time fail stores
    // the new one.
    return b().unplug(device) ? 1 : fail("not an attached device");
}
int32_t SIM_Replug(int32_t device) {
    return b().replug(device) ? 1 : fail("not an unplugged device");
}
int32_t SIM_Remove(int32_t device) {
    return b().remove(device) ? 1 : fail("no such device");
}
// Passes the bus result on as it is and sets no error text when the search finds nothing.
int32_t SIM_FindDevice(uint32_t location) {
    return b().findByLocation(location);
}
void SIM_SetLibraryVersion(uint32_t version) {
    b().setLibraryVersion(version);
}

int32_t SIM_SetMemory(int32_t device, uint32_t space, uint32_t address, const uint8_t *data,
                      uint32_t length) {
    sim::Bus &bus = b();
    if (!data && length) return fail("no data");
    // Null data gets this far only with length 0, which makes an empty vector. The bus does the
    // range check, and this call takes no lock of its own.
    std::vector<uint8_t> v(data, data + length);
    return bus.setMemory(device, space, address, v) ? 1 : fail("no such device or range outside the space");
}

int32_t SIM_GetMemory(int32_t device, uint32_t space, uint32_t address, uint8_t *out, uint32_t length) {
    sim::Bus &bus = b();
    if (!out && length) return fail("no buffer");
    std::lock_guard lk(bus.mutex());
    auto d = dev(bus, device);
    if (!d) return 0;
    const sim::SparseMemory *m = d->memory().find(space);
    // The range is checked before the read, so the caller's buffer stays untouched on failure.
    if (!m || !m->contains(address, length)) return fail("range outside the space");
    m->read(address, out, length);
    return 1;
}

// A path with no file behind it is accepted and only remembered. An existing file is loaded first,
// and the device takes over the path only if that works.
int32_t SIM_SetMemoryFile(int32_t device, const char *path) {
    sim::Bus &bus = b();
    if (!path) return fail("no path");
    std::lock_guard lk(bus.mutex());
    auto d = dev(bus, device);
    if (!d) return 0;
    // A file that exists but cannot be read is not taken: saving would destroy it.
    if (std::filesystem::exists(path) && !d->loadFile(path))
        return fail(std::string("damaged memory file: ") + path);
    d->setMemoryFile(path);
    return 1;
}

// Writes a copy to the given path; the path set by SIM_SetMemoryFile stays as it was.
int32_t SIM_SaveMemory(int32_t device, const char *path) {
    sim::Bus &bus = b();
    if (!path) return fail("no path");
    std::lock_guard lk(bus.mutex());
    auto d = dev(bus, device);
    if (!d) return 0;
    return d->saveFile(path) ? 1 : fail(std::string("cannot write ") + path);
}

int32_t SIM_LoadMemory(int32_t device, const char *path) {
    sim::Bus &bus = b();
    if (!path) return fail("no path");
    std::lock_guard lk(bus.mutex());
    auto d = dev(bus, device);
    if (!d) return 0;
    return d->loadFile(path) ? 1 : fail(std::string("cannot read memory file ") + path);
}

int32_t SIM_FaultByte(int32_t device, int32_t kind, uint32_t index, uint32_t param) {
    sim::Bus &bus = b();
    // Arguments are checked before the device, so a bad kind is reported even when the id is wrong
    // too.
    if (!validKind(kind)) return fail("bad fault kind");
    std::lock_guard lk(bus.mutex());
    auto d = dev(bus, device);
    if (!d) return 0;
    d->faults().byteAt(sim::ByteFault(kind), index, param);
    return 1;
}

int32_t SIM_FaultByteMatch(int32_t device, int32_t kind, uint8_t value, uint32_t skip, uint32_t param) {
    sim::Bus &bus = b();
    if (!validKind(kind)) return fail("bad fault kind");
    std::lock_guard lk(bus.mutex());
    auto d = dev(bus, device);
    if (!d) return 0;
    d->faults().byteMatching(sim::ByteFault(kind), value, skip, param);
    return 1;
}

int32_t SIM_FaultStatus(int32_t device, int32_t point, uint8_t status, uint32_t count) {
    sim::Bus &bus = b();
    // Like validKind, this accepts the whole span between the two constants and guards the cast to
    // sim::StatusPoint below.
    if (point < SIM_STATUS_REQUEST || point > SIM_STATUS_WRITE_FINAL) return fail("bad status point");
    std::lock_guard lk(bus.mutex());
    auto d = dev(bus, device);
    if (!d) return 0;
    d->faults().status(sim::StatusPoint(point), status, count);
    return 1;
}

int32_t SIM_FaultStall(int32_t device, uint32_t requests) {
    sim::Bus &bus = b();
    std::lock_guard lk(bus.mutex());
    auto d = dev(bus, device);
    if (!d) return 0;
    d->faults().stall(requests);
    return 1;
}

int32_t SIM_FaultUnplugAfter(int32_t device, uint32_t bytes, int32_t direction) {
    sim::Bus &bus = b();
    if (direction != SIM_DIR_HOST_TO_DEVICE && direction != SIM_DIR_DEVICE_TO_HOST)
        return fail("bad direction");
    std::lock_guard lk(bus.mutex());
    auto d = dev(bus, device);
    if (!d) return 0;
    // Zero bytes means unplug now instead of arming a fault. Bus::unplug is called here with the
    // bus mutex held, while SIM_Unplug calls it without, so it has to work both ways.
    if (bytes == 0) return bus.unplug(device) ? 1 : fail("not attached");
    d->faults().unplugAfter(bytes, sim::Dir(direction));
    return 1;
}

int32_t SIM_FaultBitErrors(int32_t device, uint32_t seed, double ratePerByte, int32_t directionMask) {
    sim::Bus &bus = b();
    // Written as a negated range test so that NaN, which fails both comparisons, is refused as
    // well.
    if (!(ratePerByte >= 0.0 && ratePerByte <= 1.0)) return fail("rate outside 0..1");
    std::lock_guard lk(bus.mutex());
    auto d = dev(bus, device);
    if (!d) return 0;
    // The two mask bits are independent: both may be set, and a mask with neither passes false for
    // both directions.
    d->faults().bitErrors(seed, ratePerByte, (directionMask & SIM_BITS_HOST_TO_DEVICE) != 0,
                          (directionMask & SIM_BITS_DEVICE_TO_HOST) != 0);
    return 1;
}

int32_t SIM_FaultClear(int32_t device) {
    sim::Bus &bus = b();
    std::lock_guard lk(bus.mutex());
    auto d = dev(bus, device);
    if (!d) return 0;
    d->faults().clear();
    return 1;
}

uint32_t SIM_TraceCount(int32_t device) {
    return uint32_t(b().trace(device).size());
}

uint32_t SIM_TraceRead(int32_t device, uint32_t first, SIM_TRACE_ENTRY *out, uint32_t max) {
    // The loop works on a local copy, so entries recorded meanwhile cannot shift the indexes. A
    // separate SIM_TraceCount call may already be out of date.
    std::vector<sim::TraceEntry> t = b().trace(device);
    if (!out || first >= t.size()) return 0;
    uint32_t n = 0;
    // Stops at the end of the trace or of the caller's array. With 10 entries, first 8 and max 5,
    // it copies entries 8 and 9 and returns 2.
    for (size_t i = first; i < t.size() && n < max; ++i, ++n) {
        // Starting from a zeroed entry means that fields not assigned below hold zero, not stack
        // contents.
        SIM_TRACE_ENTRY e{};
        e.timeUs = t[i].timeUs;
        e.device = t[i].device;
        e.direction = uint8_t(t[i].dir);
        e.value = t[i].value;
        out[n] = e;
    }
    return n;
}

void SIM_TraceClear(void) {
    b().clearTrace();
}
void SIM_TraceEnable(int32_t on) {
    b().setTraceEnabled(on != 0);
}

uint32_t SIM_HostWriteCount(int32_t device) {
    return uint32_t(b().hostWrites(device).size());
}

int32_t SIM_HostWriteGet(int32_t device, uint32_t index, uint8_t *buffer, uint32_t max, uint64_t *timeUs) {
    std::vector<sim::HostChunk> w = b().hostWrites(device);
    if (index >= w.size()) {
        fail("no such write");
        return -1;
    }
    const sim::HostChunk &c = w[index];
    // Copies at most max bytes, yet the full size is returned. A 10-byte write read with max 4
    // fills 4 bytes and returns 10, so a caller can pass a null buffer first to learn the size.
    if (buffer) std::memcpy(buffer, c.bytes.data(), std::min<size_t>(max, c.bytes.size()));
    if (timeUs) *timeUs = c.timeUs;
    return int32_t(c.bytes.size());
}

uint64_t SIM_ClockNowUs(void) {
    return b().clock().nowUs();
}
void SIM_ClockAdvanceUs(uint64_t us) {
    b().clock().advanceUs(us);
}
// Nonzero does what "clock realtime" does in a configuration file, and zero what "clock virtual"
// does.
void SIM_ClockSetRealTime(int32_t on) {
    b().clock().setFollowRealTime(on != 0);
}
void SIM_ClockSetDate(int32_t dateValue) {
    b().clock().setDateNow(dateValue);
}
void SIM_SetPollCostUs(uint32_t us) {
    b().setPollCostUs(us);
}

}  // extern "C"
