// Start-up of the workbench up to the first turn of the event loop, with a vendor catalogue of
// 10,000 sequences on the loopback server: the first installation (the index is fetched, checked
// and read) and a regular start (settings, system file check, news, the automatic update check).
// Each iteration starts in a fresh program directory; the system clock is used, so the download's
// pauses between blocks are paid as in the program.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/assembly.h"
#include "app/event_loop.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "common/clock.h"
#include "core/context.h"
#include "core/settings.h"
#include "gui/app.h"
#include "gui/dialogs.h"
#include "sample_site/sample_site.h"
#include "vendor_server/vendor_server.h"

namespace {

namespace fs = std::filesystem;

struct Site {
    std::string root;
    std::unique_ptr<tools::VendorServer> server;
    Site() {
        root = (fs::temp_directory_path() / ("korvex-bench-site-" + std::to_string(getpid()))).string();
        tools::SampleSiteOptions o;
        o.sequences = 10000;
        o.groupFiles = false;
        tools::writeSampleSite(root, o);
        server = std::make_unique<tools::VendorServer>(root);
        server->start();
    }
    ~Site() {
        server->stop();
        fs::remove_all(root);
    }
};

Site &site() {
    static Site s;
    return s;
}

gui::App &app() {
    static gui::App *a = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new gui::App(common::systemClock(), wb::guiIdentity());
    }();
    return *a;
}

void write(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A program directory as the installer leaves it, with the built library and driver.
std::string programDir(int n) {
    std::string dir =
        (fs::temp_directory_path() / ("korvex-bench-" + std::to_string(getpid()) + "-" + std::to_string(n)))
            .string() +
        "/";
    fs::remove_all(dir);
    for (const char *d : {"PSD", "Log", "Temp", "NFW"}) fs::create_directories(dir + d);
    fs::create_symlink(std::string(KORVEX_BIN_DIR) + "/libopx.so", dir + "libopx.so");
    fs::create_symlink(std::string(KORVEX_BIN_DIR) + "/libftd2xx.so", dir + "libftd2xx.so");
    write(dir + "Settings.ini", "[Vendor]\r\nBaseURL = " + site().server->baseUrl() + "\r\n");
    return dir;
}

void run(benchmark::State &state, bool firstInstallation) {
    gui::ScriptedDialogs dialogs;
    app().setDialogs(&dialogs);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string dir = programDir(n++);
        if (!firstInstallation) {
            // Installed and used an hour ago, the catalogue in place.
            int32_t now = common::systemClock().localDateValue();
            wb::writeConfigFile(dir + "config.cfg", wb::firstInstallationSettings(now - 3600), "V2.25",
                                now - 3600);
            fs::copy_file(site().root + "/KORVEX/KSQ/KSQ_index.dat", dir + "PSD/KSQ_index.dat");
            write(dir + "PSD/LocalIndexKSQ.dat", "KSQ #V2.25#0\r\n");
        }
        dialogs.clear();
        dialogs.queueMessage(gui::MsgResult::No);  // the first installation's help question
        dialogs.queueMessage(gui::MsgResult::No);  // the update question of the regular start
        auto ctx = wb::Create_Program(dir, common::systemClock(), app());
        state.ResumeTiming();

        if (wb::Run_Startup(*ctx) == wb::StartResult::EnterLoop) wb::EventLoop_Turn(*ctx);

        state.PauseTiming();
        if (firstInstallation && ctx->catalogue.sequences().size() < 10000)
            state.SkipWithError("index not read");
        wb::End_Program(*ctx);
        ctx.reset();
        fs::remove_all(dir);
        state.ResumeTiming();
    }
    app().setDialogs(nullptr);
}

void BM_StartupFirstInstallation(benchmark::State &state) {
    run(state, true);
}
void BM_StartupRegular(benchmark::State &state) {
    run(state, false);
}

BENCHMARK(BM_StartupFirstInstallation)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartupRegular)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
