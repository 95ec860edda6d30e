#include "sequences/sequence_commands.h"

#include <algorithm>
#include <string>

#include "core/file_io.h"
#include "core/sequence_file.h"
#include "core/context.h"
#include "core/links.h"
#include "core/ids.h"
#include "core/router.h"
#include "sequences/printing.h"
#include "sequences/sequence_view.h"
#include "sequences/symbol_view.h"
#include "sequences/text_export.h"

namespace wb {

namespace {

constexpr const char *kTitleSequenceView = " (Sequenzansicht)";
constexpr const char *kTitleRunView = " (Sequenzfolgenansicht)";

// The main window's title carries the view mode.
void applyViewMode(Context &ctx) {
    gui::App &app = ctx.app;
    const bool runs = sequenceView(ctx).state().viewMode == ViewMode::SequenceRuns;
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

void SequenceView::route(Router &r) {
    Context &ctx = ctx_;
    const auto run = [&ctx](void (*operation)(Context &)) {
        return [&ctx, operation](const gui::Event &) { operation(ctx); };
    };
    r.onCommands({kCmdOpenFile, kTbOpenFile}, run(Open_SequenceFromFolder));
    r.onCommand(kTbSave, run(Save_SelectedSequence));
    r.onCommands({kCmdCloseAll, kTbCloseAll}, run(Close_AllSequences));
    r.onCommands({kCmdViewSequence, kCmdViewRuns},
                 [&ctx](const gui::Event &e) { Set_ViewMode(ctx, e.id == kCmdViewRuns); });
    r.onCommand(kCmdToSymbols, [this](const gui::Event &) {
        if (state_.openSequenceCount > 0) symbolView(ctx_).open();
    });
    r.onCommands({kCmdPrint, kTbPrint}, [&ctx](const gui::Event &) { Print_Analysis(ctx); });
    r.onCommand(kCmdTextExport, [&ctx](const gui::Event &) { Export_Text(ctx); });

    r.onGadgets({kGadSlotScroll1, kGadSlotScroll2, kGadSlotScroll3}, [this](const gui::Event &e) {
        if (e.type != gui::GadgetEvent::Change) return;
        Clear_Slots(ctx_);
        if (state_.viewMode == ViewMode::Sequence)
            Draw_SequenceView(ctx_);
        else
            Draw_RunView(ctx_);
    });
    r.onRepaint(kWinMain, run(Redraw_MainWindow));
}

void SequenceView::takeOpenedSequence(std::vector<SequenceElement> elements, int count, const std::string &title) {
    gui::App &app = ctx_.app;
    state_.elements = std::move(elements);
    state_.openSequenceCount = count;
    app.setText(kGadSlotFrame1 + count - 1, title);
    app.setVisible(kGadSlotScroll1 + count - 1, false);
    app.setState(kGadSlotScroll1 + count - 1, 1);
    Sequences_Changed(ctx_);
}

void Reset_OpenSequences(Context &ctx) {
    SequenceState &st = sequenceView(ctx).state();
    st.elements.clear();
    st.runList.clear();
    st.runElements.clear();
    st.viewMode = ViewMode::Sequence;
    st.openSequenceCount = 0;
    st.openElementCount = 0;
    ctx.app.closeWindow(kWinSymbolView);
}

void MainWindow_Opening(Context &ctx) {
    gui::App &app = ctx.app;
    SequenceState &st = sequenceView(ctx).state();
    if (!app.windowExists(kWinMain) || st.openSequenceCount <= 0) {
        Reset_OpenSequences(ctx);
        return;
    }
    for (int s = 0; s < 3; ++s) st.keptTitles[s] = app.text(kGadSlotFrame1 + s);
    st.viewMode = ViewMode::Sequence;
}

void MainWindow_Opened(Context &ctx) {
    const SequenceState &st = sequenceView(ctx).state();
    for (int s = 0; s < st.openSequenceCount && s < 3; ++s) ctx.app.setText(kGadSlotFrame1 + s, st.keptTitles[s]);
    if (st.openSequenceCount > 0) Build_RunList(ctx);
}

void Sequences_Changed(Context &ctx) {
    SequenceState &st = sequenceView(ctx).state();
    Build_RunList(ctx);
    st.openElementCount = int(st.elements.size());
    Redraw_MainWindow(ctx);
    if (st.openSequenceCount > 0) ctx.links.frame->updateMainWindowState(1);
}

void Open_SequenceFromFolder(Context &ctx) {
    SequenceView &view = sequenceView(ctx);
    const std::string path =
        ctx.dialogs().openFile("Datei aus einem Ordner öffnen", ctx.path("Sequenz/"), kSequenceFileFilter);
    if (path.empty()) return;
    // The new sequence is read beside the open ones, so a file that cannot be read changes
    // nothing, not even when it was to replace the third sequence.
    std::vector<SequenceElement> elements = view.state().elements;
    int count = view.state().openSequenceCount;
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
    view.takeOpenedSequence(std::move(elements), count, fileNamePart(path));
}

void Save_SelectedSequence(Context &ctx) {
    const int slot = Selected_Slot(ctx);
    const SequenceState &st = sequenceView(ctx).state();
    if (slot < 1 || slot > st.openSequenceCount) return;
    std::string path = ctx.dialogs().saveFile("Markierte Sequenz in einem Ordner speichern", ctx.path("KSQ/"),
                                              kSequenceFileFilter);
    if (path.empty()) return;
    if (!endsWithKsq(path)) path += ".KSQ";
    ctx.WriteSysLog("> Sequenz in Datei speichern " + path);
    if (Write_SequenceFile(ctx.services, st.elements, path, slot))
        ctx.WriteSysLog("* Sequenz gespeichert " + path);
    else
        ctx.WriteSysLog("# Fehler beim Speichern der Sequenzdatei " + path);
}

void Close_AllSequences(Context &ctx) {
    gui::App &app = ctx.app;
    SequenceState &st = sequenceView(ctx).state();
    const ViewMode mode = st.viewMode;
    Reset_OpenSequences(ctx);
    st.viewMode = mode;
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
    sequenceView(ctx).state().viewMode = sequenceRuns ? ViewMode::SequenceRuns : ViewMode::Sequence;
    applyViewMode(ctx);
    Redraw_MainWindow(ctx);
}

}  // namespace wb
