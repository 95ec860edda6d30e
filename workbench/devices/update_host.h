#pragma once
// What an update asks of the program before it ends it, answered by device handling: the
// current device, its disconnection, the direct-access port and the D2XX binding, the battery
// level and the programming run; the end path is the frame's.
#include "core/window.h"
#include "devices/update.h"

namespace wb {

class Context;

class DeviceUpdateHost final : public UpdateHost, public Service {
public:
    explicit DeviceUpdateHost(Context &ctx) : ctx_(ctx) {}
    bool deviceConnected() override;
    void disconnectDevice() override;
    void closeDirectAccessPort() override;
    bool d2xxBound() override;
    void releaseD2xx() override;
    void endProgram() override;
    int batteryLevel() override;
    FirmwareRun programFirmware(const std::string &image, std::array<uint8_t, 2> version) override;

private:
    Context &ctx_;
};

}  // namespace wb
