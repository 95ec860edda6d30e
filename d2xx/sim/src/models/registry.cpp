/*
 * Turns a configured model name into a device. The model list is expanded twice, first into
 * factory declarations and then into a table of names and function pointers; makeModel searches
 * that table in order, and modelNames copies its names out.
 */
#include "sim/models.h"

namespace sim {

#define SIM_MODEL(name, factory) std::shared_ptr<Device> factory(const DeviceParams &);
#include "models/model_list.h"
#undef SIM_MODEL

namespace {
struct ModelEntry {
    const char *name;
    ModelFactory factory;
};
const ModelEntry kModels[] = {
#define SIM_MODEL(name, factory) {name, &factory},
#include "models/model_list.h"
#undef SIM_MODEL
};
}  // namespace

std::shared_ptr<Device> makeModel(const DeviceParams &params, std::string *error) {
    for (const ModelEntry &m : kModels) {
        if (params.model != m.name) continue;
        std::shared_ptr<Device> d = m.factory(params);
        if (!d) {
            // Run the configuration once more to learn what it refused.
            if (error) {
                *error = "bad parameters for model " + params.model;
                std::string why;
                // The refused device came back null, so one built from the bare model name takes
                // the same parameters and gives the reason. The general text stays if this probe
                // is null or accepts them.
                auto probe = m.factory(DeviceParams{params.model, {}, {}, 0, {}, {}});
                if (probe && !probe->configure(params, &why)) *error = why;
            }
            return nullptr;
        }
        return d;
    }
    if (error) *error = "unknown model: " + params.model;
    return nullptr;
}

std::vector<std::string> modelNames() {
    std::vector<std::string> v;
    for (const ModelEntry &m : kModels) v.push_back(m.name);
    return v;
}

}  // namespace sim
