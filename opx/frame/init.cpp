// OPX_Init, the version exports and the error exports.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "common/cp1252.h"
#include "common/version.h"
#include "frame/entry.h"
#include "frame/modules.h"
#include "frame/runtime.h"
#include "opx.h"

namespace opx {

std::string toCp1252(const char *utf8) {
    return common::utf8ToCp1252(utf8);
}

// Binds the driver afresh on each call, unless one was injected, which is kept untouched. A
// library that cannot be loaded gives error 4 and leaves the driver table empty.
bool bindDriver() {
    Runtime &r = rt();
    if (r.driverInjected) return true;
    // Releases the module of an earlier bind first; overwriting its handle below would lose that
    // dlopen reference.
    unbindDriver();
    // The driver is expected beside the library file itself, not searched for elsewhere.
    Dl_info info{};
    std::string path;
    // The address of this very function lets dladdr name the library file that contains it.
    if (dladdr(reinterpret_cast<void *>(&bindDriver), &info) && info.dli_fname) path = info.dli_fname;
    size_t cut = path.find_last_of("/\\");
    // The cut keeps the separator: "/a/b.so" becomes "/a/libftd2xx.so". Without a separator only
    // the bare file name is left.
    path = (cut == std::string::npos ? std::string() : path.substr(0, cut + 1)) + "libftd2xx.so";
    // RTLD_NOW makes unresolved functions fail here rather than at a later call; RTLD_LOCAL keeps
    // the driver's names from resolving other libraries' symbols.
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        setError(4);
        return false;
    }
    r.driverModule = module;
    // Slot i belongs to name i of kDriverNames. A name the driver lacks leaves a null pointer and
    // does not fail the bind, so a function must be tested before it is called.
    for (int i = 0; i < kDriverNameCount; ++i) r.driverSymbols[i] = dlsym(module, kDriverNames[i]);
    auto sym = [&](const char *name) { return dlsym(module, name); };
    Driver &d = r.driver;
    d.CreateDeviceInfoList = reinterpret_cast<PFT_CreateDeviceInfoList>(sym("FT_CreateDeviceInfoList"));
    d.GetDeviceInfoDetail = reinterpret_cast<PFT_GetDeviceInfoDetail>(sym("FT_GetDeviceInfoDetail"));
    d.OpenEx = reinterpret_cast<PFT_OpenEx>(sym("FT_OpenEx"));
    d.Close = reinterpret_cast<PFT_Close>(sym("FT_Close"));
    d.SetDataCharacteristics = reinterpret_cast<PFT_SetDataCharacteristics>(sym("FT_SetDataCharacteristics"));
    d.SetFlowControl = reinterpret_cast<PFT_SetFlowControl>(sym("FT_SetFlowControl"));
    d.SetTimeouts = reinterpret_cast<PFT_SetTimeouts>(sym("FT_SetTimeouts"));
    d.SetBaudRate = reinterpret_cast<PFT_SetBaudRate>(sym("FT_SetBaudRate"));
    d.Write = reinterpret_cast<PFT_Write>(sym("FT_Write"));
    d.Read = reinterpret_cast<PFT_Read>(sym("FT_Read"));
    d.GetStatus = reinterpret_cast<PFT_GetStatus>(sym("FT_GetStatus"));
    d.Purge = reinterpret_cast<PFT_Purge>(sym("FT_Purge"));
    d.GetLibraryVersion = reinterpret_cast<PFT_GetLibraryVersion>(sym("FT_GetLibraryVersion"));
    return true;
}

void unbindDriver() {
    Runtime &r = rt();
    if (r.driverModule) dlclose(r.driverModule);
    r.driverModule = nullptr;
    // After dlclose the stored addresses may point at unmapped code, so both the symbols and the
    // driver table are emptied; an injected driver does not come from the module and stays.
    for (void *&s : r.driverSymbols) s = nullptr;
    if (!r.driverInjected) r.driver = Driver{};
}

namespace {
struct Unloader {
    ~Unloader() {
        // The library releases the driver when it is unloaded; open connections are not closed
        // on the wire.
        if (rt().driverModule) dlclose(rt().driverModule);
        rt().driverModule = nullptr;
    }
} unloader;

// A null version reads as all zeros. The byte copy needs OPX_VERSION and VersionRecord to have the
// same layout.
common::VersionRecord fromApi(const OPX_VERSION *v) {
    common::VersionRecord r{};
    if (v) std::memcpy(&r, v, sizeof r);
    return r;
}

int bcdByte(uint32_t b) {
    return int((b >> 4) & 0xF) * 10 + int(b & 0xF);
}
}  // namespace

}  // namespace opx

using namespace opx;

extern "C" {

OPX_API uint8_t OPX_CALL OPX_Init(uintptr_t instance, uintptr_t libraryHandle,
                                  const uint8_t *expectedVersion) {
    return enter(anytime(), uint8_t(0), [&] {
        Runtime &r = rt();
        if (r.initialised) return true;
        common::VersionRecord want{};
        if (expectedVersion) {
            want.major = expectedVersion[0];
            want.minor = expectedVersion[1];
            want.patch = expectedVersion[2];
        }
        const int64_t q = common::versionQuad(want);
        if (!expectedVersion || q < common::versionQuad({1, 3, 2, 0}) ||
            q > common::versionQuad({1, 3, 4, 0})) {
            setError(1);
            return false;
        }
        r.instance = instance;
        r.libraryHandle = libraryHandle;
        r.verifyWrites = false;
        if (!initModules()) return false;
        r.initialised = true;
        return true;
    });
}

OPX_API uint8_t OPX_CALL OPX_SetWriteVerify(uint8_t on) {
    return enter(library(), uint8_t(0), [&] {
        // Needs an initialised library, as the first OPX_Init sets the flag back to false.
        rt().verifyWrites = on != 0;
        return true;
    });
}

// The error and version queries leave the last error as it is.
OPX_API int32_t OPX_CALL OPX_GetLastError(void) {
    return enter(untouched(), int32_t(0), [] { return rt().lastError; });
}

OPX_API const char *OPX_CALL OPX_GetLastErrorString(void) {
    // The pointer leads into the stored text itself and holds only until that text next changes.
    return enter(untouched(), "", [] { return rt().lastErrorText.c_str(); });
}

OPX_API uint8_t OPX_CALL OPX_GetLibraryVersion(int32_t which, OPX_VERSION *out) {
    return enter(untouched(), uint8_t(0), [&] {
        if (!out) return false;
        static const OPX_VERSION fixed[] = {{1, 3, 4, 584}, {1, 0, 4, 580}, {1, 3, 0, 659}, {0, 0, 0, 0},
                                            {1, 0, 2, 452}, {1, 2, 0, 383}, {1, 0, 0, 22}};
        // Cleared before the number is checked, so an unknown one returns 0 with a zeroed record.
        std::memset(out, 0, sizeof *out);
        if (which < 1 || which > 7) return false;
        // Number 4 is the driver, asked at run time; its row in the table keeps the later numbers
        // in place.
        if (which != 4) {
            *out = fixed[which - 1];
            return true;
        }
        // The driver reports 0x00MMmmbb in binary-coded decimal.
        DWORD v = 0;
        const Driver &d = driver();
        // A missing or failing driver function still counts as success, with the version left at
        // zero.
        if (!d.GetLibraryVersion || d.GetLibraryVersion(&v) != FT_OK) return true;
        // For example 0x00030115 gives major 3, minor 1, patch 0 and build 15.
        out->major = uint8_t(bcdByte(v >> 16));
        out->minor = uint8_t(bcdByte(v >> 8));
        out->patch = 0;
        out->build = uint16_t(bcdByte(v));
        return true;
    });
}

OPX_API const char *OPX_CALL OPX_GetVersionString(const OPX_VERSION *version, const char *format) {
    // Shared by all calls: the next one overwrites the text an earlier pointer leads to.
    static std::string buffer;
    return enter(untouched(), "", [&] {
        buffer = common::formatVersion(fromApi(version), format ? format : "");
        return buffer.c_str();
    });
}

OPX_API int64_t OPX_CALL OPX_GetVersionQuad(const OPX_VERSION *version) {
    return enter(untouched(), int64_t(0), [&] { return common::versionQuad(fromApi(version)); });
}

}  // extern "C"
