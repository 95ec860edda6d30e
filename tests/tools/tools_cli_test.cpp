// The two programs as the demo and a developer run them: the server announces its port, serves,
// honours --no-length and ends on SIGTERM; the generator writes the library's bytes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/clock.h"
#include "sample_site/sample_site.h"

namespace fs = std::filesystem;

namespace {

// Runs the two command-line programs as child processes and checks them from outside, by exit
// codes, files and raw HTTP over loopback. spawn starts a program, waitExit turns its end into one
// number, slurp reads a file back, and httpGet queries the running server. The fixture supplies an
// empty scratch folder for what the programs write or serve. The server test has to wait for the
// port file before it can connect, as it learns the port only from there.
std::string slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// execv wants writable C strings and a null pointer at the end, hence the by-value args. A failed
// exec leaves through _exit, so the copy of the test process does not run on.
pid_t spawn(std::vector<std::string> args) {
    pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char *> argv;
        for (auto &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// -1 means the child did not exit by itself, for example because a signal killed it; real exit
// codes are never negative.
int waitExit(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads until the server closes the connection, so it needs no Content-Length. A failed connect
// gives "".
std::string httpGet(uint16_t port, const std::string &path) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
        std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        ::send(fd, req.data(), req.size(), 0);
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, size_t(n));
    }
    ::close(fd);
    return answer;
}

class ToolsCli : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("korvex-tools-cli-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(ToolsCli, GeneratorWritesTheLibrarysBytes) {
    fs::path out = dir_ / "site";
    // These arguments and the fields of o must describe the same site for the bytes to match.
    pid_t pid = spawn({KORVEX_SAMPLE_SITE_EXE, "--out", out.string(), "--seed", "7", "--sequences", "90",
                       "--server-version", "V2.3", "--index-only"});
    ASSERT_EQ(waitExit(pid), 0);
    tools::SampleSiteOptions o;
    o.seed = 7;
    o.sequences = 90;
    o.serverProgramVersion = "V2.3";
    EXPECT_EQ(slurp(out / "KORVEX/KSQ/KSQ_index.dat"), tools::catalogueIndexBytes(tools::makeCatalogue(o)));
    EXPECT_EQ(slurp(out / "KORVEX/KORVEX_updi.dat"), tools::updateInfoBytes(o));
    EXPECT_FALSE(fs::exists(out / "KORVEX/KSQ/101.psd"));
    EXPECT_EQ(waitExit(spawn({KORVEX_SAMPLE_SITE_EXE, "--bogus"})), 2);
}

TEST_F(ToolsCli, ServerAnnouncesItsPortAndEndsOnSigterm) {
    fs::create_directories(dir_ / "root/KORVEX");
    std::ofstream(dir_ / "root/KORVEX/a.dat", std::ios::binary) << "hello";
    fs::path portFile = dir_ / "port";
    pid_t pid = spawn({KORVEX_VENDOR_SERVER_EXE, "--root", (dir_ / "root").string(), "--port-file",
                       portFile.string(), "--no-length", "/KORVEX/a.dat"});
    for (int i = 0; i < 500 && !fs::exists(portFile); ++i) common::systemClock().sleepMs(10);
    ASSERT_TRUE(fs::exists(portFile));
    int port = std::stoi(slurp(portFile));
    ASSERT_GT(port, 0);
    std::string answer = httpGet(uint16_t(port), "/KORVEX/a.dat");
    EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_EQ(answer.find("Content-Length"), std::string::npos);
    EXPECT_EQ(answer.substr(answer.size() - 5), "hello");
    // The port file really exists one level above the root, so the 404 is a refusal and not just a
    // missing file.
    EXPECT_EQ(httpGet(uint16_t(port), "/../port").substr(0, 12), "HTTP/1.1 404");
    ::kill(pid, SIGTERM);
    // An exit code of 0 shows that the server caught the signal; dying from it would give -1.
    EXPECT_EQ(waitExit(pid), 0);
}

}  // namespace
