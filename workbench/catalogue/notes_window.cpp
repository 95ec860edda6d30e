#include "catalogue/notes_window.h"

#include "catalogue/notes.h"
#include "core/context.h"
#include "core/help.h"
#include "core/ids.h"
#include "core/ksq_format.h"
#include "core/links.h"
#include "core/router.h"

namespace wb {

namespace {

const SequenceElement *firstRecord(Context &ctx, int slot) {
    for (const SequenceElement &e : ctx.links.sequences->openElements())
        if (e.slot == slot) return &e;
    return nullptr;
}

bool inLocalIndex(Context &ctx, int32_t number) {
    const std::string digits = std::to_string(number);
    for (const auto &entry : ctx.catalogue.localIndex())
        if (compactId(splitField(entry, '@', 1)) == digits) return true;
    return false;
}

void createWindow(Context &ctx, const std::string &title) {
    gui::App &app = ctx.app;
    const int w = kWinNotes;
    app.openWindow(w, {257, 253, 574, 286}, title, gui::kWinCentered | gui::kWinSystemMenu);
    const int t = kToolBarNotes;
    app.createToolBar(t, w);
    app.addToolBarButton(t, kCmdNoteSave, gui::kImageSave, "Speichern");
    app.addToolBarSeparator(t);
    app.addToolBarButton(t, kCmdNoteDelete, gui::kImageDelete, "Notiz löschen");
    app.addToolBarSeparator(t);
    app.addToolBarButton(t, kCmdNoteHelp, gui::kImageHelp, "Hilfe");
    app.addEditor(w, kGadNotesEditor, {5, 35, 565, 245});
    app.addShortcut(w, "F1", kKeyNoteHelp);
    if (!app.menuExists(kMenuTextEditor)) ctx.links.frame->createTextEditorMenu();
    app.setFocus(kGadNotesEditor);
}

// The editor of popup menu 4 in that window: the one with the input focus.
int focusedEditor(Context &ctx, int window) {
    gui::App &app = ctx.app;
    auto isEditor = [&](int g) {
        return (g == kGadNotesEditor || g == kGadNfNote) && app.gadgetKind(g) == gui::GadgetKind::Editor;
    };
    // The popup menu's items arrive as commands of the window it was shown in.
    if (const int g = app.focusedGadget(window); isEditor(g)) return g;
    const int active = app.activeWindow();
    if (const int g = app.focusedGadget(active); active != window && isEditor(g)) return g;
    return -1;
}

}  // namespace

bool NotesWindow::isOpen() const {
    return ctx_.app.windowExists(kWinNotes);
}

void NotesWindow::closeWindow() {
    ctx_.app.closeWindow(kWinNotes);
    note_ = OpenNote{};
}

bool NotesWindow::Slot_Note(int slot, SlotNote &note) {
    Context &ctx = ctx_;
    const SequenceElement *first = firstRecord(ctx, slot);
    if (!first) return false;
    if (first->number != 0) {
        note.local = true;
        note.fileName = std::to_string(first->number) + ".rtf";
    } else {
        const std::string title = ctx.app.text(kGadSlotFrame1 + slot - 1);
        note.local = false;
        note.fileName = title.substr(0, title.find('.')) + ".rtf";
    }
    return isNoteFileName(note.local, note.fileName);
}

void NotesWindow::Open_Note() {
    Context &ctx = ctx_;
    gui::App &app = ctx.app;
    const int slot = ctx.links.sequences->selectedSlot();
    const SequenceElement *first = slot > 0 ? firstRecord(ctx, slot) : nullptr;
    if (!first || (first->number != 0 && !inLocalIndex(ctx, first->number))) {
        ctx.dialogs().message("Hinweis!", "Die ausgewählte Sequenz ist nicht mehr in der lokalen Datenbank!",
                              gui::MsgIcon::Error);
        return;
    }
    SlotNote note;
    if (!Slot_Note(slot, note)) {
        ctx.dialogs().message(
            "Hinweis!",
            "Für diese Sequenz kann keine Notiz angelegt werden:\nihr Name eignet sich nicht als "
            "Dateiname.",
            gui::MsgIcon::Error);
        return;
    }
    // A note still open is closed first, with its save question.
    if (isOpen() && !Close_NotesWindow()) return;
    const std::string slotTitle = app.text(kGadSlotFrame1 + slot - 1);
    ctx.WriteSysLog("> Notiz öffnen " + note.fileName);
    createWindow(ctx, "Notiz: " + slotTitle);
    note_ = OpenNote{true, note.local, note.fileName};
    if (auto text = Read_Note(ctx.services, note.local, note.fileName))
        app.setRichText(kGadNotesEditor, *text);
    app.setState(kGadNotesEditor, 0);
}

bool NotesWindow::Save_Note() {
    Context &ctx = ctx_;
    const OpenNote &note = note_;
    if (!isOpen() || !note.open) return false;
    ctx.WriteSysLog("> Notiz speichern " + note.fileName);
    if (!Write_Note(ctx.catalogue, ctx.services, note.local, note.fileName,
                    ctx.app.richText(kGadNotesEditor))) {
        ctx.WriteSysLog("# Notiz konnte nicht gespeichert werden " + note.fileName);
        ctx.dialogs().message("Fehler!", "Die Notiz konnte nicht gespeichert werden!", gui::MsgIcon::Error);
        return false;
    }
    ctx.app.setState(kGadNotesEditor, 0);
    ctx.WriteSysLog("* Notiz gespeichert " + note.fileName);
    return true;
}

void NotesWindow::Delete_SlotNote() {
    Context &ctx = ctx_;
    const OpenNote note = note_;
    if (!isOpen() || !note.open) return;
    if (ctx.dialogs().message("Hinweis",
                              "Diese " + ctx.app.windowTitle(kWinNotes) + " wirklich komplett löschen?",
                              gui::MsgIcon::Exclamation, gui::MsgButtons::YesNo) != gui::MsgResult::Yes)
        return;
    const std::string base = note.fileName.substr(0, note.fileName.size() - 4);
    ctx.WriteSysLog("> Notiz löschen " + note.fileName);
    if (Delete_Note(ctx.catalogue, ctx.services, note.local, base)) {
        closeWindow();
        return;
    }
    ctx.dialogs().message("Hinweis", "Die Notiz konnte nicht gelöscht werden!", gui::MsgIcon::Error);
}

bool NotesWindow::Close_NotesWindow() {
    Context &ctx = ctx_;
    gui::App &app = ctx.app;
    if (!isOpen()) return true;
    if (!app.text(kGadNotesEditor).empty()) {
        gui::MsgResult r = ctx.dialogs().message("Frage:", "Möchten Sie die Änderungen Speichern?",
                                                 gui::MsgIcon::Question, gui::MsgButtons::YesNoCancel);
        if (r == gui::MsgResult::Cancel) return false;
        // A note that could not be saved stays on the screen.
        if (r == gui::MsgResult::Yes && !Save_Note()) return false;
    }
    closeWindow();
    return true;
}

void NotesWindow::Format_FocusedEditor(int window, int command) {
    Context &ctx = ctx_;
    gui::App &app = ctx.app;
    const int g = focusedEditor(ctx, window);
    if (g < 0) return;
    switch (command) {
        case kCmdBold:
            app.setSelectionBold(g);
            break;
        case kCmdItalic:
            app.setSelectionItalic(g);
            break;
        case kCmdUnderline:
            app.setSelectionUnderline(g);
            break;
        case kCmdNormal:
            app.clearSelectionEffects(g);
            break;
        case kCmdTextColour:
            if (auto c = ctx.dialogs().colour(gui::kBlack)) app.setSelectionColor(g, *c);
            break;
        case kCmdBackColour:
            if (auto c = ctx.dialogs().colour(gui::kWhite)) app.setSelectionBackground(g, *c);
            break;
        case kCmdSize9:
            app.setSelectionFontSize(g, 9);
            break;
        case kCmdSize10:
            app.setSelectionFontSize(g, 10);
            break;
        case kCmdSize11:
            app.setSelectionFontSize(g, 11);
            break;
        case kCmdSize12:
            app.setSelectionFontSize(g, 12);
            break;
        case kCmdSize14:
            app.setSelectionFontSize(g, 14);
            break;
        case kCmdSelectAll:
            app.selectAll(g);
            break;
        default:
            break;
    }
}

void NotesWindow::route(Router &r) {
    r.onCommands({kCmdAddNote, kTbNote}, [this](const gui::Event &) { Open_Note(); });
    r.onCommand(kCmdNoteSave, [this](const gui::Event &) { Save_Note(); });
    r.onCommand(kCmdNoteDelete, [this](const gui::Event &) { Delete_SlotNote(); });
    r.onCommands({kCmdNoteHelp, kKeyNoteHelp}, helpCommand(ctx_, "KORVEX/KORVEX_KSQ/KORVEX_Notiz.htm"));
    // Popup menu 4: its items arrive as commands of the window it was shown in.
    r.onCommands({kCmdBold, kCmdItalic, kCmdUnderline, kCmdNormal, kCmdTextColour, kCmdBackColour, kCmdSize9,
                  kCmdSize10, kCmdSize11, kCmdSize12, kCmdSize14, kCmdSelectAll},
                 [this](const gui::Event &e) { Format_FocusedEditor(e.window, e.id); });
    r.onClose(kWinNotes, [this](const gui::Event &) { Close_NotesWindow(); });
}

}  // namespace wb
