// The flash dump reader: any text is either refused or gives an image of the size its records
// ask for, never above the limit; a small image, written out as a dump again, reads back the
// same. The reader gets exactly the input's bytes (so a read past the text is caught by
// AddressSanitizer), then a text built from them with mostly good records.
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "firmware/intel_hex.h"
#include "hex_image.h"
#include "hex_recipe.h"

namespace {
void check(const char *text, size_t size) {
    constexpr uint64_t kLimit = 1u << 20;
    const opx::DumpResult r = opx::readFlashDump(text, size, kLimit);
    switch (r.status) {
        case opx::DumpRead::ok:
            if (r.size == 0 || r.size > kLimit || r.image.size() != r.size) std::abort();
            break;
        case opx::DumpRead::tooLarge:
            if (r.size <= kLimit || !r.image.empty()) std::abort();
            return;
        case opx::DumpRead::badChecksum:
            if (r.record.size() > opx::kRecordTextLimit ||
                std::string(text, size).find(r.record) == std::string::npos)
                std::abort();
            return;
        default:
            if (!r.image.empty()) std::abort();
            return;
    }
    if (r.image.size() > 65536) return;
    std::map<uint32_t, uint8_t> bytes;
    for (size_t i = 0; i < r.image.size(); ++i)
        if (r.image[i] || i + 1 == r.image.size()) bytes[uint32_t(i)] = r.image[i];
    const std::string dump = fwtest::flashDump(bytes);
    const opx::DumpResult again = opx::readFlashDump(dump.data(), dump.size(), kLimit);
    if (again.status != opx::DumpRead::ok || again.image != r.image) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    check(reinterpret_cast<const char *>(data), size);
    const std::string built = fwfuzz::hexFromRecipe(data, size, true);
    const std::vector<char> exact(built.begin(), built.end());  // no terminator behind the text
    check(exact.data(), exact.size());
    return 0;
}
