#pragma once
// The program's one event loop: wait up to 10 ms for an event, dispatch it by kind, then run the
// periodic work by elapsed time (the 60-second device and catalogue checks, the 70 ms step of the
// charging indicator).
#include "core/program.h"

namespace gui {
struct Event;
}

namespace wb {

class Context;

inline constexpr int kEventWaitMs = 10;

// Hands one event to the dispatcher of its kind (menu, control, close, repaint, right-click, tray).
void Dispatch_Event(Context &ctx, const gui::Event &e);
// Hands every event already queued to the dispatchers, without waiting and without the periodic
// work; stops once the end routine has run.
void Dispatch_QueuedEvents(Context &ctx);
// One turn of the loop.
void EventLoop_Turn(Context &ctx);
// Turns until the end routine has run.
void Run_EventLoop(Context &ctx);
// The periodic part of a turn (also called by EventLoop_Turn).
void Run_PeriodicWork(Context &ctx);

}  // namespace wb
