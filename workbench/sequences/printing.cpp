#include "sequences/printing.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/elements.h"
#include "core/ids.h"
#include "gui/app.h"
#include "gui/print.h"
#include "sequences/doctor.h"
#include "sequences/gate_analysis.h"
#include "sequences/sequence_view.h"
#include "sequences/symbol_view.h"

namespace wb {

namespace {

constexpr int kDpi = 600;
constexpr gui::Rgb kGrey{181, 181, 181};
const gui::Font kFontA{"Arial", 60};
const gui::Font kFontB{"Arial", 70};
const gui::Font kFontC{"Arial Black", 70};

constexpr int kLogoW = 2340;
constexpr int kLogoH = 300;

std::string slotTitle(Context &ctx, int slot) {
    return slot >= 1 && slot <= 3 ? ctx.app.text(kGadSlotFrame1 + slot - 1) : std::string();
}

bool startsWith(const std::string &s, const std::string &prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// A job that could not be started or finished is said, never taken for printed.
int reportFailure(Context &ctx, const std::string &jobName) {
    ctx.WriteSysLog("# Fehler beim Drucken " + jobName);
    ctx.dialogs().message("Fehler!", "Der Druckauftrag \"" + jobName + "\" konnte nicht ausgeführt werden!",
                          gui::MsgIcon::Error);
    return -1;
}

// ---- the analysis sheet: layout units, six dots each -------------------------------------------

constexpr int kScale = 6;
// A page that is full continues on the next one, its content from this height on; the foot of
// the page keeps this margin.
constexpr int kTopOnNextPage = 50;
constexpr int kFootMargin = 50;

class Sheet {
public:
    explicit Sheet(gui::PrintJob &job) : job_(job), foot_(job.pageHeight() / kScale - kFootMargin) {}

    gui::Painter &painter() { return job_.painter(); }
    void font(const gui::Font &f) {
        font_ = f;
        painter().setFont(f);
    }
    const gui::Font &currentFont() const { return font_; }
    void box(int x, int y, int w, int h, gui::Rgb c) {
        painter().box(x * kScale, y * kScale, w * kScale, h * kScale, c);
    }
    void text(int x, int y, const std::string &s) { painter().text(x * kScale, y * kScale, s, gui::kBlack); }
    void text(int x, int y, const std::string &s, gui::Rgb back) {
        painter().text(x * kScale, y * kScale, s, gui::kBlack, back);
    }
    // Before something h units high is drawn at y: when it would run into the foot of the page,
    // the sheet goes on at the top of a new page.
    void fit(int &y, int h) {
        if (y + h <= foot_) return;
        job_.newPage();
        painter().setFont(font_);
        y = kTopOnNextPage;
    }

    // The element box; the printed sheet marks a gate by a 2 x 2 square in its middle.
    void element(int x, int y, int code, bool gateSquare) {
        box(x, y, 5, 10, elementColour(code));
        if (gateSquare && isGate(code)) box(x + 2, y + 5, 2, 2, gateMarkColour(code));
    }

private:
    gui::PrintJob &job_;
    int foot_;
    gui::Font font_;
};

struct PrintedElement {
    uint8_t slot;
    uint8_t code;
};

// The sheet's current font, or when one of the texts is wider than `room` units the largest
// smaller one (down to half the size) in which every one fits.
gui::Font fittingFont(Sheet &s, const std::vector<std::string> &texts, int room) {
    gui::Painter &p = s.painter();
    const gui::Font font = s.currentFont();
    gui::Font fitted = font;
    auto fits = [&] {
        p.setFont(fitted);
        for (const std::string &t : texts)
            if (p.textWidth(t) > room * kScale) return false;
        return true;
    };
    while (fitted.size > font.size / 2 && !fits()) fitted.size -= std::max(1, font.size / 20);
    p.setFont(font);
    return fitted;
}

// The grey strip of 14 element boxes with a text after each (legend and frequencies). The texts
// keep a unit clear of the next box: when one is wider (a count of three digits or more), the
// whole strip's texts are drawn in a smaller font in which every one fits.
template <typename Label>
void elementStrip(Sheet &s, int &y, Label label) {
    constexpr int kLabelStep = 27;  // units from a text's start to the next box
    std::vector<std::string> texts;
    for (int code = 0; code < kElementCount; ++code) texts.push_back(label(code));
    const gui::Font fitted = fittingFont(s, texts, kLabelStep - 1);
    int x = 50;
    s.fit(y, 17);
    s.painter().setFont(fitted);
    s.box(x - 2, y - 2, 464, 17, kGrey);
    for (int code = 0; code < kElementCount; ++code) {
        s.element(x, y + 2, code, true);
        x += 6;
        s.text(x, y, texts[size_t(code)], kGrey);
        x += kLabelStep;
    }
    s.painter().setFont(s.currentFont());
}

void drawAnalysisSheet(Context &ctx, gui::PrintJob &job) {
    Sheet s(job);
    const SequenceView &view = wb::sequenceView(ctx);
    const SequenceState &st = view.state();
    const bool sequenceView = st.viewMode == ViewMode::Sequence;
    int x = 50, y = 140;

    job.painter().image(kPicPrintLogo, 300, 165, kLogoW, kLogoH);
    s.font(kFontC);
    s.text(x, y, "KAN Photonensequenz:");
    y += 40;

    // The sequences: every element, or in the sequence-sequence view the runs.
    std::vector<PrintedElement> walk;
    if (sequenceView)
        for (const SequenceElement &e : st.elements) walk.push_back({e.slot, e.code});
    else
        for (const RunElement &e : st.runElements) walk.push_back({e.slot, e.code});
    int slot = -1, position = 0, highestSlot = 0;
    for (const PrintedElement &e : walk) {
        if (e.slot != slot) {
            slot = e.slot;
            highestSlot = std::max(highestSlot, slot);
            position = 0;
            x = 50;
            y += 36;
            s.font(kFontB);
            s.fit(y, 23 + 10);
            s.text(x, y, slotTitle(ctx, slot));
            y += 23;
        }
        ++position;
        if (position > kElementsPerRow) {
            y += 13;
            position = 1;
        }
        if (position == 1) s.fit(y, 10);
        s.element(x + 6 * position, y, e.code, sequenceView);
    }

    // The legend.
    s.font(kFontA);
    x = 50;
    y += 26;
    s.fit(y, 26 + 17);
    s.text(x, y, "Legende der Elemente:");
    y += 26;
    elementStrip(s, y, [](int code) { return "=" + std::to_string(code); });

    s.font(kFontC);
    x = 50;
    y += 26;
    s.fit(y, 15);
    s.text(x, y, "Analyse:");

    for (int n = 1; n <= highestSlot; ++n) {
        const std::string title = slotTitle(ctx, n);
        // A slot of a generated treatment sequence shows its boxes but gets no analysis block.
        if (startsWith(title, kTreatmentTitlePrefix)) continue;
        const std::vector<uint8_t> codes = view.Slot_Codes(n);
        s.font(kFontB);
        x = 50;
        y += 26;
        s.fit(y, 26 + 18 + 17);
        s.text(x, y, "Sequenz: " + title);

        int frequency[kElementCount] = {};
        for (uint8_t c : codes)
            if (isElementCode(c)) ++frequency[c];
        s.font(kFontA);
        y += 26;
        s.text(x, y, "Häufigkeit der Elemente:");
        y += 18;
        elementStrip(s, y, [&](int code) { return std::to_string(frequency[code]) + "x"; });

        const GateAnalysis a = Analyse_Gates(codes);
        x = 50;
        y += 26;
        s.fit(y, 18 + 17);
        s.text(x, y,
               "Sequenzlänge=" + std::to_string(a.length) + ", Gefundene energetische Torstörungen=" +
                   std::to_string(a.disturbances) + ". Betroffene Bereiche:");
        y += 18;
        // Each area in a box of its own; the texts, like the strips', keep clear of the next box.
        std::vector<std::string> areas(kElementCount);
        for (int code = 0; code < kElementCount; ++code)
            if (a.affected[code] > 0)
                areas[size_t(code)] =
                    "E" + std::to_string(code) + "=" + std::to_string(a.affected[code]) + "x";
        s.painter().setFont(fittingFont(s, areas, 54 - 1));
        for (int code = 0; code < kElementCount; ++code) {
            if (a.affected[code] <= 0) continue;
            s.box(x - 2, y - 2, 62, 17, kGrey);
            // The affected areas show the element box alone, without the gate square.
            s.element(x, y + 2, code, false);
            x += 6;
            s.text(x, y, areas[size_t(code)], kGrey);
            x += 54;
        }
        s.painter().setFont(s.currentFont());
    }
}

// ---- the symbol print: printer dots ------------------------------------------------------------

constexpr int kSymW = 160;
constexpr int kSymH = 180;
constexpr int kSymLeft = 495;
constexpr int kSymStep = 165;
constexpr int kSymRowEnd = 3976;
constexpr int kSymRow = 190;
constexpr int kSymPageEnd = 5751;

// Lays the symbols out page by page; draws them when a job is given. Returns the pages.
int layoutSymbols(gui::PrintJob *job, const std::string &name, const std::vector<uint8_t> &codes,
                  bool outlineByGates, int total) {
    gui::Painter *p = job ? &job->painter() : nullptr;
    int x = kSymLeft, y = 790, page = 1;
    auto heading = [&](int at) {
        if (!p) return;
        p->setFont(kFontC);
        p->text(kSymLeft, at, name + " (Seite " + std::to_string(page) + "/" + std::to_string(total) + ")",
                gui::kBlack);
    };
    auto pageBreak = [&] {
        if (y < kSymPageEnd) return;
        if (job) job->newPage();
        ++page;
        x = kSymLeft;
        y = 30;
        heading(y);
        y += 180;
    };
    if (p) p->image(kPicPrintLogo, kSymLeft, 165, kLogoW, kLogoH);
    heading(y);
    y += 180;

    GateAnalyser analyser;
    for (uint8_t code : codes) {
        if (analyser.step(code) && outlineByGates) {
            y += kSymRow;
            x = kSymLeft;
            pageBreak();
        }
        if (p) p->image(kPicSymbol + code, x, y, kSymW, kSymH);
        x += kSymStep;
        if (x >= kSymRowEnd) {
            y += kSymRow;
            x = kSymLeft;
        }
        pageBreak();
    }
    if (!p) return page;

    const GateAnalysis &a = analyser.result();
    p->setFont(kFontB);
    y += kSymRow;
    p->text(kSymLeft, y, "Sequenzlänge: " + std::to_string(a.length), gui::kBlack);
    y += 100;
    p->text(kSymLeft, y, "Gefundene energetische Torstörungen: " + std::to_string(a.disturbances),
            gui::kBlack);
    y += 100;
    p->text(kSymLeft, y, "Betroffene Bereiche:", gui::kBlack);
    y += kSymRow;
    x = kSymLeft;
    for (int c = 0; c < kElementCount; ++c) {
        if (a.affected[c] == 0) continue;
        // A count too wide for the room before the next symbol moves that one on; what does not fit
        // the line any more goes on below.
        const std::string count = " " + std::to_string(a.affected[c]) + "x";
        const int step = std::max(400, kSymStep + p->textWidth(count) + 40);
        if (x > kSymLeft && x + step - 40 > kSymRowEnd + kSymW) {
            x = kSymLeft;
            y += kSymRow;
        }
        p->image(kPicSymbol + c, x, y, kSymW, kSymH);
        p->text(x + kSymStep, y, count, gui::kBlack);
        x += step;
    }
    return page;
}

void drawLogo(gui::Painter &p) {
    p.box(0, 0, kLogoW, kLogoH, gui::kWhite);
    // The element colours as a band of discs, the program's name beside them.
    for (int code = 0; code < kElementCount; ++code) {
        const int cx = 150 + code * 70;
        p.ellipse(cx, 150, 30, 30, elementColour(code), true);
        p.ellipse(cx, 150, 30, 30, gui::kBlack, false);
    }
    p.setFont({"Arial Black", 90});
    p.text(1170, 60, "Lumivane KORVEX", gui::Rgb(40, 40, 120));
    p.box(150, 260, 2100, 8, gui::Rgb(40, 40, 120));
}

}  // namespace

bool Prepare_PrintLogo(gui::App &app) {
    if (app.imageExists(kPicPrintLogo)) return true;
    if (!app.createImage(kPicPrintLogo, kLogoW, kLogoH, gui::kWhite)) return false;
    gui::Painter p = app.imagePainter(kPicPrintLogo);
    drawLogo(p);
    return true;
}

int symbolPrintPages(const std::vector<uint8_t> &codes, bool outlineByGates) {
    return layoutSymbols(nullptr, std::string(), codes, outlineByGates, 0);
}

int Print_Analysis(Context &ctx) {
    if (sequenceView(ctx).state().openSequenceCount <= 0) return 0;
    const std::optional<gui::PrintTarget> target = ctx.dialogs().printDialog();
    if (!target) return 0;
    const std::string jobName = "KORVEX Sequenz";
    ctx.WriteSysLog("> Drucken der Sequenzanalyse");
    Prepare_PrintLogo(ctx.app);
    gui::PrintJob job;
    if (!job.begin(*target, jobName, kDpi)) return reportFailure(ctx, jobName);
    drawAnalysisSheet(ctx, job);
    if (!job.end()) return reportFailure(ctx, jobName);
    ctx.WriteSysLog("* Sequenzanalyse gedruckt");
    return 1;
}

int Print_Symbols(Context &ctx) {
    if (sequenceView(ctx).state().openSequenceCount <= 0) return 0;
    std::optional<gui::PrintTarget> target;
    if (!symbolView(ctx).state().otherPrinter) {
        target = ctx.dialogs().defaultPrinter();
        if (!target) return 0;
        ctx.WriteSysLog("> Drucken auf Standartdrucker");
    } else {
        target = ctx.dialogs().printDialog();
        if (!target) return 0;
        ctx.WriteSysLog("> Drucken aus ausgewählten drucker");
    }
    SequenceView &view = sequenceView(ctx);
    const int slot = view.Selected_Slot();
    const std::vector<uint8_t> codes = view.Slot_Codes(slot);
    const bool byGates = symbolView(ctx).state().outline == SymbolOutline::ByGates;
    const std::string jobName = "KORVEX Sequenz-Symbole";
    Prepare_PrintLogo(ctx.app);
    Prepare_SymbolImages(ctx.app);
    gui::PrintJob job;
    if (!job.begin(*target, jobName, kDpi)) return reportFailure(ctx, jobName);
    // Every page's heading counts the printed pages.
    layoutSymbols(&job, slotTitle(ctx, slot), codes, byGates, symbolPrintPages(codes, byGates));
    if (!job.end()) return reportFailure(ctx, jobName);
    ctx.WriteSysLog("* Sequenz-Symbole gedruckt");
    return 1;
}

}  // namespace wb
