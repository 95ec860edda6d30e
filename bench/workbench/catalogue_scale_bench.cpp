// What a user waits for with a large catalogue, at 1,000 / 10,000 / 100,000 / 1,000,000 sequences,
// with 0 and 3000 local sequences and with 10 and 10,000 distinct indications:
//
//   start     the workbench process from its start to the main window, with a simulated KORVEX K10
//             (Qt, the library, the device connection and reading both indexes inside); against a
//             catalogue of 10 sequences for what the large catalogue adds
//   open-1st  the first opening of the database window (the indications collected, into the box)
//   open      opening it again
//   search-1  "In allen Sequenzen" for a keyword that one sequence has
//   search-a  "In allen Sequenzen" for "a" (most lines)
//   key       a keystroke in the keyword field after search-a
//
// Each measurement is the median of several runs, in a process of its own (so that its peak
// memory, VmHWM, is its own); each also times `grep -c -i` of the same term over the same index
// file and prints the ratio, since absolute times differ between machines.
//
//   catalogue_scale_bench [--sizes 1000,10000,100000,1000000] [--runs N] [--keep DIR]
//                         [--workbench EXE] [--child-exe EXE] [--no-start]
//
// --workbench and --child-exe measure another build with the catalogues made here: its
// workbench program (with libopx.so and libftd2xx.so beside it) and this benchmark built against
// it (only its --child part runs there).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/assembly.h"
#include "app/event_loop.h"
#include "app/main_state.h"
#include "app/windows.h"
#include "common/clock.h"
#include "core/context.h"
#include "core/ids.h"
#include "core/ksq_format.h"
#include "core/pictures.h"
#include "core/settings.h"
#include "gui/app.h"
#include "gui/dialogs.h"
#include "sample_site/sample_site.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Peak resident memory of a process in MB (VmHWM).
double peakMb(pid_t pid) {
    std::ifstream in("/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// Standard output and error go to `output` when it is given ("" keeps them). Not /dev/null for
// grep: GNU grep stops at the first match when its output goes nowhere.
pid_t spawn(const std::vector<std::string> &args, const std::vector<std::string> &extraEnv,
            const std::string &output) {
    std::vector<char *> argv;
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char **e = environ; *e; ++e) envStore.emplace_back(*e);
    for (const auto &e : extraEnv) envStore.push_back(e);
    std::vector<char *> envp;
    for (auto &e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (!output.empty()) {
        posix_spawn_file_actions_addopen(&fa, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// `grep -c -i term file`, in milliseconds (median of three).
double grepMs(const std::string &term, const std::string &file) {
    std::vector<double> t;
    for (int i = 0; i < 3; ++i) {
        auto start = Clock::now();
        pid_t pid = spawn({"/usr/bin/grep", "-c", "-i", "--", term, file}, {}, file + ".grep-count");
        int status = 0;
        if (pid > 0) waitpid(pid, &status, 0);
        t.push_back(msSince(start));
    }
    return median(t);
}

// ---- The catalogues ------------------------------------------------------------------------------

struct Catalogue {
    std::string indexPath;
    std::vector<std::string> ids;  // every sequence ID
    std::string oneHit;            // a keyword that exactly one line has
    size_t sequences = 0;
};

std::string upper(const std::string &s) {
    return wb::searchUpper(s);
}

Catalogue makeCatalogueFiles(const std::string &dir, int sequences, int indications) {
    Catalogue c;
    tools::SampleSiteOptions o;
    o.sequences = sequences;
    o.indications = indications;
    o.groupFiles = false;
    const tools::SampleCatalogue cat = tools::makeCatalogue(o);
    fs::create_directories(dir);
    c.indexPath = dir + "/KSQ_index.dat";
    writeFile(c.indexPath, tools::catalogueIndexBytes(cat));
    std::vector<std::string> keys;
    for (const auto &g : cat.groups)
        for (const auto &q : g.sequences) {
            c.ids.push_back(q.id);
            keys.push_back(upper(q.name) + "\n" + upper(q.indications));
        }
    c.sequences = c.ids.size();
    // A name from the end of the catalogue that no other line's name or indications hold.
    for (size_t k = 0; k < 50 && c.oneHit.empty(); ++k) {
        const tools::SampleSequence *q = nullptr;
        size_t seen = 0;
        for (auto g = cat.groups.rbegin(); g != cat.groups.rend() && !q; ++g)
            for (auto s = g->sequences.rbegin(); s != g->sequences.rend(); ++s)
                if (seen++ == k) {
                    q = &*s;
                    break;
                }
        if (!q) break;
        const std::string term = upper(q->name);
        size_t hits = 0;
        for (const auto &key : keys) hits += key.find(term) != std::string::npos;
        if (hits == 1) c.oneHit = q->name;
    }
    return c;
}

// A program directory as an installed program leaves it: settings written at this start (so no
// automatic checks to ask about), the catalogue index, a local index with `local` sequences of
// the catalogue (every third with a note), nothing answering at the vendor address.
std::string makeProgramDir(const std::string &dir, const Catalogue &c, int local) {
    fs::remove_all(dir);
    for (const char *d : {"PSD/Notiz", "Log", "Temp", "NFW", "KSQ/Notiz", "Sequenz"})
        fs::create_directories(dir + "/" + d);
    std::error_code ec;
    fs::create_hard_link(c.indexPath, dir + "/PSD/KSQ_index.dat", ec);
    if (ec) fs::copy_file(c.indexPath, dir + "/PSD/KSQ_index.dat");
    std::string li = "KSQ #V2.25#0\r\n";
    const size_t n = std::min<size_t>(size_t(local), c.ids.size());
    for (size_t k = 0; k < n; ++k) {
        const std::string &id = c.ids[k * c.ids.size() / n];
        li += id + (k % 3 == 0 ? "@" + wb::compactId(id) + ".rtf" : "") + "\r\n";
    }
    writeFile(dir + "/PSD/LocalIndexKSQ.dat", li);
    writeFile(dir + "/Settings.ini", "[Vendor]\r\nBaseURL = http://127.0.0.1:9\r\n");
    const int32_t now = common::systemClock().localDateValue();
    wb::writeConfigFile(dir + "/config.cfg", wb::firstInstallationSettings(now), "V2.25", now);
    return dir + "/";
}

// ---- Start of the workbench process ----------------------------------------------------------------

// Run time of a thread in nanoseconds (/proc/<pid>/task/<tid>/schedstat).
uint64_t runNs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
    uint64_t ns = 0;
    in >> ns;
    return ns;
}

struct StartResult {
    double ms = 0, peak = 0;
    bool ok = false;
};

// From the spawn of the workbench to its main window: the last line start-up writes before it
// shows the main window is in the log, and the program's thread has then drawn the window and
// gone quiet (less than 2 ms of its time in 20 ms).
StartResult startOnce(const std::string &exe, const std::string &programDir, const std::string &simConfig) {
    StartResult r;
    fs::remove(programDir + "Log/Sys.log");
    const int32_t now = common::systemClock().localDateValue();
    wb::writeConfigFile(programDir + "config.cfg", wb::firstInstallationSettings(now), "V2.25", now);
    const auto start = Clock::now();
    pid_t pid =
        spawn({exe, "--program-dir", programDir},
              {"QT_QPA_PLATFORM=offscreen", "KORVEX_SIM_CONFIG=" + simConfig}, programDir + "workbench.out");
    if (pid < 0) return r;
    struct Sample {
        double ms;
        uint64_t ns;
    };
    std::vector<Sample> samples;
    bool shown = false;
    double settled = -1;
    while (msSince(start) < 20000) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            break;
        }
        samples.push_back({msSince(start), runNs(pid)});
        if (!shown) {
            shown = readFile(programDir + "Log/Sys.log").find("> Lade Lokale Photonen-Indexliste") !=
                    std::string::npos;
            if (shown) samples.clear(), samples.push_back({msSince(start), runNs(pid)});
            continue;
        }
        // The first sample after which the thread stayed quiet for 20 ms.
        for (size_t i = 0; i < samples.size() && settled < 0; ++i)
            for (size_t j = i; j < samples.size(); ++j)
                if (samples[j].ms - samples[i].ms >= 20) {
                    if (samples[j].ns - samples[i].ns < 2000000) settled = samples[i].ms;
                    break;
                }
        if (settled >= 0) break;
    }
    if (pid > 0) {
        r.peak = peakMb(pid);
        kill(pid, SIGKILL);
        int status;
        waitpid(pid, &status, 0);
    }
    r.ok = settled >= 0;
    r.ms = settled;
    return r;
}

// ---- In-process measurements (one configuration per process) --------------------------------------

struct Measured {
    std::string what;
    double ms;
    std::string term;  // for the grep
    size_t rows = 0;
};

void turn(wb::Context &ctx) {
    wb::EventLoop_Turn(ctx);
    while (!ctx.ended && ctx.app.pendingEvents() > 0) wb::EventLoop_Turn(ctx);
    ctx.app.processEvents();
}

int runChild(const std::string &programDir, const std::string &oneHit, int runs) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    gui::App app(common::systemClock(), wb::guiIdentity());
    gui::ScriptedDialogs dialogs;
    app.setDialogs(&dialogs);
    wb::Context ctx(programDir, common::systemClock(), app);
    wb::Assemble_Program(ctx);
    ctx.nextCatalogueCheck = INT32_MAX;
    std::vector<Measured> out;
    {
        auto t = Clock::now();
        if (!ctx.catalogue.Read_KSQindex() || ctx.catalogue.Read_LocalIndexKSQ() != 1) {
            std::fprintf(stderr, "cannot read the indexes in %s\n", programDir.c_str());
            return 1;
        }
        out.push_back({"read", msSince(t), "a"});
    }
    wb::Create_ProgramPictures(app);
    wb::Open_MainWindow(ctx);
    wb::Update_MainWindowState(ctx, 0);
    app.showWindow(wb::kWinMain);
    turn(ctx);
    // The first opening after the index was read collects the indications; later ones reuse them.
    std::vector<double> open;
    for (int i = 0; i <= runs; ++i) {
        auto t = Clock::now();
        app.clickToolBarButton(wb::kToolBarMain, wb::kTbDatabase);
        turn(ctx);
        if (i == 0)
            out.push_back({"open-1st", msSince(t), "a"});
        else
            open.push_back(msSince(t));
        if (i < runs) {
            app.requestClose(wb::kWinSequenceDatabase);
            turn(ctx);
        }
    }
    out.push_back({"open", median(open), "a"});
    auto searchFor = [&](const std::string &what, const std::string &term) {
        app.typeText(wb::kGadDbKeyword, term);
        app.clickGadget(wb::kGadDbAllSequences);
        turn(ctx);
        std::vector<double> t;
        for (int i = 0; i < runs; ++i) {
            auto start = Clock::now();
            app.clickGadget(wb::kGadDbSearchButton);
            turn(ctx);
            t.push_back(msSince(start));
        }
        out.push_back({what, median(t), term, size_t(app.countItems(wb::kGadDbList))});
    };
    searchFor("search-1", oneHit);
    searchFor("search-a", "a");
    std::vector<double> keys;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        app.typeText(wb::kGadDbKeyword, i % 2 ? "a" : "ab");
        turn(ctx);
        keys.push_back(msSince(start));
    }
    out.push_back({"key", median(keys), "a", size_t(app.countItems(wb::kGadDbList))});
    const double peak = peakMb(0);
    for (const auto &m : out)
        std::printf("%s\t%.3f\t%zu\t%.1f\t%s\n", m.what.c_str(), m.ms, m.rows, peak, m.term.c_str());
    std::fflush(stdout);
    std::_Exit(0);  // the measurement is over; tearing a million rows down is not part of it
}

std::string selfExe() {
    return fs::read_symlink("/proc/self/exe").string();
}

std::vector<std::string> splitLines(const std::string &s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string l;
    while (std::getline(in, l))
        if (!l.empty()) out.push_back(l);
    return out;
}

std::vector<std::string> tabs(const std::string &l) {
    std::vector<std::string> f;
    std::istringstream in(l);
    std::string x;
    while (std::getline(in, x, '\t')) f.push_back(x);
    return f;
}

std::string runCapture(const std::vector<std::string> &args) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    std::vector<char *> argv;
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    pid_t pid;
    std::string out;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
        close(fds[1]);
        char buf[4096];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
        int status;
        waitpid(pid, &status, 0);
    } else {
        close(fds[1]);
    }
    close(fds[0]);
    posix_spawn_file_actions_destroy(&fa);
    return out;
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "--child")
        return runChild(args[1], args[2], std::atoi(args[3].c_str()));

    std::vector<int> sizes = {1000, 10000, 100000, 1000000};
    int runs = 5;
    std::string keep, workbenchExe, childExe = selfExe();
    bool starts = true;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--no-start") {
            starts = false;
            continue;
        }
        if (i + 1 >= args.size()) break;
        const std::string &option = args[i++];
        if (option == "--sizes") {
            sizes.clear();
            std::istringstream in(args[i]);
            std::string x;
            while (std::getline(in, x, ',')) sizes.push_back(std::atoi(x.c_str()));
        } else if (option == "--runs") {
            runs = std::max(1, std::atoi(args[i].c_str()));
        } else if (option == "--keep") {
            keep = args[i];
        } else if (option == "--workbench") {
            workbenchExe = args[i];
        } else if (option == "--child-exe") {
            childExe = args[i];
        }
    }
    const std::string root =
        keep.empty() ? (fs::temp_directory_path() / ("korvex-scale-" + std::to_string(getpid()))).string()
                     : keep;
    fs::create_directories(root);
    const std::string exe =
        workbenchExe.empty() ? fs::path(selfExe()).parent_path().string() + "/workbench" : workbenchExe;
    const std::string simConfig = root + "/ftd2xx_sim.cfg";
    writeFile(simConfig,
              "# One KORVEX K10 on the simulated bus.\nclock realtime\ndevice korvex-k10 serial=K10D4711 "
              "location=0x1011\n");

    std::printf("%-9s %9s %6s %6s %6s %10s %10s %8s %9s\n", "what", "sequences", "local", "indic", "rows",
                "time ms", "grep ms", "ratio", "peak MB");
    auto row = [](const std::string &what, size_t n, int local, int ind, size_t rows, double ms, double grep,
                  double peak) {
        std::printf("%-9s %9zu %6d %6d %6zu %10.2f %10.2f %8.3f %9.1f\n", what.c_str(), n, local, ind, rows,
                    ms, grep, grep > 0 ? ms / grep : 0.0, peak);
        std::fflush(stdout);
    };

    // Start: the small catalogue first, for what a large one adds.
    std::map<int, double> startMs;
    std::vector<int> startSizes = {10};
    startSizes.insert(startSizes.end(), sizes.begin(), sizes.end());
    for (int ind : {10, 10000})
        for (int n : starts ? startSizes : std::vector<int>{}) {
            if (n == 10 && ind != 10) continue;
            const std::string tag = std::to_string(n) + "-" + std::to_string(ind);
            const Catalogue c = makeCatalogueFiles(root + "/cat-" + tag, n, ind);
            for (int local : {0, 3000}) {
                if (local > int(c.sequences)) continue;
                const std::string dir =
                    makeProgramDir(root + "/start-" + tag + "-" + std::to_string(local), c, local);
                std::vector<double> t;
                double peak = 0;
                for (int i = 0; i < runs; ++i) {
                    StartResult r = startOnce(exe, dir, simConfig);
                    if (!r.ok) {
                        std::fprintf(stderr, "start with %d sequences did not reach the main window\n", n);
                        return 1;
                    }
                    t.push_back(r.ms);
                    peak = std::max(peak, r.peak);
                }
                const double ms = median(t);
                if (local == 0) startMs[n] = ms;
                row("start", c.sequences, local, ind, 0, ms, grepMs("a", c.indexPath), peak);
                if (n != 10 && local == 0)
                    row("start+", c.sequences, local, ind, 0, ms - startMs[10], grepMs("a", c.indexPath),
                        peak);
                if (keep.empty()) fs::remove_all(dir);
            }
        }

    // The database window and the searches.
    for (int ind : {10, 10000})
        for (int n : sizes) {
            const Catalogue c =
                makeCatalogueFiles(root + "/cat-" + std::to_string(n) + "-" + std::to_string(ind), n, ind);
            for (int local : {0, 3000}) {
                if (local > int(c.sequences)) continue;
                const std::string dir = makeProgramDir(root + "/win-" + std::to_string(n) + "-" +
                                                           std::to_string(ind) + "-" + std::to_string(local),
                                                       c, local);
                const std::string got =
                    runCapture({childExe, "--child", dir, c.oneHit, std::to_string(runs)});
                for (const auto &l : splitLines(got)) {
                    const auto f = tabs(l);
                    if (f.size() < 5) continue;
                    row(f[0], c.sequences, local, ind, size_t(std::atoll(f[2].c_str())),
                        std::atof(f[1].c_str()), grepMs(f[4], c.indexPath), std::atof(f[3].c_str()));
                }
                if (keep.empty()) fs::remove_all(dir);
            }
            if (keep.empty()) fs::remove_all(root + "/cat-" + std::to_string(n) + "-" + std::to_string(ind));
        }
    if (keep.empty()) fs::remove_all(root);
    return 0;
}
