#pragma once
// The wire trace for support: with KORVEX_WIRE_TRACE=FILE every byte written and read is appended
// to FILE as text, one line per chunk (at most 32 bytes; longer chunks go on in lines of the same
// time), with the local time in microseconds, the port and the direction ("TX" written to the
// device, "RX" read from it), and lines for opening (location, node, latency timer), settings,
// failures and closing.
#include <cstddef>
#include <cstdint>
#include <string>

namespace tty {

class WireTrace {
public:
    // The trace named by the environment (looked up at each use), or none.
    static WireTrace &instance();
    void bytes(const std::string &port, bool toDevice, const uint8_t *data, size_t n);
    void event(const std::string &port, const std::string &text);

private:
    WireTrace() = default;
    bool open();  // with the mutex held
    void line(const std::string &port, const std::string &text);
    void *file_ = nullptr;
    std::string path_;
};

}  // namespace tty
