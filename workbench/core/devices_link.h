#pragma once
// What the other areas ask of device handling (connection, progress window, backups, direct
// access). Set by the app layer when it puts the program together (app/assembly.cpp).
#include <cstdint>
#include <functional>

#include "backup/backup_file.h"
#include "direct/direct_access.h"

namespace wb {

class DevicesLink {
public:
    virtual ~DevicesLink() = default;

    // Closes the library connection and clears the current device.
    virtual void disconnectDevice() = 0;
    // A long library call on a worker thread with the progress window on the GUI thread.
    virtual uint8_t runWithProgressWindow(const std::function<uint8_t(int32_t *progress)> &call) = 0;
    // The backups around a write to the device (devices/device_backups.h).
    virtual void rememberBackupBaseline(bk::Store store) = 0;
    virtual bool backupBeforeWrite(bk::Store store) = 0;
    virtual void backupAfterWrite(bk::Store store) = 0;
    // The direct-access operations with the program's port, log, messages and connection check.
    virtual da::DirectAccess directAccess() = 0;
};

}  // namespace wb
