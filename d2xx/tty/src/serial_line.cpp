/*
 * Translates LineSettings into the kernel's termios2 structure and back. Applying fetches the
 * tty's current state, changes that copy and stores it with a single call; reading fetches a fresh
 * copy and decodes it. Nothing is kept between calls, and the descriptor stays open and belongs to
 * the caller.
 */
#include "serial_line.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

#include <cerrno>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace tty {

int applyLine(int fd, const LineSettings &s) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) return errno;
    // Plain assignment drops leftovers such as ICRNL or ISTRIP that would alter incoming bytes; a
    // break is ignored instead of arriving as a zero byte.
    t.c_iflag = IGNBRK;
    if (s.xonXoff) t.c_iflag |= IXON | IXOFF;
    if (s.parity != 0) t.c_iflag |= INPCK;
    t.c_oflag = 0;
    t.c_lflag = 0;
    // Clear each field before setting it, or old size and parity bits would mix with the new ones.
    // Bits outside this mask keep their value from TCGETS2.
    t.c_cflag &= ~(CBAUD | CBAUDEX | CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    t.c_cflag |= (s.dataBits == 7 ? CS7 : CS8) | CREAD | CLOCAL | BOTHER;
    if (s.stopBits == 2) t.c_cflag |= CSTOPB;
    switch (s.parity) {
        case 1:
            t.c_cflag |= PARENB | PARODD;
            break;
        case 2:
            t.c_cflag |= PARENB;
            break;
        case 3:
            // CMSPAR makes the parity bit constant: 1 with PARODD, 0 without.
            t.c_cflag |= PARENB | PARODD | CMSPAR;
            break;
        case 4:
            t.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            break;
    }
    if (s.rtsCts) t.c_cflag |= CRTSCTS;
    // The input speed follows the output speed.
    t.c_cflag &= ~(CBAUD << IBSHIFT);
    t.c_ispeed = s.baud;
    t.c_ospeed = s.baud;
    // With VMIN 1 a non-blocking read of nothing answers EAGAIN; 0 bytes then only mean a hangup.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    t.c_cc[VSTART] = s.xon;
    t.c_cc[VSTOP] = s.xoff;
    if (ioctl(fd, TCSETS2, &t) != 0) return errno;
    return 0;
}

namespace {
// The B codes are not rates, hence the table; a code outside it, B0 included, gives 0.
uint32_t standardRate(unsigned code) {
    static const struct {
        unsigned code;
        uint32_t baud;
    } rates[] = {{B50, 50},           {B75, 75},           {B110, 110},         {B134, 134},
                 {B150, 150},         {B200, 200},         {B300, 300},         {B600, 600},
                 {B1200, 1200},       {B1800, 1800},       {B2400, 2400},       {B4800, 4800},
                 {B9600, 9600},       {B19200, 19200},     {B38400, 38400},     {B57600, 57600},
                 {B115200, 115200},   {B230400, 230400},   {B460800, 460800},   {B500000, 500000},
                 {B576000, 576000},   {B921600, 921600},   {B1000000, 1000000}, {B1152000, 1152000},
                 {B1500000, 1500000}, {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000}};
    for (auto &r : rates)
        if (r.code == code) return r.baud;
    return 0;
}
}  // namespace

int readLine(int fd, LineSettings &out) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) return errno;
    const unsigned code = t.c_cflag & CBAUD;
    out.baud = code == BOTHER ? t.c_ospeed : standardRate(code);
    // CS5 to CS8 are consecutive multiples of CS6 starting at 0, so CS7 / CS6 is 2 and gives 7.
    out.dataBits = 5 + int((t.c_cflag & CSIZE) / CS6);
    out.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    if (!(t.c_cflag & PARENB))
        out.parity = 0;
    else if (t.c_cflag & CMSPAR)
        out.parity = (t.c_cflag & PARODD) ? 3 : 4;
    else
        out.parity = (t.c_cflag & PARODD) ? 1 : 2;
    out.rtsCts = (t.c_cflag & CRTSCTS) != 0;
    // IXOFF is not looked at, and out.xon and out.xoff keep what the caller had.
    out.xonXoff = (t.c_iflag & IXON) != 0;
    return 0;
}

}  // namespace tty
