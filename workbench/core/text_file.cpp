/*
 * Reads lines byte by byte, loads whole files into memory and replaces files by way of a temporary
 * one. Both line readers follow the same scheme, but readLineAt also ends a line at NUL.
 * copyFileOver reads the source completely before it writes, so a failed read leaves the target
 * untouched.
 */
#include "core/text_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace wb::disk {

bool LineReader::next(std::string &line) {
    line.clear();
    int c = std::fgetc(f_);
    if (c == EOF) return false;
    while (c != EOF) {
        if (c == '\n') return true;
        if (c == '\r') {
            int d = std::fgetc(f_);
            // A byte after CR that is not LF belongs to the next line and is pushed back: "a", CR,
            // "b" gives "a", then "b".
            if (d != '\n' && d != EOF) std::ungetc(d, f_);
            return true;
        }
        line += char(c);
        c = std::fgetc(f_);
    }
    return true;
}

bool readLineAt(std::FILE *f, std::string &line) {
    line.clear();
    int c = std::fgetc(f);
    if (c == EOF) return false;
    while (c != EOF) {
        if (c == '\n' || c == 0) return true;
        if (c == '\r') {
            int d = std::fgetc(f);
            if (d != '\n' && d != EOF) std::ungetc(d, f);
            return true;
        }
        line += char(c);
        c = std::fgetc(f);
    }
    return true;
}

bool readWholeFile(const std::string &path, std::string &bytes) {
    bytes.clear();
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    // fread returns 0 at the end and on an error alike; ferror tells them apart.
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool writeFileReplacing(const std::string &path, const std::string &bytes) {
    std::string tmp = path + ".tmp";
    std::FILE *f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = (std::fflush(f) == 0) && ok;
    // EINVAL means this kind of file cannot be synced, which does not count as a failure.
    ok = (::fsync(::fileno(f)) == 0 || errno == EINVAL) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(tmp.c_str());
    return ok;
}

bool canOpenForReading(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

bool copyFileOver(const std::string &from, const std::string &to) {
    std::string bytes;
    if (!readWholeFile(from, bytes)) return false;
    return writeFileReplacing(to, bytes);
}

bool removeFile(const std::string &path) {
    return std::remove(path.c_str()) == 0;
}

}  // namespace wb::disk
