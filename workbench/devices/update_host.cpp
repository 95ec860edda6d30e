/*
 * Answers an update's requests by passing each one to the Context's device, links, direct port and
 * D2XX binding or to the firmware functions. It keeps no state beyond the Context reference, so
 * every answer reflects the program as it is at the call.
 */
#include "devices/update_host.h"

#include "core/context.h"
#include "core/links.h"
#include "devices/device_manager.h"

namespace wb {

bool DeviceUpdateHost::deviceConnected() {
    return ctx_.device.connected;
}
void DeviceUpdateHost::disconnectDevice() {
    // The program ends next: the device's windows go without the lost-connection message.
    ctx_.links.frame->closeDeviceDataWindows();
    // Comes after the windows are closed, so none is left open on a device already gone.
    Disconnect_Device(ctx_);
}
void DeviceUpdateHost::closeDirectAccessPort() {
    ctx_.directPort.close();
}
bool DeviceUpdateHost::d2xxBound() {
    return ctx_.d2xx.bound();
}
void DeviceUpdateHost::releaseD2xx() {
    ctx_.d2xx.release();
}
void DeviceUpdateHost::endProgram() {
    ctx_.links.frame->endProgram();
}
int DeviceUpdateHost::batteryLevel() {
    return Firmware_BatteryLevel(ctx_);
}
FirmwareRun DeviceUpdateHost::programFirmware(const std::string &image, std::array<uint8_t, 2> version) {
    return Program_Firmware(ctx_, image, version);
}

}  // namespace wb
