// ETP read throughput in the simulator's time model: the simulated time a 30,000-byte read takes,
// as a ratio to the wire time of the bytes it moves (10 bits a byte at 500000 baud; goal <= 1.05),
// and the CPU time per transferred kilobyte (library and simulator together), with the bridge's
// latency timer at 16 ms and at 1 ms (argument).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "access/connection.h"
#include "frame/runtime.h"
#include "opx.h"
#include "sim/bus.h"
#include "transport/transport.h"

namespace {

uintptr_t setUp(int latencyTimerMs) {
    sim::bus().reset();
    opx::resetForTests();
    opx::Driver d;
    d.OpenEx = FT_OpenEx;
    d.Close = FT_Close;
    d.SetBaudRate = FT_SetBaudRate;
    d.Write = FT_Write;
    d.Read = FT_Read;
    d.GetStatus = FT_GetStatus;
    d.Purge = FT_Purge;
    opx::useDriver(d);
    opx::useClock(&sim::bus().clock());
    const uint8_t v[3] = {1, 3, 4};
    OPX_Init(0, 0, v);
    sim::DeviceParams p;
    p.model = "etp";
    p.description = "KORVEX K10";
    p.location = 0x31;
    p.options = {{"latency-timer-ms", std::to_string(latencyTimerMs)}};
    sim::bus().attachModel(p);
    FT_HANDLE h = nullptr;
    FT_OpenEx(reinterpret_cast<void *>(uintptr_t(0x31)), FT_OPEN_BY_LOCATION, &h);
    FT_SetDataCharacteristics(h, 8, 0, 0);
    FT_SetTimeouts(h, 300, 300);
    FT_SetBaudRate(h, opx::kBaudNormal);
    auto c = std::make_unique<opx::Connection>();
    c->interfaceKind = opx::kInterfaceD2xx;
    c->node.handle = h;
    return opx::registerConnection(std::move(c));
}

void BM_EtpRead30000(benchmark::State &state) {
    const uintptr_t handle = setUp(int(state.range(0)));
    sim::bus().setTraceEnabled(false);
    std::vector<uint8_t> buf(30000);
    double simulatedUs = 0, wireUs = 0;
    uint64_t bytesMoved = 0;
    for (auto _ : state) {
        sim::bus().setTraceEnabled(true);
        sim::bus().clearTrace();
        const uint64_t t0 = sim::bus().clock().nowUs();
        if (!ETP_ReadEndpointData(handle, 4, 0x100000, buf.data(), 30000, nullptr)) {
            state.SkipWithError("read failed");
            break;
        }
        simulatedUs = double(sim::bus().clock().nowUs() - t0);
        bytesMoved = sim::bus().trace().size();
        wireUs = double(bytesMoved) * 10.0 * 1e6 / opx::kBaudNormal;
        benchmark::DoNotOptimize(buf.data());
    }
    state.counters["bytes_moved"] = double(bytesMoved);
    state.counters["time_ratio"] = wireUs > 0 ? simulatedUs / wireUs : 0;  // goal: <= 1.05
    state.counters["cpu_us_per_kb"] = benchmark::Counter(
        double(30000) / 1024, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(int64_t(state.iterations()) * 30000);
    opx::clearConnectionRegistry();
    opx::resetForTests();
}
BENCHMARK(BM_EtpRead30000)->ArgName("latency_ms")->Arg(16)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
