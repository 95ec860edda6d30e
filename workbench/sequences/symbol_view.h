#pragma once
// The symbol view (window 14): one sequence, that of the slot selected in the main window, as
// pages of symbol images with its gate analysis below the last page. Its menu chooses the
// outline ("Keine Gliederung", "Gliederung nach Tore") and the printer; two buttons turn the
// pages.
#include "core/ids.h"
#include "gui/painter.h"

namespace gui {
class App;
}

namespace wb {

class Context;

inline constexpr int kSymbolWidth = 16;
inline constexpr int kSymbolHeight = 18;

// Draws the 14 symbol images (once; false when the GUI layer could not create one).
bool Prepare_SymbolImages(gui::App &app);

// Opens the symbol view ("Keine Gliederung" checked), clears it and shows page 1.
void Open_SymbolView(Context &ctx);
// Clears the page area, draws page p and sets the page buttons.
void Show_SymbolPage(Context &ctx, int page);
// Draws page p for the selected slot into the symbol view and returns the total pages; the
// gate analysis of the slot is kept in the context's sequence state.
int Draw_Symbols(Context &ctx, int page, bool outlineByGates);

// The symbol view's commands (outline, printer choice) and page buttons; false when the event
// is not one of them.
bool SymbolView_Menu(Context &ctx, int command);
bool SymbolView_Gadget(Context &ctx, int gadget);

}  // namespace wb
