#include "app/frame_commands.h"

#include "app/commands.h"
#include "core/help.h"
#include "core/context.h"
#include "core/ids.h"
#include "core/router.h"

namespace wb {

void FrameCommands::route(Router &r) {
    Context &ctx = ctx_;

    // ---- help of the other windows
    r.onCommands({kCmdNoteHelp, kKeyNoteHelp}, helpCommand(ctx, "KORVEX/KORVEX_KSQ/KORVEX_Notiz.htm"));
    r.onCommands({kCmdDbHelp, kKeyDbHelp}, helpCommand(ctx, "KORVEX/KORVEX_Datenbank.htm"));

    // Close boxes: 6 NF-wave, 7 online NF-wave database, 10 battery monitor, 12 notes, 13 palette
    // editor, 15 sequence database, 19 timer programs and 20 device manager close through their
    // own windows (save questions, remembered settings, hidden windows), as do the sequence area's
    // windows.
}

}  // namespace wb
