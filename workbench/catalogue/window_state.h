#pragma once
// What the catalogue's windows keep for the whole run: the search state of the sequence database
// window (kept between its openings) and the note shown in the notes window.
#include <string>

namespace wb {

struct DatabaseSearchState {
    int medium = -1;      // index in the medium box, -1 = none
    int group = -1;       // index in the group box, -1 = none
    int indication = -1;  // index in the indication box (0 is the empty item), -1 = none
    std::string keyword;
    bool inGroup = false;         // "Nur in der Gruppe" (else "In allen Sequenzen")
    bool indicationOnly = false;  // "Nur in Indikation suchen"
};

// The note the notes window shows: it is saved and deleted under the name it was opened with,
// whichever slot is selected meanwhile.
struct OpenNote {
    bool open = false;
    bool local = false;    // "PSD/Notiz/" (a catalogue sequence) or "KSQ/Notiz/" (a file)
    std::string fileName;  // with ".rtf"
};

struct CatalogueWindowState {
    DatabaseSearchState search;
    OpenNote note;
};

}  // namespace wb
