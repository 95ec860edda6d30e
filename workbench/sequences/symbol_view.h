#pragma once
// The symbol view (window 14): one sequence, that of the slot selected in the main window, as
// pages of symbol images with its gate analysis below the last page. Its menu chooses the
// outline ("Keine Gliederung", "Gliederung nach Tore") and the printer; two buttons turn the
// pages. SymbolView is the window's object: it owns the page shown, the outline, the printer
// choice and the analysis of its last drawing, and routes its menu, toolbar, page buttons,
// repaint and close box.
#include "core/ids.h"
#include "core/window.h"
#include "gui/painter.h"
#include "sequences/gate_analysis.h"

namespace gui {
class App;
}

namespace wb {

class Context;

enum class SymbolOutline { None, ByGates };

struct SymbolViewState {
    // The page shown (from 1), the pages counted while drawing it, the outline mode, and the
    // analysis of its last drawing (the element counters hold its affected counts).
    int page = 1;
    int pages = 1;
    SymbolOutline outline = SymbolOutline::None;
    GateAnalysis analysis;
    // Printer choice of the "Drucker" menu: false = the standard printer.
    bool otherPrinter = false;
};

class SymbolView final : public Window {
public:
    explicit SymbolView(Context &ctx) : ctx_(ctx) {}
    void route(Router &router) override;

    SymbolViewState &state() { return state_; }
    // Opens the window ("Keine Gliederung" checked), clears it and shows page 1.
    void open();
    // Clears the page area, draws page p and sets the page buttons.
    void Show_SymbolPage(int page);
    // Draws page p for the selected slot into the window and returns the total pages; the gate
    // analysis of the slot is kept in the window's state.
    int Draw_Symbols(int page, bool outlineByGates);

private:
    void checkOutline();
    void checkPrinter();

    Context &ctx_;
    SymbolViewState state_;
};

// The symbol view's object of this program.
SymbolView &symbolView(Context &ctx);

inline constexpr int kSymbolWidth = 16;
inline constexpr int kSymbolHeight = 18;

// Draws the 14 symbol images (once; false when the GUI layer could not create one).
bool Prepare_SymbolImages(gui::App &app);

}  // namespace wb
