// Binding of the device library by name: the real library binds every export; a library with one
// export missing is refused without anything of it being called.
#include "core/opx_binding.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The build's output folder has to hold both libopx.so and the variant with one export missing; no
// installed library is used.
const std::string kBin = KORVEX_BIN_DIR;

TEST(OpxBinding, TableNamesEveryExportOnceWithTheLibraryPrefixes) {
    const auto &names = wb::opxExportNames();
    std::set<std::string> unique(names.begin(), names.end());
    // The set drops repeated names, so equal sizes mean that no export is listed twice.
    EXPECT_EQ(unique.size(), names.size());
    EXPECT_EQ(names.size(), 111u);
    for (const std::string &n : unique)
        EXPECT_TRUE(n.rfind("OPX_", 0) == 0 || n.rfind("SST_", 0) == 0 || n.rfind("ETP_", 0) == 0 ||
                    n.rfind("RTT_", 0) == 0)
            << n;
    // Exports are looked up by their exact spelling, so a name such as OPX_IsBootloaderAktive must
    // stay as it is.
    for (const char *n :
         {"OPX_Init", "OPX_IsBootloaderAktive", "OPX_ProgrammDevice", "OPX_GetNFWProgramBreak",
          "RTT_WriteBit", "SST_PurgeRX", "ETP_SetDeviceAccess", "OPX_GetConnectionState"})
        EXPECT_EQ(unique.count(n), 1u) << n;
}

TEST(OpxBinding, RealLibraryBindsEveryExport) {
    wb::OpxLibrary lib;
    ASSERT_EQ(lib.load(kBin + "/libopx.so"), wb::OpxLibrary::Result::Bound) << lib.loadError();
    EXPECT_TRUE(lib.bound());
    EXPECT_TRUE(lib.missing().empty());
    EXPECT_NE(lib.moduleHandle(), 0u);
    const wb::OpxApi &api = lib.api();
// WB_OPX_EXPORTS applies this macro to each table entry; only the name is used, both as member and
// as failure text.
#define CHECK_BOUND(name, result, params, args) EXPECT_NE(api.name, nullptr) << #name;
    WB_OPX_EXPORTS(CHECK_BOUND)
#undef CHECK_BOUND
    // A bound entry point is the library's: the version quad of 1.3.4 build 0.
    OPX_VERSION v{1, 3, 4, 0};
    EXPECT_EQ(api.OPX_GetVersionQuad(&v), 100000000000LL + 300000000LL + 400000LL);
}

TEST(OpxBinding, LibraryWithoutOneExportIsRefusedAndNothingStaysBound) {
    wb::OpxLibrary lib;
    EXPECT_EQ(lib.load(kBin + "/libopx_missing_export.so"), wb::OpxLibrary::Result::ExportMissing);
    EXPECT_FALSE(lib.bound());
    EXPECT_EQ(lib.missing(), std::vector<std::string>{"OPX_GetTimerEvent"});
    // OPX_Init is not among the missing names, so it was found; its null pointer shows that a
    // partial binding is undone as a whole.
    EXPECT_EQ(lib.api().OPX_Init, nullptr);
    EXPECT_EQ(lib.moduleHandle(), 0u);
}

TEST(OpxBinding, MissingFileIsNotLoaded) {
    wb::OpxLibrary lib;
    EXPECT_EQ(lib.load(kBin + "/no-such-library.so"), wb::OpxLibrary::Result::NotLoaded);
    EXPECT_FALSE(lib.bound());
    EXPECT_FALSE(lib.loadError().empty());
}

}  // namespace
