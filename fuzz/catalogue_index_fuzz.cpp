// The catalogue index comes from the vendor's server: any bytes must parse or be refused, and a
// parsed index never holds more lines than its bytes can carry.
#include <cstdlib>

#include "core/ksq_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    wb::CatalogueIndex idx;
    if (wb::parseCatalogueIndex(bytes, idx) == wb::IndexParse::Ok) {
        if (!wb::ksqHeaderAccepted(idx.header)) std::abort();
        if (idx.media.size() > 127 || idx.groups.size() + idx.sequences.size() > size) std::abort();
    } else if (!idx.header.empty() || !idx.media.empty()) {
        std::abort();  // a refused index leaves the target as it was
    }
    return 0;
}
