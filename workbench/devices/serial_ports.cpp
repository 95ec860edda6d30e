/*
 * Finds KORVEX USB bridges that are attached but cannot be opened, tells the user why, and starts
 * a device search when a new serial port appears. SerialPorts_Turn drives the search: it watches
 * the device folder with inotify while the no-device window is open, waits for events to settle
 * and then calls Detect_Device. Reports and search share listedKorvexPorts, which asks the D2XX
 * interface. SerialPortWatch also remembers which ports have been reported, so a dialog is not
 * repeated.
 */
#include "devices/serial_ports.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/device_models.h"
#include "core/context.h"
#include "core/ids.h"
#include "devices/device_manager.h"

namespace wb {

namespace {

// The listed KORVEX bridges with what stands between the user and each.
struct ListedPort {
    std::string description, node;
    DWORD access = KORVEX_TTY_ACCESS_OK;
};

// An unbound library, a missing function or a failed listing gives an empty list, so callers
// cannot tell these from "nothing attached".
std::vector<ListedPort> listedKorvexPorts(Context &ctx) {
    std::vector<ListedPort> out;
    if (!ctx.d2xx.bound()) return out;
    const da::D2xxApi &a = ctx.d2xx.api();
    if (!a.CreateDeviceInfoList || !a.GetDeviceInfoDetail || !a.GetPortAccess) return out;
    DWORD n = 0;
    // Builds the list that the indexes below refer to, so it must come before the detail calls.
    if (a.CreateDeviceInfoList(&n) != FT_OK) return out;
    for (DWORD i = 0; i < n; ++i) {
        DWORD flags, type, id, location;
        char serial[32] = {}, description[128] = {}, node[512] = {};
        FT_HANDLE h = nullptr;
        ListedPort p;
        // A device that cannot be queried is skipped and the others are still listed.
        if (a.GetDeviceInfoDetail(i, &flags, &type, &id, &location, serial, description, &h) != FT_OK)
            continue;
        if (a.GetPortAccess(i, &p.access, node, sizeof node) != FT_OK) continue;
        p.description = description;
        p.node = node;
        if (common::isKorvexBridge(p.description)) out.push_back(p);
    }
    return out;
}

}  // namespace

std::vector<BlockedPort> Find_BlockedPorts(Context &ctx) {
    std::vector<BlockedPort> out;
    // Other access results are left out, so a port that can be opened never appears here.
    for (const ListedPort &p : listedKorvexPorts(ctx))
        if (p.access == KORVEX_TTY_ACCESS_DENIED || p.access == KORVEX_TTY_ACCESS_BUSY)
            out.push_back({p.description, p.node, p.access == KORVEX_TTY_ACCESS_BUSY});
    return out;
}

bool Report_BlockedPorts(Context &ctx) {
    const std::vector<BlockedPort> blocked = Find_BlockedPorts(ctx);
    for (const BlockedPort &b : blocked) {
        if (b.busy) {
            ctx.WriteSysLog("# USB-Anschluss " + b.node + " (" + b.description +
                            ") ist von einem anderen Programm belegt");
            // The suffix gives a busy port its own key: a port first busy and later denied gets
            // one dialog for each cause. The log line above is written every time.
            if (!ctx.get<SerialPortWatch>().reported.insert(b.node + " belegt").second) continue;
            ctx.dialogs().message("USB Gerät",
                                  "Das Gerät " + b.description + " ist angeschlossen (" + b.node +
                                      "), aber ein anderes Programm benutzt den Anschluss gerade.\n\n"
                                      "Abhilfe: Beenden Sie das andere Programm (ein zweites KORVEX "
                                      "Workbench, ein Terminalprogramm) und suchen Sie das Gerät erneut.",
                                  gui::MsgIcon::Exclamation);
            continue;
        }
        ctx.WriteSysLog(
            "# Keine Berechtigung für den USB-Anschluss " + b.node + " (" + b.description +
            "): Benutzer in die Gruppe dialout aufnehmen oder die udev-Regel 70-korvex.rules installieren");
        if (!ctx.get<SerialPortWatch>().reported.insert(b.node).second) continue;
        ctx.dialogs().message(
            "USB Gerät",
            "Das Gerät " + b.description + " ist angeschlossen (" + b.node +
                "), aber Sie haben keine Berechtigung, den Anschluss zu öffnen.\n\n"
                "Abhilfe: Nehmen Sie Ihren Benutzer in die Gruppe \"dialout\" auf (sudo usermod -aG dialout "
                "BENUTZERNAME, danach ab- und wieder anmelden), oder installieren Sie die udev-Regel "
                "70-korvex.rules des KORVEX-Pakets nach /usr/lib/udev/rules.d und stecken Sie das Gerät "
                "neu ein.",
            gui::MsgIcon::Exclamation);
    }
    // True also when the dialogs were skipped because the ports had been reported before.
    return !blocked.empty();
}

int Port_LatencyTimerMs(Context &ctx) {
    if (!ctx.d2xx.bound() || ctx.device.model.empty()) return -1;
    const da::D2xxApi &a = ctx.d2xx.api();
    if (!a.CreateDeviceInfoList || !a.GetDeviceInfoDetail || !a.GetLatencyTimer) return -1;
    DWORD n = 0;
    if (a.CreateDeviceInfoList(&n) != FT_OK) return -1;
    for (DWORD i = 0; i < n; ++i) {
        DWORD flags = 0, type, id, location = 0;
        char serial[32] = {}, description[128] = {};
        FT_HANDLE h = nullptr;
        if (a.GetDeviceInfoDetail(i, &flags, &type, &id, &location, serial, description, &h) != FT_OK)
            continue;
        // Bit 0 of the D2XX flags marks an open device. The first open one whose description
        // equals the current model is taken, and -1 stands for "unknown".
        if (!(flags & 1) || ctx.device.model != description) continue;
        UCHAR ms = 0;
        return a.GetLatencyTimer(location, &ms) == FT_OK ? int(ms) : -1;
    }
    return -1;
}

bool SerialPortWatch::start(const std::string &folder) {
    // Repeating the call for the same folder keeps the watch and its pending state; another folder
    // starts afresh.
    if (fd_ >= 0 && folder == folder_) return true;
    stop();
    // Non-blocking, because portsChanged reads until nothing is left and would otherwise hang
    // there.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return false;
    // IN_ATTRIB also reports changed permissions, so a node that becomes accessible only after its
    // creation is noticed.
    if (inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_ATTRIB | IN_MOVED_TO) < 0) {
        stop();
        return false;
    }
    folder_ = folder;
    return true;
}

void SerialPortWatch::stop() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    folder_.clear();
    pending = false;
}

bool SerialPortWatch::portsChanged() {
    if (fd_ < 0) return false;
    bool changed = false;
    alignas(inotify_event) char buf[4096];
    // Reads on after a match, so that old events do not count as a new change in the next turn.
    for (;;) {
        const ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto *e = reinterpret_cast<const inotify_event *>(buf + at);
            if (e->len > 0 && std::string(e->name).rfind("ttyUSB", 0) == 0) changed = true;
            // Records vary in length: a 16-byte header with a name field padded to 16 bytes makes
            // a step of 32.
            at += ssize_t(sizeof(inotify_event) + e->len);
        }
    }
    return changed;
}

void SerialPorts_Turn(Context &ctx) {
    SerialPortWatch &w = ctx.get<SerialPortWatch>();
    const da::D2xxApi &a = ctx.d2xx.api();
    if (!ctx.app.windowExists(kWinNoDevice) || !ctx.d2xx.bound() || !a.GetDeviceFolder) {
        if (w.watching()) w.stop();
        return;
    }
    if (!w.watching()) {
        char folder[1024];
        // A failed start is tried again in the next turn.
        if (a.GetDeviceFolder(folder, sizeof folder) != FT_OK || !w.start(folder)) return;
    }
    const uint32_t now = ctx.clock.tickMs();
    if (w.portsChanged()) {
        w.pending = true;
        // Each further event moves the deadline, so a burst leads to one search after it has
        // settled.
        w.dueMs = now + SerialPortWatch::kSettleMs;
    }
    // The signed difference survives the wrap of the millisecond counter: with dueMs 5 and now
    // 4294967290 it is -11, so it still waits.
    if (!w.pending || int32_t(now - w.dueMs) < 0) return;
    w.pending = false;
    // Only a KORVEX bridge is worth a detection (it recreates the no-device window).
    if (listedKorvexPorts(ctx).empty()) return;
    ctx.WriteSysLog("> Neuer USB-Anschluss: Geräte werden gesucht");
    Detect_Device(ctx);
}

}  // namespace wb
