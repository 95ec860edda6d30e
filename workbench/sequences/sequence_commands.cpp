// SequenceView's commands (sequence_view.h): its table, opening a sequence export file into the
// next slot, saving the selected slot, closing all, the view modes, and what the main window's
// opening and every change of the open sequences do to the slots.
#include <algorithm>
#include <string>

#include "core/context.h"
#include "core/file_io.h"
#include "core/ids.h"
#include "core/links.h"
#include "core/router.h"
#include "core/sequence_file.h"
#include "sequences/printing.h"
#include "sequences/sequence_view.h"
#include "sequences/symbol_view.h"
#include "sequences/text_export.h"

namespace wb {

namespace {

// applyViewMode finds these suffixes in the main window's title by their exact text; a title that
// contains neither is left as it is.
constexpr const char *kTitleSequenceView = " (Sequenzansicht)";
constexpr const char *kTitleRunView = " (Sequenzfolgenansicht)";

// Compares the last four characters in upper case, so "a.ksq" passes and "a.txt" does not. The
// length test must come first: size() - 4 is unsigned and would wrap for a shorter path.
bool endsWithKsq(const std::string &path) {
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return ext == ".KSQ";
}

}  // namespace

// The handlers capture this, so the view has to live as long as they can be called.
void SequenceView::route(Router &r) {
    Context &ctx = ctx_;
    r.onCommands({kCmdOpenFile, kTbOpenFile}, [this](const gui::Event &) { openFromFolder(); });
    r.onCommand(kTbSave, [this](const gui::Event &) { saveSelected(); });
    r.onCommands({kCmdCloseAll, kTbCloseAll}, [this](const gui::Event &) { closeAll(); });
    r.onCommands({kCmdViewSequence, kCmdViewRuns},
                 [this](const gui::Event &e) { setViewMode(e.id == kCmdViewRuns); });
    r.onCommand(kCmdToSymbols, [this](const gui::Event &) {
        if (state_.openSequenceCount > 0) symbolView(ctx_).open();
    });
    r.onCommands({kCmdPrint, kTbPrint}, [&ctx](const gui::Event &) { Print_Analysis(ctx); });
    r.onCommand(kCmdTextExport, [&ctx](const gui::Event &) { Export_Text(ctx); });

    // Scrolling changes neither the bars' ranges nor the legend, so only the slots are redrawn.
    // They are cleared first because Draw_RunView paints boxes but no background.
    r.onGadgets({kGadSlotScroll1, kGadSlotScroll2, kGadSlotScroll3}, [this](const gui::Event &e) {
        if (e.type != gui::GadgetEvent::Change) return;
        Clear_Slots();
        if (state_.viewMode == ViewMode::Sequence)
            Draw_SequenceView();
        else
            Draw_RunView();
    });
    r.onRepaint(kWinMain, [this](const gui::Event &) { Redraw_MainWindow(); });
}

// Takes over the complete new element list, not just the added slot; count is both the new number
// of open sequences and the slot that gets the title, so it must be 1 to 3. The slot's bar is
// hidden and set back to 1 before changed() draws, so the new sequence starts at its first row;
// the redraw shows the bar again if the rows need it.
void SequenceView::takeOpenedSequence(std::vector<SequenceElement> elements, int count,
                                      const std::string &title) {
    gui::App &app = ctx_.app;
    state_.elements = std::move(elements);
    state_.openSequenceCount = count;
    app.setText(kGadSlotFrame1 + count - 1, title);
    app.setVisible(kGadSlotScroll1 + count - 1, false);
    app.setState(kGadSlotScroll1 + count - 1, 1);
    changed();
}

// The run lists are emptied here because Build_RunList returns early when no sequence is open and
// would leave the old runs standing.
void SequenceView::reset() {
    SequenceState &st = state_;
    st.elements.clear();
    st.runList.clear();
    st.runElements.clear();
    st.viewMode = ViewMode::Sequence;
    st.openSequenceCount = 0;
    st.openElementCount = 0;
    ctx_.app.closeWindow(kWinSymbolView);
}

void SequenceView::mainWindowOpening() {
    gui::App &app = ctx_.app;
    if (!app.windowExists(kWinMain) || state_.openSequenceCount <= 0) {
        reset();
        return;
    }
    // The titles exist only as gadget texts, so they are copied before the new window's gadgets
    // take the place of the old ones; mainWindowOpened writes them back.
    for (int s = 0; s < 3; ++s) state_.keptTitles[s] = app.text(kGadSlotFrame1 + s);
    state_.viewMode = ViewMode::Sequence;
}

void SequenceView::mainWindowOpened() {
    for (int s = 0; s < state_.openSequenceCount && s < 3; ++s)
        ctx_.app.setText(kGadSlotFrame1 + s, state_.keptTitles[s]);
    if (state_.openSequenceCount > 0) Build_RunList();
}

// The run list comes first, since the redraw takes the scroll bar ranges and the boxes of the run
// view from it.
void SequenceView::changed() {
    Build_RunList();
    state_.openElementCount = int(state_.elements.size());
    Redraw_MainWindow();
    if (state_.openSequenceCount > 0) ctx_.links.frame->updateMainWindowState(1);
}

void SequenceView::openFromFolder() {
    Context &ctx = ctx_;
    const std::string path =
        ctx.dialogs().openFile("Datei aus einem Ordner öffnen", ctx.path("Sequenz/"), kSequenceFileFilter);
    if (path.empty()) return;
    // The new sequence is read beside the open ones, so a file that cannot be read changes
    // nothing, not even when it was to replace the third sequence.
    std::vector<SequenceElement> elements = state_.elements;
    int count = state_.openSequenceCount;
    // With three slots taken, slot 3 is dropped from the local copy only and count goes back to 2.
    // Answering no, or a failed read later, therefore leaves state_ untouched.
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
    takeOpenedSequence(std::move(elements), count, fileNamePart(path));
}

void SequenceView::saveSelected() {
    Context &ctx = ctx_;
    const int slot = Selected_Slot();
    // Selected_Slot gives 0 when no option is set, and a selected slot above the open count holds
    // no sequence; neither opens the save dialog.
    if (slot < 1 || slot > state_.openSequenceCount) return;
    std::string path = ctx.dialogs().saveFile("Markierte Sequenz in einem Ordner speichern", ctx.path("KSQ/"),
                                              kSequenceFileFilter);
    if (path.empty()) return;
    // A name without the extension gets it appended, not replaced: "a.txt" becomes "a.txt.KSQ".
    if (!endsWithKsq(path)) path += ".KSQ";
    ctx.WriteSysLog("> Sequenz in Datei speichern " + path);
    if (Write_SequenceFile(ctx.services, state_.elements, path, slot))
        ctx.WriteSysLog("* Sequenz gespeichert " + path);
    else
        ctx.WriteSysLog("# Fehler beim Speichern der Sequenzdatei " + path);
}

// Closing the sequences keeps the chosen view: reset() falls back to the sequence view, so the
// mode is saved before it and restored after it, before applyViewMode reads it.
void SequenceView::closeAll() {
    gui::App &app = ctx_.app;
    const ViewMode mode = state_.viewMode;
    reset();
    state_.viewMode = mode;
    for (int s = 0; s < 3; ++s) {
        app.setText(kGadSlotFrame1 + s, std::to_string(s + 1));
        app.setVisible(kGadSlotScroll1 + s, false);
        app.setState(kGadSlotScroll1 + s, 1);
    }
    // No sequence open: the commands of a just opened window.
    ctx_.links.frame->updateMainWindowState(0);
    applyViewMode();
    Redraw_MainWindow();
}

void SequenceView::setViewMode(bool sequenceRuns) {
    state_.viewMode = sequenceRuns ? ViewMode::SequenceRuns : ViewMode::Sequence;
    applyViewMode();
    Redraw_MainWindow();
}

// Brings the menu check marks and the window title in line with state_.viewMode; it draws nothing,
// so callers redraw afterwards.
void SequenceView::applyViewMode() {
    gui::App &app = ctx_.app;
    const bool runs = state_.viewMode == ViewMode::SequenceRuns;
    app.setMenuItemChecked(kMenuMain, kCmdViewSequence, !runs);
    app.setMenuItemChecked(kMenuMain, kCmdViewRuns, runs);
    std::string title = app.windowTitle(kWinMain);
    // Either suffix may be in the title, so both are looked for and the first one found is
    // replaced by the one for the current mode, which keeps the rest of the title.
    for (const std::string old : {kTitleSequenceView, kTitleRunView}) {
        size_t at = title.find(old);
        if (at == std::string::npos) continue;
        title.replace(at, old.size(), runs ? kTitleRunView : kTitleSequenceView);
        app.setWindowTitle(kWinMain, title);
        break;
    }
}

}  // namespace wb
