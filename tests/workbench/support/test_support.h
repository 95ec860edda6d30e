#pragma once
// Helpers of the workbench tests: a clock the test drives, a temporary program directory, and
// file reading.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/clock.h"

namespace wbtest {

// Time moves only when the test (or a sleep of the code under test) moves it.
class ManualClock final : public common::Clock {
public:
    explicit ManualClock(int32_t date = 1700000000) : date_(date) {}
    uint64_t nowUs() override { return us_; }
    void sleepUs(uint64_t us) override { advanceUs(us); }
    int32_t localDateValue() override { return date_ + int32_t(us_ / 1000000); }

    void advanceUs(uint64_t us) { us_ += us; }
    void advanceMs(uint64_t ms) { us_ += ms * 1000; }
    void advanceSeconds(int64_t s) { us_ += uint64_t(s) * 1000000; }
    void setDate(int32_t date) { date_ = date - int32_t(us_ / 1000000); }

private:
    uint64_t us_ = 0;
    int32_t date_;
};

// A fresh program directory with the folders the installer provides; removed afterwards.
class TempProgramDir {
public:
    explicit TempProgramDir(bool withFolders = true) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "korvex-wb-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        path_ = std::string(mkdtemp(buf.data())) + "/";
        if (withFolders)
            for (const char *d : {"PSD", "Log", "Temp", "NFW"}) std::filesystem::create_directory(path_ + d);
    }
    ~TempProgramDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &rel) const { return path_ + rel; }

private:
    std::string path_;
};

inline std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline bool exists(const std::string &path) {
    return std::filesystem::exists(path);
}

// Lines of a CR LF text file (without the line ends).
inline std::vector<std::string> crlfLines(const std::string &bytes) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t e = bytes.find("\r\n", pos);
        if (e == std::string::npos) {
            lines.push_back(bytes.substr(pos));
            break;
        }
        lines.push_back(bytes.substr(pos, e - pos));
        pos = e + 2;
    }
    return lines;
}

}  // namespace wbtest
