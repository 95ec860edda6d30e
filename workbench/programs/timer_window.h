#pragma once
// The timer programs window (19): up to seven automatic light treatments of a connected
// sequence device with event timers (KORVEX K10, K30, micro5). Each timer program starts one
// sequence of the device's database with a dosage, once on a date, every week on a weekday or
// every day, at a time of day. The window also carries the device's key lock and the command
// that sets the device clock. The window object owns the timer program list (timer_state.h),
// read from the device when the window opens; changes reach the device only through "Gerät
// programmieren", the write button or Yes to the save question when the window closes. Its
// table holds the window's commands, "Timer Programme" (73) of the main window, the help
// (151, 155), the gadgets of window 19 and its close box.
//
// Device operations return 1 on success, 0 on a library failure already reported, and -1 when
// no connection handle is held.
#include <cstdint>
#include <string>

#include "core/ids.h"
#include "core/window.h"
#include "gui/types.h"
#include "programs/timer_state.h"

namespace wb {

class Context;

class TimerWindow final : public Window {
public:
    explicit TimerWindow(Context &ctx) : ctx_(ctx) {}
    void route(Router &router) override;
    // The seven timer programs and what the window shows of them; kept for the program's run.
    TimerProgramsState &state() { return state_; }

private:
    Context &ctx_;
    TimerProgramsState state_;
};

// The sequence ID written for a timer program without a sequence, and its event.
inline constexpr const char *kNoSequenceId = "0.00.0000.0";
inline constexpr const char *kNoSequenceEvent = "0.00.0000.0;300";

// ---- Opening and closing ------------------------------------------------------------------------
// Main window "Timer Programme": builds and shows the window, lists the device's sequences,
// reads the configuration and the timer programs and shows slot 1.
void Open_TimerWindow(Context &ctx);
// "Schließen" and the close box: the save question; the window closes unless cancelled.
void Close_TimerWindow(Context &ctx);
// The timer save question of the window and of the program's end paths: 1 when the window may
// close (written, or "Nein", which sets *declined), 0 when it stays (cancelled, or a write that
// failed; a lost connection then leaves the window open with its changes).
int Ask_TimerWindowSave(Context &ctx, bool *declined = nullptr);

// ---- Device operations ----------------------------------------------------------------------------
int Read_TimerPrograms(Context &ctx);
int Write_TimerPrograms(Context &ctx);

// ---- Window operations ----------------------------------------------------------------------------
// The current slot's entry into the controls (nothing when no slot is current).
void Show_TimerProgram(Context &ctx);
// The controls into the current slot's entry; marks the timer data changed.
void Store_TimerProgram(Context &ctx);
void Update_TimerWindowState(Context &ctx);

// ---- Helpers with a meaning of their own ----------------------------------------------------------
// 0 = Sunday ... 6 = Saturday.
int weekdayOf(int32_t date);
// The date value of the day of `date` at hour:minute:00.
int32_t atTimeOfDay(int32_t date, int hour, int minute);
// What OPX_SetTimer takes for a timer program.
struct TimerSetting {
    int32_t time = 0;
    int32_t interval = 0;
    int32_t maxReleases = 0;
    std::string event;
};
// today: the date value now.
TimerSetting timerSetting(const TimerProgram &p, int32_t today);
// A device timer's fields as a timer program; `previous` gives the mode where the timer's
// releases and interval name none.
TimerProgram timerProgramOf(int32_t time, int32_t maxReleases, int32_t interval, const std::string &event,
                            int32_t state, const TimerProgram &previous);

}  // namespace wb
