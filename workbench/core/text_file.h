#pragma once
// Small file helpers of the workbench: line reading with the line ends the program's files use,
// whole-file reads, and writes that never leave a half-written file behind.
#include <cstdio>
#include <string>

namespace wb::disk {

// Reads lines ended by CR, LF or CR LF (bytes as they are, no conversion). A last line without
// an end counts; an empty rest after the last line end does not.
class LineReader {
public:
    explicit LineReader(std::FILE *f) : f_(f) {}
    bool next(std::string &line);

private:
    std::FILE *f_;
};

// Reads one line from the current position: up to CR, LF, CR LF or a NUL byte, which are
// consumed. Returns false at the end of the file when nothing was read.
bool readLineAt(std::FILE *f, std::string &line);

// Whole file as bytes; false when it cannot be opened.
bool readWholeFile(const std::string &path, std::string &bytes);

// Replaces path with bytes: writes a temporary file beside it and renames it over the old one,
// so a failed write keeps the previous file. False when any step failed.
bool writeFileReplacing(const std::string &path, const std::string &bytes);

bool canOpenForReading(const std::string &path);
bool copyFileOver(const std::string &from, const std::string &to);
bool removeFile(const std::string &path);

}  // namespace wb::disk
