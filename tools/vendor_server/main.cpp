// korvex_vendor_server: serves a directory over plain HTTP/1.1 on 127.0.0.1 as the vendor's
// web server for tests and the demo.
//
//   korvex_vendor_server --root DIR [--port N] [--port-file FILE] [--no-length /url/path]...
//
// Prints "PORT <n>" on a line of its own once it listens (and writes the number to the port
// file); serves until SIGINT or SIGTERM.
#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vendor_server/vendor_server.h"

namespace {
int usage() {
    std::fprintf(
        stderr,
        "usage: korvex_vendor_server --root DIR [--port N] [--port-file FILE] [--no-length /path]...\n");
    return 2;
}
}  // namespace

int main(int argc, char **argv) {
    std::string root, portFile;
    long port = 0;
    std::vector<std::string> noLength;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return usage();
        if (a == "--root")
            root = argv[++i];
        else if (a == "--port")
            port = std::strtol(argv[++i], nullptr, 10);
        else if (a == "--port-file")
            portFile = argv[++i];
        else if (a == "--no-length")
            noLength.push_back(argv[++i]);
        else
            return usage();
    }
    if (root.empty() || port < 0 || port > 65535) return usage();

    // SIGINT and SIGTERM are taken by sigwait below (the serving thread inherits the mask).
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    tools::VendorServer server(root);
    for (const auto &p : noLength) server.suppressContentLength(p);
    if (!server.start(uint16_t(port))) {
        std::fprintf(stderr, "korvex_vendor_server: cannot serve %s on 127.0.0.1:%ld\n", root.c_str(), port);
        return 1;
    }
    if (!portFile.empty()) {
        std::string tmp = portFile + ".new";
        std::FILE *f = std::fopen(tmp.c_str(), "w");
        if (!f || std::fprintf(f, "%u\n", server.port()) < 0 || std::fclose(f) != 0 ||
            std::rename(tmp.c_str(), portFile.c_str()) != 0) {
            std::fprintf(stderr, "korvex_vendor_server: cannot write %s\n", portFile.c_str());
            return 1;
        }
    }
    std::printf("PORT %u\n", server.port());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stopSignals, &sig);
    server.stop();
    return 0;
}
