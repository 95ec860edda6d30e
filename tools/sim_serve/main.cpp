// korvex-sim-serve: one of the simulator's device models behind a pseudo-terminal, byte for byte
// in real time, so that the tty driver (and with it the library and the workbench) talks to it as
// to a bridge on a serial port.
//
//   korvex-sim-serve --model korvex-k10 [--description TEXT] [--serial TEXT] [--option KEY=VALUE]...
//                    [--memory FILE] [--control SOCKET] [--root DIR [--port ttyUSB0] [--usb-port N]]
//                    [--latency-timer MS]
//
// --latency-timer (default 16 ms) is the bridge's latency timer: the simulated bridge holds short
// packets for it and the port's sysfs entry shows it (the option latency-timer-ms is the same).
// Prints the pty's path on the first line of standard output. With --root it also builds the
// bridge's entries of a sysfs tree and /dev below DIR (KORVEX_TTY_ROOT=DIR points the driver at
// them) and takes them away when the device is unplugged or the server ends. The control socket
// takes one command a line and answers one line:
//   memory SPACE ADDRESS LENGTH   -> the device memory in hexadecimal
//   option KEY VALUE              -> ok (a model option, as in the simulator's configuration)
//   unplug                        -> ok: the pty is closed, the bridge gone
//   unplug-after N                -> ok: the same once N more bytes from the host have arrived
//   save                          -> ok: the memory file written
//   quit                          -> ok, and the server ends
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fake_tree.h"
#include "serial_line.h"
#include "sim/bus.h"
#include "sim/models.h"

namespace fs = std::filesystem;

namespace {

volatile sig_atomic_t gStop = 0;
void onSignal(int) {
    gStop = 1;
}

struct Options {
    sim::DeviceParams params;
    std::string control;
    std::string root;
    std::string port = "ttyUSB0";
    int usbPort = 1;
    int latencyTimerMs = 16;
};

void usage() {
    std::fprintf(stderr,
                 "Aufruf: korvex-sim-serve --model MODELL [--description TEXT] [--serial TEXT]\n"
                 "        [--option SCHLÜSSEL=WERT]... [--memory DATEI] [--control SOCKET]\n"
                 "        [--root ORDNER [--port ttyUSB0] [--usb-port N]] [--latency-timer MS]\n");
}

bool parseArgs(int argc, char **argv, Options &o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string &out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--model" && value(v))
            o.params.model = v;
        else if (a == "--description" && value(v))
            o.params.description = v;
        else if (a == "--serial" && value(v))
            o.params.serial = v;
        else if (a == "--memory" && value(v))
            o.params.memoryFile = v;
        else if (a == "--control" && value(v))
            o.control = v;
        else if (a == "--root" && value(v))
            o.root = v;
        else if (a == "--port" && value(v))
            o.port = v;
        else if (a == "--usb-port" && value(v))
            o.usbPort = std::atoi(v.c_str());
        else if (a == "--latency-timer" && value(v))
            o.latencyTimerMs = std::atoi(v.c_str());
        else if (a == "--option" && value(v)) {
            const size_t eq = v.find('=');
            if (eq == std::string::npos) return false;
            if (v.compare(0, eq, "latency-timer-ms") == 0) {
                o.latencyTimerMs = std::atoi(v.c_str() + eq + 1);  // the same timer, by its other name
                continue;
            }
            o.params.options.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else
            return false;
    }
    if (o.latencyTimerMs < 1 || o.latencyTimerMs > 255) return false;
    // The port's latency timer in sysfs is the one the simulated bridge holds its short packets
    // for: what the driver and the device info show is what the host gets.
    o.params.options.emplace_back("latency-timer-ms", std::to_string(o.latencyTimerMs));
    return !o.params.model.empty() && o.port.rfind("ttyUSB", 0) == 0 &&
           o.port.find('/') == std::string::npos && o.usbPort >= 1 && o.usbPort <= 15;
}

std::string hex(const std::vector<uint8_t> &data) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : data) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

class Server {
public:
    explicit Server(Options o) : o_(std::move(o)) {}

    int run() {
        sim::Bus &bus = sim::bus();
        bus.reset();
        bus.setTraceEnabled(false);
        bus.setPollCostUs(0);
        bus.clock().setFollowRealTime(true);
        std::string error;
        o_.params.location = 1;
        device_ = bus.attachModel(o_.params, &error);
        if (!device_) {
            std::fprintf(stderr, "korvex-sim-serve: Gerätemodell nicht verfügbar: %s\n", error.c_str());
            return 2;
        }
        auto dev = bus.device(device_);
        if (bus.openEx(reinterpret_cast<void *>(uintptr_t(1)), FT_OPEN_BY_LOCATION, &handle_) != FT_OK)
            return 2;
        if (!openPty()) return 3;
        const std::string serial =
            dev->usb().serial.empty() ? "KXSIM" + std::to_string(getpid() % 100000) : dev->usb().serial;
        tools::FakeBridge bridge;
        bridge.port = o_.port;
        bridge.description = dev->usb().description;
        bridge.serial = serial;
        bridge.devpath = std::to_string(o_.usbPort);
        bridge.latencyTimerMs = o_.latencyTimerMs;
        bridge.node = slaveName_;
        if (!o_.root.empty() && !tree_.add(o_.root, bridge)) {
            std::fprintf(stderr, "korvex-sim-serve: Geräteordner unter %s kann nicht angelegt werden.\n",
                         o_.root.c_str());
            return 3;
        }
        if (!o_.control.empty() && !openControl()) return 3;
        std::printf("%s\n", slaveName_.c_str());
        std::fflush(stdout);
        loop();
        tree_.remove();
        bus.close(handle_);
        bus.remove(device_);  // saves a changed memory file
        if (listen_ >= 0) {
            close(listen_);
            unlink(o_.control.c_str());
        }
        return 0;
    }

private:
    bool openPty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return false;
        slaveName_ = ptsname(master_);
        // The server keeps the slave open itself: the pty stays usable while no driver has it,
        // and its line settings (what the driver set) are read through it.
        slave_ = open(slaveName_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) return false;
        termios t{};
        tcgetattr(slave_, &t);
        cfmakeraw(&t);
        tcsetattr(slave_, TCSANOW, &t);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        return true;
    }

    bool openControl() {
        listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (listen_ < 0 || o_.control.size() >= sizeof addr.sun_path) return false;
        std::memcpy(addr.sun_path, o_.control.c_str(), o_.control.size() + 1);
        unlink(o_.control.c_str());
        if (bind(listen_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
            ::listen(listen_, 4) != 0) {
            std::fprintf(stderr, "korvex-sim-serve: Steuer-Socket %s: %s\n", o_.control.c_str(),
                         std::strerror(errno));
            return false;
        }
        return true;
    }

    void unplug() {
        if (master_ < 0) return;
        tree_.remove();
        close(master_);
        close(slave_);
        master_ = slave_ = -1;
        sim::bus().saveMemory(device_);
    }

    // The host's line settings follow the driver's termios on the pty.
    void followLine() {
        tty::LineSettings s;
        if (tty::readLine(slave_, s) != 0) return;
        sim::Bus &bus = sim::bus();
        if (s.baud != line_.baud) bus.setBaudRate(handle_, s.baud);
        if (s.dataBits != line_.dataBits || s.stopBits != line_.stopBits || s.parity != line_.parity)
            bus.setDataCharacteristics(handle_, UCHAR(s.dataBits), s.stopBits == 2 ? 2 : 0, UCHAR(s.parity));
        line_ = s;
    }

    void fromHost() {
        uint8_t buf[4096];
        for (;;) {
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) return;  // EAGAIN; EIO while no driver holds the slave
            followLine();
            size_t take = size_t(n);
            bool pull = false;
            if (unplugAfter_ >= 0 && uint64_t(unplugAfter_) <= take) {
                take = size_t(unplugAfter_);
                pull = true;
            }
            DWORD written = 0;
            sim::bus().write(handle_, buf, DWORD(take), &written);
            if (unplugAfter_ >= 0) unplugAfter_ -= int64_t(take);
            if (pull) {
                unplugAfter_ = -1;
                unplug();
                return;
            }
        }
    }

    void toHost() {
        sim::Bus &bus = sim::bus();
        DWORD rx = 0, tx = 0, ev = 0;
        if (pending_.empty() && bus.getStatus(handle_, &rx, &tx, &ev) == FT_OK && rx > 0) {
            pending_.resize(rx);
            DWORD got = 0;
            bus.read(handle_, pending_.data(), rx, &got);
            pending_.resize(got);
            lastOutput_ = bus.clock().nowUs();
        }
        while (!pending_.empty()) {
            const ssize_t n = write(master_, pending_.data(), pending_.size());
            if (n <= 0) return;
            pending_.erase(pending_.begin(), pending_.begin() + n);
        }
    }

    std::string command(const std::string &lineText) {
        std::istringstream in(lineText);
        std::string cmd;
        in >> cmd;
        sim::Bus &bus = sim::bus();
        if (cmd == "memory") {
            uint64_t space = 0, address = 0, length = 0;
            if (!(in >> space >> address >> length) || length > (16u << 20))
                return "error Aufruf: memory RAUM ADRESSE LÄNGE";
            std::vector<uint8_t> m = bus.memory(device_, uint32_t(space), uint32_t(address), size_t(length));
            if (m.size() != length) return "error kein solcher Speicher";
            return hex(m);
        }
        if (cmd == "option") {
            std::string key, value;
            if (!(in >> key)) return "error Aufruf: option SCHLÜSSEL WERT";
            std::getline(in >> std::ws, value);
            std::lock_guard lk(bus.mutex());
            auto dev = bus.device(device_);
            return dev && dev->setOption(key, value) ? "ok" : "error unbekannte Option";
        }
        if (cmd == "unplug") {
            unplug();
            return "ok";
        }
        if (cmd == "unplug-after") {
            int64_t n = -1;
            if (!(in >> n) || n < 0) return "error Aufruf: unplug-after ANZAHL";
            unplugAfter_ = n;
            return "ok";
        }
        if (cmd == "save") return bus.saveMemory(device_) ? "ok" : "error keine Speicherdatei";
        if (cmd == "quit") {
            gStop = 1;
            return "ok";
        }
        return "error unbekannter Befehl";
    }

    void serveClient(size_t i) {
        char buf[512];
        const ssize_t n = read(clients_[i].fd, buf, sizeof buf);
        if (n <= 0) {
            close(clients_[i].fd);
            clients_.erase(clients_.begin() + long(i));
            return;
        }
        clients_[i].input.append(buf, size_t(n));
        size_t nl;
        while ((nl = clients_[i].input.find('\n')) != std::string::npos) {
            std::string answer = command(clients_[i].input.substr(0, nl)) + "\n";
            clients_[i].input.erase(0, nl + 1);
            if (write(clients_[i].fd, answer.data(), answer.size()) < 0) break;
        }
    }

    void loop() {
        while (!gStop) {
            std::vector<pollfd> fds;
            if (master_ >= 0) fds.push_back({master_, POLLIN, 0});
            const size_t ctl = fds.size();
            if (listen_ >= 0) fds.push_back({listen_, POLLIN, 0});
            const size_t first = fds.size();
            for (auto &c : clients_) fds.push_back({c.fd, POLLIN, 0});
            // Answers are handed over as their bytes arrive: poll often while the device talks.
            const bool busy = !pending_.empty() || sim::bus().clock().nowUs() - lastOutput_ < 2000000;
            poll(fds.data(), fds.size(), busy ? 1 : 20);
            if (master_ >= 0 && (fds[0].revents & POLLIN)) fromHost();
            if (master_ >= 0) toHost();
            if (listen_ >= 0 && (fds[ctl].revents & POLLIN)) {
                const int c = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) clients_.push_back({c, {}});
            }
            for (size_t i = clients_.size(); i-- > 0;)
                if (first + i < fds.size() && (fds[first + i].revents & (POLLIN | POLLHUP))) serveClient(i);
        }
    }

    struct Client {
        int fd;
        std::string input;
    };
    Options o_;
    int32_t device_ = 0;
    FT_HANDLE handle_ = nullptr;
    int master_ = -1, slave_ = -1, listen_ = -1;
    std::string slaveName_;
    tools::FakeTree tree_;
    tty::LineSettings line_;
    std::vector<uint8_t> pending_;
    uint64_t lastOutput_ = 0;
    int64_t unplugAfter_ = -1;
    std::vector<Client> clients_;
};

}  // namespace

int main(int argc, char **argv) {
    Options o;
    if (!parseArgs(argc, argv, o)) {
        usage();
        return 1;
    }
    signal(SIGINT, onSignal);
    signal(SIGTERM, onSignal);
    signal(SIGPIPE, SIG_IGN);
    return Server(std::move(o)).run();
}
