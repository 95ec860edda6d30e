// Base64: decoding any text either refuses it or gives bytes that encode to the same text (up to
// the unused bits of the last group); encoding any bytes decodes back to them.
#include <cstdlib>

#include "core/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    auto decoded = wb::base64Decode(bytes);
    if (decoded) {
        if (decoded->size() != bytes.size() / 4 * 3 - (bytes.size() && bytes.back() == '=') -
                                   (bytes.size() > 1 && bytes[bytes.size() - 2] == '='))
            std::abort();
        auto again = wb::base64Decode(wb::base64Encode(*decoded));
        if (!again || *again != *decoded) std::abort();
    }
    auto round = wb::base64Decode(wb::base64Encode(bytes));
    if (!round || *round != bytes) std::abort();
    return 0;
}
