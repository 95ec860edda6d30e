#pragma once
// The notes window (window 12): the personal note of the sequence shown in the main window's
// selected slot, edited as rich text in editor 352 and stored as a note file ("PSD/Notiz/" for a
// sequence of the local store, "KSQ/Notiz/" for one opened from a sequence export file). Also the
// formatting commands of the text editors' popup menu 4, on the editor that has the input focus
// (the notes editor or the NF-wave window's note editor).
#include <string>

#include "core/ids.h"
#include "gui/types.h"

namespace wb {

class Context;

// The note of a slot: from its first element record. False when the slot holds no sequence or
// no note name can be made of it (a catalogue sequence without its eight-digit number, a file
// whose name is no plain name).
struct SlotNote {
    bool local = false;
    std::string fileName;  // with ".rtf"
    std::string base() const { return fileName.substr(0, fileName.size() - 4); }
};
bool Slot_Note(Context &ctx, int slot, SlotNote &note);

// Main window "Notiz hinzufügen" / toolbar "Notiz": opens the note of the selected slot.
void Open_Note(Context &ctx);
// Writes the editor's text as the open note; the window stays open. True when written.
bool Save_Note(Context &ctx);
// After the question, deletes the open note and closes the window.
void Delete_SlotNote(Context &ctx);
// The close box: the save question when the note is not empty. False when the window stays
// open (cancelled, or the note could not be saved).
bool Close_NotesWindow(Context &ctx);

// Formatting of the rich-text editor that has the input focus in `window` (popup menu 4).
void Format_FocusedEditor(Context &ctx, int window, int command);

// ---- Dispatch ----------------------------------------------------------------------------------
// 81, 107 (main window), 112, 113 (notes toolbar) and the formatting items 10-19, 23, 24.
bool Notes_HandlesCommand(int command);
bool Notes_Menu(Context &ctx, const gui::Event &e);
// The close box of window 12.
bool Notes_Close(Context &ctx, int window);

}  // namespace wb
