#include "devices/devices_area.h"

#include "core/context.h"
#include "core/ids.h"
#include "core/router.h"
#include "devices/device_backups.h"
#include "devices/device_manager.h"
#include "devices/device_settings.h"
#include "devices/update.h"

namespace wb {

void DevicesArea::route(Router &r) {
    Context &ctx = ctx_;
    r.onCommands({kCmdDeviceInfo, kTbConnect}, [&ctx](const gui::Event &) { Show_DeviceInfo(ctx, true); });
    r.onCommand(kTbPaletteDeviceInfo, [&ctx](const gui::Event &) { Show_DeviceInfo(ctx, false); });
    r.onCommand(kCmdBeep, [&ctx](const gui::Event &) { Toggle_MicroBeep(ctx); });
    r.onCommands({kCmdConnectDevice, kTbNoDeviceConnect},
                 [&ctx](const gui::Event &) { Detect_FromNoDeviceWindow(ctx, false); });
    r.onGadget(kGadNoDeviceConnect, [&ctx](const gui::Event &e) {
        if (e.type == gui::GadgetEvent::Click) Detect_FromNoDeviceWindow(ctx, true);
    });
}

void DevicesArea::checkConnection() {
    Check_Connection(ctx_);
}
void DevicesArea::disconnectDevice() {
    Disconnect_Device(ctx_);
}
void DevicesArea::showDeviceInfo(bool fromMainWindow) {
    Show_DeviceInfo(ctx_, fromMainWindow);
}
da::DirectAccess DevicesArea::directAccess() {
    return wb::directAccess(ctx_);
}
int DevicesArea::readDeviceConfig() {
    return Read_DeviceConfig(ctx_);
}
int DevicesArea::setDeviceClock(bool fromMenu) {
    return Set_DeviceClock(ctx_, fromMenu);
}
int DevicesArea::askTimerSave(const std::function<int()> &writeTimers, bool *declined) {
    return Ask_TimerSave(ctx_, writeTimers, declined);
}
bool DevicesArea::writeTimersAndLock(const std::function<int()> &writeTimers) {
    return Write_TimersAndLock(ctx_, writeTimers);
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
int DevicesArea::restoreDeviceBackup() {
    return Restore_DeviceBackup(ctx_);
}
int DevicesArea::createSupportBundle() {
    return Create_SupportBundle(ctx_);
}
int DevicesArea::catalogueUpdateCheck() {
    return ctx_.get<Updater>().catalogueUpdateCheck();
}
void DevicesArea::manualSoftwareCheck(const std::function<bool()> &saveQuestion, uint8_t &newsFlag) {
    ctx_.get<Updater>().manualSoftwareCheck(saveQuestion, newsFlag);
}

}  // namespace wb
