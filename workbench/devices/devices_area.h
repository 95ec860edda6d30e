#pragma once
// Device handling as the rest of the program sees it: the device commands that other windows'
// menus and toolbars offer (device info, the microKORVEX's key beep, the detection of the
// no-device window and its connect button), and the answers to what the other areas ask of
// device handling (core/devices_link.h).
#include "core/devices_link.h"
#include "core/window.h"

namespace wb {

class Context;

class DevicesArea final : public Window, public DevicesLink {
public:
    explicit DevicesArea(Context &ctx) : ctx_(ctx) {}
    // Commands 68, 105 and 118 (device info), 95 (beep), 159 and 166 (detection), gadget 428.
    void route(Router &router) override;

    void checkConnection() override;
    void disconnectDevice() override;
    void showDeviceInfo(bool fromMainWindow) override;
    da::DirectAccess directAccess() override;
    int readDeviceConfig() override;
    int setDeviceClock(bool fromMenu) override;
    int askTimerSave(const std::function<int()> &writeTimers, bool *declined) override;
    bool writeTimersAndLock(const std::function<int()> &writeTimers) override;
    void rememberBackupBaseline(bk::Store store) override;
    bool backupBeforeWrite(bk::Store store) override;
    void backupAfterWrite(bk::Store store) override;
    int restoreDeviceBackup() override;
    int createSupportBundle() override;
    int catalogueUpdateCheck() override;
    void manualSoftwareCheck(const std::function<bool()> &saveQuestion, uint8_t &newsFlag) override;

private:
    Context &ctx_;
};

}  // namespace wb
