// RTT reads in the simulator's time model: 200 register reads of 64 bytes from a KORVEX K40D,
// the simulated time as a ratio to the wire time of the bytes moved (10 bits a byte at 500000
// baud; RTT prescribes no pauses), with the bridge's latency timer at 16 ms and at 1 ms
// (argument): each read is one turn-around of request and answer.
#include "bench_support.h"

namespace {

void BM_RttRead64(benchmark::State &state) {
    benchsim::Measure m;
    for (auto _ : state) {
        const OPX_CONNECTION c = benchsim::freshDevice("korvex-k40d", int(state.range(0)));
        if (!c) {
            state.SkipWithError("no device");
            break;
        }
        sim::bus().clearTrace();
        const uint64_t t0 = sim::bus().clock().nowUs();
        uint8_t buf[64];
        for (int i = 0; i < 200; ++i) {
            if (!RTT_ReadData(c, 0x100 + 64 * (i % 8), buf, 64, nullptr)) {
                state.SkipWithError(OPX_GetLastErrorString());
                break;
            }
        }
        m = benchsim::measure(t0, 500000);
        state.SetIterationTime(m.simulatedUs / 1e6);
    }
    state.counters["wire_bytes"] = m.bytes;
    state.counters["simulated_ms"] = m.simulatedUs / 1e3;
    state.counters["time_ratio"] = m.ratio();
    opx::resetForTests();
    sim::bus().reset();
}
BENCHMARK(BM_RttRead64)
    ->ArgName("latency_ms")
    ->Arg(16)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
