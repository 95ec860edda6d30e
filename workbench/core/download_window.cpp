#include "core/download_window.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "core/ids.h"

namespace wb {

namespace {
int clampInt(int64_t v) {
    return v > INT_MAX ? INT_MAX : v < 0 ? 0 : int(v);
}
}  // namespace

void GuiDownloadWindow::open(const std::string &title, const std::string &folder, bool hidden) {
    unsigned flags = gui::kWinCentered | gui::kWinSystemMenu | (hidden ? gui::kWinInvisible : 0u);
    app_.openWindow(kWinDownload, {0, 0, 400, 175}, title, flags);
    app_.addStringField(kWinDownload, kGadDownloadFolder, {10, 10, 380, 20}, folder);
    app_.setEnabled(kGadDownloadFolder, false);
    app_.addProgressBar(kWinDownload, kGadDownloadProgress, {10, 40, 380, 30}, 0, 100);
    app_.addText(kWinDownload, kGadDownloadSize, {10, 80, 300, 20}, "Filesize:");
    app_.addText(kWinDownload, kGadDownloadReceived, {10, 100, 300, 20}, "Bytes received:");
    app_.addFrame(kWinDownload, kGadDownloadSeparator, {-10, 120, 420, 110}, "");
    // "Abbrechen" is enabled while the transfer runs; "Download" stays disabled.
    app_.addButton(kWinDownload, kGadDownloadCancel, {160, 140, 110, 25}, "Abbrechen");
    app_.addButton(kWinDownload, kGadDownloadStart, {280, 140, 110, 25}, "Download");
    app_.setEnabled(kGadDownloadCancel, false);
    app_.setEnabled(kGadDownloadStart, false);
    cancelled_ = false;
    app_.processEvents();
}

void GuiDownloadWindow::setCancelEnabled(bool on) {
    app_.setEnabled(kGadDownloadCancel, on);
}

// Takes a click on "Abbrechen" (or the close box of the window) out of the event queue; every
// other event stays queued, in its order, for the event loop after the download.
bool GuiDownloadWindow::cancelRequested() {
    if (cancelled_) return true;
    app_.processEvents();
    std::vector<gui::Event> keep;
    for (size_t n = app_.pendingEvents(); n > 0; --n) {
        const gui::Event e = app_.waitEvent(0);
        if (e.kind == gui::EventKind::None) break;
        const bool cancel = (e.kind == gui::EventKind::Gadget && e.window == kWinDownload &&
                             e.id == kGadDownloadCancel && e.type == gui::GadgetEvent::Click) ||
                            (e.kind == gui::EventKind::CloseWindow && e.window == kWinDownload);
        if (cancel)
            cancelled_ = true;
        else
            keep.push_back(e);
    }
    for (const gui::Event &e : keep) app_.postEvent(e);
    return cancelled_;
}

void GuiDownloadWindow::setSizeText(const std::string &text) {
    app_.setText(kGadDownloadSize, text);
}
void GuiDownloadWindow::setReceivedText(const std::string &text) {
    app_.setText(kGadDownloadReceived, text);
}

void GuiDownloadWindow::setProgressRange(int64_t max) {
    app_.setAttribute(kGadDownloadProgress, gui::Attribute::Minimum, 0);
    // An unknown size (0) leaves the bar empty: a range of 0..0 would show a busy bar that looks
    // full, while the received bytes count up beside it.
    app_.setAttribute(kGadDownloadProgress, gui::Attribute::Maximum, std::max(1, clampInt(max)));
}

void GuiDownloadWindow::setProgress(int64_t value) {
    app_.setState(kGadDownloadProgress, clampInt(value));
}
void GuiDownloadWindow::close() {
    app_.closeWindow(kWinDownload);
}

}  // namespace wb
