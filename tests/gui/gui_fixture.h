#pragma once
// One App for the whole test program (Qt allows one application object per process), a clock
// the tests drive, and helpers to read the event queue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/clock.h"
#include "gui/gui.h"

namespace guitest {

// A clock that only moves when the code under test sleeps.
class StepClock : public common::Clock {
public:
    uint64_t nowUs() override { return now; }
    void sleepUs(uint64_t us) override { now += us; }
    int32_t localDateValue() override { return 0; }
    uint64_t now = 1000000;
};

inline StepClock &clock() {
    static StepClock c;
    return c;
}

inline gui::App &app() {
    static gui::App *a = [] {
        // The tests run without a display unless one is asked for.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // The names the help window and printed documents show, as a program gives them.
        return new gui::App(clock(), {"gui_test", "", "KORVEX", "KORVEX Hilfe", "KORVEX.htm"});
    }();
    return *a;
}

// Every test starts and ends with no window and an empty queue.
class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        app().closeAllWindows();
        app().waitEvent(0);
        app().clearEvents();
    }
    void TearDown() override {
        app().closeAllWindows();
        app().clearEvents();
    }
    // Drains the queue, leaving out repaints and resizes.
    static std::vector<gui::Event> events() {
        std::vector<gui::Event> out;
        for (;;) {
            gui::Event e = app().waitEvent(0);
            if (e.kind == gui::EventKind::None) return out;
            if (e.kind == gui::EventKind::Repaint || e.kind == gui::EventKind::SizeWindow) continue;
            out.push_back(e);
        }
    }
};

inline gui::Event gadgetEvent(int window, int gadget, gui::GadgetEvent type, int item = -1) {
    gui::Event e;
    e.kind = gui::EventKind::Gadget;
    e.window = window;
    e.id = gadget;
    e.type = type;
    e.item = item;
    return e;
}

inline gui::Event menuEvent(int window, int command) {
    gui::Event e;
    e.kind = gui::EventKind::Menu;
    e.window = window;
    e.id = command;
    return e;
}

#ifdef KORVEX_GUI_FIXTURES
// A file of tests/gui/fixtures, whole.
inline std::string readFixture(const std::string &name) {
    std::ifstream in(std::string(KORVEX_GUI_FIXTURES) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
#endif

}  // namespace guitest

namespace gui {
inline bool operator==(const Event &a, const Event &b) {
    return a.kind == b.kind && a.window == b.window && a.id == b.id && a.type == b.type && a.item == b.item;
}
inline std::ostream &operator<<(std::ostream &o, const Event &e) {
    return o << "{kind " << int(e.kind) << " window " << e.window << " id " << e.id << " type " << int(e.type)
             << " item " << e.item << "}";
}
}  // namespace gui
