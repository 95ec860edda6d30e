// The KORVEX workbench. Its code (libopx.so and the driver beside it) comes from the folder of
// the executable; its files live in the data directory (see frame/program_dirs.h).
//
//   workbench [--program-dir DIR] [--import DIR|ARCHIVE]
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/assembly.h"
#include "app/data_import.h"
#include "app/event_loop.h"
#include "app/startup.h"
#include "common/clock.h"
#include "core/context.h"
#include "core/program_dirs.h"
#include "gui/app.h"

namespace {
std::optional<std::string> env(const char *name) {
    const char *v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

// A problem before the program's own log exists: on the terminal and in a message box.
int refuse(gui::App &app, const std::string &title, const std::string &text, gui::MsgIcon icon, int code) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
    app.dialogs().message(title, text, icon);
    return code;
}
}  // namespace

int main(int argc, char **argv) {
    const wb::CommandLine cl = wb::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    gui::App app(common::systemClock(), wb::guiIdentity());
    if (!cl.error.empty()) return refuse(app, "Fehler", cl.error, gui::MsgIcon::Error, 2);
    const std::string exeDir = wb::executableDir();
    const std::string dataDir = wb::chooseDataDir(cl.programDir, exeDir, env("XDG_DATA_HOME"), env("HOME"));
    if (std::string problem = wb::prepareDataDir(dataDir); !problem.empty())
        return refuse(app, "Fehler", problem, gui::MsgIcon::Error, 1);
    wb::DataDirLock lock;
    if (!lock.acquire(dataDir))
        return refuse(app, "KORVEX läuft bereits", wb::dataDirInUseText(dataDir), gui::MsgIcon::Exclamation,
                      1);
    const std::unique_ptr<wb::Context> program = wb::Create_Program(dataDir, common::systemClock(), app);
    wb::Context &ctx = *program;
    ctx.codeDir = exeDir;
    ctx.helpDir = wb::helpDirFor(exeDir);
    if (!cl.importDir.empty()) wb::Import_ProgramData(ctx, cl.importDir);
    if (wb::Run_Startup(ctx) == wb::StartResult::EnterLoop) wb::Run_EventLoop(ctx);
    return ctx.exitCode;
}
