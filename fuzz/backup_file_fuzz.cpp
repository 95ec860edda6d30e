// Device backup files: any text is parsed without harm; a text that parses formats to a file that
// parses again to the same file.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "backup/backup_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const bk::ParseResult r = bk::parseBackup(std::string(reinterpret_cast<const char *>(data), size));
    if (!r.ok) return 0;
    const std::string text = bk::formatBackup(r.backup);
    const bk::ParseResult again = bk::parseBackup(text);
    if (!again.ok || bk::formatBackup(again.backup) != text) std::abort();
    return 0;
}
