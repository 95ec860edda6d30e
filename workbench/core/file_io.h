#pragma once
// Whole-file reads and safe writes of the catalogue's files. Every file is opened, used and
// closed within one call.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wb {

// The whole file as bytes; nothing when it cannot be opened or read.
std::optional<std::string> readWholeFile(const std::string &path);

// A file read for one pass over its bytes without a copy: mapped into memory read-only (or read
// into a buffer where it cannot be mapped). ok() is false when it cannot be opened or read.
class FileBytes {
public:
    explicit FileBytes(const std::string &path);
    ~FileBytes();
    FileBytes(const FileBytes &) = delete;
    FileBytes &operator=(const FileBytes &) = delete;
    bool ok() const { return ok_; }
    std::string_view bytes() const { return {data_, size_}; }

private:
    const char *data_ = "";
    size_t size_ = 0;
    void *map_ = nullptr;
    std::string copy_;
    bool ok_ = false;
};

// Asks the system to back a large buffer that is about to be filled with large pages, which
// saves a page fault per 4 KB (a hint; nothing happens where it is not available).
void adviseLargePages(const void *data, size_t size);
// Writes the bytes to path + ".new" and renames that over path, so that a failed write never
// leaves a half-written file in place of the old one. False when anything failed (the old file
// is then untouched).
bool writeFileReplacing(const std::string &path, std::string_view bytes);
// Copies src over dst the same way.
bool copyFileReplacing(const std::string &src, const std::string &dst);
bool fileExists(const std::string &path);
// Size in bytes of a regular file, -1 when there is none.
int64_t fileSizeOf(const std::string &path);
bool removeFile(const std::string &path);
// The part of a path after its last '/'.
std::string fileNamePart(const std::string &path);

}  // namespace wb
