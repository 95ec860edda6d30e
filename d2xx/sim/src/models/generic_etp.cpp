// Generic ETP device: endpoint classes 0-4 as plain memory, every request served from it.
// Tests fill its memory through the API; it has no identity of its own beyond that memory.
#include "sim/etp_device.h"
#include "sim/models.h"

namespace sim {

std::shared_ptr<Device> makeGenericEtp(const DeviceParams &params) {
    auto d = std::make_shared<EtpDevice>("etp");
    if (!d->configure(params)) return nullptr;
    return d;
}

}  // namespace sim
