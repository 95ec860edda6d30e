// news.dat lies in the program directory and is read at every start: whatever it holds, the news
// flag is its first byte (0 for an empty file), and writing the flag gives a file that reads back
// the same.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = "/tmp/korvex-fuzz-news-" + std::to_string(::getpid()) + ".dat";
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    const uint8_t flag = wb::readNewsFlag(path);
    if (flag != (size ? data[0] : 0)) std::abort();
    if (!wb::writeNewsFlag(path, flag) || wb::readNewsFlag(path) != flag) std::abort();
    std::remove(path.c_str());
    return 0;
}
