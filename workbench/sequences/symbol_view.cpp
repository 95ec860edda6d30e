/*
 * Draws the selected slot's sequence as pages of small element images and runs the window around
 * them. The images are made once and then reused. Show_SymbolPage clears the page area, lets
 * Draw_Symbols lay out the whole sequence while painting just one page, and sets the page buttons
 * from the page total that comes back. The menu handlers change the state first and then redraw
 * from it. The sequence itself is not kept here: each drawing reads the slot selected at that
 * moment.
 */
#include "sequences/symbol_view.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/context.h"
#include "core/elements.h"
#include "core/help.h"
#include "core/ids.h"
#include "core/router.h"
#include "gui/app.h"
#include "sequences/gate_analysis.h"
#include "sequences/printing.h"
#include "sequences/sequence_view.h"

namespace wb {

namespace {

constexpr int kImageW = 160;
constexpr int kImageH = 180;
// Centre and radii leave a margin of 10 pixels on each side of the 160 x 180 image.
constexpr int kCx = 80, kCy = 90, kRx = 70, kRy = 80;

void centredText(gui::Painter &p, const std::string &s, gui::Rgb c) {
    // The font must be set before measuring, because the position is worked out from the text's
    // width and height.
    p.setFont({"Arial", 30, true});
    p.text(kCx - p.textWidth(s) / 2, kCy - p.textHeight() / 2, s, c);
}

// Light colours carry a black number, dark ones a white one.
gui::Rgb numberColour(gui::Rgb c) {
    // The weights add up to 1000, so the brightness stays within 0 to 255. Pure green gives 149
    // and a black number, pure red 76 and a white one.
    return (c.r * 299 + c.g * 587 + c.b * 114) / 1000 > 140 ? gui::kBlack : gui::kWhite;
}

void drawSymbol(gui::Painter &p, int code) {
    const gui::Rgb c = elementColour(code);
    p.box(0, 0, kImageW, kImageH, gui::kWhite);
    if (isGate(code)) {
        // A gate: a diamond in its colour, crossed by its mark from top left to bottom right.
        for (int dy = -kRy; dy <= kRy; ++dy) {
            // Half the width of the diamond at this height: the full 70 at dy 0, 35 at dy 40 and 0
            // at the tips.
            const int hw = kRx * (kRy - std::abs(dy)) / kRy;
            p.line(kCx - hw, kCy + dy, kCx + hw, kCy + dy, c);
        }
        p.line(kCx, kCy - kRy, kCx + kRx, kCy, gui::kBlack);
        p.line(kCx + kRx, kCy, kCx, kCy + kRy, gui::kBlack);
        p.line(kCx, kCy + kRy, kCx - kRx, kCy, gui::kBlack);
        p.line(kCx - kRx, kCy, kCx, kCy - kRy, gui::kBlack);
        const gui::Rgb mark = gateMarkColour(code);
        // Seven lines side by side make the thick mark. The middle one ends at (-35, -40) and (35,
        // 40) from the centre, which are the midpoints of two edges, so the mark reaches from
        // border to border.
        for (int w = -3; w <= 3; ++w) p.line(kCx - 35 + w, kCy - 40, kCx + 35 + w, kCy + 40, mark);
        return;
    }
    // Pause, areas and the sum: a disc in the element's colour with its code.
    p.ellipse(kCx, kCy, kRx, kRy, c, true);
    p.ellipse(kCx, kCy, kRx, kRy, gui::kBlack, false);
    // The sum shows its sign instead of a number, and the pause keeps an empty disc.
    if (code == kElemSum)
        centredText(p, "\xCE\xA3", gui::kBlack);  // the sum sign
    else if (code != kElemSpace)
        centredText(p, std::to_string(code), numberColour(c));
}

std::string slotName(Context &ctx, int slot) {
    return slot >= 1 && slot <= 3 ? ctx.app.text(kGadSlotFrame1 + slot - 1) : "";
}

// Greys out menu items and buttons whose command has no handler in the router. It works from the
// entries present, so open() calls it after adding them.
void disableUnavailable(Context &ctx) {
    gui::App &app = ctx.app;
    for (int cmd : app.menuCommands(kMenuSymbolView))
        if (!ctx.router.hasCommand(cmd)) app.setMenuItemEnabled(kMenuSymbolView, cmd, false);
    // Negative entries in the toolbar's list are no commands and are passed over.
    for (int cmd : app.toolBarCommands(kToolBarSymbolView))
        if (cmd >= 0 && !ctx.router.hasCommand(cmd))
            app.setToolBarButtonEnabled(kToolBarSymbolView, cmd, false);
}

}  // namespace

bool Prepare_SymbolImages(gui::App &app) {
    for (int code = 0; code < kElementCount; ++code) {
        // Existing images are kept, so calling this before each drawing is cheap, and a call after
        // a failure goes on with the images still missing.
        if (app.imageExists(kPicSymbol + code)) continue;
        if (!app.createImage(kPicSymbol + code, kImageW, kImageH, gui::kWhite)) return false;
        gui::Painter p = app.imagePainter(kPicSymbol + code);
        drawSymbol(p, code);
    }
    return true;
}

namespace {
// The symbol view's client area is 480 pixels wide.
constexpr int kSymbolCanvasWidth = 480;
}  // namespace

// Walks through the whole sequence whichever page is wanted, since both the page total and the
// gate analysis depend on every element. Positions advance on hidden pages just as on the shown
// one; only the painting is tied to current == page. A page number above the total therefore
// paints nothing but still returns the right total.
int SymbolView::Draw_Symbols(int page, bool outlineByGates) {
    Context &ctx = ctx_;
    gui::App &app = ctx.app;
    SequenceView &view = sequenceView(ctx);
    const int slot = view.Selected_Slot();
    const std::string name = slotName(ctx, slot);
    const std::vector<uint8_t> codes = view.Slot_Codes(slot);
    Prepare_SymbolImages(app);
    gui::Painter p = app.windowPainter(kWinSymbolView);
    p.setFont({"Arial", 9});

    GateAnalyser analyser;
    int x = 5, y = 30, current = 1;
    // Every page begins with its heading line; only the page shown writes it.
    // A name too long for the line is shortened, so that " (Seite n)" always shows.
    const int lineWidth = kSymbolCanvasWidth - 5;
    auto heading = [&] {
        if (current == page) {
            const std::string suffix = " (Seite " + std::to_string(current) + ")";
            std::string shown = name;
            // Text starts at x 5, so a width of 475 just reaches the right edge of the canvas. If
            // the name is used up, the ellipsis and page suffix remain.
            if (p.textWidth(shown + suffix) > lineWidth) {
                const std::string ellipsis = "\xe2\x80\xa6";
                while (!shown.empty() && p.textWidth(shown + ellipsis + suffix) > lineWidth) {
                    // One whole UTF-8 character off the end.
                    while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80)
                        shown.pop_back();
                    if (!shown.empty()) shown.pop_back();
                }
                shown += ellipsis;
            }
            p.text(5, 30, shown + suffix, gui::kBlack);
        }
        // Hidden pages must advance too, or their rows would break at other places than when they
        // are shown.
        y += 18;
    };
    auto pageBreak = [&] {
        // Rows start at y 48 and step by 19, so the 28th stands at 561 and the next, at 580, opens
        // a new page.
        if (y < 576) return;
        y = 30;
        x = 5;
        ++current;
        heading();
    };
    heading();
    for (uint8_t code : codes) {
        // The analyser needs each code once and in order, also on pages that are not painted.
        const bool firstGate = analyser.step(code);
        if (outlineByGates && firstGate) {
            x = 5;
            y += 19;
            pageBreak();
        }
        if (current == page) p.image(kPicSymbol + code, x, y, kSymbolWidth, kSymbolHeight);
        x += 16;
        // x runs from 5 to 389 in steps of 16, which gives 25 symbols a row and, without the
        // outline, 700 a page. Exactly 700 symbols yield two pages, the second with the analysis
        // alone.
        if (x > 397) {
            x = 5;
            y += 19;
        }
        pageBreak();
    }
    const GateAnalysis &result = analyser.result();
    // After the loop current is the last page, so the analysis appears there and nowhere else.
    if (current == page) {
        x = 5;
        y += 19;
        p.text(x, y, "Sequenzlänge: " + std::to_string(result.length), gui::kBlack);
        y += 18;
        p.text(x, y, "Gefundene energetische Torstörungen: " + std::to_string(result.disturbances),
               gui::kBlack);
        y += 19;
        for (int code = 0; code < kElementCount; ++code) {
            if (result.affected[code] == 0) continue;
            // A count of three or more digits takes the room it needs; a line that is full
            // goes on below.
            const std::string count = "=" + std::to_string(result.affected[code]);
            // Columns are 42 wide as long as the count takes up to 20 pixels; a count 30 pixels
            // wide moves the next entry by 52.
            const int step = std::max(42, 16 + p.textWidth(count) + 6);
            if (x > 5 && x + 16 + p.textWidth(count) > lineWidth) {
                x = 5;
                y += 19;
            }
            p.image(kPicSymbol + code, x, y, kSymbolWidth, kSymbolHeight);
            p.text(x + 16, y, count, gui::kBlack);
            x += step;
        }
    }
    state_.analysis = result;
    return current;
}

void SymbolView::Show_SymbolPage(int page) {
    gui::App &app = ctx_.app;
    if (!app.windowExists(kWinSymbolView)) return;
    SymbolViewState &st = state_;
    auto clear = [&] {
        gui::Painter p = app.windowPainter(kWinSymbolView);
        p.box(5, 30, 475, 652, app.windowBackground(kWinSymbolView));
    };
    // Page numbers below 1 are raised to 1 here; those above the total can be corrected only after
    // a first pass has counted the pages.
    page = std::max(1, page);
    clear();
    int total = Draw_Symbols(page, st.outline == SymbolOutline::ByGates);
    if (page > total) {
        // The sequence shrank below the page shown: show its last page.
        page = total;
        clear();
        total = Draw_Symbols(page, st.outline == SymbolOutline::ByGates);
    }
    // The corrected page is stored, so the next and previous buttons count from the page really
    // shown.
    st.page = page;
    st.pages = total;
    if (page < total) {
        app.setText(kGadSymbolNext,
                    "Seite " + std::to_string(page + 1) + " von " + std::to_string(total) + " >");
        app.setVisible(kGadSymbolNext, true);
    } else {
        app.setVisible(kGadSymbolNext, false);
    }
    if (page > 1) {
        app.setText(kGadSymbolPrevious, "< Seite " + std::to_string(page - 1));
        app.setVisible(kGadSymbolPrevious, true);
    } else {
        app.setVisible(kGadSymbolPrevious, false);
    }
}

SymbolView &symbolView(Context &ctx) {
    return ctx.get<SymbolView>();
}

void SymbolView::checkOutline() {
    // Both items are set from one value, so exactly one of them carries the check mark.
    const bool gates = state_.outline == SymbolOutline::ByGates;
    ctx_.app.setMenuItemChecked(kMenuSymbolView, kCmdOutlineNone, !gates);
    ctx_.app.setMenuItemChecked(kMenuSymbolView, kCmdOutlineGates, gates);
}

void SymbolView::checkPrinter() {
    ctx_.app.setMenuItemChecked(kMenuSymbolView, kCmdDefaultPrinter, !state_.otherPrinter);
    ctx_.app.setMenuItemChecked(kMenuSymbolView, kCmdOtherPrinter, state_.otherPrinter);
}

void SymbolView::open() {
    Context &ctx = ctx_;
    gui::App &app = ctx.app;
    app.openWindow(kWinSymbolView, {0, 0, 480, 682},
                   "Lumivane Symbolansicht:", gui::kWinCentered | gui::kWinSizeable | gui::kWinMinimize);
    const int m = kMenuSymbolView;
    app.createMenu(m, kWinSymbolView);
    app.addMenuTitle(m, "Ansicht");
    app.addMenuItem(m, kCmdOutlineNone, "Keine Gliederung");
    app.addMenuItem(m, kCmdOutlineGates, "Gliederung nach Tore");
    app.addMenuTitle(m, "Optionen");
    app.openSubMenu(m, "Drucker");
    app.addMenuItem(m, kCmdDefaultPrinter, "Standartdrucker");
    app.addMenuItem(m, kCmdOtherPrinter, "Anderer Drucker");
    app.closeSubMenu(m);
    app.createToolBar(kToolBarSymbolView, kWinSymbolView);
    app.addToolBarButton(kToolBarSymbolView, kCmdSymbolPrint, gui::kImagePrint, "Drucken");
    app.addToolBarButton(kToolBarSymbolView, kTbSymbolHelp, gui::kImageHelp, "Hilfe");
    app.addShortcut(kWinSymbolView, "F1", kKeySymbolHelp);
    app.addButton(kWinSymbolView, kGadSymbolPrevious, {305, 625, 80, 30}, "< Seite");
    app.addButton(kWinSymbolView, kGadSymbolNext, {390, 625, 80, 30}, "Seite >");
    app.setVisible(kGadSymbolPrevious, false);
    app.setVisible(kGadSymbolNext, false);
    disableUnavailable(ctx);

    // The outline starts afresh with each opening, while the printer choice is left as it was.
    state_.outline = SymbolOutline::None;
    checkOutline();
    checkPrinter();
    Show_SymbolPage(1);
}

void SymbolView::route(Router &r) {
    Context &ctx = ctx_;
    r.onCommands({kCmdOutlineNone, kCmdOutlineGates}, [this](const gui::Event &e) {
        state_.outline = e.id == kCmdOutlineGates ? SymbolOutline::ByGates : SymbolOutline::None;
        checkOutline();
        // Another outline moves the page breaks, so the old page number would show a different
        // part of the sequence.
        Show_SymbolPage(1);
    });
    r.onCommands({kCmdDefaultPrinter, kCmdOtherPrinter}, [this](const gui::Event &e) {
        state_.otherPrinter = e.id == kCmdOtherPrinter;
        checkPrinter();
    });
    r.onCommand(kCmdSymbolPrint, [&ctx](const gui::Event &) { Print_Symbols(ctx); });
    r.onCommands({kTbSymbolHelp, kKeySymbolHelp},
                 helpCommand(ctx, "KORVEX/KORVEX_KSQ/KORVEX_Symbolansicht.htm"));
    r.onGadget(kGadSymbolNext, [this](const gui::Event &e) {
        if (e.type == gui::GadgetEvent::Click) Show_SymbolPage(state_.page + 1);
    });
    r.onGadget(kGadSymbolPrevious, [this](const gui::Event &e) {
        if (e.type == gui::GadgetEvent::Click) Show_SymbolPage(state_.page - 1);
    });
    // A repaint lays the sequence out again, so it also picks up a changed slot or a shorter
    // sequence.
    r.onRepaint(kWinSymbolView, [this](const gui::Event &) { Show_SymbolPage(state_.page); });
    r.onClose(kWinSymbolView, [&ctx](const gui::Event &e) { ctx.app.closeWindow(e.window); });
}

}  // namespace wb
