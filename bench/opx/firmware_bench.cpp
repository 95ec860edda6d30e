// Firmware programming in the simulator's time model: an image of about 2,000 instructions over
// five pages programmed into a KORVEX K10 through its bootloader (250000 baud), the simulated time
// as a ratio to the wire time of the bytes moved (10 bits a byte at 250000 baud; the run
// prescribes no pauses when nothing fails), with the bridge's latency timer at 16 ms and at 1 ms
// (argument): every erase, row write and verifying row read is one turn-around.
#include <map>
#include <string>

#include "bench_support.h"
#include "hex_image.h"

namespace {

std::string image() {
    std::map<uint32_t, uint32_t> w = fwtest::instructionPattern(8, 100, 1);
    w[0] = 0x040C00;
    w[4] = 0x000000;
    w[2032] = 0x000504;
    for (const auto &[a, v] : fwtest::instructionPattern(0x1800, 1500, 2)) w[a] = v;
    for (const auto &[a, v] : fwtest::instructionPattern(0x10000, 400, 3)) w[a] = v;
    return fwtest::firmwareImage(w);
}

void BM_ProgramDevice(benchmark::State &state) {
    const std::string hex = image();
    benchsim::Measure m;
    for (auto _ : state) {
        const OPX_CONNECTION c = benchsim::freshDevice("korvex-k10", int(state.range(0)));
        if (!c || OPX_InitBootloader(c) != 1) {
            state.SkipWithError("no bootloader");
            break;
        }
        sim::bus().clearTrace();
        const uint64_t t0 = sim::bus().clock().nowUs();
        int32_t progress = 0, critical = 0;
        const uint8_t version[2] = {5, 4};
        if (OPX_ProgrammDevice(c, &progress, &critical, hex.data(), int32_t(hex.size()), version) != 1) {
            state.SkipWithError(OPX_GetLastErrorString());
            break;
        }
        m = benchsim::measure(t0, 250000);
        state.SetIterationTime(m.simulatedUs / 1e6);
    }
    state.counters["wire_bytes"] = m.bytes;
    state.counters["simulated_s"] = m.simulatedUs / 1e6;
    state.counters["time_ratio"] = m.ratio();
    opx::resetForTests();
    sim::bus().reset();
}
BENCHMARK(BM_ProgramDevice)
    ->ArgName("latency_ms")
    ->Arg(16)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
