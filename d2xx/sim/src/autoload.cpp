// Only in the shared driver file: before the first call, switch the clock to real-time mode
// (the library there runs on the system clock) and load the config file, taken from the
// environment variable KORVEX_SIM_CONFIG when set, else "ftd2xx_sim.cfg" beside this file.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim/bus.h"
#include "sim/config.h"

namespace {

std::string ownFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&ownFolder), &info) == 0 || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

void autoload(sim::Bus &bus) {
    bus.clock().setFollowRealTime(true);
    std::string path;
    if (const char *env = std::getenv("KORVEX_SIM_CONFIG"); env && *env) {
        path = env;
    } else {
        path = ownFolder() + "/ftd2xx_sim.cfg";
        FILE *f = std::fopen(path.c_str(), "rb");
        if (!f) return;
        std::fclose(f);
    }
    std::string err;
    if (sim::loadConfig(bus, path, &err) < 0) std::fprintf(stderr, "ftd2xx (simulated): %s\n", err.c_str());
}

struct Install {
    Install() { sim::Bus::setFirstCallHook(&autoload); }
} install;

}  // namespace
