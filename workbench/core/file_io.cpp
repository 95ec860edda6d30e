/*
 * Reads whole files into a string or as a memory mapping, and replaces files through a temporary
 * neighbour. The mapping falls back to the string read when it fails. Copying joins both halves,
 * so the whole source is in memory before the target is touched.
 */
#include "core/file_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace wb {

std::optional<std::string> readWholeFile(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    // fread gives 0 at the end of the file and on an error alike; only this check, made before
    // fclose, tells a partial read apart.
    bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) return std::nullopt;
    return out;
}

FileBytes::FileBytes(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    // mmap refuses a length of 0, so an empty file skips it and succeeds through the buffer below
    // with size 0.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        void *m = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (m != MAP_FAILED) {
            map_ = m;
            data_ = static_cast<const char *>(m);
            size_ = size_t(st.st_size);
            ok_ = true;
        }
    }
    ::close(fd);
    if (ok_) return;
    // Not mappable (empty, a pipe, a file system without mappings): read as bytes.
    if (auto b = readWholeFile(path)) {
        copy_ = std::move(*b);
        data_ = copy_.data();
        size_ = copy_.size();
        ok_ = true;
    }
}

FileBytes::~FileBytes() {
    if (map_) ::munmap(map_, size_);
}

void adviseLargePages(const void *data, size_t size) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kLarge = uintptr_t(2) << 20;
    // Rounds the start up and the end down to 2 MB, so that only whole large pages inside the
    // buffer are advised: 6 MB from address 3 MB gives 4 MB to 8 MB; 2 MB from there gives
    // nothing.
    const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + size) & ~(kLarge - 1);
    if (to > from) ::madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

bool writeFileReplacing(const std::string &path, std::string_view bytes) {
    std::string tmp = path + ".new";
    std::FILE *f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // ok stands last so that the flush and the close run even after a short write; buffered data
    // may fail only here, and then the rename must not follow.
    ok = (std::fflush(f) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(tmp.c_str());
    return ok;
}

bool copyFileReplacing(const std::string &src, const std::string &dst) {
    auto bytes = readWholeFile(src);
    if (!bytes) return false;
    return writeFileReplacing(dst, *bytes);
}

bool fileExists(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

int64_t fileSizeOf(const std::string &path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return int64_t(st.st_size);
}

bool removeFile(const std::string &path) {
    return std::remove(path.c_str()) == 0;
}

std::string fileNamePart(const std::string &path) {
    size_t p = path.find_last_of('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

}  // namespace wb
