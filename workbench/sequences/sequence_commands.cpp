#include "sequences/sequence_commands.h"

#include <algorithm>
#include <string>

#include "core/file_io.h"
#include "core/sequence_file.h"
#include "core/context.h"
#include "core/links.h"
#include "core/ids.h"
#include "sequences/sequence_view.h"
#include "sequences/symbol_view.h"

namespace wb {

namespace {

constexpr const char *kTitleSequenceView = " (Sequenzansicht)";
constexpr const char *kTitleRunView = " (Sequenzfolgenansicht)";

// The main window's title carries the view mode.
void applyViewMode(Context &ctx) {
    gui::App &app = ctx.app;
    const bool runs = ctx.sequences.viewMode == ViewMode::SequenceRuns;
    app.setMenuItemChecked(kMenuMain, kCmdViewSequence, !runs);
    app.setMenuItemChecked(kMenuMain, kCmdViewRuns, runs);
    std::string title = app.windowTitle(kWinMain);
    for (const std::string old : {kTitleSequenceView, kTitleRunView}) {
        size_t at = title.find(old);
        if (at == std::string::npos) continue;
        title.replace(at, old.size(), runs ? kTitleRunView : kTitleSequenceView);
        app.setWindowTitle(kWinMain, title);
        break;
    }
}

bool endsWithKsq(const std::string &path) {
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return ext == ".KSQ";
}

}  // namespace

bool Sequences_HandlesCommand(int command) {
    switch (command) {
        case kCmdOpenFile:
        case kTbOpenFile:
        case kTbSave:
        case kCmdCloseAll:
        case kTbCloseAll:
        case kCmdViewSequence:
        case kCmdViewRuns:
        case kCmdToSymbols:
        case kCmdOutlineNone:
        case kCmdOutlineGates:
        case kCmdDefaultPrinter:
        case kCmdOtherPrinter:
            return true;
        default:
            return false;
    }
}

bool Sequences_Menu(Context &ctx, int command) {
    switch (command) {
        case kCmdOpenFile:
        case kTbOpenFile:
            Open_SequenceFromFolder(ctx);
            return true;
        case kTbSave:
            Save_SelectedSequence(ctx);
            return true;
        case kCmdCloseAll:
        case kTbCloseAll:
            Close_AllSequences(ctx);
            return true;
        case kCmdViewSequence:
        case kCmdViewRuns:
            Set_ViewMode(ctx, command == kCmdViewRuns);
            return true;
        case kCmdToSymbols:
            if (ctx.openSequenceCount > 0) Open_SymbolView(ctx);
            return true;
        default:
            return SymbolView_Menu(ctx, command);
    }
}

bool Sequences_Gadget(Context &ctx, const gui::Event &e) {
    switch (e.id) {
        case kGadSlotScroll1:
        case kGadSlotScroll2:
        case kGadSlotScroll3:
            if (e.type == gui::GadgetEvent::Change) {
                Clear_Slots(ctx);
                if (ctx.sequences.viewMode == ViewMode::Sequence)
                    Draw_SequenceView(ctx);
                else
                    Draw_RunView(ctx);
            }
            return true;
        case kGadSymbolPrevious:
        case kGadSymbolNext:
            if (e.type == gui::GadgetEvent::Click) SymbolView_Gadget(ctx, e.id);
            return true;
        default:
            return false;
    }
}

bool Sequences_Repaint(Context &ctx, const gui::Event &e) {
    if (e.window == kWinMain) {
        Redraw_MainWindow(ctx);
        return true;
    }
    if (e.window == kWinSymbolView) {
        Show_SymbolPage(ctx, ctx.sequences.symbolPage);
        return true;
    }
    return false;
}

void Reset_OpenSequences(Context &ctx) {
    SequenceState &st = ctx.sequences;
    st.elements.clear();
    st.runList.clear();
    st.runElements.clear();
    st.viewMode = ViewMode::Sequence;
    ctx.openSequenceCount = 0;
    ctx.openElementCount = 0;
    ctx.app.closeWindow(kWinSymbolView);
}

void MainWindow_Opening(Context &ctx) {
    gui::App &app = ctx.app;
    if (!app.windowExists(kWinMain) || ctx.openSequenceCount <= 0) {
        Reset_OpenSequences(ctx);
        return;
    }
    for (int s = 0; s < 3; ++s) ctx.sequences.keptTitles[s] = app.text(kGadSlotFrame1 + s);
    ctx.sequences.viewMode = ViewMode::Sequence;
}

void MainWindow_Opened(Context &ctx) {
    for (int s = 0; s < ctx.openSequenceCount && s < 3; ++s)
        ctx.app.setText(kGadSlotFrame1 + s, ctx.sequences.keptTitles[s]);
    if (ctx.openSequenceCount > 0) Build_RunList(ctx);
}

void Sequences_Changed(Context &ctx) {
    Build_RunList(ctx);
    ctx.openElementCount = int(ctx.sequences.elements.size());
    Redraw_MainWindow(ctx);
    if (ctx.openSequenceCount > 0) ctx.links.frame->updateMainWindowState(1);
}

void Open_SequenceFromFolder(Context &ctx) {
    gui::App &app = ctx.app;
    const std::string path =
        ctx.dialogs().openFile("Datei aus einem Ordner öffnen", ctx.path("Sequenz/"), kSequenceFileFilter);
    if (path.empty()) return;
    // The new sequence is read beside the open ones, so a file that cannot be read changes
    // nothing, not even when it was to replace the third sequence.
    std::vector<SequenceElement> elements = ctx.sequences.elements;
    int count = ctx.openSequenceCount;
    if (count >= 3) {
        gui::MsgResult r = ctx.dialogs().message(
            "Hinweis!",
            "Es sind schon 3 Sequenzen geöffnet!\nSoll die letzte Sequenz geschlossen werden um die Neue "
            "anzuzeigen?",
            gui::MsgIcon::Question, gui::MsgButtons::YesNo);
        if (r != gui::MsgResult::Yes) return;
        std::erase_if(elements, [](const SequenceElement &e) { return e.slot >= 3; });
        count = 2;
    }
    ctx.WriteSysLog("> Sequenz aus Datei laden " + path);
    if (!Read_SequenceFile(ctx.services, elements, count, path)) {
        ctx.WriteSysLog("# Fehler beim Laden der Sequenzdatei " + path);
        return;
    }
    ctx.sequences.elements = std::move(elements);
    ctx.openSequenceCount = count;
    app.setText(kGadSlotFrame1 + count - 1, fileNamePart(path));
    app.setVisible(kGadSlotScroll1 + count - 1, false);
    app.setState(kGadSlotScroll1 + count - 1, 1);
    Sequences_Changed(ctx);
}

void Save_SelectedSequence(Context &ctx) {
    const int slot = Selected_Slot(ctx);
    if (slot < 1 || slot > ctx.openSequenceCount) return;
    std::string path = ctx.dialogs().saveFile("Markierte Sequenz in einem Ordner speichern", ctx.path("KSQ/"),
                                              kSequenceFileFilter);
    if (path.empty()) return;
    if (!endsWithKsq(path)) path += ".KSQ";
    ctx.WriteSysLog("> Sequenz in Datei speichern " + path);
    if (Write_SequenceFile(ctx.services, ctx.sequences.elements, path, slot))
        ctx.WriteSysLog("* Sequenz gespeichert " + path);
    else
        ctx.WriteSysLog("# Fehler beim Speichern der Sequenzdatei " + path);
}

void Close_AllSequences(Context &ctx) {
    gui::App &app = ctx.app;
    const ViewMode mode = ctx.sequences.viewMode;
    Reset_OpenSequences(ctx);
    ctx.sequences.viewMode = mode;
    for (int s = 0; s < 3; ++s) {
        app.setText(kGadSlotFrame1 + s, std::to_string(s + 1));
        app.setVisible(kGadSlotScroll1 + s, false);
        app.setState(kGadSlotScroll1 + s, 1);
    }
    // No sequence open: the commands of a just opened window.
    ctx.links.frame->updateMainWindowState(0);
    applyViewMode(ctx);
    Redraw_MainWindow(ctx);
}

void Set_ViewMode(Context &ctx, bool sequenceRuns) {
    ctx.sequences.viewMode = sequenceRuns ? ViewMode::SequenceRuns : ViewMode::Sequence;
    applyViewMode(ctx);
    Redraw_MainWindow(ctx);
}

}  // namespace wb
