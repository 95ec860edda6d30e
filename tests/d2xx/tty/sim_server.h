#pragma once
// korvex-sim-serve started as a child process for a test: a device model behind a pty with its
// bridge in a fake sysfs tree below root, and the server's control socket for the device memory.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ttytest {

class SimServer {
public:
    SimServer() = default;
    ~SimServer();
    SimServer(const SimServer &) = delete;
    SimServer &operator=(const SimServer &) = delete;

    // Starts the server; false (with the reason in error()) when it does not come up.
    bool start(const std::string &root, const std::vector<std::string> &args);
    void stop();
    const std::string &pty() const { return pty_; }
    const std::string &error() const { return error_; }

    // One control command and its answer line ("" when the server does not answer).
    std::string command(const std::string &line);
    // The device memory through the control socket; empty when the server refuses.
    std::vector<uint8_t> memory(uint32_t space, uint32_t address, uint32_t length);

private:
    pid_t pid_ = -1;
    int control_ = -1;
    std::string socket_, pty_, error_;
};

}  // namespace ttytest
