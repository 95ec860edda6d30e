// The program with the tty driver beside the library against a KORVEX K10 behind a pty
// (korvex-sim-serve), in real time: a bridge the user may not open is reported with its fix
// (tested with dropped privileges: as root the test runs its check again as "nobody" through
// setpriv), so is a bridge another program holds, and a bridge plugged in while the no-device
// window is open is detected within a second.
#include "devices/serial_ports.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/assembly.h"
#include "app/event_loop.h"
#include "app/windows.h"
#include "common/clock.h"
#include "common/cp1252.h"
#include "core/context.h"
#include "core/ids.h"
#include "core/program.h"
#include "devices/device_manager.h"
#include "gui/app.h"
#include "gui/dialogs.h"
#include "sim_server.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

gui::App &app() {
    static gui::App *a = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new gui::App(common::systemClock(), wb::guiIdentity());
    }();
    return *a;
}

// The program on a program folder that holds the library and the tty driver, bound as at
// start-up; the bridges are below KORVEX_TTY_ROOT.
struct Program {
    gui::ScriptedDialogs dialogs;
    std::unique_ptr<wb::Context> ctx;
    std::string dir;

    explicit Program(const std::string &programDir) : dir(programDir) {
        app().closeAllWindows();
        app().clearEvents();
        app().setDialogs(&dialogs);
        dialogs.setUnansweredHandler([](const gui::ScriptedDialogs::Asked &) {});
        ctx = wb::Create_Program(dir, common::systemClock(), app());
        ctx->vendor = wb::readAppSettings(ctx->programDir);
        ctx->services.vendorBaseUrl = ctx->vendor.vendorBaseUrl;
    }
    ~Program() {
        if (ctx) {
            if (ctx->device.handle != 0) ctx->opx.api().OPX_CloseConnection(ctx->device.handle);
            ctx->directPort.close();
        }
        ctx.reset();
        app().closeAllWindows();
        app().setDialogs(nullptr);
    }
    // Library and driver bound; empty when that worked, else what failed.
    std::string bind() {
        if (ctx->opx.load(dir + "libopx.so") != wb::OpxLibrary::Result::Bound)
            return "libopx.so: " + ctx->opx.loadError();
        const uint8_t v[3] = {wb::kExpectedOpxVersion[0], wb::kExpectedOpxVersion[1],
                              wb::kExpectedOpxVersion[2]};
        if (ctx->opx.api().OPX_Init(0, ctx->opx.moduleHandle(), v) != 1) return "OPX_Init";
        ctx->d2xx.setFile(
            da::D2xxBinding::fileBesideLibrary(reinterpret_cast<const void *>(ctx->opx.api().OPX_Init)));
        if (!ctx->d2xx.bind()) return "libftd2xx.so";
        ctx->directPort.setBinding(&ctx->d2xx);
        return {};
    }
    std::string log() const { return wbtest::readFile(dir + "Log/Sys.log"); }
    // The system log is written in Windows-1252.
    bool logged(const std::string &line) const {
        return log().find(common::utf8ToCp1252(line)) != std::string::npos;
    }
};

// A program folder (writable by everyone, for the check with dropped privileges) with the
// library and the tty driver, and the root of the bridges' fake tree.
struct Folders {
    std::string top, root, program;
    Folders() {
        std::string tmpl = (fs::temp_directory_path() / "korvex-ports-XXXXXX").string();
        top = mkdtemp(tmpl.data());
        chmod(top.c_str(), 0755);
        root = top + "/root";
        program = top + "/program/";
        fs::create_directories(root + "/dev");
        for (const char *d : {"", "PSD", "Log", "Temp", "NFW"}) fs::create_directories(program + d);
        for (auto &e : fs::recursive_directory_iterator(top)) chmod(e.path().c_str(), 0777);
        wbtest::writeFile(program + "Settings.ini", "[Vendor]\r\nBaseURL = http://127.0.0.1:9\r\n");
        chmod((program + "Settings.ini").c_str(), 0666);
        fs::create_symlink(OPX_LIBRARY_FILE, program + "libopx.so");
        fs::create_symlink(TTY_DRIVER_FILE, program + "libftd2xx.so");
        setenv("KORVEX_TTY_ROOT", root.c_str(), 1);
    }
    ~Folders() {
        unsetenv("KORVEX_TTY_ROOT");
        std::error_code ec;
        fs::remove_all(top, ec);
    }
};

// The check of the user's side: detection finds the K10's bridge it may not open and says so.
// Returns the failures, "" when everything held.
std::string checkBlockedBridge(const std::string &programDir) {
    Program p(programDir);
    if (std::string e = p.bind(); !e.empty()) return "binding: " + e;
    const std::vector<wb::BlockedPort> blocked = wb::Find_BlockedPorts(*p.ctx);
    if (blocked.size() != 1 || blocked[0].description != "KORVEX K10") return "no blocked KORVEX K10 found";
    const std::string node = blocked[0].node;
    wb::Detect_Device(*p.ctx);
    std::string failures;
    if (p.ctx->device.connected) failures += "connected; ";
    const auto &asked = p.dialogs.asked();
    if (asked.size() != 1) return failures + std::to_string(asked.size()) + " dialogs";
    const std::string text = asked[0].text;
    if (asked[0].title != "USB Gerät") failures += "title " + asked[0].title + "; ";
    for (const std::string &part :
         {"Das Gerät KORVEX K10 ist angeschlossen (" + node + ")", std::string("keine Berechtigung"),
          std::string("\"dialout\""), std::string("70-korvex.rules")})
        if (text.find(part) == std::string::npos) failures += "message lacks \"" + part + "\"; ";
    if (!p.logged("# Keine Berechtigung für den USB-Anschluss " + node +
                  " (KORVEX K10): Benutzer in die Gruppe dialout aufnehmen oder die udev-Regel "
                  "70-korvex.rules installieren"))
        failures += "log line missing; ";
    if (!app().windowExists(wb::kWinNoDevice)) failures += "no no-device window; ";
    // A second detection logs again but does not ask again.
    wb::Detect_Device(*p.ctx);
    if (p.dialogs.asked().size() != 1) failures += "asked twice; ";
    return failures;
}

TEST(SerialPorts, ABridgeTheUserMayNotOpenIsReportedWithItsFix) {
    Folders f;
    ttytest::SimServer server;
    ASSERT_TRUE(server.start(f.root, {"--model", "korvex-k10"})) << server.error();
    for (auto &e : fs::recursive_directory_iterator(f.root)) chmod(e.path().c_str(), 0755);
    if (geteuid() == 0) {
        // Root may open any node: the check runs again as "nobody", through setpriv.
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("KORVEX_BLOCKED_BRIDGE_CHECK", f.program.c_str(), 1);
            execl("/usr/bin/setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                  self.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the check as nobody failed (its output above)";
    } else {
        // The pty belongs to this user: take its permissions away instead.
        ASSERT_EQ(chmod(server.pty().c_str(), 0), 0);
        EXPECT_EQ(checkBlockedBridge(f.program), "");
    }
}

TEST(SerialPorts, ABridgeHeldByAnotherProgramIsReportedAndConnectsOnceFreed) {
    Folders f;
    ttytest::SimServer server;
    ASSERT_TRUE(server.start(f.root, {"--model", "korvex-k10", "--latency-timer", "1"})) << server.error();
    Program p(f.program);
    ASSERT_EQ(p.bind(), "");
    // Another program holds the port: its lock on the device node.
    const std::string node = f.root + "/dev/ttyUSB0";
    const int other = open(node.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX), 0);

    wb::Detect_Device(*p.ctx);
    EXPECT_FALSE(p.ctx->device.connected);
    EXPECT_TRUE(app().windowExists(wb::kWinNoDevice));
    ASSERT_EQ(p.dialogs.asked().size(), 1u);
    EXPECT_EQ(p.dialogs.asked()[0].title, "USB Gerät");
    const std::string text = p.dialogs.asked()[0].text;
    EXPECT_NE(
        text.find("Das Gerät KORVEX K10 ist angeschlossen (" + node + "), aber ein anderes Programm benutzt"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("Berechtigung"), std::string::npos) << text;
    EXPECT_TRUE(p.logged("# USB-Anschluss " + node + " (KORVEX K10) ist von einem anderen Programm belegt"));
    wb::Detect_Device(*p.ctx);
    EXPECT_EQ(p.dialogs.asked().size(), 1u);  // told once

    close(other);
    wb::Detect_Device(*p.ctx);
    EXPECT_TRUE(p.ctx->device.connected);
    EXPECT_EQ(p.ctx->device.model, "KORVEX K10");
}

TEST(SerialPorts, ABridgePluggedInWhileTheNoDeviceWindowIsOpenIsDetected) {
    Folders f;
    Program p(f.program);
    ASSERT_EQ(p.bind(), "");
    wb::Detect_Device(*p.ctx);
    ASSERT_FALSE(p.ctx->device.connected);
    ASSERT_TRUE(app().windowExists(wb::kWinNoDevice));
    wb::EventLoop_Turn(*p.ctx);  // the watch starts with the window

    ttytest::SimServer server;
    ASSERT_TRUE(server.start(
        f.root, {"--model", "korvex-k10", "--option", "name=Neu eingesteckt", "--latency-timer", "1"}))
        << server.error();
    const auto plugged = std::chrono::steady_clock::now();
    while (!p.ctx->device.connected && std::chrono::steady_clock::now() - plugged < std::chrono::seconds(3))
        wb::EventLoop_Turn(*p.ctx);
    EXPECT_TRUE(p.ctx->device.connected);
    EXPECT_EQ(p.ctx->device.model, "KORVEX K10");
    EXPECT_TRUE(p.logged("> Neuer USB-Anschluss: Geräte werden gesucht"));
    EXPECT_FALSE(app().windowExists(wb::kWinNoDevice));
    wb::EventLoop_Turn(*p.ctx);
    EXPECT_FALSE(p.ctx->get<wb::SerialPortWatch>().watching());  // the window is gone, and the watch with it

    // The device info names the bridge's latency timer.
    wb::Show_DeviceInfo(*p.ctx, false);
    ASSERT_FALSE(p.dialogs.asked().empty());
    EXPECT_EQ(p.dialogs.asked().back().text, "Type: KORVEX K10, Firmware: V" + p.ctx->device.firmware +
                                                 ", Ser.-Nr.:" + p.ctx->device.serial +
                                                 "\nUSB-Latenz: 1 ms\nGerät ist Betriebsbereit");
}

}  // namespace

int main(int argc, char **argv) {
    if (const char *dir = std::getenv("KORVEX_BLOCKED_BRIDGE_CHECK")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("HOME", "/tmp", 1);
        const std::string failures = checkBlockedBridge(dir);
        if (!failures.empty()) std::fprintf(stderr, "%s\n", failures.c_str());
        return failures.empty() ? 0 : 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
