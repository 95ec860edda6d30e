#pragma once
// The serial port of a direct-access device over the program's own D2XX binding: open by USB
// description at 57600 baud 8N1 without flow control, write, read an exact count with a waiting
// time, purge. Only one such port is open at a time. Every failure sets the module's error code.
#include <cstddef>
#include <cstdint>
#include <string>

#include "direct/d2xx_binding.h"

namespace common {
class Clock;
}

namespace da {

// The direct-access error code.
enum DirectError : int {
    kDaNoError = 0,
    kDaD2xxFailed = 11,  // a D2XX call failed
    kDaTimeout = 12,     // no further byte within the waiting time
    kDaNoAnswer = 13,    // no valid answer after all attempts
    kDaBadBlock = 14,    // block address not a multiple of 512, or unknown memory area
};

class DirectPort {
public:
    explicit DirectPort(common::Clock &clock) : clock_(clock) {}
    ~DirectPort() { close(); }
    DirectPort(const DirectPort &) = delete;
    DirectPort &operator=(const DirectPort &) = delete;

    // The bound driver (null = not bound). Changing it closes a held port.
    void setBinding(const D2xxBinding *binding);
    bool bound() const { return binding_ && binding_->bound(); }

    // Error code 0, then FT_OpenEx by description and the port settings. A port already held is
    // closed first. On a failing call: error 11, the port is closed, false.
    bool open(const std::string &description);
    void close();
    bool isOpen() const { return handle_ != nullptr; }

    bool send(const uint8_t *data, size_t length);
    // Polls the receive count and reads what has arrived until n bytes are in; each read that
    // brings bytes starts the waiting time again. Error 11 on a failing call, 12 on silence.
    bool readExactly(uint8_t *out, size_t n, uint32_t waitMs);
    bool purge();

    int error() const { return error_; }
    void setError(int code) { error_ = code; }
    common::Clock &clock() { return clock_; }

private:
    const D2xxApi *api() const { return bound() ? &binding_->api() : nullptr; }
    bool fail(int code) {
        error_ = code;
        return false;
    }

    common::Clock &clock_;
    const D2xxBinding *binding_ = nullptr;
    FT_HANDLE handle_ = nullptr;
    int error_ = kDaNoError;
};

}  // namespace da
