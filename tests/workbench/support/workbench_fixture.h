#pragma once
// Fixture of the tests that drive the workbench through the GUI layer: one GUI layer per test
// program on a test clock, scripted dialogs, a temporary program directory with the device
// library and the simulated driver, and the loopback vendor server with a generated sample site.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/assembly.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "common/cp1252.h"
#include "core/context.h"
#include "gui/app.h"
#include "gui/dialogs.h"
#include "sample_site/sample_site.h"
#include "test_support.h"
#include "vendor_server/vendor_server.h"

namespace wbtest {

// 15.11.2026 09:00:00 as a date value: after the sample catalogue's date.
inline constexpr int32_t kStartDate = 1794819600;

inline ManualClock &testClock() {
    static ManualClock clock(kStartDate);
    return clock;
}

inline gui::App &testApp() {
    static gui::App *app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new gui::App(testClock(), wb::guiIdentity());
    }();
    return *app;
}

class WorkbenchTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::App &app = testApp();
        app.closeAllWindows();
        app.removeTrayIcon(11);
        app.clearEvents();
        app.setDialogs(&dialogs);
        dialogs.setUnansweredHandler([](const gui::ScriptedDialogs::Asked &a) {
            ADD_FAILURE() << "unexpected dialog: \"" << a.title << "\" / \"" << a.text << "\"";
        });
        testClock().setDate(kStartDate);
    }

    void TearDown() override {
        ctx.reset();
        testApp().closeAllWindows();
        testApp().clearEvents();
        testApp().setDialogs(nullptr);
        testApp().assumeTrayArea(std::nullopt);
        if (server) server->stop();
    }

    // The program directory's library files, as links to the built ones.
    void installLibraries(const std::string &opxFile = "libopx.so", bool withDriver = true) {
        std::filesystem::create_symlink(std::string(KORVEX_BIN_DIR) + "/" + opxFile, dir / "libopx.so");
        if (withDriver)
            std::filesystem::create_symlink(std::string(KORVEX_BIN_DIR) + "/libftd2xx.so",
                                            dir / "libftd2xx.so");
    }

    // A sample site served on a free loopback port; Settings.ini points the program at it.
    void startServer(tools::SampleSiteOptions options = {}) {
        options.sequences = options.sequences ? options.sequences : 60;
        std::string error;
        ASSERT_TRUE(tools::writeSampleSite(site.path(), options, &error)) << error;
        server = std::make_unique<tools::VendorServer>(site.path());
        ASSERT_TRUE(server->start());
        pointSettingsAt(server->baseUrl());
    }

    void pointSettingsAt(const std::string &url) {
        writeFile(dir / "Settings.ini", "[Vendor]\r\nBaseURL = " + url + "\r\n");
    }

    // A URL on which nothing answers.
    static std::string unreachableUrl() { return "http://127.0.0.1:9"; }

    // A context for the program directory, not started yet.
    void prepare() {
        ctx = wb::Create_Program(dir.path(), testClock(), testApp());
        ctx->helpDir = helpDir();
    }
    // The help pages of the build, as the program beside them finds them.
    static std::string helpDir() { return std::string(KORVEX_BIN_DIR) + "/help/"; }

    wb::StartResult start() {
        prepare();
        return wb::Run_Startup(*ctx);
    }

    // Ends a run the way the program does and forgets its context.
    void finish() {
        if (ctx && !ctx->ended) wb::End_Program(*ctx);
        ctx.reset();
        dialogs.clear();
    }

    std::string sysLog() const { return readFile(dir / "Log/Sys.log"); }

    // The texts of the log's lines (UTF-8), without "  @" and the date value; every line must
    // have that ending, except the header and the empty line after it.
    std::vector<std::string> logTexts() const {
        std::vector<std::string> out;
        for (const std::string &raw : crlfLines(sysLog())) {
            if (raw.rfind("KORVEX #", 0) == 0 || raw.empty()) continue;
            size_t at = raw.rfind("  @");
            EXPECT_NE(at, std::string::npos) << raw;
            if (at == std::string::npos) continue;
            std::string date = raw.substr(at + 3);
            EXPECT_FALSE(date.empty());
            EXPECT_EQ(date.find_first_not_of("0123456789-"), std::string::npos) << raw;
            out.push_back(common::cp1252ToUtf8(raw.substr(0, at)));
        }
        return out;
    }

    bool logged(const std::string &text) const {
        for (const std::string &t : logTexts())
            if (t == text) return true;
        return false;
    }

    // The questions and messages asked so far, as "title|text".
    std::vector<std::string> asked() const {
        std::vector<std::string> out;
        for (const auto &a : dialogs.asked()) out.push_back(a.title + "|" + a.text);
        return out;
    }

    bool serverWasAsked(const std::string &requestLine) const {
        for (const std::string &r : server->requests())
            if (r == requestLine) return true;
        return false;
    }

    TempProgramDir dir;
    TempProgramDir site{false};
    gui::ScriptedDialogs dialogs;
    std::unique_ptr<tools::VendorServer> server;
    std::unique_ptr<wb::Context> ctx;
};

// Expects `expected` to appear in `lines` in this order (other lines may lie between).
inline ::testing::AssertionResult inOrder(const std::vector<std::string> &lines,
                                          const std::vector<std::string> &expected) {
    size_t at = 0;
    for (const std::string &e : expected) {
        while (at < lines.size() && lines[at] != e) ++at;
        if (at == lines.size())
            return ::testing::AssertionFailure() << "missing or out of order: \"" << e << "\"";
        ++at;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace wbtest
