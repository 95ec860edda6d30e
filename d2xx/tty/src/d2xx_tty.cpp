// The D2XX calls over the kernel's USB serial ports. Every FTDI bridge that the kernel's ftdi_sio
// driver made a /dev/ttyUSB* of is listed from sysfs; a handle is an open tty in raw mode, held
// exclusively (one handle per device in this process, a lock against other programs, TIOCEXCL
// against plain opens).
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ftd2xx.h"
#include "ftd2xx_tty.h"
#include "serial_line.h"
#include "sysfs.h"
#include "wire_trace.h"

namespace tty {
namespace {

constexpr DWORD kLibraryVersion = 0x00010000;

// One open terminal. The mutex is held for the whole of a transfer or a change of settings, so
// calls on the same handle run one after another. The info is filled in before the port enters the
// map and does not change afterwards.
struct Port {
    std::mutex m;
    int fd = -1;
    PortInfo info;
    LineSettings line;
    uint32_t readTimeoutMs = 0, writeTimeoutMs = 0;
    bool gone = false;  // unplugged (hung up): every call answers FT_IO_ERROR until FT_Close
};

struct Driver {
    std::mutex m;
    std::map<uintptr_t, std::shared_ptr<Port>> ports;
    std::vector<PortInfo> list;                // the last FT_CreateDeviceInfoList
    std::map<std::string, DWORD> openRefusal;  // node -> why the last open failed
    uintptr_t nextHandle = 0x7A0001;
};

Driver &driver() {
    static Driver d;
    return d;
}

// Deadlines use the monotonic clock, so setting the system time neither shortens nor prolongs a
// wait.
uint64_t monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

std::shared_ptr<Port> portOf(FT_HANDLE h) {
    Driver &d = driver();
    std::lock_guard lk(d.m);
    auto it = d.ports.find(reinterpret_cast<uintptr_t>(h));
    // The caller gets shared ownership, which keeps the port alive if FT_Close removes it from the
    // map in the meantime.
    return it == d.ports.end() ? nullptr : it->second;
}

// The port this process holds for a device node, if any (driver lock held).
uintptr_t heldHandle(const Driver &d, const std::string &name) {
    for (auto &[h, p] : d.ports)
        if (p->info.name == name) return h;
    return 0;
}

bool lostDevice(int err) {
    // EBADF also covers a call that looked up its port before FT_Close set the descriptor to -1.
    return err == EIO || err == ENODEV || err == ENXIO || err == EPIPE || err == EBADF;
}

// Call with the port's lock held. The loss is traced once, however many calls run into it, and the
// returned status lets callers report it in the same statement.
FT_STATUS markGone(Port &p, const char *what) {
    if (!p.gone) WireTrace::instance().event(p.info.name, std::string("Gerät getrennt (") + what + ")");
    p.gone = true;
    return FT_IO_ERROR;
}

std::string lineText(const LineSettings &s) {
    static const char parity[] = "NOEMS";
    // The parity value indexes the five letters, so it must stay within 0 to 4;
    // FT_SetDataCharacteristics refuses larger ones. The initial settings read "baud 9600 8N1".
    return "baud " + std::to_string(s.baud) + " " + std::to_string(s.dataBits) + parity[s.parity] +
           std::to_string(s.stopBits) + (s.rtsCts ? " RTS/CTS" : "") + (s.xonXoff ? " XON/XOFF" : "");
}

FT_STATUS applyTo(Port &p, const LineSettings &s) {
    // The new settings are stored only after the terminal took them, so p.line keeps describing
    // the last accepted state and the next change builds on that. An unchanged text is not traced
    // again, which also means that new XON/XOFF characters alone leave no trace line.
    const int err = applyLine(p.fd, s);
    if (err == 0) {
        if (lineText(s) != lineText(p.line)) WireTrace::instance().event(p.info.name, lineText(s));
        p.line = s;
        return FT_OK;
    }
    if (lostDevice(err)) return markGone(p, "Einstellungen");
    return err == EINVAL ? FT_INVALID_BAUD_RATE : FT_IO_ERROR;
}

// A usable port of the handle: FT_INVALID_HANDLE, FT_IO_ERROR (unplugged) or FT_OK.
FT_STATUS usable(FT_HANDLE h, std::shared_ptr<Port> &p) {
    p = portOf(h);
    if (!p) return FT_INVALID_HANDLE;
    // FT_OK is zero, so callers can write "if (FT_STATUS s = usable(...)) return s;" and continue
    // only with a port that is present.
    return p->gone ? FT_IO_ERROR : FT_OK;
}

// Hung up (unplugged, or the other end of a pseudo-terminal closed)?
bool hungUp(int fd) {
    // No events are requested because poll reports hang-up and errors regardless; the zero
    // time-out makes this a check without waiting.
    pollfd pf{fd, 0, 0};
    return poll(&pf, 1, 0) == 1 && (pf.revents & (POLLHUP | POLLERR | POLLNVAL));
}

}  // namespace
}  // namespace tty

using namespace tty;

extern "C" {

__attribute__((visibility("default"))) FT_STATUS FT_CreateDeviceInfoList(LPDWORD count) {
    // The scan runs before the lock is taken, so it does not hold up other calls. The stored list
    // is what the indexes of FT_GetDeviceInfoDetail and KORVEX_TTY_GetPortAccess refer to until
    // the next call here.
    std::vector<PortInfo> list = listPorts(rootFromEnvironment());
    Driver &d = driver();
    std::lock_guard lk(d.m);
    d.list = std::move(list);
    if (count) *count = DWORD(d.list.size());
    return FT_OK;
}

__attribute__((visibility("default"))) FT_STATUS FT_GetDeviceInfoDetail(DWORD index, LPDWORD flags,
                                                                        LPDWORD type, LPDWORD id,
                                                                        LPDWORD location, LPVOID serial,
                                                                        LPVOID description,
                                                                        FT_HANDLE *handle) {
    Driver &d = driver();
    std::lock_guard lk(d.m);
    if (index >= d.list.size()) return FT_DEVICE_NOT_FOUND;
    const PortInfo &e = d.list[index];
    const uintptr_t held = heldHandle(d, e.name);
    if (flags) *flags = (held ? 1u : 0u) | (e.highSpeed ? 2u : 0u);
    if (type) *type = e.type;
    if (id) *id = e.id;
    if (location) *location = e.location;
    auto copy = [](void *dst, const std::string &s, size_t size) {
        if (!dst) return;
        const size_t n = std::min(s.size(), size - 1);
        std::memcpy(dst, s.data(), n);
        static_cast<char *>(dst)[n] = '\0';
    };
    copy(serial, e.serial, 16);
    copy(description, e.description, 64);
    if (handle) *handle = reinterpret_cast<FT_HANDLE>(held);
    return FT_OK;
}

__attribute__((visibility("default"))) FT_STATUS FT_OpenEx(PVOID arg, DWORD how, FT_HANDLE *handle) {
    if (!handle) return FT_INVALID_PARAMETER;
    *handle = nullptr;
    if (how != FT_OPEN_BY_LOCATION && how != FT_OPEN_BY_DESCRIPTION && how != FT_OPEN_BY_SERIAL_NUMBER)
        return FT_INVALID_PARAMETER;
    if (how != FT_OPEN_BY_LOCATION && !arg) return FT_INVALID_PARAMETER;
    // The devices as they are now: a port may have gone since the caller's list.
    const std::vector<PortInfo> now = listPorts(rootFromEnvironment());
    const PortInfo *found = nullptr;
    for (const PortInfo &p : now) {
        if (how == FT_OPEN_BY_LOCATION      ? p.location == uint32_t(reinterpret_cast<uintptr_t>(arg))
            : how == FT_OPEN_BY_DESCRIPTION ? p.description == static_cast<const char *>(arg)
                                            : p.serial == static_cast<const char *>(arg)) {
            found = &p;
            break;
        }
    }
    if (!found) return FT_DEVICE_NOT_FOUND;
    Driver &d = driver();
    std::lock_guard lk(d.m);
    if (heldHandle(d, found->name)) return FT_DEVICE_NOT_OPENED;  // one handle per device
    WireTrace &trace = WireTrace::instance();
    auto refuse = [&](FT_STATUS status, DWORD why, const std::string &text) {
        d.openRefusal[found->node] = why;
        trace.event(found->name, "öffnen fehlgeschlagen: " + text);
        return status;
    };
    const int fd = open(found->node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENODEV || err == ENXIO)
            return refuse(FT_DEVICE_NOT_FOUND, KORVEX_TTY_ACCESS_NO_NODE, "Gerätedatei fehlt");
        if (err == EACCES || err == EPERM)
            return refuse(FT_DEVICE_NOT_OPENED, KORVEX_TTY_ACCESS_DENIED, "keine Berechtigung");
        if (err == EBUSY) return refuse(FT_DEVICE_NOT_OPENED, KORVEX_TTY_ACCESS_BUSY, "belegt");
        return refuse(FT_DEVICE_NOT_OPENED, KORVEX_TTY_ACCESS_OK, std::strerror(err));
    }
    if (!isatty(fd)) {
        close(fd);
        return refuse(FT_DEVICE_NOT_OPENED, KORVEX_TTY_ACCESS_OK, "kein serieller Anschluss");
    }
    // Another program holding the port (through this driver, or a lock of its own) keeps it.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return refuse(FT_DEVICE_NOT_OPENED, KORVEX_TTY_ACCESS_BUSY, "belegt");
    }
    ioctl(fd, TIOCEXCL);
    auto port = std::make_shared<Port>();
    port->fd = fd;
    port->info = *found;
    const LineSettings initial;  // 9600 baud 8N1, no flow control
    if (applyLine(fd, initial) != 0) {
        close(fd);
        return refuse(FT_DEVICE_NOT_OPENED, KORVEX_TTY_ACCESS_OK, "Einstellungen abgelehnt");
    }
    tcflush(fd, TCIOFLUSH);
    port->line = initial;
    d.openRefusal.erase(found->node);
    char loc[16];
    std::snprintf(loc, sizeof loc, "0x%08X", found->location);
    trace.event(found->name,
                "geöffnet location=" + std::string(loc) + " node=" + found->node + " latency_timer=" +
                    (found->latencyMs >= 0 ? std::to_string(found->latencyMs) + " ms" : "unbekannt") + " " +
                    lineText(initial));
    const uintptr_t h = d.nextHandle++;
    d.ports.emplace(h, std::move(port));
    *handle = reinterpret_cast<FT_HANDLE>(h);
    return FT_OK;
}

__attribute__((visibility("default"))) FT_STATUS FT_Close(FT_HANDLE handle) {
    std::shared_ptr<Port> p;
    {
        Driver &d = driver();
        std::lock_guard lk(d.m);
        auto it = d.ports.find(reinterpret_cast<uintptr_t>(handle));
        if (it == d.ports.end()) return FT_INVALID_HANDLE;
        p = it->second;
        // Once the entry is gone no new call can find the port, and a second FT_Close gets
        // FT_INVALID_HANDLE. The driver lock is released before the port's lock is awaited, so a
        // long read on this handle delays its own close but not calls on other handles.
        d.ports.erase(it);
    }
    std::lock_guard pl(p->m);
    // The terminal outlives this handle when another process holds it open as well (the device
    // server holds its pty): without this, the next open by a user other than root would be
    // refused as busy.
    ioctl(p->fd, TIOCNXCL);
    close(p->fd);  // also gives up the lock
    // A call still waiting for the port's lock then fails with EBADF instead of using a descriptor
    // number that may meanwhile belong to another file.
    p->fd = -1;
    WireTrace::instance().event(p->info.name, "geschlossen");
    return FT_OK;
}

__attribute__((visibility("default"))) FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, UCHAR wordLength,
                                                                           UCHAR stopBits, UCHAR parity) {
    std::shared_ptr<Port> p;
    if (FT_STATUS s = usable(handle, p)) return s;
    if ((wordLength != 7 && wordLength != 8) || (stopBits != 0 && stopBits != 2) || parity > 4)
        return FT_INVALID_PARAMETER;
    std::lock_guard pl(p->m);
    LineSettings s = p->line;
    s.dataBits = wordLength;
    s.stopBits = stopBits == 2 ? 2 : 1;
    s.parity = parity;
    return applyTo(*p, s);
}

__attribute__((visibility("default"))) FT_STATUS FT_SetFlowControl(FT_HANDLE handle, USHORT flow, UCHAR xon,
                                                                   UCHAR xoff) {
    std::shared_ptr<Port> p;
    if (FT_STATUS s = usable(handle, p)) return s;
    if (flow != 0x0000 && flow != 0x0100 && flow != 0x0400) return FT_INVALID_PARAMETER;
    std::lock_guard pl(p->m);
    LineSettings s = p->line;
    s.rtsCts = flow == 0x0100;
    s.xonXoff = flow == 0x0400;
    if (s.xonXoff) {
        s.xon = xon;
        s.xoff = xoff;
    }
    return applyTo(*p, s);
}

__attribute__((visibility("default"))) FT_STATUS FT_SetTimeouts(FT_HANDLE handle, ULONG readMs,
                                                                ULONG writeMs) {
    std::shared_ptr<Port> p;
    if (FT_STATUS s = usable(handle, p)) return s;
    std::lock_guard pl(p->m);
    p->readTimeoutMs = readMs;
    p->writeTimeoutMs = writeMs;
    return FT_OK;
}

__attribute__((visibility("default"))) FT_STATUS FT_SetBaudRate(FT_HANDLE handle, ULONG baud) {
    std::shared_ptr<Port> p;
    if (FT_STATUS s = usable(handle, p)) return s;
    if (baud < 183 || baud > 3000000) return FT_INVALID_BAUD_RATE;
    std::lock_guard pl(p->m);
    LineSettings s = p->line;
    s.baud = baud;
    return applyTo(*p, s);
}

__attribute__((visibility("default"))) FT_STATUS FT_Write(FT_HANDLE handle, LPVOID data, DWORD length,
                                                          LPDWORD written) {
    if (written) *written = 0;
    std::shared_ptr<Port> p;
    if (FT_STATUS s = usable(handle, p)) return s;
    if (!written || (!data && length > 0)) return FT_INVALID_PARAMETER;
    std::lock_guard pl(p->m);
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    const uint64_t deadline = p->writeTimeoutMs ? monotonicMs() + p->writeTimeoutMs : UINT64_MAX;
    FT_STATUS status = FT_OK;
    DWORD done = 0;
    while (done < length) {
        const ssize_t n = write(p->fd, bytes + done, length - done);
        if (n > 0) {
            done += DWORD(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            status = lostDevice(errno) ? markGone(*p, "schreiben") : FT_STATUS(FT_IO_ERROR);
            break;
        }
        // The kernel's buffer is full: wait until it takes more or the write time-out passes.
        const uint64_t nowMs = monotonicMs();
        if (nowMs >= deadline) break;
        pollfd pf{p->fd, POLLOUT, 0};
        const int wait = int(std::min<uint64_t>(deadline - nowMs, 100));
        if (poll(&pf, 1, wait) == 1 && (pf.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            status = markGone(*p, "schreiben");
            break;
        }
    }
    *written = done;
    WireTrace::instance().bytes(p->info.name, true, bytes, done);
    return status;
}

__attribute__((visibility("default"))) FT_STATUS FT_Read(FT_HANDLE handle, LPVOID buffer, DWORD length,
                                                         LPDWORD got) {
    if (got) *got = 0;
    std::shared_ptr<Port> p;
    if (FT_STATUS s = usable(handle, p)) return s;
    if (!got || (!buffer && length > 0)) return FT_INVALID_PARAMETER;
    std::lock_guard pl(p->m);
    uint8_t *out = static_cast<uint8_t *>(buffer);
    // Time-out 0 (never set): what has arrived, without waiting.
    const uint64_t deadline = monotonicMs() + p->readTimeoutMs;
    FT_STATUS status = FT_OK;
    DWORD done = 0;
    while (done < length) {
        const ssize_t n = read(p->fd, out + done, length - done);
        if (n > 0) {
            done += DWORD(n);
            continue;
        }
        if (n == 0) {  // end of file on a tty: hung up
            status = markGone(*p, "lesen");
            break;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) {
            status = lostDevice(errno) ? markGone(*p, "lesen") : FT_STATUS(FT_IO_ERROR);
            break;
        }
        const uint64_t nowMs = monotonicMs();
        if (nowMs >= deadline) break;
        pollfd pf{p->fd, POLLIN, 0};
        const int wait = int(std::min<uint64_t>(deadline - nowMs, 1000));  // poll's int: never "forever"
        if (poll(&pf, 1, wait) == 1 && !(pf.revents & POLLIN) &&
            (pf.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            status = markGone(*p, "lesen");
            break;
        }
    }
    *got = done;
    WireTrace::instance().bytes(p->info.name, false, out, done);
    return status;
}

__attribute__((visibility("default"))) FT_STATUS FT_GetStatus(FT_HANDLE handle, DWORD *rx, DWORD *tx,
                                                              DWORD *events) {
    std::shared_ptr<Port> p;
    if (FT_STATUS s = usable(handle, p)) return s;
    if (!rx || !tx || !events) return FT_INVALID_PARAMETER;
    std::lock_guard pl(p->m);
    int in = 0, out = 0;
    if (ioctl(p->fd, TIOCINQ, &in) != 0 || ioctl(p->fd, TIOCOUTQ, &out) != 0 || (in == 0 && hungUp(p->fd)))
        return markGone(*p, "Status");
    *rx = DWORD(in);
    *tx = DWORD(out);
    *events = 0;
    return FT_OK;
}

__attribute__((visibility("default"))) FT_STATUS FT_Purge(FT_HANDLE handle, ULONG mask) {
    std::shared_ptr<Port> p;
    if (FT_STATUS s = usable(handle, p)) return s;
    std::lock_guard pl(p->m);
    if ((mask & FT_PURGE_RX) && tcflush(p->fd, TCIFLUSH) != 0 && lostDevice(errno))
        return markGone(*p, "leeren");
    if ((mask & FT_PURGE_TX) && tcflush(p->fd, TCOFLUSH) != 0 && lostDevice(errno))
        return markGone(*p, "leeren");
    return FT_OK;
}

__attribute__((visibility("default"))) FT_STATUS FT_GetLibraryVersion(LPDWORD version) {
    if (!version) return FT_INVALID_PARAMETER;
    *version = kLibraryVersion;
    return FT_OK;
}

__attribute__((visibility("default"))) FT_STATUS FT_GetLatencyTimer(FT_HANDLE handle, UCHAR *ms) {
    std::shared_ptr<Port> p;
    if (FT_STATUS s = usable(handle, p)) return s;
    if (!ms) return FT_INVALID_PARAMETER;
    // Asked anew, because p->info.latencyMs is the value from the time of opening. The port's lock
    // is not needed, since the name is fixed once the port is open.
    const int v = latencyTimerMs(rootFromEnvironment(), p->info.name);
    if (v < 0) return FT_NOT_SUPPORTED;
    *ms = UCHAR(v);
    return FT_OK;
}

__attribute__((visibility("default"))) FT_STATUS KORVEX_TTY_GetPortAccess(DWORD index, DWORD *access,
                                                                          char *node, DWORD size) {
    Driver &d = driver();
    std::lock_guard lk(d.m);
    if (index >= d.list.size()) return FT_DEVICE_NOT_FOUND;
    if (!access) return FT_INVALID_PARAMETER;
    const PortInfo &e = d.list[index];
    if (node && size > 0) {
        const size_t n = std::min<size_t>(e.node.size(), size - 1);
        std::memcpy(node, e.node.data(), n);
        node[n] = '\0';
    }
    if (heldHandle(d, e.name)) {
        *access = KORVEX_TTY_ACCESS_OK;
    } else if (::access(e.node.c_str(), F_OK) != 0) {
        *access = KORVEX_TTY_ACCESS_NO_NODE;
    } else if (::access(e.node.c_str(), R_OK | W_OK) != 0) {
        *access = KORVEX_TTY_ACCESS_DENIED;
    } else {
        auto it = d.openRefusal.find(e.node);
        *access = it != d.openRefusal.end() && it->second == KORVEX_TTY_ACCESS_BUSY ? KORVEX_TTY_ACCESS_BUSY
                                                                                    : KORVEX_TTY_ACCESS_OK;
    }
    return FT_OK;
}

__attribute__((visibility("default"))) FT_STATUS KORVEX_TTY_GetDeviceFolder(char *folder, DWORD size) {
    if (!folder || size == 0) return FT_INVALID_PARAMETER;
    const std::string f = rootFromEnvironment() + "/dev";
    // Unlike the node path above, the folder is never cut: a buffer without room for the text and
    // its terminator is refused, so a bare "/dev" needs 5 bytes.
    if (f.size() + 1 > size) return FT_INVALID_PARAMETER;
    std::memcpy(folder, f.c_str(), f.size() + 1);
    return FT_OK;
}

__attribute__((visibility("default"))) FT_STATUS KORVEX_TTY_GetLatencyTimer(DWORD location, UCHAR *ms) {
    if (!ms) return FT_INVALID_PARAMETER;
    // Works without an open handle and scans afresh, leaving the stored list and its indexes as
    // they are.
    for (const PortInfo &p : listPorts(rootFromEnvironment())) {
        if (p.location != location) continue;
        if (p.latencyMs < 0) return FT_NOT_SUPPORTED;
        *ms = UCHAR(p.latencyMs);
        return FT_OK;
    }
    return FT_DEVICE_NOT_FOUND;
}

}  // extern "C"
