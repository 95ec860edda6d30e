#pragma once
// Fixture of the device-handling tests: one GUI layer per test program on the simulated bus's
// clock (so the program, the GUI layer's waits and the simulated devices share one time), scripted
// dialogs, a temporary program directory, the device library bound by name and the program's own
// D2XX binding of the simulated driver.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/context.h"
#include "gui/app.h"
#include "gui/dialogs.h"
#include "sim_bench.h"
#include "test_support.h"

namespace wbtest {

// 15.11.2026 09:00:00.
inline constexpr int32_t kDeviceTestDate = 1794819600;

SimClock &deviceClock();
gui::App &deviceApp();

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    wb::Context &context() { return *ctx; }
    // Library devices of the simulator.
    int32_t attachLibrary(const std::string &model, const std::string &description, uint32_t location,
                          const std::vector<std::string> &options = {});
    // Hands the queued commands, gadget events, window closes and tray clicks of the GUI layer to
    // their handlers in the program's routing tables.
    void pump();
    void advanceMinutes(int minutes) { deviceClock().advanceSeconds(uint64_t(minutes) * 60); }

    std::vector<std::string> logTexts() const;
    bool logged(const std::string &text) const;
    std::vector<std::string> asked() const;  // "title|text" of every dialog so far
    std::string deviceLog(const std::string &name) const { return readFile(dir / ("Log/" + name + ".log")); }

    TempProgramDir dir;
    gui::ScriptedDialogs dialogs;
    std::vector<gui::ScriptedDialogs::Asked> unexpected;
    std::unique_ptr<wb::Context> ctx;
};

::testing::AssertionResult inOrder(const std::vector<std::string> &lines,
                                   const std::vector<std::string> &expected);

}  // namespace wbtest
