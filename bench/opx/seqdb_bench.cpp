// Light-sequence database transfers in the simulator's time model: 1000 sequences of 2000 elements
// written to a fresh KORVEX K10, then the header and directories read back through a new
// connection. Reported per operation: the ETP transfers it made, the bytes on the wire (both
// directions), the simulated time and its ratio to the wire time of those bytes (10 bits a byte at
// 500000 baud; goals: write <= 1.10, read <= 1.05). The read is also given for the two directory
// transfers alone, without the fixed pauses of the maintenance dialogue (task 40 ms, command
// [1, 3] 200 ms, hand-back 40 ms). Each runs without and with verification after writing
// (OPX_SetWriteVerify; first argument 0 / 1), whose cost is the difference of write_simulated_s;
// the second argument is the bridge's latency timer (16 ms as out of the box, 1 ms as the udev
// rule sets it). After the directories the elements of all 1000 sequences are read as well
// (elements_*; the library loads them when they are first asked for), and the read's ratio is
// also given to the wire time plus the dialogue's pauses (read_time_ratio_with_pauses). The
// second benchmark gives the same for the NF-wave table (K20) and the event timers (K10).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "frame/runtime.h"
#include "ftd2xx.h"
#include "opx.h"
#include "sim/bus.h"

namespace {

constexpr double kByteUs = 10.0 * 1e6 / 500000;

struct Measure {
    double transfers = 0, bytes = 0, simulatedUs = 0;
    double ratio() const { return bytes > 0 ? simulatedUs / (bytes * kByteUs) : 0; }
};

// Counts the ETP request frames in the host's writes and the bytes on the wire since the last
// clearTrace().
Measure measure(uint64_t t0) {
    Measure m;
    for (const auto &w : sim::bus().hostWrites())
        if (w.bytes.size() == 12 && w.bytes[0] == 0xD1) ++m.transfers;
    m.bytes = double(sim::bus().trace().size());
    m.simulatedUs = double(sim::bus().clock().nowUs() - t0);
    return m;
}

// The two directory reads alone: from the start of the group directory request to the last byte
// before the hand-back request.
Measure directoriesOnly() {
    uint64_t from = 0, until = UINT64_MAX;
    int flashRequests = 0;
    for (const auto &w : sim::bus().hostWrites()) {
        if (w.bytes.size() != 12 || w.bytes[0] != 0xD1) continue;
        if (w.bytes[2] == 4 && ++flashRequests == 2) from = w.timeUs;
        if (w.bytes[2] == 0 && flashRequests == 3) {
            until = w.timeUs;
            break;
        }
    }
    Measure m;
    m.transfers = 2;
    uint64_t last = from;
    for (const auto &e : sim::bus().trace()) {
        if (e.timeUs <= from || e.timeUs > until) continue;
        ++m.bytes;
        last = e.timeUs;
    }
    m.simulatedUs = double(last - from);
    return m;
}

// A fresh library and bus with one device of the model; its connection, 0 when none.
OPX_CONNECTION freshDevice(const char *model, bool verify, int latencyTimerMs) {
    const OPX_CONNECTION c = benchsim::freshDevice(model, latencyTimerMs, {{"config", "15"}});
    OPX_SetWriteVerify(verify ? 1 : 0);
    return c;
}

void BM_LightSeqDbWriteAndRead(benchmark::State &state) {
    Measure write, read, dirs, loaded;
    double writePausesUs = 0, readPausesUs = 0, loadPausesUs = 0;
    for (auto _ : state) {
        OPX_CONNECTION c = freshDevice("korvex-k10", state.range(0) != 0, int(state.range(1)));
        if (!c) {
            state.SkipWithError("no device");
            break;
        }
        OPX_ClearLightSeqDB(c);
        std::vector<uint8_t> elements(2000);
        for (int i = 0; i < 1000; ++i) {
            for (size_t k = 0; k < elements.size(); ++k) elements[k] = uint8_t((k + size_t(i)) % 14);
            const std::string id = "2." + std::to_string(10 + i / 100) + "." + std::to_string(i) + ".0";
            const std::string name = "Sequenz " + std::to_string(i);
            OPX_AddLightSeq(c, id.c_str(), "Gruppe", name.c_str(), elements.data(), 2000, nullptr, 0);
        }
        sim::bus().clearTrace();
        uint64_t t0 = sim::bus().clock().nowUs();
        if (!OPX_WriteLightSeqDB(c, nullptr)) {
            state.SkipWithError(OPX_GetLastErrorString());
            break;
        }
        write = measure(t0);
        writePausesUs = benchsim::prescribedPausesUs();
        OPX_CloseConnection(c);
        OPX_ExamineConnection(OPX_EXAMINE_ALL_TYPES, "");
        c = OPX_Connect(1, 0);
        sim::bus().clearTrace();
        t0 = sim::bus().clock().nowUs();
        if (!OPX_ReadLightSeqDB(c, nullptr)) {
            state.SkipWithError(OPX_GetLastErrorString());
            break;
        }
        read = measure(t0);
        readPausesUs = benchsim::prescribedPausesUs();
        dirs = directoriesOnly();
        // The elements of every sequence, loaded as they are asked for.
        sim::bus().clearTrace();
        t0 = sim::bus().clock().nowUs();
        std::vector<uint8_t> back(2000);
        for (int i = 0; i < 1000; ++i) {
            const std::string id = "2." + std::to_string(10 + i / 100) + "." + std::to_string(i) + ".0";
            if (!OPX_GetLightSeqData(c, id.c_str(), back.data())) {
                state.SkipWithError(OPX_GetLastErrorString());
                break;
            }
        }
        loaded = measure(t0);
        loadPausesUs = benchsim::prescribedPausesUs();
        state.SetIterationTime((write.simulatedUs + read.simulatedUs + loaded.simulatedUs) / 1e6);
    }
    state.counters["write_etp_transfers"] = write.transfers;
    state.counters["write_wire_bytes"] = write.bytes;
    state.counters["write_simulated_s"] = write.simulatedUs / 1e6;
    state.counters["write_time_ratio"] = write.ratio();  // goal: <= 1.10
    state.counters["read_etp_transfers"] = read.transfers;
    state.counters["read_wire_bytes"] = read.bytes;
    state.counters["read_simulated_s"] = read.simulatedUs / 1e6;
    state.counters["read_time_ratio"] = read.ratio();  // goal: <= 1.05
    state.counters["read_dirs_time_ratio"] = dirs.ratio();
    state.counters["write_time_ratio_with_pauses"] =
        write.simulatedUs / (write.bytes * kByteUs + writePausesUs);
    state.counters["read_time_ratio_with_pauses"] = read.simulatedUs / (read.bytes * kByteUs + readPausesUs);
    state.counters["elements_wire_bytes"] = loaded.bytes;
    state.counters["elements_simulated_s"] = loaded.simulatedUs / 1e6;
    state.counters["elements_time_ratio"] = loaded.ratio();
    state.counters["elements_time_ratio_with_pauses"] =
        loaded.simulatedUs / (loaded.bytes * kByteUs + loadPausesUs);
    opx::resetForTests();
    sim::bus().reset();
}
BENCHMARK(BM_LightSeqDbWriteAndRead)
    ->ArgNames({"verify", "latency_ms"})
    ->ArgsProduct({{0, 1}, {16, 1}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_NfWaveAndTimerWrites(benchmark::State &state) {
    const bool verify = state.range(0) != 0;
    const int latencyTimerMs = int(state.range(1));
    Measure nf, timers;
    for (auto _ : state) {
        OPX_CONNECTION c = freshDevice("korvex-k20", verify, latencyTimerMs);
        for (int i = 0; i < 8; ++i) OPX_AddNFWProgram(c, i, 1, 60, 0, 80, 2400, 30, 4);
        sim::bus().clearTrace();
        uint64_t t0 = sim::bus().clock().nowUs();
        if (!c || !OPX_WriteNFWProgramDB(c, nullptr)) {
            state.SkipWithError(OPX_GetLastErrorString());
            break;
        }
        nf = measure(t0);
        c = freshDevice("korvex-k10", verify, latencyTimerMs);
        for (int i = 0; i < 8; ++i) OPX_SetTimer(c, i, 1, 0, 86400, 0, "1.05.0123.4;300", nullptr, 0);
        sim::bus().clearTrace();
        t0 = sim::bus().clock().nowUs();
        if (!c || !OPX_WriteTimer(c)) {
            state.SkipWithError(OPX_GetLastErrorString());
            break;
        }
        timers = measure(t0);
        state.SetIterationTime((nf.simulatedUs + timers.simulatedUs) / 1e6);
    }
    state.counters["nfwave_write_simulated_s"] = nf.simulatedUs / 1e6;
    state.counters["nfwave_write_wire_bytes"] = nf.bytes;
    state.counters["timer_write_simulated_s"] = timers.simulatedUs / 1e6;
    state.counters["timer_write_wire_bytes"] = timers.bytes;
    opx::resetForTests();
    sim::bus().reset();
}
BENCHMARK(BM_NfWaveAndTimerWrites)
    ->ArgNames({"verify", "latency_ms"})
    ->ArgsProduct({{0, 1}, {16, 1}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
