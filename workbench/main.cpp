// The KORVEX workbench. The program directory is the current directory at start; the program
// takes no arguments.
#include <unistd.h>

#include <string>

#include "common/clock.h"
#include "frame/context.h"
#include "frame/event_loop.h"
#include "frame/startup.h"
#include "gui/app.h"

int main() {
    std::string dir;
    if (char *cwd = getcwd(nullptr, 0)) {
        dir = cwd;
        free(cwd);
    }
    gui::App app(common::systemClock());
    wb::Context ctx(dir, common::systemClock(), app);
    if (wb::Run_Startup(ctx) == wb::StartResult::EnterLoop) wb::Run_EventLoop(ctx);
    return ctx.exitCode;
}
