// Printing through the GUI layer's print jobs into PDF files, read back with the poppler tools:
// the analysis sheet of the main window (rendered at 100 dpi, one pixel per layout unit) and
// the symbol print of the symbol view (rendered at 120 dpi, one pixel per five printer dots).
#include "sequences/printing.h"

#include <gtest/gtest.h>

#include <regex>

#include "pdf_support.h"
#include "sequence_support.h"
#include "sequences/symbol_view.h"

using namespace wbtest;
using wb::elementColour;

namespace {

constexpr int kSheetDpi = 100;
constexpr int kSymbolDpi = 120;

class Printing : public SequenceViewTest {
protected:
    std::string pdf(const std::string &name) const { return dir / (name + ".pdf"); }
    Raster page(const std::string &file, int n, int dpi) const {
        return renderPage(file, n, dpi, dir / "page");
    }

    // The analysis sheet through the main window's toolbar button.
    void printSheet(const std::string &file) {
        dialogs.queuePrint(gui::PrintTarget{"", file});
        ASSERT_TRUE(app.clickToolBarButton(wb::kToolBarMain, wb::kTbPrint));
        turn();
    }

    void openSymbolView() {
        ASSERT_TRUE(app.chooseMenuItem(wb::kMenuMain, wb::kCmdToSymbols));
        turn();
    }
    void printSymbols() {
        ASSERT_TRUE(app.clickToolBarButton(wb::kToolBarSymbolView, wb::kCmdSymbolPrint));
        turn();
    }

    // The dialogs and messages shown, without the open dialogs of the sequence files.
    std::vector<gui::ScriptedDialogs::Asked> shown() const {
        std::vector<gui::ScriptedDialogs::Asked> out;
        for (const auto &a : dialogs.asked())
            if (a.kind != gui::ScriptedDialogs::Kind::OpenFile) out.push_back(a);
        return out;
    }

    // Inside the symbol printed with its top left corner at (x, y) printer dots, away from its
    // number and its gate mark.
    static gui::Rgb symbolAt(const Raster &r, int x, int y) { return r.at((x + 80) / 5, (y + 50) / 5); }
};

TEST_F(Printing, AnalysisSheetOfTwoSequences) {
    openMainWindow();
    openSequence(writeSequence("A.KSQ", {2, 1, 5, 6}));
    std::vector<int> b = repeated(3, 88);
    b.push_back(8);
    openSequence(writeSequence("B.KSQ", b));
    const std::string file = pdf("sheet");
    printSheet(file);

    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].kind, gui::ScriptedDialogs::Kind::Print);
    ASSERT_EQ(pdfPages(file), 1);
    const std::string text = pdfText(file);
    for (const char *s :
         {"KAN Photonensequenz:", "A.KSQ", "B.KSQ", "Legende der Elemente:", "Analyse:", "Sequenz: A.KSQ",
          "Sequenz: B.KSQ", "Sequenzlänge=4, Gefundene energetische Torstörungen=1. Betroffene Bereiche:",
          "Sequenzlänge=89, Gefundene energetische Torstörungen=0. Betroffene Bereiche:", "E2=1x", "E6=1x",
          "88x"})
        EXPECT_NE(text.find(s), std::string::npos) << s;
    EXPECT_EQ(occurrences(text, "Legende der Elemente:"), 1);
    EXPECT_EQ(occurrences(text, "Häufigkeit der Elemente:"), 2);
    EXPECT_TRUE(logged("> Drucken der Sequenzanalyse"));

    const Raster r = page(file, 1, kSheetDpi);
    ASSERT_EQ(r.width, 827);
    // Slot 1: its name at y 216, the boxes at y 239, x = 50 + 6 * position; gates carry their
    // 2 x 2 square.
    EXPECT_TRUE(sameColour(r.at(57, 241), elementColour(2)));
    EXPECT_TRUE(sameColour(r.at(63, 241), elementColour(1)));
    EXPECT_TRUE(sameColour(r.at(69, 241), elementColour(5)));
    EXPECT_TRUE(sameColour(r.at(75, 241), elementColour(6)));
    EXPECT_TRUE(sameColour(r.at(81, 241), gui::kWhite));
    EXPECT_TRUE(sameColour(r.at(64, 244), gui::kWhite));
    EXPECT_TRUE(sameColour(r.at(70, 244), gui::kBlack));
    EXPECT_TRUE(sameColour(r.at(76, 244), elementColour(6)));
    // Slot 2: 89 elements in two rows, at y 298 and 311.
    EXPECT_TRUE(sameColour(r.at(57, 300), elementColour(3)));
    EXPECT_TRUE(sameColour(r.at(50 + 6 * 88 + 1, 300), elementColour(3)));
    EXPECT_TRUE(sameColour(r.at(57, 313), elementColour(8)));
    EXPECT_TRUE(sameColour(r.at(63, 313), gui::kWhite));
    // The legend: the grey strip from (48, 361), the box of code i at (50 + 33 i, 365).
    EXPECT_TRUE(sameColour(r.at(49, 362), gui::Rgb(181, 181, 181)));
    EXPECT_TRUE(sameColour(r.at(50 + 33 * 4 + 1, 367), elementColour(4)));
    EXPECT_TRUE(sameColour(r.at(50 + 33 * 5 + 2, 370), gui::kBlack));
    EXPECT_TRUE(sameColour(r.at(50 + 33 * 13 + 1, 367), gui::kWhite));
}

// Counts of three and four digits in the frequency strips and the affected areas, and the
// legend's two-digit numbers, end a unit before the next element box instead of running under it.
TEST_F(Printing, StripTextsStopBeforeTheNextBox) {
    openMainWindow();
    std::vector<int> codes = repeated(2, 1234);
    for (int code : {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}) {
        const std::vector<int> more = repeated(code, code % 2 ? 400 : 7);
        codes.insert(codes.end(), more.begin(), more.end());
    }
    openSequence(writeSequence("A.KSQ", codes));
    std::vector<int> disturbed;  // 1,200 disturbances of the areas 2 and 6
    for (int i = 0; i < 1200; ++i) disturbed.insert(disturbed.end(), {2, 1, 5, 6});
    openSequence(writeSequence("B.KSQ", disturbed));
    const std::string file = pdf("counts");
    printSheet(file);
    const std::string text = pdfText(file);
    for (const char *s : {"=10", "=13", "1234x", "400x", "7x", "E2=1200x", "E6=1200x"})
        EXPECT_NE(text.find(s), std::string::npos) << s;

    // Three dots per layout unit. Strips and area boxes are the grey bands from x 48; a strip
    // reaches x 511, its first two units above the texts.
    constexpr int kDpi = 300, k = 3;
    const gui::Rgb grey(181, 181, 181);
    int strips = 0, areaRows = 0;
    for (int n = 1; n <= pdfPages(file); ++n) {
        const Raster r = page(file, n, kDpi);
        ASSERT_GT(r.height, 0);
        // The unit before `end` is bare grey from the band's top row.
        auto bare = [&](int top, int end) {
            int ink = 0;
            for (int y = top + 2 * k; y < top + 15 * k; ++y)
                for (int x = (end - 1) * k; x < end * k; ++x) ink += !sameColour(r.at(x, y), grey);
            return ink == 0;
        };
        for (int top = 1; top < r.height; ++top) {
            if (!sameColour(r.at(48 * k + 1, top), grey) || sameColour(r.at(48 * k + 1, top - 1), grey))
                continue;
            if (sameColour(r.at(511 * k + 1, top + k), grey)) {
                ++strips;
                for (int code = 0; code < 14; ++code) {
                    const int end = code < 13 ? 50 + 33 * (code + 1) : 48 + 464;
                    EXPECT_TRUE(bare(top, end)) << "page " << n << " strip at " << top << ", code " << code;
                }
            } else {
                ++areaRows;
                for (int end : {110, 170}) EXPECT_TRUE(bare(top, end)) << "page " << n << " areas at " << top;
            }
        }
    }
    EXPECT_EQ(strips, 3);    // the legend, the frequencies of both slots
    EXPECT_EQ(areaRows, 2);  // both sequences disturb areas
}

TEST_F(Printing, SequenceSequenceViewPrintsTheRuns) {
    openMainWindow();
    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuMain, wb::kCmdViewRuns));
    turn();
    openSequence(writeSequence("R.KSQ", {3, 3, 4, 4, 4, 5, 9, 9}));
    const std::string file = pdf("runs");
    printSheet(file);
    const Raster r = page(file, 1, kSheetDpi);
    const int codes[] = {3, 3, 4, 4, 4, 9, 9};
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(sameColour(r.at(50 + 6 * (i + 1) + 1, 241), elementColour(codes[i]))) << i;
    // No gate square in this view.
    EXPECT_TRUE(sameColour(r.at(50 + 6 * 6 + 2, 244), elementColour(9)));
    EXPECT_TRUE(sameColour(r.at(50 + 6 * 8 + 1, 241), gui::kWhite));
    // The analysis is that of the whole sequence.
    EXPECT_NE(pdfText(file).find("Sequenzlänge=8, Gefundene energetische Torstörungen=2."),
              std::string::npos);
}

TEST_F(Printing, AffectedAreasShowTheirElementBoxWithoutGateSquare) {
    openMainWindow();
    // A sequence that begins with a run of gates counts its first gate as affected.
    openSequence(writeSequence("G.KSQ", {1, 5, 6}));
    const std::string file = pdf("affected");
    printSheet(file);
    ASSERT_NE(pdfText(file).find("E1=1x"), std::string::npos);
    const Raster r = page(file, 1, kSheetDpi);
    // The affected boxes from y 431: the grey box from (48, 429), the element box of code 1 at
    // (50, 433), that of code 6 at (110, 433).
    EXPECT_TRUE(sameColour(r.at(49, 430), gui::Rgb(181, 181, 181)));
    EXPECT_TRUE(sameColour(r.at(51, 435), elementColour(1)));
    EXPECT_TRUE(sameColour(r.at(52, 438), elementColour(1)));
    EXPECT_TRUE(sameColour(r.at(53, 439), elementColour(1)));
    EXPECT_TRUE(sameColour(r.at(111, 435), elementColour(6)));
}

TEST_F(Printing, CancelledPrintDialogPrintsNothing) {
    openMainWindow();
    openSequence(writeSequence("A.KSQ", {2, 3}));
    dialogs.queuePrint(std::nullopt);
    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuMain, wb::kCmdPrint));
    turn();
    EXPECT_EQ(shown().size(), 1u);
    EXPECT_FALSE(logged("> Drucken der Sequenzanalyse"));
}

TEST_F(Printing, FullPageContinuesOnTheNext) {
    openMainWindow();
    std::vector<int> codes;
    for (int i = 0; i < 250; ++i) codes.insert(codes.end(), {2, 1, 5, 6});
    openSequence(writeSequence("A.KSQ", codes));
    openSequence(writeSequence("B.KSQ", codes));
    openSequence(writeSequence("C.KSQ", codes));
    const std::string file = pdf("long");
    printSheet(file);
    ASSERT_EQ(pdfPages(file), 2);
    const std::string first = pdfText(file, 1), second = pdfText(file, 2);
    EXPECT_NE(first.find("Sequenz: B.KSQ"), std::string::npos);
    EXPECT_EQ(first.find("Sequenz: C.KSQ"), std::string::npos);
    EXPECT_NE(second.find("Sequenz: C.KSQ"), std::string::npos);
    EXPECT_NE(second.find("Sequenzlänge=1000, Gefundene energetische Torstörungen=250."), std::string::npos);
}

TEST_F(Printing, JobThatCannotBeWrittenIsReported) {
    openMainWindow();
    openSequence(writeSequence("A.KSQ", {2, 3}));
    dialogs.queueMessage(gui::MsgResult::Ok);
    printSheet(dir / "missing/folder/sheet.pdf");
    ASSERT_EQ(shown().size(), 2u);
    EXPECT_EQ(shown()[1].title, "Fehler!");
    EXPECT_EQ(shown()[1].text, "Der Druckauftrag \"KORVEX Sequenz\" konnte nicht ausgeführt werden!");
    EXPECT_EQ(shown()[1].icon, gui::MsgIcon::Error);
    EXPECT_TRUE(logged("# Fehler beim Drucken KORVEX Sequenz"));
}

// The affected areas under the printed symbols: a count of four digits moves the next symbol on,
// and the areas that then no longer fit the line go on in a second one. Every count stands whole
// on the page, no symbol over it.
TEST_F(Printing, SymbolPageCountsOfAffectedAreasStandClear) {
    openMainWindow();
    // Two gates in a row disturb the areas before and after them; area 2 about 2,200 times.
    std::vector<int> codes;
    for (int i = 0; i < 1100; ++i) codes.insert(codes.end(), {2, 1, 5});
    for (int c : {0, 3, 4, 6, 7, 8, 10, 11, 12, 13})
        for (int i = 0; i < 3; ++i) codes.insert(codes.end(), {c, 1, 5});
    openSequence(writeSequence("A.KSQ", codes));
    openSymbolView();
    const std::string file = pdf("areas");
    dialogs.setDefaultPrinter(gui::PrintTarget{"", file});
    printSymbols();
    const int last = pdfPages(file);
    ASSERT_GT(last, 0);

    // The words after "Bereiche:" with their boxes in points.
    const std::string boxes = commandOutput("pdftotext -bbox -f " + std::to_string(last) + " -l " +
                                            std::to_string(last) + " " + quoted(file) + " - 2>/dev/null");
    const std::regex pageSize(R"re(<page width="([0-9.]+)")re");
    const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(boxes, m, pageSize));
    const double pageWidth = std::stod(m[1]);
    const size_t after = boxes.find(">Bereiche:<");
    ASSERT_NE(after, std::string::npos);
    constexpr int kDpi = 120;
    const double px = kDpi / 72.0;
    const Raster r = page(file, last, kDpi);
    ASSERT_GT(r.height, 0);
    std::vector<std::string> counts;
    for (auto it = std::sregex_iterator(boxes.begin() + long(after), boxes.end(), word);
         it != std::sregex_iterator(); ++it) {
        const std::smatch &w = *it;
        counts.push_back(w[5]);
        const double x0 = std::stod(w[1]), y0 = std::stod(w[2]), x1 = std::stod(w[3]), y1 = std::stod(w[4]);
        EXPECT_LE(x1, pageWidth) << w[5];
        int coloured = 0;
        for (int y = int(y0 * px) + 1; y < int(y1 * px); ++y)
            for (int x = int(x0 * px) + 1; x < int(x1 * px); ++x) {
                const gui::Rgb c = r.at(x, y);
                coloured += !sameColour(c, gui::kBlack) && !sameColour(c, gui::kWhite);
            }
        EXPECT_EQ(coloured, 0) << "a symbol over " << w[5];
    }
    EXPECT_EQ(counts, (std::vector<std::string>{"6x", "2199x", "6x", "6x", "6x", "6x", "6x", "6x", "6x", "6x",
                                                "6x"}));
}

TEST_F(Printing, SymbolsOfTheSelectedSlotOnTheStandardPrinter) {
    openMainWindow();
    openSequence(writeSequence("A.KSQ", {2, 1, 5, 6}));
    openSequence(writeSequence("B.KSQ", {7, 8}));
    ASSERT_TRUE(app.clickGadget(wb::kGadSlotOption1));
    turn();
    openSymbolView();
    EXPECT_TRUE(app.toolBarButtonEnabled(wb::kToolBarSymbolView, wb::kCmdSymbolPrint));
    const std::string file = pdf("symbols");
    dialogs.setDefaultPrinter(gui::PrintTarget{"", file});
    printSymbols();

    EXPECT_TRUE(shown().empty());
    EXPECT_TRUE(logged("> Drucken auf Standartdrucker"));
    ASSERT_EQ(pdfPages(file), 1);
    const std::string text = pdfText(file);
    for (const char *s : {"A.KSQ (Seite 1/1)", "Sequenzlänge: 4", "Gefundene energetische Torstörungen: 1",
                          "Betroffene Bereiche:", "1x"})
        EXPECT_NE(text.find(s), std::string::npos) << s;
    Raster r = page(file, 1, kSymbolDpi);
    // 160 x 180 at x = 495 + 165 k, y = 970; the affected ones at y = 1550, 400 apart.
    const int codes[] = {2, 1, 5, 6};
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(nearColour(symbolAt(r, 495 + 165 * k, 970), elementColour(codes[k]))) << k;
    EXPECT_TRUE(nearColour(symbolAt(r, 495 + 165 * 4, 970), gui::kWhite));
    EXPECT_TRUE(nearColour(symbolAt(r, 495, 1550), elementColour(2)));
    EXPECT_TRUE(nearColour(symbolAt(r, 895, 1550), elementColour(6)));

    // Outline by gates: the run 1, 5 begins a new row.
    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuSymbolView, wb::kCmdOutlineGates));
    turn();
    const std::string outlined = pdf("outlined");
    dialogs.setDefaultPrinter(gui::PrintTarget{"", outlined});
    printSymbols();
    r = page(outlined, 1, kSymbolDpi);
    EXPECT_TRUE(nearColour(symbolAt(r, 495, 970), elementColour(2)));
    EXPECT_TRUE(nearColour(symbolAt(r, 660, 970), gui::kWhite));
    EXPECT_TRUE(nearColour(symbolAt(r, 495, 1160), elementColour(1)));
    EXPECT_TRUE(nearColour(symbolAt(r, 660, 1160), elementColour(5)));
    EXPECT_TRUE(nearColour(symbolAt(r, 825, 1160), elementColour(6)));
}

TEST_F(Printing, SymbolPagesCountThePrintedPages) {
    // 22 symbols a row, 26 rows on the first page: the 573rd begins page 2 at (495, 210).
    std::vector<int> codes = repeated(3, 572);
    codes.push_back(8);
    openMainWindow();
    openSequence(writeSequence("Lang.KSQ", codes));
    openSymbolView();
    EXPECT_EQ(wb::symbolView(*ctx).state().pages, 1);  // the screen holds 700 a page
    const std::string file = pdf("pages");
    dialogs.setDefaultPrinter(gui::PrintTarget{"", file});
    printSymbols();
    ASSERT_EQ(pdfPages(file), 2);
    EXPECT_NE(pdfText(file, 1).find("Lang.KSQ (Seite 1/2)"), std::string::npos);
    EXPECT_NE(pdfText(file, 2).find("Lang.KSQ (Seite 2/2)"), std::string::npos);
    EXPECT_EQ(wb::symbolPrintPages(std::vector<uint8_t>(571, 3), false), 1);
    const Raster first = page(file, 1, kSymbolDpi);
    EXPECT_TRUE(nearColour(symbolAt(first, 495 + 165 * 21, 970 + 190 * 25), elementColour(3)));
    const Raster second = page(file, 2, kSymbolDpi);
    EXPECT_TRUE(nearColour(symbolAt(second, 495, 210), elementColour(8)));
    EXPECT_TRUE(nearColour(symbolAt(second, 660, 210), gui::kWhite));
}

TEST_F(Printing, OtherPrinterIsChosenInThePrintDialog) {
    openMainWindow();
    openSequence(writeSequence("A.KSQ", {2, 3}));
    openSymbolView();
    // The standard printer without a default printer: nothing, and nothing said.
    printSymbols();
    EXPECT_TRUE(shown().empty());
    EXPECT_FALSE(logged("> Drucken auf Standartdrucker"));

    ASSERT_TRUE(app.chooseMenuItem(wb::kMenuSymbolView, wb::kCmdOtherPrinter));
    turn();
    EXPECT_TRUE(app.menuItemChecked(wb::kMenuSymbolView, wb::kCmdOtherPrinter));
    dialogs.queuePrint(std::nullopt);
    printSymbols();
    EXPECT_FALSE(logged("> Drucken aus ausgewählten drucker"));
    const std::string file = pdf("other");
    dialogs.queuePrint(gui::PrintTarget{"", file});
    printSymbols();
    EXPECT_TRUE(logged("> Drucken aus ausgewählten drucker"));
    EXPECT_EQ(shown().size(), 2u);
    EXPECT_EQ(pdfPages(file), 1);
    EXPECT_NE(pdfText(file).find("A.KSQ (Seite 1/1)"), std::string::npos);
}

}  // namespace
