/*
 * Formats port traffic and events as timestamped text lines and appends them to the file named by
 * the environment. bytes and event take the mutex, let open bring the file in step with the
 * variable, and only then call line, which relies on both.
 */
#include "wire_trace.h"

#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace tty {

namespace {
std::mutex gTraceMutex;
}

WireTrace &WireTrace::instance() {
    static WireTrace t;
    return t;
}

bool WireTrace::open() {
    const char *env = std::getenv("KORVEX_WIRE_TRACE");
    const std::string path = env ? env : "";
    // Reopens only when the variable has changed. The path is stored before the attempt, so a file
    // that cannot be opened is reported once and not retried until the name changes.
    if (path != path_) {
        if (file_) std::fclose(static_cast<FILE *>(file_));
        file_ = nullptr;
        path_ = path;
        if (path.empty()) return false;
        FILE *f = std::fopen(path.c_str(), "ae");
        if (!f) {
            std::fprintf(stderr, "libftd2xx: Protokolldatei %s kann nicht geöffnet werden.\n", path.c_str());
            return false;
        }
        // Line buffering hands each finished line to the system at once, so it outlives a crash of
        // the program.
        std::setvbuf(f, nullptr, _IOLBF, 0);
        file_ = f;
    }
    return file_ != nullptr;
}

void WireTrace::line(const std::string &port, const std::string &text) {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    tm local{};
    localtime_r(&tv.tv_sec, &local);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::fprintf(static_cast<FILE *>(file_), "%s.%06ld %s %s\n", stamp, long(tv.tv_usec), port.c_str(),
                 text.c_str());
}

void WireTrace::bytes(const std::string &port, bool toDevice, const uint8_t *data, size_t n) {
    if (n == 0) return;
    std::lock_guard lk(gTraceMutex);
    if (!open()) return;
    static const char hex[] = "0123456789ABCDEF";
    // 70 bytes become lines of 32, 32 and 6, kept together by the mutex.
    for (size_t at = 0; at < n; at += 32) {
        std::string text = toDevice ? "TX" : "RX";
        for (size_t i = at; i < n && i < at + 32; ++i) {
            text += ' ';
            text += hex[data[i] >> 4];
            text += hex[data[i] & 15];
        }
        line(port, text);
    }
}

void WireTrace::event(const std::string &port, const std::string &text) {
    std::lock_guard lk(gTraceMutex);
    if (open()) line(port, text);
}

}  // namespace tty
