/*
 * Links the config.cfg file functions to the context's settings record and turns their outcome
 * into 1 or 0, with a message box only when writing fails.
 */
#include "core/settings_ops.h"

#include "core/context.h"
#include "core/program.h"
#include "core/text_file.h"

namespace wb {

int Read_Settings(Context &ctx) {
    return readConfigFile(ctx.path(kConfigFile), ctx.settings) ? 1 : 0;
}

int Write_Settings(Context &ctx) {
    if (writeConfigFile(ctx.path(kConfigFile), ctx.settings, kProgramVersion, ctx.now())) return 1;
    ctx.dialogs().message("Fehler!", "Datei {config.cfg} konnte nicht gespeichert werden!",
                          gui::MsgIcon::Error);
    return 0;
}

}  // namespace wb
