// RTF of the notes: any bytes read as far as they go, never more than one paragraph per byte or
// so; what the writer makes of the result is 7-bit text, and for RTF input (not plain text, which
// is taken as UTF-8 however it is made) reads back the same.
#include <cstdlib>
#include <string>

#include "gui/rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string in(reinterpret_cast<const char *>(data), size);
    const gui::RichText doc = gui::parseRtf(in);
    if (doc.paragraphs.empty() || doc.paragraphs.size() > size + 1) std::abort();
    const std::string rtf = gui::writeRtf(doc);
    for (char c : rtf)
        if (static_cast<unsigned char>(c) >= 0x80) std::abort();
    const size_t first = in.find_first_not_of(" \t\r\n");
    const bool isRtf = first != std::string::npos && in.compare(first, 5, "{\\rtf") == 0;
    if (isRtf && gui::parseRtf(rtf) != doc) std::abort();
    return 0;
}
