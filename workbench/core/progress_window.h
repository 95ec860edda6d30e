#pragma once
// The progress window (2) of long transfers: the call runs on a worker thread with the transfer
// progress, the window ("Daten <-> " + device type) shows the progress on the GUI thread until
// the call has returned; then the progress is set to -1 and the window closes. No other event of
// the program is handled meanwhile (they wait in the queue). Any window that starts a long
// library transfer, or a backup's read on a worker thread, runs it here.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "core/window.h"

namespace gui {
class App;
}

namespace wb {

class Context;

class ProgressWindow final : public Service {
public:
    explicit ProgressWindow(gui::App &app) : app_(app) {}
    // Runs call behind the window titled `title`; returns the call's result.
    uint8_t run(const std::string &title, const std::function<uint8_t(int32_t *progress)> &call);
    // The progress of the last transfer: 0..100 while it runs, -1 when it has ended.
    int32_t progress() const { return progress_; }

private:
    gui::App &app_;
    // The library writes it as a plain 32-bit value on the transfer's thread; the window reads it
    // on the GUI thread through std::atomic_ref (any intermediate value is fine).
    alignas(std::atomic_ref<int32_t>::required_alignment) int32_t progress_ = 0;
};

// A long library transfer with the progress window titled for the current device.
uint8_t Run_WithProgressWindow(Context &ctx, const std::function<uint8_t(int32_t *progress)> &call);

}  // namespace wb
