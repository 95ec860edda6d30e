#pragma once
// Printing: a print job draws pages with the same Painter as canvases. A PrintTarget names where
// the pages go: a printer of the system or a PDF file (tests and "print to file").
#include <memory>
#include <string>

#include "gui/painter.h"

namespace gui {

struct PrintTarget {
    std::string printer;  // system printer name; empty = the system default printer
    std::string pdfFile;  // when not empty the job is written to this PDF file instead
};

enum class Orientation { Portrait, Landscape };
enum class PaperSize { A4, Letter };

class PrintJob {
public:
    PrintJob();
    ~PrintJob();  // ends a running job (as end())
    PrintJob(const PrintJob &) = delete;
    PrintJob &operator=(const PrintJob &) = delete;

    // Starts the job and its first page. Coordinates are device dots at `dpi` dots per inch with
    // (0, 0) at the top-left corner of the sheet. False when the target cannot be opened.
    bool begin(const PrintTarget &target, const std::string &jobName, int dpi = 600,
               Orientation orientation = Orientation::Portrait, PaperSize paper = PaperSize::A4);
    bool active() const;
    Painter &painter();     // draws on the current page; invalid before begin / after end
    bool newPage();         // finishes the current page and starts the next one
    int pageWidth() const;  // in dots
    int pageHeight() const;
    int pageCount() const;  // pages started so far
    bool end();             // finishes the job; true when everything was written

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace gui
