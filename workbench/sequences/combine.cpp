#include "sequences/combine.h"

#include "core/context.h"
#include "core/ids.h"
#include "core/router.h"
#include "gui/app.h"
#include "sequences/sequence_view.h"

namespace wb {

namespace {

// The rows' numbers as the options show them (0 for a row without a selected option).
std::vector<int> shownChoices(gui::App &app, int rows) {
    std::vector<int> choices;
    for (int r = 1; r <= rows; ++r) {
        int k = 0;
        for (int n = 1; n <= 3 && !k; ++n)
            if (app.state(combineOption(r, n)) == 1) k = n;
        choices.push_back(k);
    }
    return choices;
}

// Switches options on but none off: the code counts on the options of one row excluding each
// other.
void showChoices(gui::App &app, const std::vector<int> &choices) {
    for (size_t r = 0; r < choices.size(); ++r)
        if (choices[r] >= 1) app.setState(combineOption(int(r) + 1, choices[r]), 1);
}

// Four gadget IDs belong to a row, so the titles lie four apart: row 2 gives 446 + 4 = 450.
int titleGadget(int row) {
    return kGadCombineTitle1 + 4 * (row - 1);
}

// The windows besides the main window that put sequences into the slots: held back while the
// combine window is open, so that the combination works on the sequences it was opened for.
constexpr int kSlotFillingWindows[] = {kWinSequenceDatabase, kWinSequenceDoctor};

// Undoes the disabling done by Open_CombineWindow. Creating, aborting and cancelling all leave
// through here; a way out that skipped it would leave the main window disabled.
void closeCombine(Context &ctx) {
    ctx.app.enableWindow(kWinMain, true);
    for (int w : kSlotFillingWindows)
        if (ctx.app.windowExists(w)) ctx.app.enableWindow(w, true);
    ctx.app.closeWindow(kWinCombine);
}

void slotCodes(const SequenceState &st, std::vector<uint8_t> (&out)[3]) {
    for (auto &codes : out) codes.clear();
    for (const SequenceElement &e : st.elements)
        if (e.slot >= 1 && e.slot <= 3) out[e.slot - 1].push_back(e.code);
}

bool sameAsOpened(const SequenceState &st, const CombineState &opened) {
    std::vector<uint8_t> now[3];
    slotCodes(st, now);
    if (st.openSequenceCount != opened.count) return false;
    for (int s = 0; s < 3; ++s)
        if (now[s] != opened.codes[s]) return false;
    return true;
}

}  // namespace

// The titles "A" and "Erstellte Kombination aus B+C" give "Erstellte Kombination aus A+B+C", so
// combining a combination again does not pile up prefixes.
std::string combinationName(const std::vector<std::string> &titles) {
    std::string joined;
    for (size_t i = 0; i < titles.size(); ++i) joined += (i ? "+" : "") + titles[i];
    const std::string prefix = kCombinationPrefix;
    for (size_t at; (at = joined.find(prefix)) != std::string::npos;) joined.erase(at, prefix.size());
    return prefix + joined;
}

// Swaps numbers so that the rows stay a permutation: with {1, 2, 3}, choosing 3 in row 1 gives {3,
// 2, 1}. Numbers or rows outside 1..n change nothing.
void chooseOrder(std::vector<int> &choices, int row, int k) {
    const int n = int(choices.size());
    if (row < 1 || row > n || k < 1 || k > n) return;
    // The number the row held: the one none of the other rows holds.
    int former = 0;
    // The former number is worked out from the other rows because Combine_Gadget reads the options
    // after the click, when this row already shows k. From {3, 2, 3} with row 1 clicked, the
    // others hold 2 and 3, so the former number is 1.
    for (int candidate = 1; candidate <= n && !former; ++candidate) {
        bool held = false;
        for (int q = 1; q <= n; ++q)
            if (q != row && choices[size_t(q - 1)] == candidate) held = true;
        if (!held) former = candidate;
    }
    for (int q = 1; q <= n; ++q)
        if (q != row && choices[size_t(q - 1)] == k) choices[size_t(q - 1)] = former;
    choices[size_t(row - 1)] = k;
}

void CombineWindow::Open_CombineWindow() {
    Context &ctx = ctx_;
    gui::App &app = ctx.app;
    const SequenceState &st = sequenceView(ctx).state();
    const int n = st.openSequenceCount;
    if (n < 2) return;
    const int w = kWinCombine;
    app.openWindow(w, {287, 358, 471, 234},
                   std::to_string(n) + " Sequenzen kombinieren {Gesammtlänge " +
                       std::to_string(st.elements.size()) + " Elemente}:",
                   gui::kWinCentered | gui::kWinSystemMenu);
    app.addFrame(w, kGadCombineFrame, {5, 15, 460, 165}, "Reihenfolge festlegen::");
    for (int r = 1; r <= 3; ++r) {
        const int y = 45 + 50 * (r - 1);
        app.addOption(w, combineOption(r, 1), {25, y, 25, 15}, "1", r);
        app.addOption(w, combineOption(r, 2), {60, y - 5, 30, 25}, "2", r);
        app.addOption(w, combineOption(r, 3), {95, y, 25, 15}, "3", r);
        app.addText(w, titleGadget(r), {130, y, 325, 15}, "");
    }
    app.addButton(w, kGadCombineCreate, {30, 195, 75, 25}, "Erstellen");
    app.addButton(w, kGadCombineCancel, {360, 195, 75, 25}, "Abbrechen");
    if (n < 3) {
        for (int g : {combineOption(1, 3), combineOption(2, 3), combineOption(3, 1), combineOption(3, 2),
                      combineOption(3, 3)})
            app.setEnabled(g, false);
        showChoices(app, {1, 2});
    } else {
        showChoices(app, {1, 2, 3});
    }
    for (int r = 1; r <= n; ++r) app.setText(titleGadget(r), app.text(kGadSlotFrame1 + r - 1));
    app.enableWindow(kWinMain, false);
    for (int held : kSlotFillingWindows)
        if (app.windowExists(held)) app.enableWindow(held, false);
    opened_.count = n;
    slotCodes(st, opened_.codes);
}

void CombineWindow::Combine_Sequences() {
    Context &ctx = ctx_;
    gui::App &app = ctx.app;
    SequenceState &st = sequenceView(ctx).state();
    const int n = st.openSequenceCount;
    if (!app.windowExists(kWinCombine)) return;
    // The rows stand for the sequences the window was opened for; anything else would combine
    // something the user did not order, or drop a sequence.
    if (!sameAsOpened(st, opened_)) {
        ctx.WriteSysLog("# Sequenzen kombinieren: die geöffneten Sequenzen haben sich geändert");
        ctx.dialogs().message(
            "Hinweis!", "Die geöffneten Sequenzen haben sich geändert!\nDie Kombination wird abgebrochen.",
            gui::MsgIcon::Information);
        closeCombine(ctx);
        return;
    }
    if (n < 2 || n > 3) return;
    const std::vector<int> choices = shownChoices(app, n);

    // The elements and the titles in the order of the choices.
    std::vector<uint8_t> combined;
    std::vector<std::string> titles;
    for (int k = 1; k <= n; ++k) {
        for (int r = 1; r <= n; ++r)
            if (choices[size_t(r - 1)] == k) titles.push_back(app.text(titleGadget(r)));
        for (const SequenceElement &e : st.elements)
            if (e.slot >= 1 && e.slot <= n && choices[size_t(e.slot - 1)] == k) combined.push_back(e.code);
    }
    const std::string name = combinationName(titles);
    ctx.WriteSysLog("> Sequenzen kombinieren: " + name);

    int target = 3;
    if (n == 3) {
        // The combination replaces the three sources in slot 1.
        st.elements.clear();
        st.runList.clear();
        st.runElements.clear();
        app.showWindow(kWinMain, false);
        app.showWindow(kWinMain, true);
        for (int s = 0; s < 3; ++s) {
            app.setText(kGadSlotFrame1 + s, std::to_string(s + 1));
            app.setVisible(kGadSlotScroll1 + s, false);
            app.setState(kGadSlotScroll1 + s, 1);
        }
        target = 1;
    }
    for (uint8_t code : combined) {
        SequenceElement e;
        e.slot = uint8_t(target);
        e.code = code;
        e.name = name;
        st.elements.push_back(std::move(e));
    }
    st.openSequenceCount = target;
    app.setText(kGadSlotFrame1 + target - 1, name);
    app.setVisible(kGadSlotScroll1 + target - 1, false);
    app.setState(kGadSlotScroll1 + target - 1, 1);
    app.setState(kGadSlotOption1 + target - 1, 1);
    if (target == 3) {
        app.setToolBarButtonEnabled(kToolBarMain, kTbDoctor, false);
    } else {
        // Slots 2 and 3 are empty again: their options can no longer be chosen.
        app.setEnabled(kGadSlotOption2, false);
        app.setEnabled(kGadSlotOption3, false);
    }
    ctx.WriteSysLog("* Kombination in Slot " + std::to_string(target) + " erstellt");
    // Run list, drawing and the main window's state (mode 1).
    sequenceView(ctx).changed();
    closeCombine(ctx);
}

void CombineWindow::route(Router &r) {
    Context &ctx = ctx_;
    r.onCommands({kCmdCombine, kTbCombine}, [this](const gui::Event &) { Open_CombineWindow(); });
    // The order options of the three rows; the titles between them take no event of their own.
    const auto option = [&ctx](const gui::Event &e) {
        gui::App &app = ctx.app;
        const int offset = e.id - kGadCombineRow1;
        if (offset % 4 == 3) return;  // a title
        const int row = offset / 4 + 1;
        const int k = offset % 4 + 1;
        const int n = sequenceView(ctx).state().openSequenceCount;
        if (e.type != gui::GadgetEvent::Click || row > n || k > n || !app.windowExists(kWinCombine)) return;
        // The option shows k already; the other rows still show their numbers before.
        std::vector<int> choices = shownChoices(app, n);
        chooseOrder(choices, row, k);
        showChoices(app, choices);
    };
    for (int gadget = kGadCombineRow1; gadget < kGadCombineCreate; ++gadget) r.onGadget(gadget, option);
    r.onGadget(kGadCombineCreate, [this](const gui::Event &e) {
        if (e.type == gui::GadgetEvent::Click) Combine_Sequences();
    });
    r.onGadget(kGadCombineCancel, [&ctx](const gui::Event &e) {
        if (e.type == gui::GadgetEvent::Click) closeCombine(ctx);
    });
    r.onClose(kWinCombine, [&ctx](const gui::Event &) {
        ctx.app.enableWindow(kWinMain, true);
        ctx.app.closeWindow(kWinCombine);
    });
}

}  // namespace wb
