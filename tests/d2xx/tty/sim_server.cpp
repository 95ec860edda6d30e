/*
 * Runs the simulator server as a child process and talks to it over a Unix socket. start() waits
 * for the pty path on the child's standard output and only then connects, because that line means
 * the socket is ready. After that command() exchanges one line for one line, and memory() is built
 * on it. stop() asks the server to quit, and kills it if it does not.
 */
#include "sim_server.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace ttytest {

// Also cleans up after a start() that failed halfway, when the child may already be running.
SimServer::~SimServer() {
    stop();
}

bool SimServer::start(const std::string &root, const std::vector<std::string> &args) {
    socket_ = root + "/control.sock";
    int out[2];
    if (pipe(out) != 0) return false;
    std::vector<std::string> argv = {KORVEX_SIM_SERVE, "--root", root, "--control", socket_};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::vector<char *> a;
        for (std::string &s : argv) a.push_back(s.data());
        a.push_back(nullptr);
        execv(a[0], a.data());
        // Reached only when execv fails. _exit skips the exit handlers and stream buffers
        // inherited from the test process.
        _exit(127);
    }
    // Without closing its own write end the parent would never see the end of the pipe when the
    // child dies early.
    close(out[1]);
    // The first line is the pty's path, printed once everything is ready.
    std::string line;
    char c;
    // The 5 seconds apply to each byte, not to the whole line.
    pollfd pf{out[0], POLLIN, 0};
    while (poll(&pf, 1, 5000) == 1 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    if (line.rfind("/dev/", 0) != 0) {
        error_ = "korvex-sim-serve kam nicht hoch: \"" + line + "\"";
        return false;
    }
    pty_ = line;
    control_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, socket_.c_str(), std::min(socket_.size() + 1, sizeof addr.sun_path - 1));
    if (connect(control_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        error_ = "Steuer-Socket: " + std::string(std::strerror(errno));
        return false;
    }
    return true;
}

// Can be called again: control_ and pid_ return to -1, and both halves are skipped then.
void SimServer::stop() {
    if (control_ >= 0) {
        command("quit");
        close(control_);
        control_ = -1;
    }
    if (pid_ > 0) {
        int status = 0;
        // Gives the server about 2 seconds, 200 rounds of 10 ms, to leave by itself.
        for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // If the loop has already collected the child, this returns -1 and not 0, so no signal
        // goes to a process id that is no longer ours.
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
}

std::string SimServer::command(const std::string &line) {
    if (control_ < 0) return {};
    const std::string text = line + "\n";
    if (write(control_, text.data(), text.size()) != ssize_t(text.size())) return {};
    std::string answer;
    char buf[4096];
    pollfd pf{control_, POLLIN, 0};
    // An answer may arrive in pieces, so it is gathered up to the first newline; a time-out or a
    // closed socket gives an empty string.
    while (answer.find('\n') == std::string::npos && poll(&pf, 1, 5000) == 1) {
        const ssize_t n = read(control_, buf, sizeof buf);
        if (n <= 0) break;
        answer.append(buf, size_t(n));
    }
    const size_t nl = answer.find('\n');
    return nl == std::string::npos ? std::string() : answer.substr(0, nl);
}

std::vector<uint8_t> SimServer::memory(uint32_t space, uint32_t address, uint32_t length) {
    const std::string hex = command("memory " + std::to_string(space) + " " + std::to_string(address) + " " +
                                    std::to_string(length));
    std::vector<uint8_t> out;
    // Two hex digits stand for each byte, so 36 bytes need 72 characters. An error text or no
    // answer normally fails this check and gives an empty result.
    if (hex.size() != 2 * size_t(length)) return out;
    for (size_t i = 0; i < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

}  // namespace ttytest
