// The firmware image reader of a programming run: any text is either refused with one of its
// fault codes, naming a record that is part of the text, or read; what it reads, written out as
// an image again, reads back the same. The reader gets exactly the input's bytes (so a read past
// the text is caught by AddressSanitizer), then a text built from them with mostly good records.
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "firmware/intel_hex.h"
#include "hex_image.h"
#include "hex_recipe.h"

namespace {
class Collect : public opx::InstructionSink {
public:
    bool put(uint32_t a, uint32_t v) override {
        words[a] = v;
        return ++count < 1000000;
    }
    std::map<uint32_t, uint32_t> words;
    size_t count = 0;
};
}  // namespace

namespace {
void check(const char *text, size_t size) {
    Collect sink;
    const opx::ImageResult r = opx::readFirmwareImage(text, size, sink);
    const std::string_view all(text, size);
    if (r.status == opx::ImageRead::damaged) {
        static const std::string codes[] = {"LTS", "LTL", "CRC", "IDL", "UAD", "IAL", "IRE", "NDR", "AFE"};
        bool known = false;
        for (const std::string &c : codes) known |= r.fault == c;
        if (!known) std::abort();
        if (r.record.size() > opx::kRecordTextLimit || all.find(r.record) == std::string_view::npos)
            std::abort();
        return;
    }
    if (r.status != opx::ImageRead::ok) return;  // the sink's own limit
    Collect again;
    const std::string image = fwtest::firmwareImage(sink.words);
    if (opx::readFirmwareImage(image.data(), image.size(), again).status != opx::ImageRead::ok) std::abort();
    if (again.words != sink.words) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    check(reinterpret_cast<const char *>(data), size);
    const std::string built = fwfuzz::hexFromRecipe(data, size, false);
    const std::vector<char> exact(built.begin(), built.end());  // no terminator behind the text
    check(exact.data(), exact.size());
    return 0;
}
