// Download_File against the loopback vendor server: sizes and blocks, the download window, a
// server without Content-Length, error pages, an unreachable server and hostile file names; and
// against servers that misbehave: one that never answers, one whose body never ends, one that
// trickles, with the deadline, the size limit and the user's "Abbrechen".
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "catalogue_support.h"

namespace {

using wbtest::readFile;
using wbtest::writeFile;

// Drives Downloader::Download_File over real loopback connections and checks its result, the
// stored file and the exact calls made to the download window. The fixture's VendorServer serves
// well-behaved files from a temporary folder; BreakingServer and BadServer answer on raw sockets
// from their own thread where a transfer has to go wrong. A download first asks for the size with
// HEAD and then fetches with GET, so these servers must answer both. The rule running through the
// tests is that the target file holds either the complete body or, after a failed transfer,
// nothing.
class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(site.path() + "files");
        server = std::make_unique<tools::VendorServer>(site.path() + "files");
        ASSERT_TRUE(server->start());
    }
    std::string url(const std::string &name) const { return server->baseUrl() + "/" + name; }

    wbtest::ProgramEnv env;
    wbtest::TempProgramDir site{false};
    // Created in SetUp, once the folder it serves exists. Declared after site, so it is destroyed
    // before the folder is removed.
    std::unique_ptr<tools::VendorServer> server;
};

// Makes content in which a lost, repeated or swapped block shows. With i * 131 alone the bytes
// would repeat every 256, and all blocks of 4096 would be equal; i / 7 shifts each byte by 73 or
// 74 against the one 4096 places earlier.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 131 + i / 7) & 0xFF);
    return s;
}

TEST_F(DownloadTest, SizesBlocksAndWindow) {
    // The sizes lie around the block limit of 4096: empty, one byte, one below, exact, one above,
    // and many blocks.
    for (size_t size : {size_t(0), size_t(1), size_t(4095), size_t(4096), size_t(4097), size_t(100000)}) {
        SCOPED_TRACE(size);
        std::string name = "f" + std::to_string(size) + ".bin";
        std::string content = pattern(size);
        writeFile(site.path() + "files/" + name, content);
        env.window.calls.clear();
        env.pumped = 0;
        server->clearRequests();

        auto r = env.downloader.Download_File(url(name), env.path("Temp/"), false);
        EXPECT_TRUE(r.written);
        EXPECT_TRUE(r.complete) << r.error;
        EXPECT_EQ(r.httpStatus, 200);
        EXPECT_EQ(r.size, int64_t(size));
        EXPECT_EQ(r.received, int64_t(size));
        EXPECT_EQ(readFile(env.path("Temp/" + name)), content);

        // Rounds up to whole blocks: 4096 bytes give 1, 4097 give 2, and an empty file gives 0.
        size_t blocks = (size + 4095) / 4096;
        const auto &c = env.window.calls;
        ASSERT_GE(c.size(), 3u);
        EXPECT_EQ(c.front(), "open Download:|" + env.path("Temp/") + "|shown");
        EXPECT_EQ(c[1], "cancel on");  // "Abbrechen" works while the transfer runs
        EXPECT_EQ(c[2], "size Filesize: " + std::to_string(size));
        EXPECT_EQ(c[3], "range " + std::to_string(size));
        EXPECT_EQ(env.window.count("received "), blocks);
        EXPECT_GE(env.pumped, int(blocks));  // a message pump between blocks, and while waiting
        // The closing calls are counted from the end, because the number of block reports varies.
        // Each block reports its bytes and then the progress, so those two stand just before the
        // three calls that finish the window. An empty file has no block reports.
        if (blocks > 0) {
            EXPECT_EQ(c[c.size() - 4], "progress " + std::to_string(size));
            EXPECT_EQ(c[c.size() - 5], "received Received Bytes: " + std::to_string(size));
        }
        EXPECT_EQ(c[c.size() - 3], "cancel off");
        EXPECT_EQ(c[c.size() - 2], "progress 0");
        EXPECT_EQ(c.back(), "close");
        // The size comes from a HEAD request, then the transfer bypasses caches.
        auto req = server->requests();
        ASSERT_EQ(req.size(), 2u);
        EXPECT_EQ(req[0], "HEAD /" + name);
        EXPECT_EQ(req[1], "GET /" + name);
        EXPECT_NE(server->requestHeads()[1].find("Cache-Control: no-cache"), std::string::npos);
        EXPECT_EQ(server->requestHeads()[1].find("User-Agent"), std::string::npos);
    }
}

TEST_F(DownloadTest, BlocksOf4096Bytes) {
    writeFile(site.path() + "files/big.bin", pattern(3 * 4096 + 10));
    env.downloader.Download_File(url("big.bin"), env.path("Temp/"), true);
    std::vector<std::string> received;
    for (const auto &c : env.window.calls)
        if (c.rfind("received ", 0) == 0) received.push_back(c);
    // The numbers are running totals and not block sizes; the last block adds just the 10
    // remaining bytes.
    EXPECT_EQ(received,
              (std::vector<std::string>{"received Received Bytes: 4096", "received Received Bytes: 8192",
                                        "received Received Bytes: 12288", "received Received Bytes: 12298"}));
    EXPECT_EQ(env.window.calls.front(), "open Download:|" + env.path("Temp/") + "|hidden");
}

TEST_F(DownloadTest, ServerWithoutContentLength) {
    std::string content = pattern(10000);
    writeFile(site.path() + "files/nolen.bin", content);
    server->suppressContentLength("/nolen.bin");
    auto r = env.downloader.Download_File(url("nolen.bin"), env.path("Temp/"), false);
    EXPECT_TRUE(r.complete) << r.error;
    // Without a length the size stays 0, yet the transfer counts as complete when the server
    // closes the connection.
    EXPECT_EQ(r.size, 0);
    EXPECT_EQ(readFile(env.path("Temp/nolen.bin")), content);
    EXPECT_EQ(env.window.calls[2], "size Filesize: 0");
    // The progress bar stays at 0 while the received bytes count up.
    EXPECT_EQ(env.window.count("progress "), 1u);
    EXPECT_EQ(env.window.calls[env.window.calls.size() - 2], "progress 0");
    // 10000 bytes arrive as blocks of 4096, 4096 and 1808. As no progress calls follow them, the
    // last received line stands fourth from the end.
    EXPECT_EQ(env.window.count("received "), 3u);
    EXPECT_EQ(env.window.calls[env.window.calls.size() - 4], "received Received Bytes: 10000");
}

TEST_F(DownloadTest, ErrorPageIsStoredLikeData) {
    auto r = env.downloader.Download_File(url("missing.dat"), env.path("Temp/"), false);
    // An error page still counts as written, with the server's page as its content. Callers
    // therefore have to look at httpStatus or at the content; the page lacks the "KSQ #V" start
    // that they check for.
    EXPECT_TRUE(r.written);
    EXPECT_EQ(r.httpStatus, 404);
    EXPECT_EQ(r.size, 0);
    std::string stored = readFile(env.path("Temp/missing.dat"));
    EXPECT_NE(stored.find("404"), std::string::npos);
    EXPECT_NE(stored.substr(0, 6), "KSQ #V");
}

TEST_F(DownloadTest, UnreachableServerLeavesAnEmptyFile) {
    // Old content must not survive a failed download, or a caller would take the stale index for a
    // fresh one.
    writeFile(env.path("Temp/KSQ_index.dat"), "old content");
    auto r = env.downloader.Download_File(wbtest::unreachableBaseUrl() + "/KORVEX/KSQ/KSQ_index.dat",
                                          env.path("Temp/"), true);
    // written means that the target file was created, not that data arrived. complete tells
    // whether the transfer succeeded.
    EXPECT_TRUE(r.written);
    EXPECT_FALSE(r.complete);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(r.httpStatus, 0);
    EXPECT_EQ(readFile(env.path("Temp/KSQ_index.dat")), "");
    EXPECT_EQ(env.window.calls.back(), "close");
}

TEST_F(DownloadTest, TargetFolderWithoutTrailingSlash) {
    writeFile(site.path() + "files/a.txt", "abc");
    // The folder is passed without its slash, so the downloader has to add one; otherwise the file
    // would be named Tempa.txt beside the folder.
    auto r = env.downloader.Download_File(url("a.txt"), env.dir.path() + "Temp", false);
    EXPECT_EQ(r.path, env.path("Temp/a.txt"));
    EXPECT_EQ(readFile(env.path("Temp/a.txt")), "abc");
}

TEST_F(DownloadTest, TitleIsTheCallersChoice) {
    writeFile(site.path() + "files/a.txt", "abc");
    env.downloader.setTitle("Lade Photonendatenbank-Verzeichnis...");
    env.downloader.Download_File(url("a.txt"), env.path("Temp/"), false);
    EXPECT_EQ(env.window.calls.front(),
              "open Lade Photonendatenbank-Verzeichnis...|" + env.path("Temp/") + "|shown");
}

TEST_F(DownloadTest, HostileFileNamesNeverLeaveTheFolder) {
    std::string base = server->baseUrl();
    // Each entry offers no usable file name or no plain http address: dot names, empty names,
    // backslashes, a drive prefix, a query, a control character, other schemes, an upper-case
    // HTTP, no scheme at all, and a name of 300 characters.
    const std::string urls[] = {
        base + "/x/..",
        base + "/x/.",
        base + "/",
        base + "/dir/",
        base + "/a\\..\\..\\evil",
        base + "/C:evil",
        base + "/evil?x=/",
        base + "/ev\til",
        "http://127.0.0.1",
        "ftp://127.0.0.1/evil",
        "file:///etc/passwd",
        "HTTP://127.0.0.1/evil",
        "/etc/passwd",
        "",
        base + "/" + std::string(300, 'a'),
    };
    for (const auto &u : urls) {
        auto r = env.downloader.Download_File(u, env.path("Temp/"), false);
        EXPECT_FALSE(r.written) << u;
        EXPECT_FALSE(r.error.empty()) << u;
    }
    // The refusal comes before any work: no request was sent, the window was not opened, and no
    // file was made.
    EXPECT_TRUE(server->requests().empty());
    EXPECT_TRUE(env.window.calls.empty());
    EXPECT_TRUE(std::filesystem::is_empty(env.path("Temp/")));
    EXPECT_FALSE(wbtest::exists(env.path("evil")));
}

// A server that announces more bytes than it sends and then drops the connection.
class BreakingServer {
public:
    // The port in addr is 0, so the system picks a free one and getsockname writes it back into
    // addr. Listening starts before the thread does, so a client that connects at once waits in
    // the queue and is not refused.
    BreakingServer(std::string body, size_t announced) : body_(std::move(body)), announced_(announced) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len);
        ::listen(fd_, 4);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] {
            // The HEAD request, then the transfer.
            for (int k = 0; k < 2; ++k) {
                // Waits for a client; an error here means the destructor has shut the socket down,
                // and the thread ends.
                int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0) return;
                std::string req;
                char buf[1024];
                ssize_t n;
                // Collects the request up to the blank line that ends its header, or until the
                // client closes.
                while (req.find("\r\n\r\n") == std::string::npos && (n = ::recv(c, buf, sizeof buf, 0)) > 0)
                    req.append(buf, size_t(n));
                std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(announced_) +
                                     "\r\nConnection: close\r\n\r\n";
                // HEAD gets the header alone. GET also gets the body, which is shorter than the
                // announced length when the connection closes.
                if (req.rfind("GET", 0) == 0) answer += body_;
                ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
                ::close(c);
            }
        });
    }
    // The shutdown wakes a thread still waiting in accept, which on Linux then returns an error.
    // Without it, join would wait forever if a test made fewer than two requests.
    ~BreakingServer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::string url(const std::string &name) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/KORVEX/KSQ/" + name;
    }

private:
    std::string body_;
    size_t announced_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST_F(DownloadTest, BrokenOffTransferLeavesAnEmptyFile) {
    // The start of a group file: its header would pass every content check.
    std::string part = "KSQ #V2.25#1800000000\r\n" + std::string(4200, 'Q') + "\r\n";
    // The part is 4225 bytes long and 9225 are announced. A full block of 4096 therefore arrives
    // before the break, so there is something that must be discarded.
    BreakingServer breaking(part, part.size() + 5000);
    writeFile(env.path("Temp/107.psd"), "old content");
    auto r = env.downloader.Download_File(breaking.url("107.psd"), env.path("Temp/"), false);
    EXPECT_TRUE(r.written);
    EXPECT_FALSE(r.complete);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(r.size, int64_t(part.size() + 5000));
    // Nothing of the cut-off body stays behind: the callers see what an unreachable server gives.
    EXPECT_EQ(readFile(env.path("Temp/107.psd")), "");
    EXPECT_EQ(env.window.calls.back(), "close");
}

// A server that misbehaves in one way for every request on its port.
class BadServer {
public:
    enum Mode {
        Silent,    // reads the request and never answers
        Endless,   // no Content-Length, then a body that never ends
        Trickle,   // announces 1 MB, then one byte every 50 ms
        Oversize,  // states 1000 bytes in its HEAD answer, then sends 100000 without a length
    };
    // Listens on a port chosen by the system, as BreakingServer does, but the thread serves any
    // number of connections until the destructor stops it.
    explicit BadServer(Mode mode) : mode_(mode) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len);
        ::listen(fd_, 8);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters: the flag ends the loops in serve, join waits for the thread, and only
    // then is the socket closed, because the thread uses it until its end.
    ~BadServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::string url(const std::string &name) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/KORVEX/KSQ/" + name;
    }
    // How much body the server has handed to the system, which can be more than the client has
    // read.
    int64_t bodyBytesSent() const { return sent_; }

private:
    // Waits at most ms milliseconds for input. A closed connection also counts as readable, so the
    // accept or recv that follows reports the end and does not block.
    bool readable(int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }
    // Handles one connection after the other. The waits for input last 20 ms at a time, so that
    // stop_ is noticed soon even when no client comes or a client stays silent.
    void serve() {
        while (!stop_) {
            if (!readable(fd_, 20)) continue;
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            std::string req;
            char buf[1024];
            while (!stop_ && req.find("\r\n\r\n") == std::string::npos) {
                if (!readable(c, 20)) continue;
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                req.append(buf, size_t(n));
            }
            const bool head = req.rfind("HEAD", 0) == 0;
            // Reports whether all bytes went out. MSG_NOSIGNAL turns a connection closed by the
            // client into an ordinary error; otherwise the signal SIGPIPE would end the test
            // program.
            auto send = [&](const std::string &bytes) {
                return ::send(c, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
            };
            if (mode_ == Silent) {
                // Holds the connection until the client gives up.
                while (!stop_) {
                    // Whatever else the client sends is thrown away; a result of 0 or less means
                    // that it has closed the connection.
                    if (readable(c, 20) && ::recv(c, buf, sizeof buf, 0) <= 0) break;
                }
            } else if (mode_ == Endless || mode_ == Oversize) {
                // Just the HEAD answer of Oversize states a length. The answers to GET have none,
                // so the client cannot tell from the header how much will come.
                send(std::string("HTTP/1.1 200 OK\r\n") +
                     (mode_ == Oversize && head ? "Content-Length: 1000\r\n" : "") +
                     "Connection: close\r\n\r\n");
                const std::string chunk(4096, 'E');
                // Oversize checks its bound before each chunk, so it sends 25 chunks, or 102400
                // bytes, and not exactly 100000. Endless goes on until sending fails or the server
                // is stopped.
                for (int64_t n = 0; !head && !stop_ && (mode_ == Endless || n < 100000); n += 4096) {
                    if (!send(chunk)) break;
                    sent_ += 4096;
                }
            } else {
                send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\n");
                // At one byte every 50 ms the announced million would take almost 14 hours, so the
                // client has to end it. The sending fails once the client has closed.
                while (!head && !stop_ && send("T")) {
                    ++sent_;
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            }
            ::close(c);
        }
    }
    Mode mode_;
    int fd_ = -1;
    int port_ = 0;
    // Atomic, like sent_, because the test's thread and the server's thread both use it.
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> sent_{0};
    std::thread thread_;
};

// Each misbehaving server ends in a failed download with its own German message, shown to the
// user and logged; the file that was there before is left empty, never with a part of the body.
TEST_F(DownloadTest, DeadlineAndSizeLimitEndMisbehavingServers) {
    // Small limits keep the test short. They also appear in the expected messages, as 1 second and
    // 65536 bytes, so both have to be changed together.
    wb::DownloadLimits limits;
    limits.deadlineSeconds = 1;
    limits.maxFileSize = 64 * 1024;
    env.downloader.setLimits(limits);
    std::vector<std::string> shown;
    env.downloader.setNotify([&](const std::string &title, const std::string &text) {
        EXPECT_EQ(title, "Download abgebrochen!");
        shown.push_back(text);
    });
    std::vector<std::string> logged;
    env.downloader.setLog([&](const std::string &line) { logged.push_back(line); });
    const std::string late =
        "Der Download von 107.psd wurde abgebrochen: Der Server hat die Datei nicht innerhalb "
        "von 1 Sekunden geliefert.";
    const std::string big =
        "Der Download von 107.psd wurde abgebrochen: Die Datei ist größer als die erlaubten 65536 Bytes.";
    struct Case {
        BadServer::Mode mode;
        std::string message;
        bool timedOut, tooLarge;
    } cases[] = {
        {BadServer::Silent, late, true, false},
        {BadServer::Trickle, late, true, false},
        {BadServer::Endless, big, false, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.mode));
        shown.clear();
        logged.clear();
        env.pumped = 0;
        // The old file has a valid group header, so it would pass for a good download if it were
        // left in place.
        writeFile(env.path("Temp/107.psd"), "KSQ #V2.25#1700000000\r\nalter Inhalt\r\n");
        BadServer bad(k.mode);
        const auto started = std::chrono::steady_clock::now();
        auto r = env.downloader.Download_File(bad.url("107.psd"), env.path("Temp/"), false);
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_FALSE(r.complete);
        EXPECT_EQ(r.timedOut, k.timedOut);
        EXPECT_EQ(r.tooLarge, k.tooLarge);
        EXPECT_EQ(r.error, k.message);
        EXPECT_EQ(shown, std::vector<std::string>{k.message});
        // The log line names the full address, while the message for the user names just the file.
        EXPECT_EQ(logged, std::vector<std::string>{"# Download von {" + bad.url("107.psd") +
                                                   "} fehlgeschlagen: " + k.message});
        EXPECT_EQ(readFile(env.path("Temp/107.psd")), "");
        // The partial data must not stay behind under the .part name either.
        EXPECT_FALSE(wbtest::exists(env.path("Temp/107.psd.part")));
        EXPECT_EQ(env.window.calls.back(), "close");
        if (k.tooLarge) {
            EXPECT_LE(r.received, limits.maxFileSize);
            // The bound is far above the limit of 64 KB because the server also counts bytes that
            // are still in the socket buffers and that the client never reads.
            EXPECT_LT(bad.bodyBytesSent(), 4 * 1024 * 1024);  // stopped soon after the limit
        } else {
            // Waiting for the server, the window's messages were processed all along (every 50 ms;
            // a loose bound, whatever the machine's load).
            EXPECT_GE(took, std::chrono::milliseconds(900));
            EXPECT_GE(env.pumped, 5);
        }
    }
}

// An update may not grow beyond the size its server states.
TEST_F(DownloadTest, AnUpdateStopsAtItsStatedSize) {
    BadServer bad(BadServer::Oversize);
    // For an update the 1000 bytes from the HEAD answer become the limit, although the GET answer
    // states no length.
    auto r = env.downloader.Download_File(bad.url("SetupKORVEX.exe"), env.path("Temp/"), false,
                                          wb::DownloadKind::Update);
    EXPECT_EQ(r.size, 1000);
    EXPECT_FALSE(r.complete);
    EXPECT_TRUE(r.tooLarge);
    EXPECT_EQ(r.error,
              "Der Download von SetupKORVEX.exe wurde abgebrochen: Die Datei ist größer als die erlaubten "
              "1000 Bytes.");
    EXPECT_EQ(readFile(env.path("Temp/SetupKORVEX.exe")), "");
    // The same body as a plain file is within its limit.
    BadServer again(BadServer::Oversize);
    // As a plain file the stated size is no limit, and the longer body is accepted as complete.
    r = env.downloader.Download_File(again.url("SetupKORVEX.exe"), env.path("Temp/"), false);
    EXPECT_TRUE(r.complete) << r.error;
    EXPECT_EQ(r.received, 25 * 4096);  // the chunks of 4096 bytes up to 100000
}

// "Abbrechen" is enabled during the transfer; a click ends it, and the file is left empty.
TEST_F(DownloadTest, CancelEndsTheTransfer) {
    BadServer bad(BadServer::Trickle);
    // Has to be set before the call, because Download_File returns only when the transfer is over.
    env.window.cancelAfter = 10;
    writeFile(env.path("Temp/107.psd"), "alt");
    auto r = env.downloader.Download_File(bad.url("107.psd"), env.path("Temp/"), false);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.complete);
    // A cancelled download has its own short message, without the reason that a deadline or size
    // limit adds.
    EXPECT_EQ(r.error, "Der Download von 107.psd wurde abgebrochen.");
    EXPECT_EQ(readFile(env.path("Temp/107.psd")), "");
    EXPECT_EQ(env.window.count("cancel on"), 1u);
    // The button is also switched off again on this path, once for the one time it was switched
    // on.
    EXPECT_EQ(env.window.count("cancel off"), 1u);
    EXPECT_EQ(env.window.calls.back(), "close");
}

// An empty result means that the name is refused. Percent escapes stay as they are, so
// "Ruhe%20Tief.kwp" is also the name on disk. Names ending in a dot or space are refused, since
// Windows drops such endings and would open another name; a leading dot is allowed.
TEST(DownloadName, LastPathSegment) {
    EXPECT_EQ(wb::Downloader::targetFileName("http://127.0.0.1:8080/KORVEX/KSQ/KSQ_index.dat"),
              "KSQ_index.dat");
    EXPECT_EQ(wb::Downloader::targetFileName("http://vendor/download/SetupKORVEX.exe"), "SetupKORVEX.exe");
    EXPECT_EQ(wb::Downloader::targetFileName("http://vendor/NFW/Ruhe%20Tief.kwp"), "Ruhe%20Tief.kwp");
    EXPECT_EQ(wb::Downloader::targetFileName("http://vendor/..."), "");
    EXPECT_EQ(wb::Downloader::targetFileName("http://vendor/evil. "), "");
    EXPECT_EQ(wb::Downloader::targetFileName("http://vendor/.hidden"), ".hidden");
    EXPECT_EQ(wb::Downloader::targetFileName("http://vendor/a/.."), "");
}

}  // namespace
