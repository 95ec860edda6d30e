// The flash dump reader: any text is either refused or gives an image of the size its records
// ask for, never above the limit; a small image, written out as a dump again, reads back the
// same. The reader gets exactly the input's bytes, so a read past the text is caught by
// AddressSanitizer.
#include <cstdlib>
#include <map>
#include <string>

#include "firmware/intel_hex.h"
#include "hex_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    constexpr uint64_t kLimit = 1u << 20;
    const char *text = reinterpret_cast<const char *>(data);
    const opx::DumpResult r = opx::readFlashDump(text, size, kLimit);
    switch (r.status) {
        case opx::DumpRead::ok:
            if (r.size == 0 || r.size > kLimit || r.image.size() != r.size) std::abort();
            break;
        case opx::DumpRead::tooLarge:
            if (r.size <= kLimit || !r.image.empty()) std::abort();
            return 0;
        case opx::DumpRead::badChecksum:
            if (std::string(text, size).find(r.record) == std::string::npos) std::abort();
            return 0;
        default:
            if (!r.image.empty()) std::abort();
            return 0;
    }
    if (r.image.size() > 65536) return 0;
    std::map<uint32_t, uint8_t> bytes;
    for (size_t i = 0; i < r.image.size(); ++i)
        if (r.image[i] || i + 1 == r.image.size()) bytes[uint32_t(i)] = r.image[i];
    const std::string dump = fwtest::flashDump(bytes);
    const opx::DumpResult again = opx::readFlashDump(dump.data(), dump.size(), kLimit);
    if (again.status != opx::DumpRead::ok || again.image != r.image) std::abort();
    return 0;
}
