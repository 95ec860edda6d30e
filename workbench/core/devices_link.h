#pragma once
// What the other areas ask of device handling: the connection check and disconnection, the
// library error report, device info, the direct-access operations, the device settings the
// timer programs window writes, the backups before and after a write, and the update checks
// that windows offer in their menus. Set by the app layer when it puts the program together
// (app/assembly.cpp).
#include <cstdint>
#include <functional>

#include "backup/backup_file.h"
#include "direct/direct_access.h"

namespace wb {

class DevicesLink {
public:
    virtual ~DevicesLink() = default;

    // Re-lists, notices a lost library connection, connects a single device automatically and
    // probes the direct-access models.
    virtual void checkConnection() = 0;
    // Closes the library connection and clears the current device.
    virtual void disconnectDevice() = 0;
    // "Geräteinfo" of a window's menu or toolbar.
    virtual void showDeviceInfo(bool fromMainWindow) = 0;
    // The direct-access operations with the program's port, log, messages and connection check.
    virtual da::DirectAccess directAccess() = 0;

    // Device settings (1 success, 0 reported library error, -1 no connection handle).
    virtual int readDeviceConfig() = 0;
    virtual int setDeviceClock(bool fromMenu) = 0;
    // The save question of the timer programs window (1 close, 0 keep open) and the write of the
    // timer programs with the lock state (true when the timer programs were written).
    virtual int askTimerSave(const std::function<int()> &writeTimers, bool *declined) = 0;
    virtual bool writeTimersAndLock(const std::function<int()> &writeTimers) = 0;

    // The backups before every write to a device (devices/device_backups.h).
    virtual void rememberBackupBaseline(bk::Store store) = 0;
    virtual bool backupBeforeWrite(bk::Store store) = 0;
    virtual void backupAfterWrite(bk::Store store) = 0;
    // "Sicherung wiederherstellen…" and "Supportpaket erstellen…" of a window's menu (1 when
    // done).
    virtual int restoreDeviceBackup() = 0;
    virtual int createSupportBundle() = 0;

    // Update checks: 1 when the vendor's catalogue is newer; the software check of a menu.
    virtual int catalogueUpdateCheck() = 0;
    virtual void manualSoftwareCheck(const std::function<bool()> &saveQuestion, uint8_t &newsFlag) = 0;
};

}  // namespace wb
