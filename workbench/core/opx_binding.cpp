/*
 * Loads the device library at run time and fills a table with one function pointer per export. The
 * name list and the lookups are both expanded from WB_OPX_EXPORTS, so they cannot drift apart.
 * Loading is all or nothing: the new table is built in a local variable and stored together with
 * the module handle only when every lookup succeeded.
 */
#include "core/opx_binding.h"

#include <dlfcn.h>

#include <type_traits>

// Generated at configure time: a type check against opx.h for every export that opx.h declares.
#include "opx_declared_check.h"

namespace wb {

// Built on the first call and kept for the rest of the run; the names are string literals, so the
// pointers stay valid.
const std::vector<const char *> &opxExportNames() {
    static const std::vector<const char *> names = {
#define WB_OPX_NAME(name, result, params, args) #name,
        WB_OPX_EXPORTS(WB_OPX_NAME)
#undef WB_OPX_NAME
    };
    return names;
}

OpxLibrary::~OpxLibrary() {
    unload();
}

void OpxLibrary::unload() {
    if (module_) dlclose(module_);
    module_ = nullptr;
    // The old pointers lead into code that may no longer be mapped after dlclose, so the whole
    // table goes back to null.
    api_ = OpxApi{};
}

OpxLibrary::Result OpxLibrary::load(const std::string &path) {
    // The previous library goes first, so a failed load leaves nothing bound, not the earlier
    // library.
    unload();
    missing_.clear();
    loadError_.clear();
    // RTLD_NOW makes unresolved symbols fail here and not at a later device call; RTLD_LOCAL keeps
    // the library's symbols from being used to resolve other libraries.
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char *e = dlerror();
        loadError_ = e ? e : "";
        return Result::NotLoaded;
    }
    OpxApi api;
// The loop-free expansion goes on after a failed lookup, so missing_ collects all absent names,
// not just the first.
#define WB_OPX_BIND(name, result, params, args) \
    api.name = reinterpret_cast<opxapi::Fn_##name>(dlsym(module, #name)); \
    if (!api.name) missing_.push_back(#name);
    WB_OPX_EXPORTS(WB_OPX_BIND)
#undef WB_OPX_BIND
    if (!missing_.empty()) {
        // module_ has not been set yet, so unload() would not close this handle; it is closed
        // here.
        dlclose(module);
        return Result::ExportMissing;
    }
    module_ = module;
    api_ = api;
    return Result::Bound;
}

}  // namespace wb
