// Device settings: configuration, the microKORVEX beep, the progress window of long transfers and
// the timer save question.
#include "devices/device_settings.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/ids.h"
#include "core/progress_window.h"
#include "device_fixture.h"
#include "devices/device_manager.h"

using namespace wbtest;

namespace {

// The empty subclass gives these tests a suite name of their own, while setup and helpers come
// from DeviceTest.
class DeviceSettings : public DeviceTest {};

// The value 0x5 is binary 101, which the log shows as Light 1, Beep 0 and Lock 1. Writing the lock
// to 0 may touch just its own bit, so the stored byte is masked with 0x3 and must still read 01.
TEST_F(DeviceSettings, ConfigurationReadAndLockWritten) {
    const int32_t k10 = attachLibrary("korvex-k10", "KORVEX K10", 0x1011, {"config=0x5"});
    wb::Detect_Device(context());
    ASSERT_TRUE(context().device.connected);
    EXPECT_EQ(wb::Read_DeviceConfig(context()), 1);
    EXPECT_TRUE(inOrder(logTexts(), {"Config Light: 1", "Config Beep: 0", "Config Lock: 1",
                                     "* Ok Read_DeviceConfig KORVEX K10"}));
    EXPECT_EQ(context().deviceState.lockState, 1);

    EXPECT_EQ(wb::Write_DeviceConfig(context(), wb::kConfigLock, "0"), 1);
    EXPECT_TRUE(logged("* Ok WriteDeviceConfig KORVEX K10"));
    // Reading again takes the state from the device, so lockState is checked against what was
    // stored there and not against the write call alone.
    EXPECT_EQ(wb::Read_DeviceConfig(context()), 1);
    EXPECT_EQ(context().deviceState.lockState, 0);
    // The other variables kept the device's values.
    const auto word = deviceMemory(k10, 0, 4, 2);
    EXPECT_EQ(word[0] & 0x3, 0x1);
}

TEST_F(DeviceSettings, MicroBeepToggles) {
    const int32_t mk = attachDirect("microKORVEX", {"firmware=1.01.351"});
    wb::Check_Connection(context());
    ASSERT_EQ(context().device.beep, 1);
    wb::Toggle_MicroBeep(context());
    EXPECT_EQ(context().device.beep, 0);
    // The context's flag and the device have to agree, so bit 0x80 of globals byte 1 is read from
    // the simulator after each toggle.
    EXPECT_EQ(deviceMemory(mk, kGlobals, 1, 1)[0] & 0x80, 0);
    wb::Toggle_MicroBeep(context());
    EXPECT_EQ(context().device.beep, 1);
    EXPECT_EQ(deviceMemory(mk, kGlobals, 1, 1)[0] & 0x80, 0x80);
}

TEST_F(DeviceSettings, OldMicroGetsTheBeepStateLineAndNoCommand) {
    const int32_t mk = attachDirect("microKORVEX", {"firmware=1.01.350"});
    wb::Check_Connection(context());
    ASSERT_EQ(context().device.beep, 255);
    // Check_Connection has already sent commands; clearing the trace leaves just those of the
    // toggle for the count below.
    SIM_TraceClear();
    wb::Toggle_MicroBeep(context());
    EXPECT_TRUE(logged("# Fehler bei Kommando microKORVEX_GetBeepState()!"));
    const auto cmds = commandsSent(mk);
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), 0x04), 0);  // no control byte written
    EXPECT_EQ(context().device.beep, 255);
}

TEST_F(DeviceSettings, ProgressWindowFollowsTheTransferAndClosesAtTheEnd) {
    attachLibrary("korvex-k10", "KORVEX K10", 0x1011);
    wb::Detect_Device(context());
    // Both results are run because the window has to close after a failed call as well, and the
    // callback's value has to come back unchanged.
    for (uint8_t outcome : {uint8_t(1), uint8_t(0)}) {
        // Atomic, so the value can be read here even if the callback runs on another thread.
        std::atomic<int> seen{0};
        const uint8_t r = wb::Run_WithProgressWindow(context(), [&](int32_t *progress) {
            for (int p = 0; p <= 100; p += 10) *progress = p;
            seen = *progress;
            return outcome;
        });
        EXPECT_EQ(r, outcome);
        EXPECT_EQ(seen.load(), 100);
        EXPECT_EQ(context().get<wb::ProgressWindow>().progress(), -1);
        EXPECT_FALSE(deviceApp().windowExists(wb::kWinProgress));
    }
}

TEST_F(DeviceSettings, ProgressWindowAroundARealLibraryTransfer) {
    attachLibrary("korvex-k10", "KORVEX K10", 0x1011);
    wb::Detect_Device(context());
    wb::Context &c = context();
    int32_t last = 0;
    const uint8_t r = wb::Run_WithProgressWindow(c, [&](int32_t *progress) {
        const uint8_t ok = c.opx.api().OPX_ReadLightSeqDB(c.device.handle, progress);
        // The counter is copied while the callback still runs, because the window's progress reads
        // -1 after closing.
        last = *progress;
        return ok;
    });
    // A fresh simulated device holds no database image, so the library refuses it; the window
    // closes all the same and the call's result comes back.
    EXPECT_EQ(r, 0);
    EXPECT_GE(last, 0);
    EXPECT_EQ(c.get<wb::ProgressWindow>().progress(), -1);
    EXPECT_FALSE(deviceApp().windowExists(wb::kWinProgress));
    EXPECT_TRUE(c.device.connected);
}

struct SaveCase {
    gui::MsgResult answer;
    int result;
    // Yes leaves the flag set because the test's callback does not clear it; No drops the changes,
    // and Cancel keeps them.
    bool changedAfter;
    int writes;
};

TEST_F(DeviceSettings, TimerSaveQuestion) {
    attachLibrary("korvex-k10", "KORVEX K10", 0x1011);
    wb::Detect_Device(context());
    const SaveCase cases[] = {
        {gui::MsgResult::Yes, 1, true, 1},
        {gui::MsgResult::No, 1, false, 0},
        {gui::MsgResult::Cancel, 0, true, 0},
    };
    for (const SaveCase &sc : cases) {
        // The No case clears the flag, so it is set again for each case.
        context().deviceState.timerDataChanged = true;
        dialogs.clear();
        dialogs.queueMessage(sc.answer);
        int writes = 0;
        // The callback returns its own call count, which is 1 on the first call, and the count
        // also shows whether it ran at all.
        EXPECT_EQ(wb::Ask_TimerSave(context(), [&] { return ++writes; }), sc.result);
        EXPECT_EQ(context().deviceState.timerDataChanged, sc.changedAfter);
        EXPECT_EQ(writes, sc.writes);
        EXPECT_EQ(
            asked(),
            std::vector<std::string>{
                "Änderungen speichern:|Möchten Sie die geänderten Daten im Gerät KORVEX K10 aktualisieren?"});
    }
    // Nothing changed: no question.
    context().deviceState.timerDataChanged = false;
    dialogs.clear();
    EXPECT_EQ(wb::Ask_TimerSave(context(), [] { return 1; }), 1);
    EXPECT_TRUE(dialogs.asked().empty());
}

}  // namespace
