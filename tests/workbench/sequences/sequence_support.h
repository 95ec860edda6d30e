#pragma once
// Fixture of the sequence view tests: a main window as the program opens it (no device, no
// catalogue check during the test), sequence export files written into "Sequenz/", and the
// commands chosen through the GUI layer with turns of the event loop.
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "app/event_loop.h"
#include "app/main_state.h"
#include "app/windows.h"
#include "core/elements.h"
#include "core/ids.h"
#include "core/pictures.h"
#include "workbench_fixture.h"

namespace wbtest {

class SequenceViewTest : public WorkbenchTest {
protected:
    void openMainWindow() {
        prepare();
        std::filesystem::create_directory(dir / "Sequenz");
        std::filesystem::create_directory(dir / "KSQ");
        ctx->nextCatalogueCheck = INT32_MAX;  // no catalogue check while the test runs
        wb::Create_ProgramPictures(app);
        wb::Open_MainWindow(*ctx);
        wb::Update_MainWindowState(*ctx, 0);
        app.showWindow(wb::kWinMain);
        turn();
    }

    void turn() {
        wb::EventLoop_Turn(*ctx);
        while (!ctx->ended && app.pendingEvents() > 0) wb::EventLoop_Turn(*ctx);
    }

    // A sequence export file of these element codes (the slot field says 7 on purpose).
    std::string writeSequence(const std::string &name, const std::vector<int> &codes,
                              const std::string &sequenceName = "Testsequenz") {
        std::string bytes;
        for (int c : codes)
            bytes += "0;11;7;12;13;" + std::to_string(c) + ";14;15;1.50;16;2.25;17;01.02.2026 10:20.30;" +
                     common::utf8ToCp1252(sequenceName) + "\r\n";
        const std::string path = dir / ("Sequenz/" + name);
        writeFile(path, bytes);
        return path;
    }

    // Opens the file with the toolbar's open button.
    void openSequence(const std::string &path) {
        dialogs.queueOpenFile(path);
        ASSERT_TRUE(app.clickToolBarButton(wb::kToolBarMain, wb::kTbOpenFile));
        turn();
    }

    static std::vector<int> repeated(int code, int n) { return std::vector<int>(size_t(n), code); }

    gui::Rgb pixel(int x, int y) const { return app.windowPixel(wb::kWinMain, x, y); }
    gui::Rgb background() const { return app.windowBackground(wb::kWinMain); }

    // The colour of the element box at position (1..88) of the row at height y: a pixel of the
    // box away from a gate's mark.
    gui::Rgb boxAt(int position, int y) const { return pixel(10 + 6 * position + 4, y + 1); }

    gui::App &app = testApp();
};

inline ::testing::AssertionResult sameColour(gui::Rgb got, gui::Rgb want) {
    if (got == want) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "colour (" << int(got.r) << ", " << int(got.g) << ", " << int(got.b) << "), expected ("
           << int(want.r) << ", " << int(want.g) << ", " << int(want.b) << ")";
}

}  // namespace wbtest
