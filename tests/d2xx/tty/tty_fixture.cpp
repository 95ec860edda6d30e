/*
 * Gives each tty test a temporary root of its own with pseudo-terminals as the devices, while one
 * loaded driver is shared by them all. SetUp publishes the root through an environment variable,
 * bridge() adds entries to it, and k10() describes one whose node is a Pty's slave side, so what
 * is written there comes out of readMaster(). TearDown undoes both the variable and the root.
 */
#include "tty_fixture.h"

#include <poll.h>
#include <stdlib.h>
#include <termios.h>

namespace ttytest {

Driver &driver() {
    static Driver d;
    return d;
}

Pty::Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Leaves slave at -1 and slaveName empty when a step fails.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slaveName = ptsname(master);
    slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
}

Pty::~Pty() {
    closeMaster();
    if (slave >= 0) close(slave);
}

void Pty::closeMaster() {
    if (master >= 0) close(master);
    master = -1;
}

std::vector<uint8_t> Pty::readMaster(size_t n, int timeoutMs) {
    std::vector<uint8_t> out;
    while (out.size() < n) {
        pollfd pf{master, POLLIN, 0};
        // The timeout starts anew for each chunk; a timeout or a failed read ends the loop, so the
        // result can be shorter than n.
        if (poll(&pf, 1, timeoutMs) != 1) break;
        uint8_t buf[256];
        const ssize_t got = read(master, buf, std::min(sizeof buf, n - out.size()));
        if (got <= 0) break;
        out.insert(out.end(), buf, buf + got);
    }
    return out;
}

void Pty::writeMaster(const std::vector<uint8_t> &bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
}

void TtyTest::SetUp() {
    ASSERT_NE(d.lib, nullptr) << dlerror();
    std::string tmpl = (std::filesystem::temp_directory_path() / "korvex-tty-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    setenv("KORVEX_TTY_ROOT", root.c_str(), 1);
}

void TtyTest::TearDown() {
    trees.clear();
    unsetenv("KORVEX_TTY_ROOT");
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

tools::FakeTree &TtyTest::bridge(const tools::FakeBridge &b) {
    trees.push_back(std::make_unique<tools::FakeTree>());
    EXPECT_TRUE(trees.back()->add(root, b));
    return *trees.back();
}

tools::FakeBridge TtyTest::k10(const Pty &pty) const {
    tools::FakeBridge b;
    b.port = "ttyUSB0";
    b.description = "KORVEX K10";
    b.serial = "K10TTY01";
    b.devpath = "1.4";
    b.latencyTimerMs = 1;
    b.node = pty.slaveName;
    return b;
}

}  // namespace ttytest
