#pragma once
// Helpers of the catalogue and update tests: recorded message boxes and log lines, the services
// over a temporary program directory, and a sample vendor site served on the loopback interface.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/download.h"
#include "core/services.h"
#include "sample_site/sample_site.h"
#include "test_support.h"
#include "vendor_server/vendor_server.h"

namespace wbtest {

struct Shown {
    std::string title, text;
    wb::MsgIcon icon;
    bool question;
};

// Message boxes: every box is recorded; Yes/No questions take their answers from a queue (No
// when it is empty).
class RecordingMessages final : public wb::UserMessages {
public:
    void message(const std::string &title, const std::string &text, wb::MsgIcon icon) override {
        shown.push_back({title, text, icon, false});
    }
    bool askYesNo(const std::string &title, const std::string &text, wb::MsgIcon icon) override {
        shown.push_back({title, text, icon, true});
        if (answers.empty()) return false;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
    std::vector<Shown> shown;
    std::deque<bool> answers;
};

// The download window: every call as a line ("open Download:|/dir/|hidden", "size Filesize: 10",
// "received Received Bytes: 10", "range 10", "progress 10", "close").
class RecordingWindow final : public wb::DownloadWindow {
public:
    void open(const std::string &title, const std::string &folder, bool hidden) override {
        calls.push_back("open " + title + "|" + folder + "|" + (hidden ? "hidden" : "shown"));
    }
    void setSizeText(const std::string &t) override { calls.push_back("size " + t); }
    void setReceivedText(const std::string &t) override { calls.push_back("received " + t); }
    void setProgressRange(int64_t max) override { calls.push_back("range " + std::to_string(max)); }
    void setProgress(int64_t v) override { calls.push_back("progress " + std::to_string(v)); }
    void close() override { calls.push_back("close"); }
    void setCancelEnabled(bool on) override { calls.push_back(on ? "cancel on" : "cancel off"); }
    // The user clicks "Abbrechen" at the cancelAfter-th look (never when negative).
    bool cancelRequested() override { return cancelAfter >= 0 && ++looks >= cancelAfter; }
    int cancelAfter = -1;
    int looks = 0;

    size_t count(const std::string &prefix) const {
        size_t n = 0;
        for (const auto &c : calls) n += c.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    std::vector<std::string> calls;
};

// A program directory with its services, message recorder, log and a downloader.
struct ProgramEnv {
    ProgramEnv() {
        services.programDir = dir.path();
        services.clock = &clock;
        services.messages = &messages;
        services.log = [this](const std::string &line) { log.push_back(line); };
    }
    std::string path(const std::string &rel) const { return dir.path() + rel; }

    ManualClock clock{1800000000};
    TempProgramDir dir;
    RecordingMessages messages;
    std::vector<std::string> log;
    wb::Services services;
    RecordingWindow window;
    int pumped = 0;
    wb::Downloader downloader{clock, &window, [this] {
                                  ++pumped;
                                  return false;
                              }};
};

// A generated vendor site in a temporary folder, served on 127.0.0.1.
class SampleServer {
public:
    explicit SampleServer(const tools::SampleSiteOptions &options = {}) : options_(options) {
        root_ = site_.path() + "site";
        tools::writeSampleSite(root_, options_);
        server_ = std::make_unique<tools::VendorServer>(root_);
        server_->start();
    }
    std::string baseUrl() const { return server_->baseUrl(); }
    tools::VendorServer &server() { return *server_; }
    // The file at a server path ("/KORVEX/KSQ/KSQ_index.dat").
    std::string file(const std::string &serverPath) const { return root_ + serverPath; }
    const tools::SampleSiteOptions &options() const { return options_; }

private:
    tools::SampleSiteOptions options_;
    TempProgramDir site_{false};
    std::string root_;
    std::unique_ptr<tools::VendorServer> server_;
};

// A URL on 127.0.0.1 where nothing listens: a port the system just handed out and took back.
inline std::string unreachableBaseUrl() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
}

}  // namespace wbtest
