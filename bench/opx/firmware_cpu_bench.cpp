// The library's own CPU time of programming a firmware image through the simulated bootloader of
// a KORVEX K20 (processor 223, flash 0x15800), measured without the simulator's share (every
// driver call is timed and taken off), against the wire time of the bytes the run moves (10 bits
// a byte at 250000 baud). Reported per run: library_cpu_ms (also the benchmark's time),
// simulator_cpu_ms, wire_s, cpu_share_of_wire (goal: below 0.001) and build_list_ms (reading the
// image into the write list, the part that grows with the image). The argument is the share of
// the flash the image fills, in percent: 50 and 100 show that twice the image costs twice the CPU.
// (firmware_bench gives the simulated time of a run against its wire time.)
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "access/connection.h"
#include "firmware/pcb.h"
#include "frame/runtime.h"
#include "ftd2xx.h"
#include "hex_image.h"
#include "opx.h"
#include "sim/bus.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kFlashSize = 0x15800;
constexpr double kByteUs = 10.0 * 1e6 / 250000;

// Time spent inside the driver, that is in the simulator.
Clock::duration insideDriver{};

template <auto F>
struct Timed;
template <class... A, FT_STATUS (*F)(A...)>
struct Timed<F> {
    static FT_STATUS call(A... a) {
        const Clock::time_point t0 = Clock::now();
        const FT_STATUS s = F(a...);
        insideDriver += Clock::now() - t0;
        return s;
    }
};

opx::Driver timedDriver() {
    opx::Driver d;
    d.CreateDeviceInfoList = Timed<FT_CreateDeviceInfoList>::call;
    d.GetDeviceInfoDetail = Timed<FT_GetDeviceInfoDetail>::call;
    d.OpenEx = Timed<FT_OpenEx>::call;
    d.Close = Timed<FT_Close>::call;
    d.SetDataCharacteristics = Timed<FT_SetDataCharacteristics>::call;
    d.SetFlowControl = Timed<FT_SetFlowControl>::call;
    d.SetTimeouts = Timed<FT_SetTimeouts>::call;
    d.SetBaudRate = Timed<FT_SetBaudRate>::call;
    d.Write = Timed<FT_Write>::call;
    d.Read = Timed<FT_Read>::call;
    d.GetStatus = Timed<FT_GetStatus>::call;
    d.Purge = Timed<FT_Purge>::call;
    d.GetLibraryVersion = Timed<FT_GetLibraryVersion>::call;
    return d;
}

// An image of every instruction of the first percent of the flash (outside the bootloader's
// page, which is never written), 16 bytes a record.
std::string image(int percent) {
    const uint32_t instructions = kFlashSize / 2 * uint32_t(percent) / 100;
    std::map<uint32_t, uint32_t> words = fwtest::instructionPattern(0, instructions, 7);
    for (uint32_t a = 2048; a < 4096; a += 4) words.erase(a);
    return fwtest::firmwareImage(words);
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_ProgramImage(benchmark::State &state) {
    const std::string text = image(int(state.range(0)));
    const uint8_t version[2] = {1, 0};
    double libraryMs = 0, simulatorMs = 0, wireUs = 0, buildMs = 0;
    for (auto _ : state) {
        sim::bus().reset();
        opx::resetForTests();
        opx::useDriver(timedDriver());
        opx::useClock(&sim::bus().clock());
        const uint8_t v[3] = {1, 3, 4};
        OPX_Init(0, 0, v);
        sim::DeviceParams p;
        p.model = "korvex-k20";
        p.serial = "FT2001";
        p.location = 0x1020;
        sim::bus().attachModel(p);
        OPX_ExamineConnection(OPX_EXAMINE_ALL_TYPES, "");
        const OPX_CONNECTION c = OPX_Connect(1, 0);
        if (!c || !OPX_InitBootloader(c)) {
            state.SkipWithError("no bootloader");
            break;
        }
        // The write list alone, as the programming run builds it first.
        const Clock::time_point b0 = Clock::now();
        opx::WriteList list;
        opx::buildWriteList(list, opx::findConnection(c)->bootloader, text.data(), text.size(), version);
        benchmark::DoNotOptimize(list.records().size());
        buildMs = ms(Clock::now() - b0);

        sim::bus().clearTrace();
        insideDriver = {};
        int32_t progress = 0, critical = 0;
        const Clock::time_point t0 = Clock::now();
        const uint8_t ok =
            OPX_ProgrammDevice(c, &progress, &critical, text.data(), int32_t(text.size()), version);
        const Clock::duration total = Clock::now() - t0;
        if (!ok) {
            state.SkipWithError(OPX_GetLastErrorString());
            break;
        }
        simulatorMs = ms(insideDriver);
        libraryMs = ms(total - insideDriver);
        wireUs = double(sim::bus().trace().size()) * kByteUs;
        state.SetIterationTime(libraryMs / 1000);
        OPX_CloseConnection(c);
    }
    state.counters["library_cpu_ms"] = libraryMs;
    state.counters["simulator_cpu_ms"] = simulatorMs;
    state.counters["wire_s"] = wireUs / 1e6;
    state.counters["cpu_share_of_wire"] = wireUs > 0 ? libraryMs * 1000 / wireUs : 0;  // goal: < 0.001
    state.counters["build_list_ms"] = buildMs;
    state.counters["image_kb"] = double(text.size()) / 1024;
    opx::resetForTests();
    sim::bus().reset();
}
BENCHMARK(BM_ProgramImage)->Arg(50)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
