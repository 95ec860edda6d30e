/*
 * Answers other areas' calls; the timer model falls back to the connected device's model while the
 * timer list names none.
 */
#include "programs/programs_area.h"

#include "core/context.h"
#include "programs/nfwave_window.h"
#include "programs/timer_window.h"

namespace wb {

void ProgramsArea::openNfWaveWindowForDevice() {
    Open_NfWaveWindowForDevice(ctx_);
}

std::string ProgramsArea::timerProgramsModel() {
    const TimerProgramsState &timers = ctx_.get<TimerWindow>().state();
    return timers.model.empty() ? ctx_.device.model : timers.model;
}

}  // namespace wb
