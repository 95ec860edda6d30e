// Notes are RTF files read from the notes folders, and a note of an NF-wave program travels inside
// program files and templates: any bytes read as far as they go without harm, into at least one
// and never more than about one paragraph per byte, without line breaks in its runs; what the
// writer makes of the result is 7-bit text; for RTF input (not plain text, which is taken as
// UTF-8 however it is made) it reads back the same, and a document written once reads back to
// itself.
#include <cstdlib>
#include <string>

#include "gui/rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string in(reinterpret_cast<const char *>(data), size);
    const gui::RichText doc = gui::parseRtf(in);
    if (doc.paragraphs.empty() || doc.paragraphs.size() > size + 1) std::abort();
    for (const gui::RichParagraph &p : doc.paragraphs)
        for (const gui::RichRun &r : p.runs)
            if (r.text.find('\n') != std::string::npos) std::abort();
    const std::string rtf = gui::writeRtf(doc);
    for (char c : rtf)
        if (static_cast<unsigned char>(c) >= 0x80) std::abort();
    const size_t first = in.find_first_not_of(" \t\r\n");
    const bool isRtf = first != std::string::npos && in.compare(first, 5, "{\\rtf") == 0;
    if (isRtf && gui::parseRtf(rtf) != doc) std::abort();
    // Once written, a document reads back to itself (the first writing may still spell a
    // character another way, e.g. one that no valid UTF-8 gave as "\u63?").
    const gui::RichText once = gui::parseRtf(rtf);
    if (once.paragraphs.size() != doc.paragraphs.size()) std::abort();
    const std::string written = gui::writeRtf(once);
    const gui::RichText again = gui::parseRtf(written);
    if (!(again == once) && gui::writeRtf(again) != written) std::abort();
    return 0;
}
