#include "app/assembly.h"

#include "app/frame_commands.h"
#include "core/context.h"

namespace wb {

void Assemble_Program(Context &ctx) {
    ctx.add(std::make_unique<FrameCommands>(ctx));
}

std::unique_ptr<Context> Create_Program(std::string programDir, common::Clock &clock, gui::App &app) {
    auto ctx = std::make_unique<Context>(std::move(programDir), clock, app);
    Assemble_Program(*ctx);
    return ctx;
}

}  // namespace wb
