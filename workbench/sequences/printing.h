#pragma once
// Printing of the open sequences: the analysis sheet of all open sequences (rows of colour
// boxes, the element legend and per sequence its element frequencies and gate analysis) and the
// symbol print of the selected slot (its symbol images page by page with the gate analysis),
// through the GUI layer's print jobs at 600 dots per inch.
#include <cstdint>
#include <string>
#include <vector>

#include "core/ids.h"

namespace gui {
class App;
}

namespace wb {

class Context;

// Draws the logo once; false when the GUI layer could not create it.
bool Prepare_PrintLogo(gui::App &app);

// Results of the two prints: 1 printed; 0 nothing printed and nothing said (nothing open, the
// print dialog cancelled, no default printer); -1 the job could not be written (reported).

// Main window "Drucken": the print dialog, then the analysis sheet "KORVEX Sequenz".
int Print_Analysis(Context &ctx);
// Symbol view "Drucken": the symbol print "KORVEX Sequenz-Symbole" of the selected slot on the
// standard printer or, with "Anderer Drucker" checked, on the one chosen in the print dialog.
int Print_Symbols(Context &ctx);

// The pages the symbol print of these elements takes (22 symbols a row, 25 rows on the first
// page); the heading of every printed page counts them.
int symbolPrintPages(const std::vector<uint8_t> &codes, bool outlineByGates);

}  // namespace wb
