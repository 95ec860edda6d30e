/*
 * Loads the D2XX driver library at run time and collects its functions in one table for the port
 * code to call through. One method builds a full path next to the module that holds a given
 * address; another opens the stored path and publishes the table only when the required functions
 * were found. Releasing unloads the module and empties the table.
 */
#include "direct/d2xx_binding.h"

#include <dlfcn.h>

namespace da {

std::string D2xxBinding::fileBesideLibrary(const void *entryPoint) {
    Dl_info info{};
    if (!entryPoint || !dladdr(entryPoint, &info) || !info.dli_fname) return {};
    const std::string library = info.dli_fname;
    const size_t cut = library.find_last_of('/');
    if (cut == std::string::npos) return {};
    return library.substr(0, cut + 1) + kD2xxLibraryFile;
}

bool D2xxBinding::bind() {
    release();
    // dlopen searches the system's library directories for a name without a slash, so only a name
    // with a path is accepted.
    if (file_.find('/') == std::string::npos) return false;
    void *module = dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return false;
    D2xxApi a;
    auto sym = [&](const char *name) { return dlsym(module, name); };
    a.OpenEx = reinterpret_cast<PFT_OpenEx>(sym("FT_OpenEx"));
    a.Close = reinterpret_cast<PFT_Close>(sym("FT_Close"));
    a.Purge = reinterpret_cast<PFT_Purge>(sym("FT_Purge"));
    a.SetDataCharacteristics = reinterpret_cast<PFT_SetDataCharacteristics>(sym("FT_SetDataCharacteristics"));
    a.SetFlowControl = reinterpret_cast<PFT_SetFlowControl>(sym("FT_SetFlowControl"));
    a.SetBaudRate = reinterpret_cast<PFT_SetBaudRate>(sym("FT_SetBaudRate"));
    a.Write = reinterpret_cast<PFT_Write>(sym("FT_Write"));
    a.GetStatus = reinterpret_cast<PFT_GetStatus>(sym("FT_GetStatus"));
    a.Read = reinterpret_cast<PFT_Read>(sym("FT_Read"));
    a.CreateDeviceInfoList = reinterpret_cast<PFT_CreateDeviceInfoList>(sym("FT_CreateDeviceInfoList"));
    a.GetDeviceInfoDetail = reinterpret_cast<PFT_GetDeviceInfoDetail>(sym("FT_GetDeviceInfoDetail"));
    a.GetPortAccess = reinterpret_cast<PKORVEX_TTY_GetPortAccess>(sym("KORVEX_TTY_GetPortAccess"));
    a.GetDeviceFolder = reinterpret_cast<PKORVEX_TTY_GetDeviceFolder>(sym("KORVEX_TTY_GetDeviceFolder"));
    a.GetLatencyTimer = reinterpret_cast<PKORVEX_TTY_GetLatencyTimer>(sym("KORVEX_TTY_GetLatencyTimer"));
    // Only these nine are required. The device-list and KORVEX_TTY pointers may stay null, so
    // callers must test them before use.
    if (!a.OpenEx || !a.Close || !a.Purge || !a.SetDataCharacteristics || !a.SetFlowControl ||
        !a.SetBaudRate || !a.Write || !a.GetStatus || !a.Read) {
        dlclose(module);
        return false;
    }
    module_ = module;
    api_ = a;
    return true;
}

// The table's pointers lead into the module and are cleared with it; handles opened through them
// have to be closed first.
void D2xxBinding::release() {
    if (module_) dlclose(module_);
    module_ = nullptr;
    table_ = false;
    api_ = D2xxApi{};
}

}  // namespace da
