#pragma once
// The notes window (window 12): the personal note of the sequence shown in the main window's
// selected slot, edited as rich text in editor 352 and stored as a note file ("PSD/Notiz/" for a
// sequence of the local store, "KSQ/Notiz/" for one opened from a sequence export file). Also the
// formatting commands of the text editors' popup menu 4, on the editor that has the input focus
// (the notes editor or the NF-wave window's note editor). Its commands are the main window's 81
// and 107, the toolbar's 112-115 and the formatting items 10-19, 23, 24; and its close box.
#include <string>

#include "core/window.h"
#include "gui/types.h"

namespace wb {

class Context;

// The note file of a slot's sequence.
struct SlotNote {
    bool local = false;
    std::string fileName;  // with ".rtf"
    std::string base() const { return fileName.substr(0, fileName.size() - 4); }
};

// The note the window shows: it is saved and deleted under the name it was opened with, whichever
// slot is selected meanwhile.
struct OpenNote {
    bool open = false;
    bool local = false;    // "PSD/Notiz/" (a catalogue sequence) or "KSQ/Notiz/" (a file)
    std::string fileName;  // with ".rtf"
};

class NotesWindow final : public Window {
public:
    explicit NotesWindow(Context &ctx) : ctx_(ctx) {}
    void route(Router &router) override;

    const OpenNote &note() const { return note_; }

    // The note of a slot: from its first element record. False when the slot holds no sequence or
    // no note name can be made of it (a catalogue sequence without its eight-digit number, a file
    // whose name is no plain name).
    bool Slot_Note(int slot, SlotNote &note);
    // Main window "Notiz hinzufügen" / toolbar "Notiz": opens the note of the selected slot.
    void Open_Note();
    // Writes the editor's text as the open note; the window stays open. True when written.
    bool Save_Note();
    // After the question, deletes the open note and closes the window.
    void Delete_SlotNote();
    // The close box: the save question when the note is not empty. False when the window stays
    // open (cancelled, or the note could not be saved).
    bool Close_NotesWindow();
    // Formatting of the rich-text editor that has the input focus in `window` (popup menu 4).
    void Format_FocusedEditor(int window, int command);

private:
    bool isOpen() const;
    void closeWindow();

    Context &ctx_;
    OpenNote note_;
};

}  // namespace wb
