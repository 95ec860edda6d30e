#pragma once
// Line settings of an open tty through termios2: raw bytes, any baud rate (BOTHER where the
// standard rates end), data bits, stop bits, parity, flow control. Kept apart because the
// kernel's termios2 header cannot be mixed with the C library's <termios.h>.
#include <cstdint>

namespace tty {

struct LineSettings {
    uint32_t baud = 9600;
    int dataBits = 8;  // 7 or 8
    int stopBits = 1;  // 1 or 2
    int parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    bool rtsCts = false;
    bool xonXoff = false;
    uint8_t xon = 0x11, xoff = 0x13;
};

// Raw mode with the settings; 0, or the errno of the failing call (ENOTTY: not a terminal).
int applyLine(int fd, const LineSettings &s);
// The speed and framing the tty has now (for the device server, which reads what the driver on
// the other side of a pty set); 0 or errno.
int readLine(int fd, LineSettings &out);

}  // namespace tty
