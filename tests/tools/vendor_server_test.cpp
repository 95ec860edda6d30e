// The loopback vendor server: answers to raw requests, the root it never leaves, and one real
// exchange over a socket.
#include "vendor_server/vendor_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Builds a small site in a temporary directory and puts a server on its root folder. Most tests
// hand raw request text to respond() and need no socket; the last ones connect to the port.
class VendorServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep test runs that happen at the same time out of each other's
        // directories.
        base_ = fs::temp_directory_path() / ("korvex-vs-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base_);
        fs::create_directories(base_ / "root/KORVEX/KSQ");
        put(base_ / "root/KORVEX/KSQ/KSQ_index.dat", "KSQ #V2.25#100\r\n");
        // Lies beside the root. The two links below lead to it from inside, one through a
        // directory and one directly, so the tests can tell whether the server resolves links
        // before it decides.
        put(base_ / "secret.txt", "outside the root");
        fs::create_directory_symlink(base_, base_ / "root/escape");
        fs::create_symlink(base_ / "secret.txt", base_ / "root/link.txt");
        server_ = std::make_unique<tools::VendorServer>((base_ / "root").string());
        ASSERT_TRUE(server_->start());
    }
    // The server is stopped before the files it serves are removed.
    void TearDown() override {
        server_.reset();
        fs::remove_all(base_);
    }
    static void put(const fs::path &p, const std::string &bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // Passes a minimal request straight to respond(), so the answer comes back as one string
    // without a connection.
    std::string get(const std::string &target, const std::string &method = "GET") {
        return server_->respond(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }

    fs::path base_;
    std::unique_ptr<tools::VendorServer> server_;
};

std::string statusLine(const std::string &response) {
    // Without a line end, find returns npos and the whole text is returned.
    return response.substr(0, response.find("\r\n"));
}

std::string body(const std::string &response) {
    // The body starts after the first empty line. A response without one gives an empty string,
    // the same as a response with an empty body.
    size_t p = response.find("\r\n\r\n");
    return p == std::string::npos ? "" : response.substr(p + 4);
}

TEST_F(VendorServerTest, GetServesTheFileWithItsLength) {
    std::string r = get("/KORVEX/KSQ/KSQ_index.dat");
    EXPECT_EQ(statusLine(r), "HTTP/1.1 200 OK");
    // The 14 visible characters plus CR and LF make 16; the file is served byte for byte.
    EXPECT_NE(r.find("Content-Length: 16\r\n"), std::string::npos);
    EXPECT_EQ(body(r), "KSQ #V2.25#100\r\n");
}

TEST_F(VendorServerTest, HeadGivesTheLengthWithoutBody) {
    std::string r = get("/KORVEX/KSQ/KSQ_index.dat", "HEAD");
    EXPECT_EQ(statusLine(r), "HTTP/1.1 200 OK");
    EXPECT_NE(r.find("Content-Length: 16\r\n"), std::string::npos);
    EXPECT_EQ(body(r), "");
}

TEST_F(VendorServerTest, SuppressedPathHasNoContentLength) {
    // Affects this one path, for GET and HEAD alike. The content itself is still delivered, so a
    // client can be tested against a download of unknown size.
    server_->suppressContentLength("/KORVEX/KSQ/KSQ_index.dat");
    for (const char *method : {"GET", "HEAD"}) {
        std::string r = get("/KORVEX/KSQ/KSQ_index.dat", method);
        EXPECT_EQ(statusLine(r), "HTTP/1.1 200 OK");
        EXPECT_EQ(r.find("Content-Length"), std::string::npos) << method;
    }
    EXPECT_EQ(body(get("/KORVEX/KSQ/KSQ_index.dat")), "KSQ #V2.25#100\r\n");
}

TEST_F(VendorServerTest, NothingOutsideTheRootAndNoDirectories) {
    // Plain and percent-encoded parent steps, both links, directories, an encoded backslash, a
    // malformed escape, a target without leading slash and an encoded NUL. They share one answer,
    // 404, and the text of the outside file must not appear in it.
    const char *targets[] = {
        "/missing.dat",
        "/../secret.txt",
        "/%2e%2e/secret.txt",
        "/KORVEX/../../secret.txt",
        "/KORVEX/%2E%2E/%2e%2e/secret.txt",
        "/escape/secret.txt",
        "/link.txt",
        "/KORVEX",
        "/KORVEX/KSQ/",
        "/",
        "/KORVEX%5C..%5Csecret.txt",
        "/bad%zz",
        "relative.txt",
        "/KORVEX/KSQ/KSQ_index.dat%00.txt",
    };
    for (const char *t : targets) {
        std::string r = get(t);
        EXPECT_EQ(statusLine(r), "HTTP/1.1 404 Not Found") << t;
        EXPECT_EQ(r.find("outside the root"), std::string::npos) << t;
    }
}

TEST_F(VendorServerTest, QueryAndDotSegmentsInsideTheRootAreServed) {
    // The query is cut off before the file is looked up; a single dot and a doubled slash are
    // folded away.
    EXPECT_EQ(statusLine(get("/KORVEX/KSQ/KSQ_index.dat?x=1")), "HTTP/1.1 200 OK");
    EXPECT_EQ(statusLine(get("/KORVEX/./KSQ//KSQ_index.dat")), "HTTP/1.1 200 OK");
}

TEST_F(VendorServerTest, OtherMethodsAndBadRequests) {
    EXPECT_EQ(statusLine(get("/KORVEX/KSQ/KSQ_index.dat", "POST")), "HTTP/1.1 405 Method Not Allowed");
    // A known method with another method's path gives 405, but a line that does not parse as an
    // HTTP request, or names another protocol, gives 400.
    EXPECT_EQ(statusLine(server_->respond("garbage\r\n\r\n")), "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(statusLine(server_->respond("GET / SPDY/3\r\n\r\n")), "HTTP/1.1 400 Bad Request");
}

TEST_F(VendorServerTest, AnswersOverTheLoopbackSocketAndRecordsRequests) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(server_->port());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    std::string req = "GET /KORVEX/KSQ/KSQ_index.dat HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(::send(fd, req.data(), req.size(), 0), ssize_t(req.size()));
    std::string answer;
    char buf[1024];
    // The loop ends when recv returns 0, so this test relies on the server closing the connection
    // after its answer.
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, size_t(n));
    ::close(fd);
    EXPECT_EQ(statusLine(answer), "HTTP/1.1 200 OK");
    EXPECT_EQ(body(answer), "KSQ #V2.25#100\r\n");
    ASSERT_EQ(server_->requests().size(), 1u);
    EXPECT_EQ(server_->requests()[0], "GET /KORVEX/KSQ/KSQ_index.dat");
    EXPECT_NE(server_->requestHeads()[0].find("Host: x"), std::string::npos);
    EXPECT_EQ(server_->baseUrl(), "http://127.0.0.1:" + std::to_string(server_->port()));
}

// A connected socket to the server; receiving gives up after three seconds.
int connectTo(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    // The descriptor is closed here on failure, so a caller that gets -1 has nothing to clean up.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    // Without this limit a server that keeps a connection open would block the test for good.
    timeval tv{3, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

// Everything the server sends until it closes (or three seconds pass without a byte).
std::string receiveAll(int fd) {
    std::string answer;
    char buf[65536];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, size_t(n));
    return answer;
}

// Clients that send nothing, that send their request a byte at a time, or that never read a large
// answer hold only their own connection, and only until their time limit: the limit counts for the
// whole request or answer, not from the last byte.
TEST_F(VendorServerTest, SlowClientsHoldOnlyTheirOwnConnection) {
    // The server from SetUp is replaced, because the time limits are set before start().
    server_.reset();
    // 32 MiB are meant to exceed what the socket buffers take in, so that sending to a client that
    // does not read comes to a halt.
    put(base_ / "root/big.bin", std::string(32 * 1024 * 1024, 'B'));
    server_ = std::make_unique<tools::VendorServer>((base_ / "root").string());
    server_->setTimeouts(800, 800);
    ASSERT_TRUE(server_->start());
    const uint16_t port = server_->port();
    int idle[3];
    // These connections send nothing at all and are left to run into the read limit of 800 ms.
    for (int &fd : idle) ASSERT_GE(fd = connectTo(port), 0);
    int nonReader = connectTo(port);
    const std::string big = "GET /big.bin HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(::send(nonReader, big.data(), big.size(), 0), ssize_t(big.size()));
    int trickle = connectTo(port);
    ASSERT_GE(trickle, 0);

    // Meanwhile a normal client is served at once.
    const auto started = std::chrono::steady_clock::now();
    int fd = connectTo(port);
    const std::string req = "GET /KORVEX/KSQ/KSQ_index.dat HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(::send(fd, req.data(), req.size(), 0), ssize_t(req.size()));
    EXPECT_EQ(body(receiveAll(fd)), "KSQ #V2.25#100\r\n");
    ::close(fd);
    // Served one after another, the three idle clients alone would cost 3 * 800 ms = 2.4 s before
    // this answer.
    EXPECT_LT(std::chrono::steady_clock::now() - started,
              std::chrono::milliseconds(1500));  // one at a time: 2.4 s and more

    // The trickling client: one byte every 100 ms is cut off at the read limit, without an answer.
    std::string got;
    // The request has 51 bytes, so at 100 ms each it would take about 5 s. A limit counted from
    // the last byte would not strike; one for the whole request ends it after 800 ms.
    for (char ch : req) {
        // MSG_NOSIGNAL turns writing to a closed connection into an error return instead of a
        // SIGPIPE that would end the test program.
        if (::send(trickle, &ch, 1, MSG_NOSIGNAL) != 1) break;
        pollfd p{trickle, POLLIN, 0};
        // The poll is also the pacing: it waits up to 100 ms, and the socket becomes readable
        // early when the server closes it or answers.
        if (::poll(&p, 1, 100) > 0) {
            got = receiveAll(trickle);
            break;
        }
    }
    EXPECT_EQ(got, "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));

    // The client that did not read: the server gave up on it at the write limit.
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    // What the buffers had taken in can still be read, but the transfer must have been broken off
    // before the end of the file.
    EXPECT_LT(receiveAll(nonReader).size(), size_t(32 * 1024 * 1024));
    for (int f : idle) EXPECT_EQ(receiveAll(f), "");  // closed at the read limit, no answer
    for (int f : {idle[0], idle[1], idle[2], nonReader, trickle}) ::close(f);
}

TEST(VendorServerStart, RefusesARootThatIsNoDirectory) {
    // The root is checked when the server starts; constructing it on a missing directory is
    // allowed.
    tools::VendorServer server("/nonexistent/korvex/root");
    EXPECT_FALSE(server.start());
}

}  // namespace
