// Group files come from the vendor's server (plain "V2.1" or Base64 lines): any bytes parse or
// are refused; what parses is written back coded and reads again unchanged.
#include <cstdlib>

#include "core/ksq_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> lines;
    if (wb::parseGroupFile(bytes, lines) != wb::GroupParse::Ok) return 0;
    for (const auto &l : lines)
        if (wb::groupLineTooLong(l)) return 0;  // refused by the writer
    std::vector<std::string> back;
    if (wb::parseGroupFile(wb::serializeGroupFile("V2.25", 1, lines), back) != wb::GroupParse::Ok)
        std::abort();
    // Lines that decode to nothing, or hold a line end, do not survive as lines of their own.
    std::vector<std::string> kept;
    for (const auto &l : lines)
        if (!l.empty()) kept.push_back(l);
    bool lineEnds = false;
    for (const auto &l : lines) lineEnds |= l.find_first_of("\r\n") != std::string::npos;
    if (!lineEnds && back != kept) std::abort();
    return 0;
}
