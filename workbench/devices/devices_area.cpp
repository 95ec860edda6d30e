#include "devices/devices_area.h"

#include "devices/device_backups.h"
#include "devices/device_manager.h"
#include "devices/device_settings.h"

namespace wb {

void DevicesArea::disconnectDevice() {
    Disconnect_Device(ctx_);
}

uint8_t DevicesArea::runWithProgressWindow(const std::function<uint8_t(int32_t *progress)> &call) {
    return Run_WithProgressWindow(ctx_, call);
}

void DevicesArea::rememberBackupBaseline(bk::Store store) {
    Remember_BackupBaseline(ctx_, store);
}

bool DevicesArea::backupBeforeWrite(bk::Store store) {
    return Backup_BeforeWrite(ctx_, store);
}

void DevicesArea::backupAfterWrite(bk::Store store) {
    Backup_AfterWrite(ctx_, store);
}

da::DirectAccess DevicesArea::directAccess() {
    return wb::directAccess(ctx_);
}

}  // namespace wb
