// Print jobs on Qt print support: a system printer or a PDF file.
#include "gui/print.h"

#include <QtPrintSupport/QPrinter>
#include <QtPrintSupport/QPrinterInfo>

#include "internal.h"
#include "painter_impl.h"

namespace gui {

// The view borrows the painter and the painter draws on the printer, so the printer is declared
// first and destroyed last.
struct PrintJob::Impl {
    std::unique_ptr<QPrinter> printer;
    QPainter painter;
    Painter view;
    int pages = 0;
};

PrintJob::PrintJob() : d_(std::make_unique<Impl>()) {}
PrintJob::~PrintJob() {
    end();
}

bool PrintJob::begin(const PrintTarget &target, const std::string &jobName, int dpi, Orientation orientation,
                     PaperSize paper) {
    // A job still open is closed first, so even a failed begin ends the previous one.
    end();
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!target.pdfFile.empty()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(qs(target.pdfFile));
    } else {
        QString name = qs(target.printer);
        if (name.isEmpty()) name = QPrinterInfo::defaultPrinterName();
        // With neither a requested nor a default printer there is nothing to print on; the local
        // printer is freed on every early return.
        if (name.isEmpty()) return false;
        printer->setPrinterName(name);
        if (!printer->isValid()) return false;
    }
    printer->setResolution(dpi > 0 ? dpi : 600);
    printer->setDocName(qs(jobName));
    printer->setCreator(qs(appIdentity().documentCreator));
    printer->setPageSize(QPageSize(paper == PaperSize::Letter ? QPageSize::Letter : QPageSize::A4));
    printer->setPageOrientation(orientation == Orientation::Landscape ? QPageLayout::Landscape
                                                                      : QPageLayout::Portrait);
    // In full-page mode the origin is the corner of the sheet, and width() and height() measure
    // the whole sheet.
    printer->setFullPage(true);
    printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    // The printer is stored only once painting has started, so after a failure active() stays
    // false and end() has nothing to close.
    if (!d_->painter.begin(printer.get())) return false;
    d_->printer = std::move(printer);
    d_->pages = 1;
    auto impl = std::make_unique<Painter::Impl>();
    impl->p = &d_->painter;
    d_->view = Painter(std::move(impl));
    return true;
}

bool PrintJob::active() const {
    return d_->printer && d_->painter.isActive();
}

Painter &PrintJob::painter() {
    return d_->view;
}

bool PrintJob::newPage() {
    if (!active()) return false;
    if (!d_->printer->newPage()) return false;
    ++d_->pages;
    return true;
}

int PrintJob::pageWidth() const {
    return active() ? d_->printer->width() : 0;
}
int PrintJob::pageHeight() const {
    return active() ? d_->printer->height() : 0;
}
// Still holds the last job's count after end(), until another begin succeeds.
int PrintJob::pageCount() const {
    return d_->pages;
}

// Goes from borrower to owner: the view drops its pointer, the painter finishes its output, then
// the printer goes. Returns false when no job is open.
bool PrintJob::end() {
    if (!d_->printer) return false;
    d_->view = Painter();
    bool ok = d_->painter.end();
    d_->printer.reset();
    return ok;
}

}  // namespace gui
