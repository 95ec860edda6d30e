#pragma once
// The sequence database window (window 15): choose a medium and a group of the catalogue, and
// optionally an indication or a keyword, list the matching sequences, download checked ones into
// the local store, open one into the next slot of the main window, remove local ones. It lists
// from the catalogue lists and the local index of the store; its search state is kept between
// openings.
#include <cstdint>
#include <string>
#include <vector>

#include "core/ids.h"
#include "core/sequence_list.h"

#include "gui/types.h"

namespace wb {

class Context;

// ---- Catalogue helpers (pure) ------------------------------------------------------------------
// searchUpper (upper case for the search) and the indication list are the sequence list's
// (catalogue/sequence_list.h).
// The balloon text of a row: the indications, sorted without regard to case when there are more
// than two, each followed by a line break; the "no information" text when the first is "?" or
// there is no catalogue line.
std::string indicationBalloonText(const std::string *catalogueLine);
// The group icon of a local sequence in the whole-catalogue search, by its group prefix.
int groupPicture(const std::string &sequenceId);

// ---- Window operations -----------------------------------------------------------------------
// The main window's database command: builds the window from the catalogue lists and the
// remembered search state (and searches when a group, an indication or a keyword is remembered).
void Open_DatabaseWindow(Context &ctx);
// Fills the result list in the chosen search mode.
void Search_Catalogue(Context &ctx);
// Appends catalogue sequence lines (by their number in the sequence list) as rows of the search
// "Nur in der Gruppe"; returns the number of downloadable rows so far (downloadable + the new).
int Add_ResultRows(Context &ctx, const std::vector<uint32_t> &lines, int downloadable);
// Opens the selected row's sequence into the next slot of the main window (downloading it
// first when it is not local) and closes the window. 1 opened; 0 not.
int Open_CatalogueSequence(Context &ctx);
// "Download": the checked rows of the chosen group into the local store, then the group again.
void Download_CheckedSequences(Context &ctx);
// Removes the selected local sequence after the questions.
void Delete_SelectedLocalSequence(Context &ctx);
// Remembers the search settings and closes the window (its close box).
void Close_DatabaseWindow(Context &ctx);

// ---- Dispatch ----------------------------------------------------------------------------------
// The window's commands (129-134, 170) and the main window's 79 and 101.
bool Database_HandlesCommand(int command);
bool Database_Menu(Context &ctx, int command);
// Gadgets 371-385.
bool Database_Gadget(Context &ctx, const gui::Event &e);
// The close box of window 15.
bool Database_Close(Context &ctx, int window);

}  // namespace wb
