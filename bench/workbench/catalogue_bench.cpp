// Reading a catalogue index of 100,000 sequences (the size the vendor's catalogue may reach):
// from memory (the parser alone) and from the program directory (Read_KSQindex, what start-up
// and the catalogue update pay).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/clock.h"
#include "core/catalogue_store.h"
#include "core/ksq_format.h"
#include "sample_site/sample_site.h"

namespace {

// The index is built on the first call and kept until the process ends, so both benchmarks work on
// the same bytes. Each calls this before its timed loop, which keeps generating the catalogue out
// of the measured time.
const std::string &largeIndex() {
    static const std::string bytes = [] {
        tools::SampleSiteOptions o;
        o.sequences = 100000;
        o.groupFiles = false;
        return tools::catalogueIndexBytes(tools::makeCatalogue(o));
    }();
    return bytes;
}

void BM_ParseCatalogueIndex(benchmark::State &state) {
    const std::string &bytes = largeIndex();
    for (auto _ : state) {
        // A new index for each pass, so the parser starts from an empty one; creating and
        // destroying it counts in the time.
        wb::CatalogueIndex idx;
        bool ok = wb::parseCatalogueIndex(bytes, idx) == wb::IndexParse::Ok;
        benchmark::DoNotOptimize(ok);
        if (!ok || idx.sequences.size() != 100000) state.SkipWithError("index not read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ParseCatalogueIndex)->Unit(benchmark::kMillisecond);

void BM_Read_KSQindex(benchmark::State &state) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("korvex-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "PSD");
    // The temporary stream is closed at the end of this statement, so the whole file is written
    // before the store reads it.
    std::ofstream(dir / "PSD/KSQ_index.dat", std::ios::binary) << largeIndex();
    wb::Services services;
    services.programDir = dir.string() + "/";
    services.clock = &common::systemClock();
    wb::CatalogueStore store(services);
    // One store serves all passes. The exact size check also shows that reading again replaces the
    // sequences instead of adding to them.
    for (auto _ : state) {
        if (!store.Read_KSQindex() || store.sequences().size() != 100000)
            state.SkipWithError("index not read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(largeIndex().size()));
    fs::remove_all(dir);
}
BENCHMARK(BM_Read_KSQindex)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
