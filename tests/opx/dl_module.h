#pragma once
// A shared library loaded by file name, its exports bound by name, as a third-party caller of
// libopx.so (or of the simulated driver's control calls) does it.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace opxtest {

struct Module {
    void *lib = nullptr;
    explicit Module(const char *path) { lib = dlopen(path, RTLD_NOW | RTLD_LOCAL); }
    ~Module() {
        if (lib) dlclose(lib);
    }
    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;
    template <class F>
    F fn(const char *name) {
        F f = reinterpret_cast<F>(dlsym(lib, name));
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
};

}  // namespace opxtest

// Binds the export `name` of `module` to a local of the export's declared type.
#define BIND(module, name) auto name = module.fn<decltype(&::name)>(#name)
