/*
 * Runs each device test against a real program context whose devices live on a simulated bus.
 * SetUp resets the bus and its clock, clears the shared GUI layer, creates the context, then loads
 * the device library and binds the simulated driver. A test attaches devices, moves the clock,
 * calls pump to deliver GUI events, and reads the results back from the log file and the scripted
 * dialogs. The GUI layer outlives the tests, so TearDown must return it to a neutral state.
 */
#include "device_fixture.h"

#include <cstdlib>

#include "app/assembly.h"
#include "common/cp1252.h"
#include "core/ids.h"
#include "core/program.h"
#include "core/router.h"

namespace wbtest {

SimClock &deviceClock() {
    static SimClock clock(kDeviceTestDate);
    return clock;
}

gui::App &deviceApp() {
    // Created once and not deleted, so all tests share it. The environment variable is set first
    // because Qt chooses its platform when the application object is built; the 0 keeps a value
    // already set outside.
    static gui::App *app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new gui::App(deviceClock(), wb::guiIdentity());
    }();
    return *app;
}

void DeviceTest::SetUp() {
    SIM_Reset();
    SIM_ClockSetRealTime(0);
    SIM_ClockSetDate(kDeviceTestDate);
    gui::App &app = deviceApp();
    app.closeAllWindows();
    app.removeTrayIcon(wb::kTrayCharging);
    app.clearEvents();
    app.setDialogs(&dialogs);
    // Unanswered dialogs are only collected here, so a test that cares must check the list itself.
    dialogs.setUnansweredHandler([this](const gui::ScriptedDialogs::Asked &a) { unexpected.push_back(a); });

    ctx = wb::Create_Program(dir.path(), deviceClock(), app);
    ctx->helpDir = std::string(KORVEX_BIN_DIR) + "/help/";  // the help pages of the build
    // Nothing in these tests reaches a vendor server.
    writeFile(dir / "Settings.ini", "[Vendor]\r\nBaseURL = http://127.0.0.1:9\r\n");
    ctx->vendor = wb::readAppSettings(ctx->programDir);
    ctx->services.vendorBaseUrl = ctx->vendor.vendorBaseUrl;
    // A failed assertion in SetUp skips the test body but TearDown still runs, which is why
    // TearDown checks what exists.
    ASSERT_EQ(ctx->opx.load(std::string(KORVEX_BIN_DIR) + "/libopx.so"), wb::OpxLibrary::Result::Bound)
        << ctx->opx.loadError();
    uint8_t expected[3] = {wb::kExpectedOpxVersion[0], wb::kExpectedOpxVersion[1],
                           wb::kExpectedOpxVersion[2]};
    ASSERT_EQ(ctx->opx.api().OPX_Init(0, ctx->opx.moduleHandle(), expected), 1);
    // The program's own binding takes the driver file beside the library, as at start-up.
    ctx->d2xx.setFile(
        da::D2xxBinding::fileBesideLibrary(reinterpret_cast<const void *>(ctx->opx.api().OPX_Init)));
    ASSERT_EQ(ctx->d2xx.file(), std::string(KORVEX_BIN_DIR) + "/libftd2xx.so");
    ASSERT_TRUE(ctx->d2xx.bind());
    ctx->directPort.setBinding(&ctx->d2xx);
}

void DeviceTest::TearDown() {
    if (ctx) {
        // An end path unloads the library; the process end would then release the connection.
        if (ctx->device.handle != 0 && ctx->opx.bound())
            ctx->opx.api().OPX_CloseConnection(ctx->device.handle);
        ctx->log.CloseDeviceLog();
        ctx->directPort.close();
    }
    ctx.reset();
    deviceApp().closeAllWindows();
    deviceApp().removeTrayIcon(wb::kTrayCharging);
    deviceApp().assumeTrayArea(std::nullopt);
    deviceApp().clearEvents();
    // The dialogs belong to this fixture and die with it, while the GUI layer lives on and must
    // not keep the pointer.
    deviceApp().setDialogs(nullptr);
}

int32_t DeviceTest::attachLibrary(const std::string &model, const std::string &description, uint32_t location,
                                  const std::vector<std::string> &options) {
    const int32_t id =
        SIM_Attach(model.c_str(), description.c_str(), location, ("FT" + std::to_string(location)).c_str());
    // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT.
    EXPECT_GT(id, 0) << SIM_GetLastError();
    for (const std::string &o : options) {
        const size_t eq = o.find('=');
        setOption(id, o.substr(0, eq), o.substr(eq + 1));
    }
    return id;
}

void DeviceTest::pump() {
    for (;;) {
        // Events that a handler queues are also delivered before pump returns.
        gui::Event e = deviceApp().waitEvent(0);
        switch (e.kind) {
            case gui::EventKind::None:
                return;
            case gui::EventKind::Gadget:
            case gui::EventKind::Menu:
            case gui::EventKind::CloseWindow:
            case gui::EventKind::TrayClick:
                if (const wb::Handler *handler = ctx->router.find(e)) (*handler)(e);
                break;
            default:
                break;
        }
    }
}

std::vector<std::string> DeviceTest::logTexts() const {
    std::vector<std::string> out;
    const std::string log = readFile(dir / "Log/Sys.log");
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find("\r\n", start);
        if (end == std::string::npos) end = log.size();
        const std::string raw = log.substr(start, end - start);
        start = end + 2;
        // Searching from the end keeps an earlier "  @" inside the text: "a  @b  @5" gives "a
        // @b".
        const size_t at = raw.rfind("  @");
        if (at == std::string::npos) continue;  // header and empty lines
        out.push_back(common::cp1252ToUtf8(raw.substr(0, at)));
    }
    return out;
}

bool DeviceTest::logged(const std::string &text) const {
    for (const std::string &t : logTexts())
        if (t == text) return true;
    return false;
}

std::vector<std::string> DeviceTest::asked() const {
    std::vector<std::string> out;
    for (const auto &a : dialogs.asked()) out.push_back(a.title + "|" + a.text);
    return out;
}

::testing::AssertionResult inOrder(const std::vector<std::string> &lines,
                                   const std::vector<std::string> &expected) {
    size_t at = 0;
    for (const std::string &e : expected) {
        while (at < lines.size() && lines[at] != e) ++at;
        if (at == lines.size())
            return ::testing::AssertionFailure() << "missing or out of order: \"" << e << "\"";
        // Stepping past the match means a text expected twice needs two separate lines.
        ++at;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace wbtest
