#pragma once
// Binding of the device library: the workbench never links opx; it loads the library file from
// the program directory and looks up every export by name.
#include <string>
#include <vector>

#include "core/opx_exports.h"

namespace wb {

namespace opxapi {
#define WB_OPX_FN_TYPE(name, result, params, args) using Fn_##name = result(OPX_CALL *) params;
WB_OPX_EXPORTS(WB_OPX_FN_TYPE)
#undef WB_OPX_FN_TYPE
}  // namespace opxapi

// The names of every export the program binds, in table order.
const std::vector<const char *> &opxExportNames();

// One entry point per export; all of them are set once the library has been bound.
struct OpxApi {
#define WB_OPX_MEMBER(name, result, params, args) opxapi::Fn_##name name = nullptr;
    WB_OPX_EXPORTS(WB_OPX_MEMBER)
#undef WB_OPX_MEMBER
};

class OpxLibrary {
public:
    OpxLibrary() = default;
    ~OpxLibrary();
    OpxLibrary(const OpxLibrary &) = delete;
    OpxLibrary &operator=(const OpxLibrary &) = delete;

    enum class Result { Bound, NotLoaded, ExportMissing };
    // Loads the library file at path and binds every export. When the file cannot be loaded or
    // one export is missing, nothing stays bound (no entry point of such a library is ever
    // called) and missing() names what was not found.
    Result load(const std::string &path);
    void unload();

    bool bound() const { return module_ != nullptr; }
    const OpxApi &api() const { return api_; }
    // Module handle of the loaded library, as OPX_Init takes it.
    uintptr_t moduleHandle() const { return reinterpret_cast<uintptr_t>(module_); }
    const std::vector<std::string> &missing() const { return missing_; }
    const std::string &loadError() const { return loadError_; }

private:
    void *module_ = nullptr;
    OpxApi api_;
    std::vector<std::string> missing_;
    std::string loadError_;
};

}  // namespace wb
