#pragma once
// A loopback stand-in for the vendor's web server: serves one directory over plain HTTP/1.1 on
// 127.0.0.1. GET and HEAD; 404 for anything that is not a regular file inside the root; never
// anything outside the root (no ".." segments, symbolic links are resolved and checked). Each
// answer closes its connection. Paths can be set to be answered without "Content-Length"; the
// body then ends with the connection.
//
// Connections are served concurrently by a small pool of threads, so that a slow client or one
// that never reads holds only its own connection. Each connection has a time limit for reading
// its request and one for writing its answer, both for the whole of it (a byte now and then does
// not extend them).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tools {

class VendorServer {
public:
    explicit VendorServer(std::string root);
    ~VendorServer();
    VendorServer(const VendorServer &) = delete;
    VendorServer &operator=(const VendorServer &) = delete;

    // Binds 127.0.0.1:port (0 = a free port) and serves on threads of its own. false when the
    // root is not a directory or the port cannot be bound.
    bool start(uint16_t port = 0);
    // Time limits of a connection: reading the request, writing the answer (milliseconds; set
    // before start).
    void setTimeouts(int readMs, int writeMs) {
        readTimeoutMs_ = readMs;
        writeTimeoutMs_ = writeMs;
    }
    void stop();
    uint16_t port() const { return port_; }
    // "http://127.0.0.1:" + port
    std::string baseUrl() const;

    // Answers this URL path (e.g. "/KORVEX/KSQ/KSQ_index.dat") without "Content-Length".
    void suppressContentLength(const std::string &urlPath);
    // Answers the next `count` GET requests of this URL path with "503 Service Unavailable" and
    // an error page, as an overloaded server does.
    void failNextGets(const std::string &urlPath, int count);

    // Request lines received so far ("GET /KORVEX/KORVEX_updi.dat"), oldest first.
    std::vector<std::string> requests() const;
    // The whole head (request line and header lines) of each request, oldest first.
    std::vector<std::string> requestHeads() const;
    void clearRequests();

    // The answer to one raw request (exposed for tests of the request handling).
    std::string respond(const std::string &request);

private:
    void run();
    void work();
    void serve(int fd);
    // The file a URL path names inside the root; empty when there is none.
    std::string resolve(const std::string &urlPath) const;

    std::string root_;
    std::string realRoot_;
    int listenFd_ = -1;
    int wakeFd_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::thread thread_;
    std::vector<std::thread> workers_;
    std::mutex queueMutex_;
    std::condition_variable queueReady_;
    std::deque<int> queue_;  // accepted connections waiting for a worker
    bool stopping_ = false;
    int readTimeoutMs_ = 5000;
    int writeTimeoutMs_ = 30000;
    mutable std::mutex mutex_;
    std::set<std::string> noLength_;
    std::map<std::string, int> failGets_;
    std::vector<std::string> requests_;
    std::vector<std::string> heads_;
};

}  // namespace tools
