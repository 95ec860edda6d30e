/*
 * Carries out the help, about, toggle and open-address commands of the windows' menus. The plain
 * functions act at once, while the builders wrap such work in handlers that run when the event
 * arrives. Those handlers hold ctx by reference, so it must outlive them.
 */
#include "core/help.h"

#include "core/context.h"
#include "core/program.h"
#include "core/settings_ops.h"
#include "core/text_file.h"

namespace wb {

void Show_Help(Context &ctx, const std::string &topic) {
    const std::string page = ctx.helpDir + topic;
    // Checked first, so that a missing page and a page that fails to open get different log lines
    // and messages.
    if (!disk::canOpenForReading(page)) {
        ctx.WriteSysLog("# Hilfedatei {" + page + "} nicht gefunden!");
        ctx.dialogs().message("Hilfe",
                              "Die Hilfeseite {" + topic +
                                  "} wurde nicht gefunden.\nDie Hilfe ist im Ordner {" + ctx.helpDir +
                                  "} nicht vollständig installiert.",
                              gui::MsgIcon::Exclamation);
        return;
    }
    if (!ctx.dialogs().showHelp(ctx.helpDir, topic)) {
        ctx.WriteSysLog("# Hilfe konnte nicht geöffnet werden {" + page + "}");
        ctx.dialogs().message("Hilfe", "Die Hilfeseite {" + topic + "} konnte nicht geöffnet werden.",
                              gui::MsgIcon::Exclamation);
    }
}

void Show_AboutBox(Context &ctx) {
    ctx.dialogs().message(
        "Info:", std::string("KORVEX ") + kProgramVersion + "\n\n" + ctx.vendor.contactText(),
        gui::MsgIcon::Information);
}

void Toggle_SettingsFlag(Context &ctx, uint8_t &flag, int menu, int command) {
    // Any nonzero value counts as on and becomes 0.
    flag = flag ? 0 : 1;
    ctx.app.setMenuItemChecked(menu, command, flag != 0);
    Write_Settings(ctx);
}

// The handler keeps only the pointer, so topic must stay valid as long as the handler, as a string
// literal does.
Handler helpCommand(Context &ctx, const char *topic) {
    return [&ctx, topic](const gui::Event &) { Show_Help(ctx, topic); };
}

Handler aboutCommand(Context &ctx) {
    return [&ctx](const gui::Event &) { Show_AboutBox(ctx); };
}

// The flag is captured by reference and changed in place, so it too must outlive the handler.
Handler toggleCommand(Context &ctx, uint8_t &flag, int menu) {
    return [&ctx, &flag, menu](const gui::Event &e) { Toggle_SettingsFlag(ctx, flag, menu, e.id); };
}

Handler openCommand(Context &ctx, std::function<std::string()> address) {
    return
        [&ctx, address = std::move(address)](const gui::Event &) { ctx.dialogs().openExternal(address()); };
}

}  // namespace wb
