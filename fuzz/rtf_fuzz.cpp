// Notes are RTF files read from the notes folders, and a note of an NF-wave program travels inside
// program files and templates: any bytes must parse without harm, into at least one paragraph
// without line breaks in its runs, and a document written once reads back to itself.
#include <cstdlib>
#include <string>

#include "gui/rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const gui::RichText doc = gui::parseRtf(bytes);
    if (doc.paragraphs.empty()) std::abort();
    for (const gui::RichParagraph &p : doc.paragraphs)
        for (const gui::RichRun &r : p.runs)
            if (r.text.find('\n') != std::string::npos) std::abort();
    // Once written, a document reads back to itself (the first writing may still spell a
    // character another way, e.g. one that no valid UTF-8 gave as "\u63?").
    const gui::RichText once = gui::parseRtf(gui::writeRtf(doc));
    if (once.paragraphs.size() != doc.paragraphs.size()) std::abort();
    const std::string written = gui::writeRtf(once);
    const gui::RichText again = gui::parseRtf(written);
    if (!(again == once) && gui::writeRtf(again) != written) std::abort();
    return 0;
}
