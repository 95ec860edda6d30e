#pragma once
// Personal notes and the removal of local sequences. A note is a rich text (RTF) in a note file:
// "PSD/Notiz/" + compact ID + ".rtf" for a sequence of the local store (the local flag set), or
// "KSQ/Notiz/" + name + ".rtf" for a sequence opened from a sequence export file. A note file holds
// the store's header line and then the RTF exactly as the editor delivers it, without a line end.
//
// Note file names are never taken from outside as they are: a local note is named by the eight
// digits of a compact ID, a file note by a plain name without separators, wildcards or control
// characters. Any other name is refused and no file is touched.
#include <optional>
#include <string>

#include "core/catalogue_store.h"
#include "core/services.h"

namespace wb {

// "12345678.rtf": eight digits and ".rtf" (the name of a local note).
bool isLocalNoteName(const std::string &fileName);
// A base name that may name a file note: not empty, at most 200 bytes, no "/", "\", ":", "*",
// "?", "\"", "<", ">", "|", no control characters, no leading or trailing blank, no ".".
bool isFileNoteBase(const std::string &base);
// Whether fileName (with ".rtf") may name a note of the given kind.
bool isNoteFileName(bool local, const std::string &fileName);

// The note file's full path, or empty when the name is refused.
std::string notePath(const Services &services, bool local, const std::string &fileName);

// The note's RTF, ready for the editor: every byte after the header line up to the first zero
// byte or the end of the file. Nothing when the file is missing, the name is refused or the
// header is not "KSQ #V". A note that is no RTF (plain text) is handed over as UTF-8.
std::optional<std::string> Read_Note(const Services &services, bool local, const std::string &fileName);

// Writes a note. Without the local flag: "KSQ/Notiz/" + name. With it: for every local index
// entry whose compact ID is the name's eight digits, the entry gets the note link "@" + name when
// it has none (the local index is written first, the note only when that succeeded) and the note
// file is written. True when the note file was written; false when the name is refused, no local
// index entry matches, or a write failed.
bool Write_Note(CatalogueStore &store, const Services &services, bool local, const std::string &fileName,
                const std::string &rtf);

// Deletes a note (base name without ".rtf"). A local note also loses its link in the local index
// (the first entry whose link is base + ".rtf"), and the local index is written; false when the
// file could not be opened or deleted, or no entry carried the link. A file note logs
// "* Datei gelöscht " + path. The caller closes the notes window on true.
bool Delete_Note(CatalogueStore &store, const Services &services, bool local, const std::string &base);

// Removes a local sequence: its local index entry (with its note, after the question
// "Achtung!" when it has one) and its line of the local group file, all or nothing.
// 1 removed (also when the group file or its line was missing already: nothing of the sequence
// is left); 0 not in the local index, the group file damaged or a write failed (the local index,
// the group file and the note stay as they were); -1 the user declined.
int Delete_LocalSequence(CatalogueStore &store, const Services &services, const std::string &sequenceId);

// The local index entry of a sequence ID ("@"-field 1), or -1.
int localIndexPosition(const std::vector<std::string> &localIndex, const std::string &sequenceId);
// The note link of a local index entry ("@"-field 2), empty when it has none.
std::string noteLinkOf(const std::string &entry);

}  // namespace wb
