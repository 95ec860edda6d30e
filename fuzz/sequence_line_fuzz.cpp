// Sequence export files ("*.KSQ") are opened from anywhere: any line must parse without harm into
// nothing or into a record with an element code 0..13, which survives writing it again; the time
// stamps of the lines read back to the same date value.
#include <cstdlib>
#include <string_view>

#include "core/sequence_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view line(reinterpret_cast<const char *>(data), size);
    if (const auto e = wb::parseSequenceLine(line, 2)) {
        if (e->code > 13 || e->slot != 2) std::abort();
        const std::string written = wb::formatSequenceLine(*e, 1800000000);
        const auto again = wb::parseSequenceLine(written, 2);
        if (!again || again->code != e->code || wb::formatSequenceLine(*again, 1800000000) != written)
            std::abort();
    }
    if (const auto t = wb::parseSequenceTime(line)) {
        const auto back = wb::parseSequenceTime(wb::formatSequenceTime(*t));
        if (!back || *back != *t) std::abort();
    }
    return 0;
}
