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
    r.onCommands({kTbSymbolHelp, kKeySymbolHelp}, helpCommand(ctx, "KORVEX/KORVEX_KSQ/KORVEX_Symbolansicht.htm"));
    r.onCommands({kCmdDbHelp, kKeyDbHelp}, helpCommand(ctx, "KORVEX/KORVEX_Datenbank.htm"));
    r.onCommands({kCmdDmHelp, kTbDmHelp, kKeyDmHelp}, helpCommand(ctx, "KORVEX/KORVEX_DeviceSequenzdaten.htm"));
    r.onCommands({kTbPaletteHelp, kKeyPaletteHelp}, helpCommand(ctx, "QRM/QRM.htm"));

    // ---- the medium and group chooser (17)
    r.onGadget(kGadChooserTree, [&ctx](const gui::Event &e) {
        if (e.type == gui::GadgetEvent::ItemSelected || e.type == gui::GadgetEvent::Click)
            ctx.app.setEnabled(kGadChooserOk, ctx.app.state(kGadChooserTree) >= 0);
    });
    r.onGadget(kGadChooserCancel, [&ctx](const gui::Event &) { ctx.app.closeWindow(kWinChooser); });

    // ---- close boxes. 6 NF-wave, 7 online NF-wave database, 10 battery monitor, 12 notes, 13
    // palette editor, 15 sequence database, 16 data manager, 19 timer programs and 20 device
    // manager close through their own windows (save questions, remembered settings, hidden
    // windows).
    const auto justClose = [&ctx](const gui::Event &e) { ctx.app.closeWindow(e.window); };
    for (int window : {kWinSymbolView, kWinChooser, kWinSequenceDoctor}) r.onClose(window, justClose);
    r.onClose(kWinCombine, [&ctx](const gui::Event &) {
        ctx.app.enableWindow(kWinMain, true);
        ctx.app.closeWindow(kWinCombine);
    });
}

}  // namespace wb
