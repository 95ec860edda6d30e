#pragma once
// The registry of device models. Each model is one file under d2xx/sim/src/models/ that
// defines a factory function, plus one SIM_MODEL line in d2xx/sim/src/models/model_list.h.
#include <memory>
#include <string>
#include <vector>

#include "sim/device.h"

namespace sim {

using ModelFactory = std::shared_ptr<Device> (*)(const DeviceParams &);

// A new device of the named model, configured from params; null (with error) on failure.
std::shared_ptr<Device> makeModel(const DeviceParams &params, std::string *error = nullptr);
std::vector<std::string> modelNames();

}  // namespace sim
