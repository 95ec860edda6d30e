// An ETP read of 30,000 bytes over a pty: the library, loaded by file name with the tty driver
// beside it, reads from a simulated KORVEX K10 behind korvex-sim-serve in real time. A pty has no
// wire time, so the figures are the throughput of the bytes moved (real time; the server's model
// answers at its own 500000 baud) and this process's CPU time per kilobyte and as a share of the
// real time (library and driver; the server runs in its own process).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <string>
#include <vector>

#include "opx.h"
#include "sim_server.h"

namespace {

namespace fs = std::filesystem;

template <class F>
F bind(void *lib, const char *name) {
    return reinterpret_cast<F>(dlsym(lib, name));
}

void BM_PtyEtpRead30000(benchmark::State &state) {
    std::string tmpl = (fs::temp_directory_path() / "korvex-pty-bench-XXXXXX").string();
    const std::string root = mkdtemp(tmpl.data());
    fs::create_directories(root + "/prog");
    fs::create_symlink(OPX_LIBRARY_FILE, root + "/prog/libopx.so");
    fs::create_symlink(TTY_DRIVER_FILE, root + "/prog/libftd2xx.so");
    setenv("KORVEX_TTY_ROOT", root.c_str(), 1);
    ttytest::SimServer server;
    void *lib = nullptr;
    if (!server.start(root, {"--model", "korvex-k10", "--latency-timer", "1"}) ||
        !(lib = dlopen((root + "/prog/libopx.so").c_str(), RTLD_NOW | RTLD_LOCAL))) {
        state.SkipWithError("no server or library");
        return;
    }
    auto init = bind<decltype(&OPX_Init)>(lib, "OPX_Init");
    auto examine = bind<decltype(&OPX_ExamineConnection)>(lib, "OPX_ExamineConnection");
    auto connect = bind<decltype(&OPX_Connect)>(lib, "OPX_Connect");
    auto read = bind<decltype(&ETP_ReadEndpointData)>(lib, "ETP_ReadEndpointData");
    auto close = bind<decltype(&OPX_CloseConnection)>(lib, "OPX_CloseConnection");
    const uint8_t version[3] = {1, 3, 4};
    OPX_CONNECTION c = 0;
    if (init(0, 0, version) == 1 && examine(0x106, "") == 1) c = connect(1, 0);
    if (!c) {
        state.SkipWithError("no connection");
        return;
    }
    std::vector<uint8_t> buf(30000);
    // This process's CPU over the reads: the time the benchmark reports is real time (the device
    // answers at its wire speed), so the CPU share is taken apart.
    timespec cpu0{}, cpu1{}, wall0{}, wall1{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
    clock_gettime(CLOCK_MONOTONIC, &wall0);
    for (auto _ : state) {
        if (!read(c, 4, 0x100000, buf.data(), 30000, nullptr)) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(buf.data());
    }
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
    clock_gettime(CLOCK_MONOTONIC, &wall1);
    auto us = [](const timespec &a, const timespec &b) {
        return double(b.tv_sec - a.tv_sec) * 1e6 + double(b.tv_nsec - a.tv_nsec) / 1e3;
    };
    const double cpuUs = us(cpu0, cpu1), wallUs = us(wall0, wall1);
    const double kb = double(state.iterations()) * 30000 / 1024;
    state.SetBytesProcessed(int64_t(state.iterations()) * 30000);
    state.counters["cpu_us_per_kb"] = kb > 0 ? cpuUs / kb : 0;
    state.counters["cpu_share"] = wallUs > 0 ? cpuUs / wallUs : 0;
    close(c);
    dlclose(lib);
    server.stop();
    unsetenv("KORVEX_TTY_ROOT");
    std::error_code ec;
    fs::remove_all(root, ec);
}
BENCHMARK(BM_PtyEtpRead30000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
