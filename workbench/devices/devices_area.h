#pragma once
// Device handling's answers to the other areas (core/devices_link.h), forwarded to the device
// manager, the device settings and the backups.
#include "core/devices_link.h"
#include "core/window.h"

namespace wb {

class Context;

class DevicesArea final : public DevicesLink, public Service {
public:
    explicit DevicesArea(Context &ctx) : ctx_(ctx) {}
    void disconnectDevice() override;
    uint8_t runWithProgressWindow(const std::function<uint8_t(int32_t *progress)> &call) override;
    void rememberBackupBaseline(bk::Store store) override;
    bool backupBeforeWrite(bk::Store store) override;
    void backupAfterWrite(bk::Store store) override;
    da::DirectAccess directAccess() override;

private:
    Context &ctx_;
};

}  // namespace wb
