#include "core/progress_window.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/context.h"
#include "core/ids.h"
#include "gui/app.h"

namespace wb {

uint8_t ProgressWindow::run(const std::string &title, const std::function<uint8_t(int32_t *progress)> &call) {
    gui::App &app = app_;
    int32_t &progress = progress_;
    progress = 0;
    const bool window =
        app.openWindow(kWinProgress, {0, 0, 250, 65}, title, gui::kWinCentered | gui::kWinNoClose);
    if (window) {
        app.addProgressBar(kWinProgress, kGadProgressBar, {25, 25, 200, 20}, 0, 100);
        app.setState(kGadProgressBar, 0);
        app.processEvents();
    }

    // The GUI thread waits for the worker on a condition, in steps of 5 ms to repaint the bar. It
    // is a wait for the other thread, not a pause of the program: it never moves the program's
    // clock, which the transfer itself runs on (a test's simulated time would otherwise race
    // ahead of the transfer while the worker waits for the processor).
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    uint8_t result = 0;
    std::thread worker([&] {
        const uint8_t r = call(&progress);
        std::lock_guard<std::mutex> lock(mutex);
        result = r;
        done = true;
        finished.notify_all();
    });
    int32_t shown = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (finished.wait_for(lock, std::chrono::milliseconds(5), [&] { return done; })) break;
        }
        const int32_t p = std::atomic_ref<int32_t>(progress).load(std::memory_order_relaxed);
        if (window && p != shown && p >= 0) {
            app.setState(kGadProgressBar, p);
            shown = p;
        }
        if (window) app.processEvents();
    }
    worker.join();
    progress = -1;
    if (window) app.closeWindow(kWinProgress);
    return result;
}

uint8_t Run_WithProgressWindow(Context &ctx, const std::function<uint8_t(int32_t *progress)> &call) {
    return ctx.get<ProgressWindow>().run("Daten <-> " + ctx.device.model, call);
}

}  // namespace wb
