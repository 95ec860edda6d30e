// nfv.dat, the NF-wave templates, is read at every start: any bytes must parse without harm, and
// the templates read survive writing the file again.
#include <cstdlib>
#include <string_view>

#include "programs/nfv_templates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const auto templates = wb::parseNfvFile(bytes);
    const std::string written = wb::serializeNfvFile(templates, "V2.25");
    const auto again = wb::parseNfvFile(written);
    if (again.size() != templates.size()) std::abort();
    for (size_t i = 0; i < again.size(); ++i)
        if (again[i].name != templates[i].name || again[i].frequency != templates[i].frequency ||
            again[i].waveForm != templates[i].waveForm || again[i].power != templates[i].power)
            std::abort();
    if (wb::serializeNfvFile(again, "V2.25") != written) std::abort();
    return 0;
}
