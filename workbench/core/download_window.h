#pragma once
// Window 0 of the downloads, on the GUI layer: the folder, the progress bar, the size and the
// received bytes, and "Abbrechen" while a transfer runs. The downloader of the catalogue update
// and of the updater shows it.
#include <cstdint>
#include <string>

#include "core/download.h"
#include "gui/app.h"

namespace wb {

class GuiDownloadWindow final : public DownloadWindow {
public:
    explicit GuiDownloadWindow(gui::App &app) : app_(app) {}
    void open(const std::string &title, const std::string &folder, bool hidden) override;
    void setSizeText(const std::string &text) override;
    void setReceivedText(const std::string &text) override;
    void setProgressRange(int64_t max) override;
    void setProgress(int64_t value) override;
    void close() override;
    void setCancelEnabled(bool on) override;
    bool cancelRequested() override;

private:
    gui::App &app_;
    bool cancelled_ = false;
};

}  // namespace wb
