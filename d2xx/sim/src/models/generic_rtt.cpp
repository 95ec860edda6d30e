// Generic RTT device: register memory for target 1 (more with the option "targets").
#include "sim/models.h"
#include "sim/rtt_device.h"

namespace sim {

std::shared_ptr<Device> makeGenericRtt(const DeviceParams &params) {
    auto d = std::make_shared<RttDevice>("rtt");
    if (!d->configure(params)) return nullptr;
    return d;
}

}  // namespace sim
