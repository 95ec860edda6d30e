#pragma once
// The sequence database window (window 15): choose a medium and a group of the catalogue, and
// optionally an indication or a keyword, list the matching sequences, download checked ones into
// the local store, open one into the next slot of the main window, remove local ones. It lists
// from the catalogue lists and the local index of the store; it keeps its search state between
// openings. Its commands are the main window's 79 and 101 and its own 129-134 and 170, its
// gadgets 371-385 and its close box.
#include <cstdint>
#include <string>
#include <vector>

#include "core/window.h"
#include "gui/types.h"

namespace wb {

class Context;

// ---- Catalogue helpers (pure) ------------------------------------------------------------------
// searchUpper (upper case for the search) and the indication list are the sequence list's
// (core/sequence_list.h).
// The balloon text of a row: the indications, sorted without regard to case when there are more
// than two, each followed by a line break; the "no information" text when the first is "?" or
// there is no catalogue line.
std::string indicationBalloonText(const std::string *catalogueLine);
// The group icon of a local sequence in the whole-catalogue search, by its group prefix.
int groupPicture(const std::string &sequenceId);

// The search settings, remembered when the window closes and taken up when it opens again.
struct DatabaseSearchState {
    int medium = -1;      // index in the medium box, -1 = none
    int group = -1;       // index in the group box, -1 = none
    int indication = -1;  // index in the indication box (0 is the empty item), -1 = none
    std::string keyword;
    bool inGroup = false;         // "Nur in der Gruppe" (else "In allen Sequenzen")
    bool indicationOnly = false;  // "Nur in Indikation suchen"
};

class DatabaseWindow final : public Window {
public:
    explicit DatabaseWindow(Context &ctx) : ctx_(ctx) {}
    void route(Router &router) override;

    const DatabaseSearchState &search() const { return search_; }

    // The main window's database command: builds the window from the catalogue lists and the
    // remembered search state (and searches when a group, an indication or a keyword is
    // remembered).
    void Open_DatabaseWindow();
    // Fills the result list in the chosen search mode.
    void Search_Catalogue();
    // Appends catalogue sequence lines (by their number in the sequence list) as rows of the
    // search "Nur in der Gruppe"; returns the number of downloadable rows so far (downloadable +
    // the new).
    int Add_ResultRows(const std::vector<uint32_t> &lines, int downloadable);
    // Opens the selected row's sequence into the next slot of the main window (downloading it
    // first when it is not local) and closes the window. 1 opened; 0 not.
    int Open_CatalogueSequence();
    // "Download": the checked rows of the chosen group into the local store, then the group again.
    void Download_CheckedSequences();
    // Removes the selected local sequence after the questions.
    void Delete_SelectedLocalSequence();
    // Remembers the search settings and closes the window (its close box).
    void Close_DatabaseWindow();

private:
    bool isOpen() const;
    void setSearchOption(bool inGroup);
    void rememberSearch();
    void listGroup(const std::string &prefix);
    void listWholeCatalogue();
    void gadget(const gui::Event &e);

    Context &ctx_;
    DatabaseSearchState search_;
};

}  // namespace wb
