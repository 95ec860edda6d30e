/*
 * Carries bytes between a host program that makes D2XX calls and simulated devices, in virtual
 * time. A host write feeds its bytes one by one to the device model, whose answers are queued on
 * the open port with the future time at which each arrives; reads and status calls compare those
 * times with the clock. Both directions pass through the device's fault plan into a trace. One
 * mutex covers this state and is taken again when methods call each other, so it must allow nested
 * locking. An unplug set for a later time is carried out by a call that reaches that time.
 */
#include "sim/bus.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "sim/models.h"

namespace sim {

namespace {
// Constant-initialised, so a static object in another source file (the installer in autoload.cpp)
// can set it during start-up whatever the order of initialisation.
Bus::FirstCallHook gFirstCallHook = nullptr;

// Duration of one byte, rounded to the nearest microsecond: 10 bits at 500000 baud take 20 us, at
// 115200 baud 87 us. The result is at least 1, so time moves forward with each byte even at speed
// 0.
uint64_t byteTimeUs(uint32_t baud, uint32_t bits) {
    if (baud == 0) return 1;
    uint64_t t = (uint64_t(bits) * 1000000 + baud / 2) / baud;
    return t == 0 ? 1 : t;
}

// What the host's UART makes of a byte sent at another speed or framing.
uint8_t garble(uint8_t b) {
    // A fixed mapping keeps runs repeatable. 37 is odd, so different bytes stay different modulo
    // 256; 0x00, for example, reads as 0xE4.
    return uint8_t((b ^ 0xA5) * 37 + 11);
}

// Symmetric in its arguments and done in integers: 500000 and 515000 still match, 500000 and
// 515001 do not.
bool sameSpeed(uint32_t a, uint32_t b) {
    uint64_t hi = std::max(a, b), lo = std::min(a, b);
    return hi * 100 <= lo * 103;  // within 3 %
}

// Cuts the text to bufSize - 1 characters and always terminates it; a null dst means the caller
// does not want the string. bufSize must be at least 1, or the subtraction wraps.
void copyString(void *dst, const std::string &s, size_t bufSize) {
    if (!dst) return;
    size_t n = std::min(s.size(), bufSize - 1);
    std::memcpy(dst, s.data(), n);
    static_cast<char *>(dst)[n] = '\0';
}
}  // namespace

// The one bus of the process, built on first use; its destructor at process exit writes changed
// device memories to their files.
Bus &bus() {
    static Bus b;
    return b;
}

Bus::Bus() = default;

Bus::~Bus() {
    std::lock_guard lk(mutex_);
    for (auto &d : devices_) saveIfDirty(*d);
}

void Bus::setFirstCallHook(FirstCallHook hook) {
    gFirstCallHook = hook;
}

// The flag is set before the hook runs, so a hook that leads back here does not start itself
// again. The lock is held throughout, so other threads wait until the hook has finished.
void Bus::firstCall() {
    std::lock_guard lk(mutex_);
    if (firstCallDone_) return;
    firstCallDone_ = true;
    if (gFirstCallHook) gFirstCallHook(*this);
}

// Returns the bus to its starting state, but the counters for ids, handles and epochs run on, so
// an id or handle from before the reset does not come to mean something new. The first-call hook
// is not run again either.
void Bus::reset() {
    std::lock_guard lk(mutex_);
    for (auto &d : devices_) {
        // Devices are unplugged while the ports and the clock still stand, as the models'
        // unplugged() hooks run inside this call.
        if (d->attached_) doUnplug(*d);
        // Needed for devices that were already unplugged but had their memory changed since, for
        // example through setMemory().
        saveIfDirty(*d);
        // Clearing the back pointer lets a caller who still holds the device attach it again;
        // attach() refuses a device that has one.
        d->bus_ = nullptr;
    }
    devices_.clear();
    ports_.clear();
    list_.clear();
    trace_.clear();
    sortedPrefix_ = 0;
    traceEnabled_ = true;
    traceLimit_ = 16u << 20;
    writes_.clear();
    reads_.clear();
    libraryVersion_ = kDefaultLibraryVersion;
    pollCostUs_ = 10;
    clock_.reset();
}

// ---------------------------------------------------------------- devices

int32_t Bus::attach(std::shared_ptr<Device> device, std::string *error) {
    if (!device) return 0;
    std::lock_guard lk(mutex_);
    if (device->bus_) {
        if (error) *error = "device is already on the bus";
        return 0;
    }
    // A file that does not exist yet is no error: the device keeps its present contents and the
    // file is created by the first save. A file that exists but fails to load stops the attach
    // before the device is entered anywhere.
    if (!device->memoryFile_.empty() && std::filesystem::exists(device->memoryFile_) &&
        !device->loadFile(device->memoryFile_)) {
        if (error) *error = "damaged memory file: " + device->memoryFile_;
        return 0;
    }
    // What options and the file put into memory counts as the starting state, so an untouched
    // device is not written back.
    device->memory_.setDirty(false);
    device->bus_ = this;
    device->id_ = nextId_++;
    devices_.push_back(device);
    // Plugging in comes last because replug() finds the device by its id in devices_ and its
    // plugged() hook may already use the bus.
    replug(device->id_);
    return device->id_;
}

int32_t Bus::attachModel(const DeviceParams &params, std::string *error) {
    auto d = makeModel(params, error);
    if (!d) return 0;
    return attach(std::move(d), error);
}

bool Bus::unplug(int32_t id) {
    std::lock_guard lk(mutex_);
    auto d = device(id);
    if (!d || !d->attached_) return false;
    doUnplug(*d);
    return true;
}

// Starts a new plug-in period under a fresh epoch. Handles opened before the unplug keep their old
// epoch, so they go on failing with FT_IO_ERROR and the host has to open the device again.
bool Bus::replug(int32_t id) {
    std::lock_guard lk(mutex_);
    auto d = device(id);
    if (!d || d->attached_) return false;
    d->attached_ = true;
    d->epoch_ = nextEpoch_++;
    // UINT64_MAX stands for "no unplug pending"; any real time compares below it.
    d->unplugAtUs_ = UINT64_MAX;
    // The line and the bridge timer start from now, so answers are not delayed by times left from
    // the previous period.
    d->lineFreeUs_ = clock_.nowUs();
    d->eventUs_ = clock_.nowUs();
    d->usbTimerBaseUs_ = clock_.nowUs();
    d->packetBytes_ = 0;
    d->plugged();
    return true;
}

// An open handle shares ownership of the device, so the object outlives its removal from the list
// until that handle is closed.
bool Bus::remove(int32_t id) {
    std::lock_guard lk(mutex_);
    auto it = std::find_if(devices_.begin(), devices_.end(), [&](auto &d) { return d->id_ == id; });
    if (it == devices_.end()) return false;
    if ((*it)->attached_) doUnplug(**it);
    saveIfDirty(**it);
    (*it)->bus_ = nullptr;
    devices_.erase(it);
    return true;
}

std::shared_ptr<Device> Bus::device(int32_t id) const {
    std::lock_guard lk(mutex_);
    for (auto &d : devices_)
        if (d->id_ == id) return d;
    return nullptr;
}

int32_t Bus::findByLocation(uint32_t location) const {
    std::lock_guard lk(mutex_);
    for (auto &d : devices_)
        if (d->attached_ && d->usb_.locationId == location) return d->id_;
    return 0;
}

std::vector<int32_t> Bus::deviceIds() const {
    std::lock_guard lk(mutex_);
    std::vector<int32_t> v;
    for (auto &d : devices_)
        if (d->attached_) v.push_back(d->id_);
    return v;
}

// Writes the file even when nothing changed, unlike saveIfDirty().
bool Bus::saveMemory(int32_t id) {
    std::lock_guard lk(mutex_);
    auto d = device(id);
    if (!d || d->memoryFile_.empty()) return false;
    if (!d->saveFile(d->memoryFile_)) return false;
    d->memory_.setDirty(false);
    return true;
}

void Bus::saveIfDirty(Device &d) {
    if (d.memoryFile_.empty() || !d.memory_.dirty()) return;
    // The dirty mark stays when saving fails, so the next close, unplug or reset tries again.
    if (d.saveFile(d.memoryFile_)) d.memory_.setDirty(false);
}

// Works on unplugged devices too. The space is created when it is missing, whereas memory() only
// looks it up; a range that leaves the space is refused whole, with nothing written.
bool Bus::setMemory(int32_t id, uint32_t space, uint32_t address, const std::vector<uint8_t> &data) {
    std::lock_guard lk(mutex_);
    auto d = device(id);
    if (!d) return false;
    SparseMemory &m = d->memory_.space(space);
    if (!m.contains(address, data.size())) return false;
    m.write(address, data);
    d->memory_.setDirty(true);
    return true;
}

// An empty result can mean an unknown device, a missing space or a range outside it, as well as a
// length of 0.
std::vector<uint8_t> Bus::memory(int32_t id, uint32_t space, uint32_t address, size_t length) const {
    std::lock_guard lk(mutex_);
    auto d = device(id);
    if (!d) return {};
    const SparseMemory *m = d->memory_.find(space);
    if (!m || !m->contains(address, length)) return {};
    return m->read(address, length);
}

void Bus::doUnplug(Device &d) {
    d.attached_ = false;
    d.unplugAtUs_ = UINT64_MAX;
    if (Port *p = openPortOf(d)) p->rx.clear();
    d.unplugged();
    // Saved after the unplugged() hook, so that changes the model makes to its memory there reach
    // the file.
    saveIfDirty(d);
}

// Carries out unplugs whose time has come. Calls that look at devices or handles run this first,
// because the clock may have moved past the time since the last call.
void Bus::processPendingUnplugs() {
    uint64_t now = clock_.nowUs();
    for (auto &d : devices_)
        if (d->attached_ && d->unplugAtUs_ <= now) doUnplug(*d);
}

void Bus::deviceUnplug(Device &d) {
    if (d.attached_) doUnplug(d);
}

// ---------------------------------------------------------------- trace

void Bus::record(uint64_t t, int32_t device, Dir dir, uint8_t value) {
    // At the limit new entries are dropped and the oldest are kept.
    if (!traceEnabled_ || trace_.size() >= traceLimit_) return;
    // sortedPrefix_ counts the leading entries known to be in time order and grows only while the
    // whole trace is. Answers are recorded with future times, so a host byte recorded later can be
    // earlier: times 10, 30, 20 leave it at 2.
    if (sortedPrefix_ == trace_.size() && (trace_.empty() || trace_.back().timeUs <= t)) ++sortedPrefix_;
    trace_.push_back({t, device, dir, value});
}

// Sorting is put off until someone reads the trace, which keeps record() cheap. Entries with equal
// times stay in the order they were recorded.
void Bus::sortTrace() const {
    if (sortedPrefix_ == trace_.size()) return;
    // Only the tail since the last sort is out of order: sort it and merge (both stable).
    auto byTime = [](const TraceEntry &a, const TraceEntry &b) { return a.timeUs < b.timeUs; };
    auto mid = trace_.begin() + long(sortedPrefix_);
    std::stable_sort(mid, trace_.end(), byTime);
    std::inplace_merge(trace_.begin(), mid, trace_.end(), byTime);
    sortedPrefix_ = trace_.size();
}

// Returns a copy in time order; device 0 selects all devices.
std::vector<TraceEntry> Bus::trace(int32_t device) const {
    std::lock_guard lk(mutex_);
    sortTrace();
    if (device == 0) return trace_;
    std::vector<TraceEntry> v;
    for (auto &e : trace_)
        if (e.device == device) v.push_back(e);
    return v;
}

std::vector<uint8_t> Bus::traceBytes(Dir dir, int32_t device) const {
    std::vector<uint8_t> v;
    for (auto &e : trace(device))
        if (e.dir == dir) v.push_back(e.value);
    return v;
}

std::vector<HostChunk> Bus::hostWrites(int32_t device) const {
    std::lock_guard lk(mutex_);
    std::vector<HostChunk> v;
    for (auto &c : writes_)
        if (device == 0 || c.device == device) v.push_back(c);
    return v;
}

std::vector<HostChunk> Bus::hostReads(int32_t device) const {
    std::lock_guard lk(mutex_);
    std::vector<HostChunk> v;
    for (auto &c : reads_)
        if (device == 0 || c.device == device) v.push_back(c);
    return v;
}

void Bus::clearTrace() {
    std::lock_guard lk(mutex_);
    trace_.clear();
    sortedPrefix_ = 0;
    writes_.clear();
    reads_.clear();
}

void Bus::setTraceEnabled(bool on) {
    std::lock_guard lk(mutex_);
    traceEnabled_ = on;
}

void Bus::setTraceLimit(size_t entries) {
    std::lock_guard lk(mutex_);
    traceLimit_ = entries;
}

void Bus::setLibraryVersion(uint32_t v) {
    std::lock_guard lk(mutex_);
    libraryVersion_ = v;
}

uint32_t Bus::libraryVersion() const {
    std::lock_guard lk(mutex_);
    return libraryVersion_;
}

void Bus::setPollCostUs(uint32_t us) {
    std::lock_guard lk(mutex_);
    pollCostUs_ = us;
}

uint32_t Bus::pollCostUs() const {
    std::lock_guard lk(mutex_);
    return pollCostUs_;
}

// ---------------------------------------------------------------- ports

Bus::Port *Bus::port(FT_HANDLE h) {
    auto it = ports_.find(reinterpret_cast<uintptr_t>(h));
    return it == ports_.end() ? nullptr : &it->second;
}

// Settles due unplugs before looking at the handle. An unknown handle gives FT_INVALID_HANDLE; one
// whose device was unplugged, even if it is plugged in again since, gives FT_IO_ERROR. Callers
// test the result as a condition, which works because FT_OK is 0.
FT_STATUS Bus::usablePort(FT_HANDLE h, Port *&p) {
    processPendingUnplugs();
    p = port(h);
    if (!p) return FT_INVALID_HANDLE;
    if (!p->device->attached_ || p->device->epoch_ != p->epoch) return FT_IO_ERROR;
    return FT_OK;
}

// Only a port of the current epoch counts, so a stale handle from before a replug does not block a
// new open.
Bus::Port *Bus::openPortOf(const Device &d) {
    for (auto &[h, p] : ports_)
        if (p.device.get() == &d && p.epoch == d.epoch_ && d.attached_) return &p;
    return nullptr;
}

uint32_t Bus::bitsPerByte(const Port &p) {
    // Start bit, data bits, optional parity bit and stop bits; the D2XX code 0 means one stop bit
    // and 2 means two. 8 data bits without parity give 1 + 8 + 0 + 1 = 10.
    return 1 + p.wordLength + (p.parity ? 1 : 0) + (p.stopBits == 2 ? 2 : 1);
}

// The devices speak 8 data bits, no parity and one stop bit, so any other framing is noise to them
// even at the right speed.
bool Bus::understands(const Port &p, uint32_t deviceBaud) const {
    return sameSpeed(p.baud, deviceBaud) && p.wordLength == 8 && p.stopBits == 0 && p.parity == 0;
}

// ---------------------------------------------------------------- device output

uint64_t Bus::bridgeDelivery(Device &d, Port &p, uint64_t wireUs) {
    const uint64_t period = uint64_t(d.latencyTimerMs_) * 1000;
    if (period == 0) return wireUs;
    if (d.packetBytes_ > 0 && wireUs > d.packetDueUs_) {  // the open packet went when its timer ran out
        d.usbTimerBaseUs_ = d.packetDueUs_;
        d.packetBytes_ = 0;
    }
    if (d.packetBytes_ == 0) {
        // The timer restarts with every packet and, while the bridge is idle, every period (an
        // empty packet): the first expiry at or after the byte's arrival.
        const uint64_t base = d.usbTimerBaseUs_;
        // Rounds up to whole periods. With a 16 ms timer and base 0, a byte at 5000 us is due at
        // 16000; one at 33000, after that packet left, counts from 16000, needs 2 periods and is
        // due at 48000.
        const uint64_t periods =
            wireUs <= base ? 1 : std::max<uint64_t>(1, (wireUs - base + period - 1) / period);
        d.packetDueUs_ = base + periods * period;
    }
    // Bytes joining an open packet share its due time, so a short answer becomes visible all at
    // once.
    if (++d.packetBytes_ < Device::kUsbPacketBytes) return d.packetDueUs_;
    // A full packet goes at once, with the bytes already waiting in it.
    for (size_t i = p.rx.size(), n = d.packetBytes_ - 1; n > 0 && i-- > 0; --n) p.rx[i].arrivalUs = wireUs;
    d.usbTimerBaseUs_ = wireUs;
    d.packetBytes_ = 0;
    return wireUs;
}

// Queues an answer. Time is taken from eventUs_, the end of the host byte being handled, because
// write() moves the clock only after its last byte. At 500000 baud, with eventUs_ 1000, latencyUs_
// 50 and a free line, bytes end at 1070, 1090 and so on.
void Bus::deviceSend(Device &d, const uint8_t *data, size_t length) {
    std::lock_guard lk(mutex_);
    Port *p = openPortOf(d);
    if (!p || d.unplugAtUs_ != UINT64_MAX) return;  // nobody listens, or the plug is being pulled
    uint64_t bt = byteTimeUs(d.baud_, 10);
    uint64_t t = std::max(d.eventUs_ + d.latencyUs_, d.lineFreeUs_);
    for (size_t i = 0; i < length; ++i) {
        FaultPlan::Action a = d.faults_.nextDeviceByte(data[i]);
        // A dropped byte takes no line time and leaves no trace entry; the bytes after it move up.
        if (a.drop) continue;
        uint8_t v = d.faults_.bitError(Dir::DeviceToHost, uint8_t(data[i] ^ a.xorMask));
        t += a.delayUs + bt;
        p->rx.push_back({bridgeDelivery(d, *p, t), v, d.baud_, t});
        record(t, d.id_, Dir::DeviceToHost, v);
        d.lineFreeUs_ = t;
        if (d.faults_.countForUnplug(Dir::DeviceToHost)) {
            // The unplug is only scheduled, so the host can still read what arrives before t. The
            // rest of this answer is lost, and later sends return at once.
            d.unplugAtUs_ = t;
            break;
        }
    }
}

// Cuts off an answer at the time of the current host byte. Queue, packet count, line time and
// trace are all rolled back, or the next answer would be timed behind bytes that were never sent.
void Bus::deviceCancel(Device &d) {
    std::lock_guard lk(mutex_);
    uint64_t t = d.eventUs_;
    if (Port *p = openPortOf(d)) {
        // Bytes the device had not sent yet are abandoned; those waiting in the bridge still go.
        while (!p->rx.empty() && p->rx.back().wireUs > t) p->rx.pop_back();
        // Recounts the open packet: the bytes at the end of the queue that still carry its due
        // time.
        uint32_t inPacket = 0;
        for (size_t i = p->rx.size(); d.packetBytes_ > 0 && i-- > 0 && p->rx[i].arrivalUs == d.packetDueUs_;)
            ++inPacket;
        d.packetBytes_ = inPacket;
    }
    if (d.lineFreeUs_ > t) d.lineFreeUs_ = t;
    // Take the abandoned bytes out of the trace as well: they never went over the wire. This
    // device's answer bytes were recorded in time order, so the scan from the end can stop at its
    // first answer byte that stays.
    size_t first = trace_.size();
    for (size_t i = trace_.size(); i-- > 0;) {
        const TraceEntry &e = trace_[i];
        if (e.device != d.id_ || e.dir != Dir::DeviceToHost) continue;
        if (e.timeUs <= t) break;
        first = i;
    }
    if (first == trace_.size()) return;
    auto keep = [&](const TraceEntry &e) {
        return !(e.device == d.id_ && e.dir == Dir::DeviceToHost && e.timeUs > t);
    };
    trace_.erase(std::stable_partition(trace_.begin() + long(first), trace_.end(), keep), trace_.end());
    // Entries before first have not moved, so at most that many may still be counted as sorted.
    sortedPrefix_ = std::min(sortedPrefix_, first);
}

// ---------------------------------------------------------------- D2XX

FT_STATUS Bus::createDeviceInfoList(DWORD *count) {
    std::lock_guard lk(mutex_);
    processPendingUnplugs();
    list_.clear();
    for (auto &d : devices_) {
        if (!d->attached_) continue;
        Port *p = openPortOf(*d);
        // Bit 0 of the flags tells the host that the device is open.
        list_.push_back({d->usb_.flags | (p ? 1u : 0u), d->usb_.type, d->usb_.id, d->usb_.locationId,
                         d->usb_.serial, d->usb_.description, p ? p->handle : 0});
    }
    if (count) *count = DWORD(list_.size());
    return FT_OK;
}

FT_STATUS Bus::getDeviceInfoDetail(DWORD index, DWORD *flags, DWORD *type, DWORD *id, DWORD *location,
                                   void *serial, void *description, FT_HANDLE *handle) {
    std::lock_guard lk(mutex_);
    if (index >= list_.size()) return FT_DEVICE_NOT_FOUND;
    const ListEntry &e = list_[index];
    if (flags) *flags = e.flags;
    if (type) *type = e.type;
    if (id) *id = e.id;
    if (location) *location = e.location;
    // The D2XX interface passes no buffer sizes: the caller provides 16 bytes for the serial
    // number and 64 for the description, terminator included.
    copyString(serial, e.serial, 16);
    copyString(description, e.description, 64);
    if (handle) *handle = reinterpret_cast<FT_HANDLE>(e.handle);
    return FT_OK;
}

FT_STATUS Bus::openEx(void *arg, DWORD flags, FT_HANDLE *handle) {
    std::lock_guard lk(mutex_);
    processPendingUnplugs();
    if (!handle) return FT_INVALID_PARAMETER;
    *handle = nullptr;
    std::shared_ptr<Device> found;
    for (auto &d : devices_) {
        if (!d->attached_) continue;
        bool match = false;
        if (flags == FT_OPEN_BY_LOCATION) {
            // For this flag arg carries the location number itself, not a pointer to it.
            match = d->usb_.locationId == uint32_t(reinterpret_cast<uintptr_t>(arg));
        } else if (flags == FT_OPEN_BY_DESCRIPTION || flags == FT_OPEN_BY_SERIAL_NUMBER) {
            if (!arg) return FT_INVALID_PARAMETER;
            const std::string &want = flags == FT_OPEN_BY_DESCRIPTION ? d->usb_.description : d->usb_.serial;
            match = want == static_cast<const char *>(arg);
        } else {
            return FT_INVALID_PARAMETER;
        }
        // The first match in attach order wins. With equal descriptions, a first device that is
        // already open makes the call fail; the second is not tried.
        if (match) {
            found = d;
            break;
        }
    }
    if (!found) return FT_DEVICE_NOT_FOUND;
    if (openPortOf(*found)) return FT_DEVICE_NOT_OPENED;  // a device has one open handle at a time
    Port p;
    p.handle = nextHandle_++;
    p.device = found;
    p.epoch = found->epoch_;
    p.txFreeUs = clock_.nowUs();
    uintptr_t h = p.handle;
    ports_.emplace(h, std::move(p));
    *handle = reinterpret_cast<FT_HANDLE>(h);
    return FT_OK;
}

// Uses port() rather than usablePort(), so a handle whose device was unplugged can still be
// closed.
FT_STATUS Bus::close(FT_HANDLE handle) {
    std::lock_guard lk(mutex_);
    processPendingUnplugs();
    Port *p = port(handle);
    if (!p) return FT_INVALID_HANDLE;
    // Holds the device beyond the erase, since the port may be the last owner of a removed device
    // that is still to be saved.
    std::shared_ptr<Device> d = p->device;
    ports_.erase(reinterpret_cast<uintptr_t>(handle));
    saveIfDirty(*d);
    return FT_OK;
}

FT_STATUS Bus::setDataCharacteristics(FT_HANDLE handle, UCHAR wordLength, UCHAR stopBits, UCHAR parity) {
    std::lock_guard lk(mutex_);
    Port *p;
    if (FT_STATUS s = usablePort(handle, p)) return s;
    // Settings other than 8 data bits, one stop bit and no parity are accepted here, but
    // understands() then turns the traffic into garbage.
    if ((wordLength != 7 && wordLength != 8) || (stopBits != 0 && stopBits != 2) || parity > 4)
        return FT_INVALID_PARAMETER;
    p->wordLength = wordLength;
    p->stopBits = stopBits;
    p->parity = parity;
    return FT_OK;
}

FT_STATUS Bus::setFlowControl(FT_HANDLE handle, USHORT flow, UCHAR, UCHAR) {
    std::lock_guard lk(mutex_);
    Port *p;
    if (FT_STATUS s = usablePort(handle, p)) return s;
    p->flow = flow;
    return FT_OK;
}

FT_STATUS Bus::setTimeouts(FT_HANDLE handle, ULONG readMs, ULONG writeMs) {
    std::lock_guard lk(mutex_);
    Port *p;
    if (FT_STATUS s = usablePort(handle, p)) return s;
    // 0 means no time-out; read() then takes what is queued instead of waiting.
    p->readTimeoutMs = readMs;
    p->writeTimeoutMs = writeMs;
    return FT_OK;
}

FT_STATUS Bus::setBaudRate(FT_HANDLE handle, ULONG baud) {
    std::lock_guard lk(mutex_);
    Port *p;
    if (FT_STATUS s = usablePort(handle, p)) return s;
    if (baud < 183 || baud > 3000000) return FT_INVALID_BAUD_RATE;
    // Bytes already queued keep the speed they were sent at, so read() judges them against the new
    // setting.
    p->baud = baud;
    return FT_OK;
}

// Sends byte by byte and returns once the last byte is off the wire, with the clock moved to that
// time. After an unplug part way, written still tells how many bytes went out.
FT_STATUS Bus::write(FT_HANDLE handle, const void *data, DWORD length, DWORD *written) {
    std::lock_guard lk(mutex_);
    if (written) *written = 0;
    Port *p;
    if (FT_STATUS s = usablePort(handle, p)) return s;
    if (!written || (!data && length > 0)) return FT_INVALID_PARAMETER;
    if (length == 0) return FT_OK;
    std::shared_ptr<Device> d = p->device;
    uint64_t epoch = p->epoch;
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    uint64_t t = std::max(clock_.nowUs(), p->txFreeUs);
    // Logs the whole chunk as the host passed it, before bit errors and even if an unplug cuts it
    // short.
    if (traceEnabled_) writes_.push_back({t, d->id_, std::vector<uint8_t>(bytes, bytes + length)});
    uint64_t bt = byteTimeUs(p->baud, bitsPerByte(*p));
    FT_STATUS status = FT_OK;
    for (DWORD i = 0; i < length; ++i) {
        // A pending unplug (after N device bytes) that falls inside this write.
        if (d->unplugAtUs_ <= t + bt) {
            // The byte on the wire at that moment is lost and not counted. With t 1020, 20 us a
            // byte and an unplug at 1030, the write ends at 1030.
            t = std::max(t, d->unplugAtUs_);
            doUnplug(*d);
            status = FT_IO_ERROR;
            break;
        }
        t += bt;
        uint8_t v = d->faults_.bitError(Dir::HostToDevice, bytes[i]);
        record(t, d->id_, Dir::HostToDevice, v);
        // Must be set before the model sees the byte, as deviceSend() and deviceCancel() take
        // their time from it.
        d->eventUs_ = t;
        // Checked per byte: the device may switch its speed in the middle of a chunk.
        if (understands(*p, d->baud_))
            d->receive(v);
        else
            d->receiveGarbage();
        ++*written;
        if (d->faults_.countForUnplug(Dir::HostToDevice)) {
            doUnplug(*d);
            status = FT_IO_ERROR;
            break;
        }
        // The epoch is compared too, which catches a model that was unplugged and plugged in again
        // inside receive().
        if (!d->attached_ || d->epoch_ != epoch) {  // the model pulled its own plug
            status = FT_IO_ERROR;
            break;
        }
    }
    if (Port *q = port(handle)) q->txFreeUs = t;
    clock_.advanceTo(t);
    return status;
}

// Decides from the queued bytes and their arrival times how long the host would have blocked, then
// jumps the clock there. A full read ends when its last byte arrives. With too few bytes it lasts
// until the time-out: asking for 4 with 3 queued and 100 ms set returns 3 after 100 ms, still with
// FT_OK.
FT_STATUS Bus::read(FT_HANDLE handle, void *buffer, DWORD length, DWORD *got) {
    std::lock_guard lk(mutex_);
    if (got) *got = 0;
    Port *p;
    if (FT_STATUS s = usablePort(handle, p)) return s;
    if (!got || (!buffer && length > 0)) return FT_INVALID_PARAMETER;
    if (length == 0) return FT_OK;
    uint64_t now = clock_.nowUs();
    uint64_t end;
    size_t count;
    bool haveAll = p->rx.size() >= length;
    uint64_t deadline = p->readTimeoutMs ? now + uint64_t(p->readTimeoutMs) * 1000 : UINT64_MAX;
    if (haveAll && p->rx[length - 1].arrivalUs <= deadline) {
        end = std::max(now, p->rx[length - 1].arrivalUs);
        count = length;
    } else if (p->readTimeoutMs == 0) {
        // No time-out set: take what is on its way (never more than asked) rather than block
        // forever.
        count = std::min<size_t>(p->rx.size(), length);
        end = count ? std::max(now, p->rx[count - 1].arrivalUs) : now;
    } else {
        end = deadline;
        count = 0;
        while (count < p->rx.size() && count < length && p->rx[count].arrivalUs <= end) ++count;
    }
    Device &d = *p->device;
    // An unplug within the wait ends the read at that moment with an error and no data, even if
    // some bytes had arrived by then.
    if (d.unplugAtUs_ <= end) {
        clock_.advanceTo(d.unplugAtUs_);
        doUnplug(d);
        return FT_IO_ERROR;
    }
    clock_.advanceTo(end);
    uint8_t *out = static_cast<uint8_t *>(buffer);
    for (size_t i = 0; i < count; ++i) {
        const RxByte &b = p->rx.front();
        // Decided per byte, because the device may have changed its speed between two queued
        // bytes.
        out[i] = understands(*p, b.baud) ? b.value : garble(b.value);
        p->rx.pop_front();
    }
    *got = DWORD(count);
    // Reads that time out empty are logged too, with the time the call began.
    if (traceEnabled_) reads_.push_back({now, d.id_, std::vector<uint8_t>(out, out + count)});
    return FT_OK;
}

FT_STATUS Bus::getStatus(FT_HANDLE handle, DWORD *rx, DWORD *tx, DWORD *events) {
    std::lock_guard lk(mutex_);
    Port *p;
    if (FT_STATUS s = usablePort(handle, p)) return s;
    if (!rx || !tx || !events) return FT_INVALID_PARAMETER;
    if (pollCostUs_) {
        // Each poll costs some time, so a host loop that waits for bytes through this call makes
        // progress although nothing else moves the clock. The handle is checked again as the step
        // may have reached a pending unplug.
        clock_.advanceUs(pollCostUs_);
        if (FT_STATUS s = usablePort(handle, p)) return s;
    }
    uint64_t now = clock_.nowUs();
    // Finds the first byte that arrives after now; its index is the number of bytes ready, one
    // arriving exactly now included. This needs the queue ordered by arrival time. Nothing is left
    // to transmit, since write() returns after its last byte.
    auto it = std::upper_bound(p->rx.begin(), p->rx.end(), now,
                               [](uint64_t t, const RxByte &b) { return t < b.arrivalUs; });
    *rx = DWORD(it - p->rx.begin());
    *tx = 0;
    *events = 0;
    return FT_OK;
}

FT_STATUS Bus::purge(FT_HANDLE handle, ULONG mask) {
    std::lock_guard lk(mutex_);
    Port *p;
    if (FT_STATUS s = usablePort(handle, p)) return s;
    // Discards only bytes that have reached the host; those still on their way stay and arrive
    // later. A transmit purge has nothing to do, because write() leaves no bytes waiting.
    if (mask & FT_PURGE_RX) {
        uint64_t now = clock_.nowUs();
        while (!p->rx.empty() && p->rx.front().arrivalUs <= now) p->rx.pop_front();
    }
    return FT_OK;
}

FT_STATUS Bus::getLibraryVersion(DWORD *version) {
    std::lock_guard lk(mutex_);
    if (!version) return FT_INVALID_PARAMETER;
    *version = libraryVersion_;
    return FT_OK;
}

}  // namespace sim
