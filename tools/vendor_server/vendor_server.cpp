/*
 * Accepts loopback connections on one thread and answers them on a fixed pool of workers, with a
 * bounded queue of descriptors between them. A worker reads a request head, builds the complete
 * answer in memory, sends it and closes the connection, so there is no keep-alive. queueMutex_
 * guards the queue and the stop flag, while mutex_ guards the request log and the per-path
 * settings, which may therefore change while the server runs. start must succeed before anything
 * is served, and stop ends the accepting thread before the workers.
 */
#include "vendor_server/vendor_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace tools {

namespace {

constexpr size_t kMaxRequest = 16384;
constexpr int kWorkers = 8;
constexpr size_t kMaxQueued = 64;  // connections beyond these are closed at once

using Steady = std::chrono::steady_clock;

// Milliseconds left until a deadline, at least 0.
int msLeft(Steady::time_point deadline) {
    // The cast drops fractions, so less than one millisecond left already counts as expired. The
    // upper clamp is there because poll takes its timeout as an int.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    return left > 0 ? int(std::min<long long>(left, INT_MAX)) : 0;
}

// Content-Length gives the size of the body even when head leaves the body out. Whatever is passed
// as extra must be whole header lines, each ending in CRLF, since it is inserted as it stands.
std::string status(int code, const char *reason, const std::string &body, bool head,
                   const std::string &extra = "") {
    std::string r = "HTTP/1.1 " + std::to_string(code) + " " + reason + "\r\n";
    r += "Server: korvex-vendor-server\r\nContent-Type: text/html\r\n";
    r += "Content-Length: " + std::to_string(body.size()) + "\r\n" + extra + "Connection: close\r\n\r\n";
    if (!head) r += body;
    return r;
}

std::string page(int code, const char *reason) {
    return "<html><head><title>" + std::to_string(code) + " " + reason + "</title></head><body><h1>" +
           std::to_string(code) + " " + reason + "</h1></body></html>\n";
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool percentDecode(const std::string &in, std::string &out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        // Both digits must exist: "%4" is refused, while "%41" gives 4 * 16 + 1 = 65, the letter
        // A.
        if (i + 2 >= in.size()) return false;
        int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += char(hi * 16 + lo);
        i += 2;
    }
    return true;
}

bool readFile(const std::string &path, std::string &out) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    size_t n;
    out.clear();
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Sends everything before the deadline; false when the client does not take it in time.
bool sendAll(int fd, const std::string &data, Steady::time_point deadline) {
    size_t done = 0;
    while (done < data.size()) {
        // The socket is polled first and then written without blocking, so a client that stops
        // reading cannot hold the thread past the deadline. A partial send just moves done
        // forward, and the remaining time is worked out anew for each round.
        pollfd p{fd, POLLOUT, 0};
        const int left = msLeft(deadline);
        if (left == 0 || ::poll(&p, 1, left) <= 0) return false;
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

VendorServer::VendorServer(std::string root) : root_(std::move(root)) {}

VendorServer::~VendorServer() {
    stop();
}

std::string VendorServer::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

bool VendorServer::start(uint16_t port) {
    char real[PATH_MAX];
    struct stat st {};
    if (!::realpath(root_.c_str(), real) || ::stat(real, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // The root is resolved once here, because resolve compares fully resolved paths against it as
    // a prefix.
    realRoot_ = real;
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return false;
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    socklen_t len = sizeof addr;
    // getsockname reads the address back, since with port 0 the system picks the number only at
    // bind.
    if (::bind(listenFd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr *>(&addr), &len) != 0 ||
        ::pipe2(wakeFd_, O_CLOEXEC) != 0) {
        // No thread exists yet at this point, so stop only closes the descriptors opened so far.
        // It also sets stopping_, which is why that flag is cleared below before the workers
        // start.
        stop();
        return false;
    }
    port_ = ntohs(addr.sin_port);
    stopping_ = false;
    for (int i = 0; i < kWorkers; ++i) workers_.emplace_back([this] { work(); });
    thread_ = std::thread([this] { run(); });
    return true;
}

// Can be called repeatedly and after a failed start: threads are joined only if they exist and
// descriptors are closed only if not negative. It waits for connections a worker is already
// serving.
void VendorServer::stop() {
    if (thread_.joinable()) {
        // One byte in the pipe wakes the accepting thread from its endless poll. Joining it first
        // guarantees that nothing is added to the queue while the rest is taken down.
        char c = 'x';
        (void)!::write(wakeFd_[1], &c, 1);
        thread_.join();
    }
    {
        // The flag changes under the lock the workers wait with. Otherwise a worker that had just
        // checked it could go to sleep after the notification and never wake.
        std::lock_guard<std::mutex> lock(queueMutex_);
        stopping_ = true;
    }
    queueReady_.notify_all();
    for (std::thread &w : workers_) w.join();
    workers_.clear();
    // Workers leave without emptying the queue, so connections still waiting are closed
    // unanswered.
    for (int fd : queue_) ::close(fd);
    queue_.clear();
    for (int *fd : {&listenFd_, &wakeFd_[0], &wakeFd_[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

void VendorServer::suppressContentLength(const std::string &urlPath) {
    std::lock_guard<std::mutex> lock(mutex_);
    noLength_.insert(urlPath);
}

// A new count replaces what was left of an earlier one, and 0 ends the failures.
void VendorServer::failNextGets(const std::string &urlPath, int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    failGets_[urlPath] = count;
}

std::vector<std::string> VendorServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<std::string> VendorServer::requestHeads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return heads_;
}

void VendorServer::clearRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
    heads_.clear();
}

void VendorServer::run() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The wake pipe is checked before the listening socket, so a stop wins over a connection
        // arriving at the same moment.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::unique_lock<std::mutex> lock(queueMutex_);
        if (queue_.size() >= kMaxQueued) {
            lock.unlock();
            ::close(fd);
            continue;
        }
        queue_.push_back(fd);
        lock.unlock();
        queueReady_.notify_one();
    }
}

void VendorServer::work() {
    for (;;) {
        std::unique_lock<std::mutex> lock(queueMutex_);
        // The predicate covers spurious wake-ups and connections queued while all workers were
        // busy. The lock is released before serving, so that one slow connection does not block
        // the queue.
        queueReady_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        const int fd = queue_.front();
        queue_.pop_front();
        lock.unlock();
        serve(fd);
        ::close(fd);
    }
}

void VendorServer::serve(int fd) {
    std::string request;
    char buf[4096];
    // Fixed once before the loop, so each pass gets only what remains of it.
    const Steady::time_point readBy = Steady::now() + std::chrono::milliseconds(readTimeoutMs_);
    // The loop ends at the blank line after the headers or once the size limit is reached; in both
    // cases respond judges what has arrived. A request body is not waited for.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < kMaxRequest) {
        pollfd p{fd, POLLIN, 0};
        const int left = msLeft(readBy);
        if (left == 0 || ::poll(&p, 1, left) <= 0) return;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        request.append(buf, size_t(n));
    }
    // This limit starts before respond runs, so reading the file counts towards it too.
    const Steady::time_point writeBy = Steady::now() + std::chrono::milliseconds(writeTimeoutMs_);
    if (!sendAll(fd, respond(request), writeBy)) return;
    ::shutdown(fd, SHUT_WR);
    // Let the client read the answer before the socket goes away (one second at most).
    const Steady::time_point lingerBy = Steady::now() + std::chrono::seconds(1);
    for (;;) {
        // Input is read and thrown away, because closing a socket with unread data can reset the
        // connection and lose the answer. Waiting ends when the client closes or stays silent for
        // 200 ms.
        pollfd p{fd, POLLIN, 0};
        const int left = msLeft(lingerBy);
        if (left == 0 || ::poll(&p, 1, std::min(left, 200)) <= 0) break;
        if (::recv(fd, buf, sizeof buf, 0) <= 0) break;
    }
}

std::string VendorServer::resolve(const std::string &urlPath) const {
    std::string decoded;
    // Decoding comes before the split into segments, so "%2e%2e" is seen as ".." and "%2f" acts as
    // a separator.
    if (urlPath.empty() || urlPath[0] != '/' || !percentDecode(urlPath, decoded)) return {};
    std::string rel;
    size_t start = 1;
    while (start <= decoded.size()) {
        size_t end = decoded.find('/', start);
        if (end == std::string::npos) end = decoded.size();
        std::string seg = decoded.substr(start, end - start);
        start = end + 1;
        // Empty and "." segments are dropped: "/a//./b/" becomes "/a/b".
        if (seg.empty() || seg == ".") continue;
        if (seg == ".." || seg.find('\0') != std::string::npos || seg.find('\\') != std::string::npos)
            return {};
        rel += "/" + seg;
    }
    if (rel.empty()) return {};
    char real[PATH_MAX];
    std::string candidate = realRoot_ + rel;
    if (!::realpath(candidate.c_str(), real)) return {};
    std::string resolved = real;
    // The slash after the root matters: with root /srv/www, the path /srv/www2/x would pass a bare
    // prefix comparison.
    if (resolved.compare(0, realRoot_.size() + 1, realRoot_ + "/") != 0) return {};
    struct stat st {};
    if (::stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return resolved;
}

std::string VendorServer::respond(const std::string &request) {
    size_t lineEnd = request.find("\r\n");
    std::string line = request.substr(0, lineEnd);
    size_t sp1 = line.find(' ');
    size_t sp2 = sp1 == std::string::npos ? std::string::npos : line.find(' ', sp1 + 1);
    if (sp2 == std::string::npos || line.compare(sp2 + 1, 7, "HTTP/1.") != 0)
        return status(400, "Bad Request", page(400, "Bad Request"), false);
    std::string method = line.substr(0, sp1);
    std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(method + " " + target);
        heads_.push_back(request.substr(0, request.find("\r\n\r\n")));
    }
    bool head = method == "HEAD";
    if (!head && method != "GET")
        return status(405, "Method Not Allowed", page(405, "Method Not Allowed"), false,
                      "Allow: GET, HEAD\r\n");
    // Query and fragment are cut off, but the path is not decoded here. The per-path settings
    // therefore match the spelling the client sent.
    std::string urlPath = target.substr(0, target.find_first_of("?#"));
    if (!head) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto fail = failGets_.find(urlPath);
        if (fail != failGets_.end() && fail->second > 0) {
            // Looked up and counted down under one lock, so parallel GETs receive exactly the
            // requested number of failures. HEAD requests use none up.
            --fail->second;
            return status(503, "Service Unavailable", page(503, "Service Unavailable"), false);
        }
    }
    std::string file = resolve(urlPath);
    std::string body;
    if (file.empty() || !readFile(file, body)) return status(404, "Not Found", page(404, "Not Found"), head);
    bool noLength;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        noLength = noLength_.count(urlPath) != 0;
    }
    std::string r =
        "HTTP/1.1 200 OK\r\nServer: korvex-vendor-server\r\nContent-Type: application/octet-stream\r\n";
    if (!noLength) r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    r += "Cache-Control: no-cache\r\nConnection: close\r\n\r\n";
    if (!head) r += body;
    return r;
}

}  // namespace tools
