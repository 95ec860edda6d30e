// The timer programs window, driven by number through the frame's dispatchers against a
// simulated KORVEX K10 with a prepared sequence database and the device library bound by name.
// What reaches the device is read back from the simulated device's timer memory (class 4: the
// timer table at 0x1000, the app data at 0x1400) and its configuration word.
#include "programs/timer_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

#include "app/commands.h"
#include "app/event_loop.h"
#include "app/main_state.h"
#include "common/checksum.h"
#include "common/date.h"
#include "core/ids.h"
#include "core/ksq_format.h"
#include "device_fixture.h"
#include "devices/device_manager.h"

using namespace wbtest;

namespace {

constexpr uint32_t kFlash = 4;
constexpr uint32_t kTimerTable = 0x1000;
constexpr uint32_t kTimerAppData = 0x1400;
constexpr int kWin = wb::kWinTimerPrograms;
constexpr int kMenu = wb::kMenuTimerPrograms;

// Hour and minute default to midnight, so dateOf(2026, 12, 24) is the start of that day. Tests
// that pass such a date to the date field choose the time of day separately.
int32_t dateOf(int y, int mo, int d, int h = 0, int mi = 0) {
    common::DateFields f;
    f.year = y;
    f.month = mo;
    f.day = d;
    f.hour = h;
    f.minute = mi;
    return common::toDateValue(f);
}

// The test day: Monday, 16.11.2026 09:00.
const int32_t kToday = kDeviceTestDate;

// ---- the device's timer table ------------------------------------------------------------------

struct DeviceTimer {
    // Bit 0 of the entry's first 16-bit word.
    bool on = false;
    int32_t time = 0;  // date value
    // Seconds between releases: 86400 for a daily timer, 604800 for a weekly one. The program
    // writes 0 for a one-time timer.
    uint32_t interval = 86400;
    // 0 for timers that repeat, 1 for one that runs once. When a table is read, a 1 here outweighs
    // the interval.
    uint16_t maxReleases = 0;
    // The dotted ID with its dots taken out: 1.01.0009.1 is 10100091 and 2.05.0003.0 is 20500030.
    // 0 stands for no sequence.
    int32_t id = 0;  // numeric sequence ID
    // Ten times the dosage shown in the window: dosage 45 is stored as 450. Reading divides and
    // drops the remainder, so 305 shows as 30. A timer without a sequence is written with 300.
    uint16_t duration = 300;
    // Compares all six fields, so one EXPECT_EQ on a timer or on a whole table also catches a
    // change in a field the test was not thinking of.
    friend bool operator==(const DeviceTimer &, const DeviceTimer &) = default;
};

// GoogleTest prints a failed comparison through this operator; without it the message would be a
// dump of raw bytes. It stands in the type's own namespace so that argument-dependent lookup finds
// it.
std::ostream &operator<<(std::ostream &o, const DeviceTimer &t) {
    return o << "{on " << t.on << " time " << t.time << " interval " << t.interval << " max " << t.maxReleases
             << " id " << t.id << " duration " << t.duration << "}";
}

using TimerTable = std::array<DeviceTimer, 8>;

// Builds the 176-byte image of the table: a 16-byte marker followed by eight entries of 20 bytes.
// decodeTable is its mirror, so a change to an offset here has to be made there too.
std::vector<uint8_t> encodeTable(const TimerTable &timers) {
    std::vector<uint8_t> b(176, 0);
    // The marker is the byte sequence 0 to 15. A table that lacks it, such as all-zero memory, is
    // what the program reports as damaged.
    for (int i = 0; i < 16; ++i) b[size_t(i)] = uint8_t(i);
    for (size_t n = 0; n < 8; ++n) {
        // Entry n starts at 16 + 20 * n: the first at 16, the eighth at 156, which ends exactly at
        // 176.
        uint8_t *e = &b[16 + 20 * n];
        const DeviceTimer &t = timers[n];
        const common::DateFields f = common::fromDateValue(t.time);
        common::putLe16(e, t.on ? 1 : 0);
        e[2] = uint8_t(f.second);
        e[3] = uint8_t(f.minute);
        e[4] = uint8_t(f.hour);
        e[5] = uint8_t(f.day);
        // Month and year are stored as in the C library's struct tm, months from 0 and years from
        // 1900. November 2026 becomes 10 and 126.
        e[6] = uint8_t(f.month - 1);
        e[7] = uint8_t(f.year - 1900);
        common::putLe32(e + 8, t.interval);
        common::putLe16(e + 12, t.maxReleases);
        // The ID starts at byte 14, which is not a multiple of four, so the fields are written
        // through byte helpers and not through a struct laid over the buffer.
        common::putLe32(e + 14, uint32_t(t.id));
        common::putLe16(e + 18, t.duration);
    }
    return b;
}

// Reads 16 bytes without looking at the size, so the caller must pass at least that many;
// deviceTimers passes the full 176.
bool validMarker(const std::vector<uint8_t> &b) {
    for (int i = 0; i < 16; ++i)
        if (b[size_t(i)] != i) return false;
    return true;
}

// Needs the full 176 bytes and does not look at the marker. deviceTimers checks that first, since
// fields decoded from a table without it would mean nothing.
TimerTable decodeTable(const std::vector<uint8_t> &b) {
    TimerTable timers;
    for (size_t n = 0; n < 8; ++n) {
        const uint8_t *e = &b[16 + 20 * n];
        DeviceTimer &t = timers[n];
        common::DateFields f;
        f.second = e[2];
        f.minute = e[3];
        f.hour = e[4];
        f.day = e[5];
        // Undoes the offsets of encodeTable: a stored 10 is November again, a stored 126 is 2026.
        f.month = e[6] + 1;
        f.year = e[7] + 1900;
        // Bit 0 alone decides, so other bits set in the flag word would not make a switched-off
        // timer look switched on.
        t.on = (common::le16(e) & 1) != 0;
        t.time = common::toDateValue(f);
        t.interval = common::le32(e + 8);
        t.maxReleases = common::le16(e + 12);
        t.id = int32_t(common::le32(e + 14));
        t.duration = common::le16(e + 18);
    }
    return timers;
}

// What the program writes for a slot nobody touched: a switched-off daily timer at date value 0.
const DeviceTimer kUntouched{false, 0, 86400, 0, 0, 300};

// The device's prepared database and the timer window's tree of it.
const char *const kDeviceList =
    "1.01.0009.1;Aminosaeuren;Valin;1234\n"
    "2.05.0003.0;Organe;Niere;ABCD\n";

// The order counts: the kItem constants below are positions in this list. A sequence added to
// kDeviceList shifts the entries behind it, and both have to follow.
const std::vector<std::string> kTree = {
    "Keine Sequenz verwenden", "Substanz {1}", "Aminosaeuren {1.01}",
    "Valin {1.01.0009.1}",     "Mensch {2}",   "Organe {2.05}",
    "Niere {2.05.0003.0}",
};
constexpr int kItemNone = 0, kItemSubstance = 1, kItemGroup = 2, kItemValin = 3, kItemNiere = 6;

// A valid table with nothing in it. encodeTable gives it a proper marker, so the window opens on
// it without the message about damaged data, unlike the zeroed memory a test gets by passing
// nullopt to startK10.
TimerTable emptyTable() {
    TimerTable t;
    t.fill(kUntouched);
    return t;
}

// What the window shows: the run option selected, hour and minute texts, date, weekday, tree
// item, dosage, on.
struct Shown {
    // The gadget number of the selected run option, or -1 if none of the three is selected.
    int option;
    std::string hour, minute;
    // The date field's full date value including the time of day, not just the day.
    int32_t date;
    // The weekday counts from 0 for Sunday, so 1 is Monday and 5 is Friday. The item is a position
    // in kTree.
    int weekday, item, dosage, on;
    friend bool operator==(const Shown &, const Shown &) = default;
};

// Prints the window's state readably when a comparison fails, so that the field that differs can
// be spotted among the eight.
std::ostream &operator<<(std::ostream &o, const Shown &s) {
    return o << "{option " << s.option << " " << s.hour << ":" << s.minute << " date " << s.date
             << " weekday " << s.weekday << " item " << s.item << " dosage " << s.dosage << " on " << s.on
             << "}";
}

class TimerWindow : public DeviceTest {
protected:
    void SetUp() override {
        // The base fixture is set up first because the files below are written under its
        // directory.
        DeviceTest::SetUp();
        // The main window's catalogue: one medium, group and sequence, held locally.
        std::string index = "KSQ #V2.25#1700000000\r\n";
        // Added as a character of its own: in a literal, "\x01" directly followed by the digit 1
        // would be read as the single escape \x011.
        index += char(1);
        index += "1 Substanz\r\n";
        // The length 4 is passed because the literal contains zero bytes. Built from the pointer
        // alone, the string would end after the first byte and the record would lose three.
        index += std::string("\x01\0\0\0", 4) + "1.01.Aminosaeuren\r\n";
        index += std::string("\x01\0\0\0", 4) + "1.01.0009.1.Valin.Muedigkeit\r\n";
        writeFile(dir / "PSD/KSQ_index.dat", index);
        // Carries the same version and time stamp as the index header above. Valin is listed here
        // and in the index, but Niere is in neither, so the program knows that sequence from the
        // device's list.
        writeFile(dir / "PSD/LocalIndexKSQ.dat",
                  wb::serializeLocalIndex("V2.25", 1700000000, {"1.01.0009.1"}));
    }
    gui::App &app() { return deviceApp(); }
    // The controls' time of a fresh appointment made now: hour, minute (down to five), date.
    int32_t freshTime() {
        // Integer division rounds the minute down to the list's steps: 09:58 becomes 09:55. The
        // clock is read anew on each call, so a test that needs the value later keeps it in a
        // variable.
        const common::DateFields f = common::fromDateValue(context().now());
        return dateOf(f.year, f.month, f.day, f.hour, f.minute / 5 * 5);
    }
    std::string hourNow() { return twoDigits(common::fromDateValue(context().now()).hour); }
    std::string minuteNow() { return twoDigits(common::fromDateValue(context().now()).minute / 5 * 5); }
    // Pads to the form of the list texts, so 7 is compared as "07".
    static std::string twoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

    // A K10 with the prepared database and the given timer table (nullopt: a fresh device whose
    // timer memory is all zero), connected with its main window open.
    int32_t startK10(const std::optional<TimerTable> &timers, const std::vector<std::string> &more = {}) {
        // The library options, the timer table and the app data are in place before Detect_Device
        // connects, so whatever the program reads from then on finds the prepared state. Returns
        // the simulated device's number for later memory checks.
        writeFile(dir / "k10.list", kDeviceList);
        std::vector<std::string> options = {"lightseq-list=" + (dir / "k10.list")};
        // Further options of the simulated device, for example "config=0x4" to start with the key
        // lock set.
        options.insert(options.end(), more.begin(), more.end());
        const int32_t dev = attachLibrary("korvex-k10", "KORVEX K10", 0x1011, options);
        // With nullopt nothing is written, so the marker is missing and the program meets a
        // damaged table.
        if (timers) setDeviceMemory(dev, kFlash, kTimerTable, encodeTable(*timers));
        std::vector<uint8_t> app(512);
        // A pattern in which neighbouring bytes differ and which repeats only after 256 bytes,
        // since 7 is odd. Byte 37 is 259 and wraps to 3. App data that came back zeroed or shifted
        // by a few bytes would be noticed.
        for (size_t i = 0; i < app.size(); ++i) app[i] = uint8_t(i * 7);
        setDeviceMemory(dev, kFlash, kTimerAppData, app);
        wb::Detect_Device(context());
        // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile
        // in a function that returns the device number.
        EXPECT_TRUE(context().device.connected);
        EXPECT_TRUE(deviceApp().windowExists(wb::kWinMain));
        pumpAll();
        return dev;
    }
    // Opens the window the way a user does, through the main menu, so it also fails if the entry
    // is disabled. A failed ASSERT leaves this helper but not the calling test.
    void openWindow() {
        command(wb::kMenuMain, wb::kCmdTimerPrograms);
        ASSERT_TRUE(app().windowExists(kWin));
    }

    // The frame's dispatchers, as the event loop calls them.
    void pumpAll() { wb::Dispatch_QueuedEvents(context()); }
    // Like the other input helpers below, it queues one input and then runs the dispatchers, so
    // that the checks after it see the handled result. Without the pumpAll the event would still
    // be waiting in the queue.
    void command(int menu, int cmd) {
        ASSERT_TRUE(app().chooseMenuItem(menu, cmd)) << cmd;
        pumpAll();
    }
    void click(int gadget) {
        ASSERT_TRUE(app().clickGadget(gadget)) << gadget;
        pumpAll();
    }
    void choose(int gadget, int item) {
        ASSERT_TRUE(app().chooseItem(gadget, item)) << gadget << " " << item;
        pumpAll();
    }
    void moveTo(int gadget, int value) {
        ASSERT_TRUE(app().moveTo(gadget, value)) << gadget;
        pumpAll();
    }
    // Takes the slot number as the window counts it, from 1, and relies on the slot gadgets having
    // consecutive numbers. Slot n is entry n - 1 of the device's table.
    void slot(int n) { click(wb::kGadTmSlot1 + n - 1); }

    std::vector<std::string> treeTexts() {
        std::vector<std::string> t;
        for (int i = 0; i < app().countItems(wb::kGadTmTree); ++i)
            t.push_back(app().itemText(wb::kGadTmTree, i));
        return t;
    }
    // Reads the table straight from the simulated memory, past the program, so it shows what was
    // really written. The marker check runs on each read and thereby also proves that a write left
    // a valid marker.
    TimerTable deviceTimers(int32_t dev) {
        const auto bytes = deviceMemory(dev, kFlash, kTimerTable, 176);
        EXPECT_TRUE(validMarker(bytes));
        return decodeTable(bytes);
    }
    // Two little-endian bytes at address 4 of class 0. Mask 0x4 is the key lock. The temporary
    // vector lives until the end of the full expression, so the pointer into it is still valid
    // inside le16.
    uint16_t configWord(int32_t dev) { return common::le16(deviceMemory(dev, 0, 4, 2).data()); }
    // The program's mark for unsaved timer edits. It makes closing ask the save question and goes
    // down after a successful write. Switching the key lock does not raise it.
    bool changed() { return context().deviceState.timerDataChanged; }

    // Collects the controls into one value so that a test compares the whole window at once,
    // including controls that are disabled but still hold a value.
    Shown shown() {
        gui::App &a = app();
        const int option = a.state(wb::kGadTmDaily)    ? wb::kGadTmDaily
                           : a.state(wb::kGadTmWeekly) ? wb::kGadTmWeekly
                           : a.state(wb::kGadTmOnce)   ? wb::kGadTmOnce
                                                       : -1;
        return {option,
                a.text(wb::kGadTmHour),
                a.text(wb::kGadTmMinute),
                a.state(wb::kGadTmDate),
                a.state(wb::kGadTmWeekday),
                a.state(wb::kGadTmTree),
                a.state(wb::kGadTmDosage),
                a.state(wb::kGadTmOnOff)};
    }
};

// The prepared timers: once with Valin, weekly with Niere (off), daily without a sequence, a
// single release whose interval says daily, a sequence the device no longer holds.
TimerTable preparedTable() {
    // Starts from the empty table, so entries 5 and 6 stay untouched; slot 6 serves as the empty
    // slot in the display test.
    TimerTable t = emptyTable();
    // Duration 305 is no multiple of ten on purpose: the window shows it as dosage 30.
    t[0] = {true, dateOf(2026, 11, 20, 14, 30), 0, 1, 10100091, 305};
    t[1] = {false, dateOf(2026, 11, 18, 7, 5), 604800, 0, 20500030, 200};
    t[2] = {true, dateOf(2026, 11, 17, 6, 0), 86400, 0, 0, 300};
    t[3] = {true, dateOf(2026, 12, 1, 20, 55), 86400, 1, 10100091, 100};
    t[4] = {true, dateOf(2026, 12, 2, 10, 0), 86400, 0, 10100777, 150};
    // 10100777 would be 1.01.0077.7, which kDeviceList does not contain, so the tree has no entry
    // to select for it.
    t[7] = {true, dateOf(2027, 1, 2, 3, 4), 3600, 9, 20500030, 4321};  // never the program's
    return t;
}

// ---- opening -------------------------------------------------------------------------------------

TEST_F(TimerWindow, OpensWithTheDevicesSequencesAndTimers) {
    // 0x4 sets the lock bit, which the log line "Config Lock: 1" and the pressed lock button
    // further down depend on.
    startK10(preparedTable(), {"config=0x4"});
    gui::App &a = app();
    EXPECT_TRUE(a.menuItemEnabled(wb::kMenuMain, wb::kCmdTimerPrograms));
    openWindow();
    EXPECT_TRUE(a.windowVisible(kWin));
    EXPECT_EQ(a.windowTitle(kWin), "KORVEX K10 Timer Programme:");
    EXPECT_EQ(a.windowRect(kWin).w, 435);
    EXPECT_EQ(a.windowRect(kWin).h, 344);
    EXPECT_EQ(treeTexts(), kTree);
    EXPECT_EQ(a.countItems(wb::kGadTmHour), 24);
    EXPECT_EQ(a.itemText(wb::kGadTmHour, 7), "07");
    EXPECT_EQ(a.countItems(wb::kGadTmMinute), 12);
    EXPECT_EQ(a.itemText(wb::kGadTmMinute, 11), "55");
    EXPECT_EQ(a.itemText(wb::kGadTmWeekday, 6), "Smastag");
    // The date field starts at the time of the set-up, which is its minimum.
    EXPECT_GE(a.attribute(wb::kGadTmDate, gui::Attribute::Minimum), kToday);
    // A range and not an exact value, since the window takes the clock itself at some moment
    // between the start of the test day and this check.
    EXPECT_LE(a.attribute(wb::kGadTmDate, gui::Attribute::Minimum), context().now());
    // The expected commands are in the order in which the menu shows them, which is why 151 stands
    // last and the list is not sorted.
    EXPECT_EQ(a.menuCommands(kMenu), (std::vector<int>{148, 149, 150, 152, 153, 154, 151}));
    EXPECT_EQ(a.toolTip(wb::kGadTmNew), "Neuer Termin");
    EXPECT_EQ(a.toolTip(wb::kGadTmProgram), "KORVEX Gerät programmieren");
    // The main window's entries wait for the window's closing.
    EXPECT_FALSE(a.menuItemEnabled(wb::kMenuMain, wb::kCmdSequenceData));
    EXPECT_FALSE(a.menuItemEnabled(wb::kMenuMain, wb::kCmdTimerPrograms));
    // Checks the sequence of steps as well as their presence: the device's sequences are read and
    // listed before the configuration, and the timers come last.
    EXPECT_TRUE(inOrder(logTexts(), {"> OPX Read_DeviceKSQ", "> OPX List_DeviceKSQ", "Config Lock: 1",
                                     "> Lese Timer Programme aus KORVEX K10", "* Ok ReadTimer KORVEX K10"}));
    // The key lock as the configuration has it.
    EXPECT_EQ(a.state(wb::kGadTmLock), 1);
    EXPECT_EQ(a.toolTip(wb::kGadTmLock), "Gerät Entsperren");
    EXPECT_TRUE(a.menuItemChecked(kMenu, wb::kCmdTmLock));

    // Slot 1: once on 20.11.2026 at 14:30 with Valin, duration 305 shows dosage 30, switched on.
    EXPECT_EQ(a.state(wb::kGadTmSlot1), 1);
    EXPECT_EQ(shown(),
              (Shown{wb::kGadTmOnce, "14", "30", dateOf(2026, 11, 20, 14, 30), 5, kItemValin, 30, 1}));
    EXPECT_EQ(a.toolTip(wb::kGadTmOnOff), "Timer ausschalten");
    EXPECT_TRUE(a.menuItemChecked(kMenu, wb::kCmdTmOn));
    EXPECT_FALSE(a.menuItemChecked(kMenu, wb::kCmdTmOff));
    // What can be edited follows from the slot: the date for a one-time timer, the weekday for a
    // weekly one, the dosage as soon as a sequence is selected.
    EXPECT_TRUE(a.enabled(wb::kGadTmDate));
    EXPECT_FALSE(a.enabled(wb::kGadTmWeekday));
    EXPECT_TRUE(a.enabled(wb::kGadTmDosage));
    // Filling the controls from the device must not count as an edit, or closing an untouched
    // window would ask to save.
    EXPECT_FALSE(changed());
    EXPECT_TRUE(unexpected.empty());
}

TEST_F(TimerWindow, SlotsShowWhatTheDeviceHolds) {
    startK10(preparedTable());
    openWindow();
    gui::App &a = app();
    struct Case {
        int slot;
        Shown expected;
        const char *onTip;
        bool dateEnabled, weekdayEnabled, dosageEnabled;
    };
    // The rows run in this order in one open window and build on each other. Slot 5 keeps the tree
    // selection left by slot 4, and slot 6 keeps dosage 15, which slot 5 got from its duration of
    // 150.
    const Case cases[] = {
        {2,
         {wb::kGadTmWeekly, "07", "05", dateOf(2026, 11, 18, 7, 5), 3, kItemNiere, 20, 0},
         "Timer einschalten",
         false,
         true,
         true},
        {3,
         {wb::kGadTmDaily, "06", "00", dateOf(2026, 11, 17, 6, 0), 2, kItemNone, 30, 1},
         "Timer ausschalten",
         false,
         false,
         false},
        // Maximum releases 1 is "Am" whatever the interval.
        {4,
         {wb::kGadTmOnce, "20", "55", dateOf(2026, 12, 1, 20, 55), 2, kItemValin, 10, 1},
         "Timer ausschalten",
         true,
         false,
         true},
        // A sequence that is not in the tree leaves the selection as it was (Valin of slot 4).
        {5,
         {wb::kGadTmDaily, "10", "00", dateOf(2026, 12, 2, 10, 0), 3, kItemValin, 15, 1},
         "Timer ausschalten",
         false,
         false,
         true},
        // An empty slot: no sequence, daily, now; the dosage keeps its value.
        {6, {wb::kGadTmDaily, "", "", -1, 1, kItemNone, 15, 0}, "Timer Ein", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slot);
        slot(c.slot);
        // A copy, because the row for the empty slot holds date -1 as a placeholder. Its date,
        // hour and minute are filled in from the clock after the slot was selected, as the table
        // cannot know them beforehand.
        Shown expected = c.expected;
        if (expected.date < 0) {
            expected.date = context().now();
            expected.hour = hourNow();
            expected.minute = minuteNow();
        }
        EXPECT_EQ(shown(), expected);
        EXPECT_EQ(a.toolTip(wb::kGadTmOnOff), c.onTip);
        EXPECT_EQ(a.menuItemChecked(kMenu, wb::kCmdTmOn), c.expected.on == 1);
        EXPECT_EQ(a.menuItemChecked(kMenu, wb::kCmdTmOff), c.expected.on == 0);
        EXPECT_EQ(a.enabled(wb::kGadTmDate), c.dateEnabled);
        EXPECT_EQ(a.enabled(wb::kGadTmWeekday), c.weekdayEnabled);
        EXPECT_EQ(a.enabled(wb::kGadTmDosage), c.dosageEnabled);
    }
    // Showing slots changes nothing.
    EXPECT_FALSE(changed());
    // With no edits the window closes at once: no question is asked, and the main menu's entries
    // come back.
    ASSERT_TRUE(a.requestClose(kWin));
    pumpAll();
    EXPECT_FALSE(a.windowExists(kWin));
    EXPECT_TRUE(dialogs.asked().empty());
    EXPECT_TRUE(a.menuItemEnabled(wb::kMenuMain, wb::kCmdTimerPrograms));
    EXPECT_TRUE(a.menuItemEnabled(wb::kMenuMain, wb::kCmdSequenceData));
}

// ---- editing and writing ----------------------------------------------------------------------------

TEST_F(TimerWindow, EditedProgramsReachTheDevice) {
    TimerTable before = emptyTable();
    // Gives the eighth timer values the window cannot produce, an interval of 3600 with 9
    // releases, so the comparison after writing proves that it is passed through.
    before[7] = preparedTable()[7];
    // Starts with bit 0x8 set and the lock bit clear, so that the check at the end can see the
    // timer write clear the former.
    const int32_t dev = startK10(before, {"config=0x8"});
    openWindow();
    gui::App &a = app();

    // Slot 1: a new appointment (daily, now, switched on), Niere with dosage 45 at 10:15.
    click(wb::kGadTmNew);
    const int32_t slot1Date = context().now();
    EXPECT_EQ(a.state(wb::kGadTmDate), slot1Date);
    EXPECT_EQ(a.text(wb::kGadTmHour), hourNow());
    EXPECT_EQ(a.text(wb::kGadTmMinute), minuteNow());
    EXPECT_TRUE(changed());
    // The tooltip wording tells where the state came from: "Timer Aus" after an edit in the
    // window, "Timer ausschalten" for a timer loaded from the device.
    EXPECT_EQ(a.toolTip(wb::kGadTmOnOff), "Timer Aus");
    EXPECT_TRUE(a.menuItemChecked(kMenu, wb::kCmdTmOn));
    EXPECT_FALSE(a.enabled(wb::kGadTmDosage));  // "Keine Sequenz verwenden"
    choose(wb::kGadTmTree, kItemNiere);
    EXPECT_TRUE(a.enabled(wb::kGadTmDosage));
    moveTo(wb::kGadTmDosage, 45);
    choose(wb::kGadTmHour, 10);
    // Items of the minute list are five minutes apart, so item 3 is 15, item 1 is 05 and item 6 is
    // 30.
    choose(wb::kGadTmMinute, 3);

    // Slot 2: every Sunday (yesterday's weekday: in six days) at 08:00 with Valin, dosage 500.
    slot(2);
    click(wb::kGadTmWeekly);
    EXPECT_TRUE(a.enabled(wb::kGadTmWeekday));
    choose(wb::kGadTmWeekday, 0);
    // The date moves to the next day with the chosen weekday: from Monday the 16th, Sunday is six
    // days ahead, the 22nd.
    EXPECT_EQ(a.state(wb::kGadTmDate), context().now() + 6 * 86400);
    choose(wb::kGadTmHour, 8);
    choose(wb::kGadTmMinute, 0);
    choose(wb::kGadTmTree, kItemValin);
    moveTo(wb::kGadTmDosage, 500);
    // Slot 2 was not started with the "new" button, so it is still off and needs this click to be
    // written as switched on. Slot 3 gets no such click and is written as off.
    click(wb::kGadTmOnOff);

    // Slot 3: every Monday (today) at 12:05; a group selected keeps no sequence.
    slot(3);
    click(wb::kGadTmWeekly);
    choose(wb::kGadTmWeekday, 1);
    choose(wb::kGadTmHour, 12);
    choose(wb::kGadTmMinute, 1);
    // A group carries no sequence of its own. The dosage is disabled, and the slot is later
    // written with ID 0 and duration 300.
    choose(wb::kGadTmTree, kItemGroup);
    EXPECT_FALSE(a.enabled(wb::kGadTmDosage));

    // Slot 4: once on 24.12.2026 at 18:30 with Valin, dosage 1, switched on by the menu.
    slot(4);
    click(wb::kGadTmOnce);
    EXPECT_TRUE(a.enabled(wb::kGadTmDate));
    // Passes midnight of that day. The hour and minute chosen next supply the time, so 18:30 is
    // what reaches the device.
    moveTo(wb::kGadTmDate, dateOf(2026, 12, 24));
    choose(wb::kGadTmHour, 18);
    choose(wb::kGadTmMinute, 6);
    choose(wb::kGadTmTree, kItemValin);
    moveTo(wb::kGadTmDosage, 1);
    command(kMenu, wb::kCmdTmOn);
    EXPECT_EQ(a.state(wb::kGadTmOnOff), 1);

    // Slot 5: Niere chosen, then "Keine Sequenz verwenden" again: written without a sequence.
    slot(5);
    // Taken right after the slot is selected, because an empty slot takes the current time as its
    // start, with the minute rounded down, and the check after writing needs that same value.
    const int32_t slot5 = freshTime();
    choose(wb::kGadTmTree, kItemNiere);
    // This dosage must not survive the step back to "no sequence": the slot is written with 300
    // and not with 770.
    moveTo(wb::kGadTmDosage, 77);
    choose(wb::kGadTmTree, kItemNone);

    // Switching back shows what was stored.
    slot(1);
    EXPECT_EQ(shown(), (Shown{wb::kGadTmDaily, "10", "15", slot1Date, 1, kItemNiere, 45, 1}));

    // Edits live in the window's state until they are programmed, so the device must still hold
    // the table it started with.
    EXPECT_EQ(deviceTimers(dev), before);  // nothing written yet
    click(wb::kGadTmProgram);
    EXPECT_FALSE(changed());
    EXPECT_TRUE(inOrder(logTexts(), {"> Schreibe Timer Programme in KORVEX K10", "* Ok WriteTimer KORVEX K10",
                                     "* Ok WriteDeviceConfig KORVEX K10"}));
    const TimerTable written = deviceTimers(dev);
    EXPECT_EQ(written[0], (DeviceTimer{true, dateOf(2026, 11, 16, 10, 15), 86400, 0, 20500030, 450}));
    EXPECT_EQ(written[1], (DeviceTimer{true, dateOf(2026, 11, 22, 8, 0), 604800, 0, 10100091, 5000}));
    // Today's weekday counts as the next one, so the start is the 16th itself and not the 23rd.
    EXPECT_EQ(written[2], (DeviceTimer{false, dateOf(2026, 11, 16, 12, 5), 604800, 0, 0, 300}));
    EXPECT_EQ(written[3], (DeviceTimer{true, dateOf(2026, 12, 24, 18, 30), 0, 1, 10100091, 10}));
    EXPECT_EQ(written[4], (DeviceTimer{false, slot5, 86400, 0, 0, 300}));
    // Slots 6 and 7 were never selected and go out with date value 0, whereas slot 5 was edited
    // and carries a date although it ended up without a sequence.
    EXPECT_EQ(written[5], kUntouched);
    EXPECT_EQ(written[6], kUntouched);
    EXPECT_EQ(written[7], before[7]);  // the eighth timer as it was read
    // The app data went back unchanged.
    const auto appData = deviceMemory(dev, kFlash, kTimerAppData, 512);
    // ASSERT stops at the first differing byte; with EXPECT a shifted block would report hundreds
    // of failures.
    for (size_t i = 0; i < appData.size(); ++i) ASSERT_EQ(appData[i], uint8_t(i * 7)) << i;
    // Variable 4 is cleared by the timer write; the lock (variable 3) is written with the timers.
    EXPECT_EQ(configWord(dev) & 0xC, 0x0);
    EXPECT_TRUE(unexpected.empty());
}

// Timers as a device holds them after a while: a one-time treatment that has run, a daily and a
// weekly timer that started weeks ago, start minutes between the list's 5-minute steps. Another
// edit of the slot writes each back as it was, with only that edit.
TEST_F(TimerWindow, WhatTheDeviceHoldsIsWrittenBackUnlessTheUserChangesIt) {
    TimerTable before = emptyTable();
    before[0] = {true, dateOf(2026, 11, 10, 14, 7), 0, 1, 10100091, 300};    // once, has run
    before[1] = {true, dateOf(2026, 10, 1, 6, 0), 86400, 0, 20500030, 200};  // daily since October
    before[2] = {false, dateOf(2026, 11, 2, 19, 53), 604800, 0, 0, 300};     // weekly, Mondays
    before[3] = {true, dateOf(2026, 11, 20, 8, 12), 0, 1, 20500030, 100};    // once, to come
    before[4] = {true, dateOf(2026, 11, 5, 10, 0), 0, 1, 10100091, 300};     // once, has run
    const int32_t dev = startK10(before);
    // Read before the window opens, so it is a lower bound for the minimum the window gives its
    // date field.
    const int32_t opening = context().now();  // the window's set-up, and its date field's minimum
    openWindow();
    gui::App &a = app();
    const common::DateFields today = common::fromDateValue(opening);

    struct Case {
        int slot;
        int32_t date;
        std::string minute;
        // 12 for a minute that is one of the five-minute steps, 13 for one in between: a stored 07
        // gets an entry of its own so that it can be shown and kept.
        int minuteItems;
        std::function<void()> edit;
    };
    // One different edit per slot, so that each written timer can be compared with the stored one
    // plus exactly that edit. The texts and item counts are checked before the edit runs.
    const Case cases[] = {
        {1, before[0].time, "07", 13, [&] { moveTo(wb::kGadTmDosage, 40); }},
        {2, before[1].time, "00", 12, [&] { choose(wb::kGadTmHour, 7); }},
        {3, before[2].time, "53", 13, [&] { click(wb::kGadTmOnOff); }},
        {4, before[3].time, "12", 13, [&] { choose(wb::kGadTmTree, kItemValin); }},
        // A date the user enters before the window's minimum is taken up to it.
        {5, before[4].time, "00", 12, [&] { moveTo(wb::kGadTmDate, dateOf(2026, 11, 12, 10, 0)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slot);
        slot(c.slot);
        EXPECT_EQ(a.state(wb::kGadTmDate), c.date);
        EXPECT_EQ(a.text(wb::kGadTmMinute), c.minute);
        EXPECT_EQ(a.countItems(wb::kGadTmMinute), c.minuteItems);
        c.edit();
    }
    // Slot 5 is still showing here. The 12th lies before the minimum, so the field holds the
    // minimum, which was taken at some moment between these two bounds.
    EXPECT_GE(a.state(wb::kGadTmDate), opening);
    EXPECT_LE(a.state(wb::kGadTmDate), context().now());
    // Back on slot 1: its own minute again, and still its date.
    slot(1);
    // Slot 5 had a 12-entry list; returning to slot 1 must bring its extra entry back, or 07 would
    // be lost.
    EXPECT_EQ(a.text(wb::kGadTmMinute), "07");
    EXPECT_EQ(a.state(wb::kGadTmDate), before[0].time);
    EXPECT_EQ(a.state(wb::kGadTmDosage), 40);

    click(wb::kGadTmProgram);
    const TimerTable written = deviceTimers(dev);
    // The duration goes from 300 to 400, and the start in the past stays as it is: an edit of the
    // dosage is no reason to move the date.
    EXPECT_EQ(written[0], (DeviceTimer{true, dateOf(2026, 11, 10, 14, 7), 0, 1, 10100091, 400}));
    EXPECT_EQ(written[1], (DeviceTimer{true, dateOf(2026, 10, 1, 7, 0), 86400, 0, 20500030, 200}));
    // Weekly timers start at the next of their weekdays (today, a Monday) at their own time.
    EXPECT_EQ(written[2], (DeviceTimer{true, dateOf(2026, 11, 16, 19, 53), 604800, 0, 0, 300}));
    // A new sequence for the slot changes the ID and leaves the duration at 100 and the odd minute
    // at 12.
    EXPECT_EQ(written[3], (DeviceTimer{true, dateOf(2026, 11, 20, 8, 12), 0, 1, 10100091, 100}));
    // The raised date contributes its day and the slot keeps its own time of 10:00, not the time
    // at which the window was opened.
    EXPECT_EQ(written[4],
              (DeviceTimer{true, dateOf(today.year, today.month, today.day, 10, 0), 0, 1, 10100091, 300}));
    EXPECT_EQ(written[5], kUntouched);
    EXPECT_TRUE(unexpected.empty());
}

TEST_F(TimerWindow, DosageIsWrittenTimesTen) {
    const int32_t dev = startK10(emptyTable());
    openWindow();
    for (int dosage : {1, 30, 500}) {
        SCOPED_TRACE(dosage);
        // Starts slot 1 afresh in each round, so a dosage left over from the previous round cannot
        // make the check pass.
        click(wb::kGadTmNew);
        choose(wb::kGadTmTree, kItemValin);
        moveTo(wb::kGadTmDosage, dosage);
        command(kMenu, wb::kCmdTmProgram);
        EXPECT_EQ(deviceTimers(dev)[0].duration, dosage * 10);
        EXPECT_EQ(deviceTimers(dev)[0].id, 10100091);
    }
}

// ---- the save question and the key lock ------------------------------------------------------------

TEST_F(TimerWindow, SaveQuestionOnClosing) {
    struct Case {
        const char *name;
        bool byMenu;
        gui::MsgResult answer;
        bool closed, written, changedAfter;
    };
    const Case cases[] = {
        {"yes", false, gui::MsgResult::Yes, true, true, false},
        {"no", true, gui::MsgResult::No, true, false, false},
        {"cancel", false, gui::MsgResult::Cancel, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Brings each round back to a clean start: the window is closed directly, without the save
        // question, the simulated devices are reset, and the connection, the change mark and the
        // recorded dialogs are cleared. A leftover mark or dialog would spoil the counts below.
        app().closeWindow(kWin);
        SIM_Reset();
        if (context().device.handle) wb::Disconnect_Device(context());
        context().deviceState.timerDataChanged = false;
        dialogs.clear();
        const int32_t dev = startK10(emptyTable());
        openWindow();
        click(wb::kGadTmNew);
        // The answer has to be queued before the close request, because the question comes up
        // while that request is being dispatched.
        dialogs.queueMessage(c.answer);
        if (c.byMenu)
            command(kMenu, wb::kCmdTmClose);
        else {
            ASSERT_TRUE(app().requestClose(kWin));
            pumpAll();
        }
        ASSERT_EQ(dialogs.asked().size(), 1u);
        EXPECT_EQ(dialogs.asked()[0].title, "Änderungen speichern:");
        EXPECT_EQ(dialogs.asked()[0].text,
                  "Möchten Sie die geänderten Daten im Gerät KORVEX K10 aktualisieren?");
        EXPECT_EQ(dialogs.asked()[0].icon, gui::MsgIcon::Question);
        EXPECT_EQ(app().windowExists(kWin), !c.closed);
        // The device started with timer 1 off and the "new" button switched it on in the window,
        // so its state on the device tells whether a write took place.
        EXPECT_EQ(deviceTimers(dev)[0].on, c.written);
        EXPECT_EQ(changed(), c.changedAfter);
        EXPECT_EQ(app().menuItemEnabled(wb::kMenuMain, wb::kCmdTimerPrograms), c.closed);
    }
    EXPECT_TRUE(unexpected.empty());
}

// Ending the program (the main window's close button, "Programm Beenden") with changes in the
// timer programs window: its save question comes first; Cancel keeps the program running, a write
// that fails (the device unplugged while the question is up) keeps it running with the error
// shown; no normal end reports a lost connection.
struct EndCase {
    const char *name;
    bool byMenu;
    gui::MsgResult answer;
    bool unplugWhileAsked;
    // Both describe the first attempt to end. For the unplugged cases the test replugs the device
    // and tries a second time.
    bool ended, written;
};
// Lets GoogleTest show the case by its name; the struct holds a pointer, so a byte dump would say
// little.
std::ostream &operator<<(std::ostream &o, const EndCase &c) {
    return o << c.name;
}
class TimerWindowEnd : public TimerWindow, public ::testing::WithParamInterface<EndCase> {};

TEST_P(TimerWindowEnd, TheSaveQuestionComesBeforeTheEnd) {
    const EndCase &c = GetParam();
    const int32_t dev = startK10(emptyTable());
    openWindow();
    click(wb::kGadTmNew);
    ASSERT_TRUE(changed());
    if (c.unplugWhileAsked) {
        // The callback pulls the device while the question is up, so the program finds it present
        // when it decides to ask and gone when it tries to write.
        dialogs.queueMessage(c.answer, [dev] { SIM_Unplug(dev); });
        dialogs.queueMessage(gui::MsgResult::Ok);  // the library's error
        dialogs.queueMessage(gui::MsgResult::Ok);  // the window stays with the changes
    } else {
        dialogs.queueMessage(c.answer);
    }
    if (c.byMenu) {
        command(wb::kMenuMain, wb::kCmdQuit);
    } else {
        ASSERT_TRUE(app().requestClose(wb::kWinMain));
        pumpAll();
    }
    const std::vector<std::string> questions = asked();
    // Stops here if nothing was asked, since the next check indexes the first entry. asked() joins
    // title and text with a bar.
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ(questions[0],
              "Änderungen speichern:|Möchten Sie die geänderten Daten im Gerät KORVEX K10 aktualisieren?");
    EXPECT_EQ(context().ended, c.ended);
    if (!c.unplugWhileAsked) EXPECT_EQ(deviceTimers(dev)[0].on, c.written);
    if (c.unplugWhileAsked) {
        ASSERT_EQ(questions.size(), 3u);
        // rfind with position 0 is a prefix test: it gives 0 exactly when the text begins with the
        // phrase. What follows the prefix is left open.
        EXPECT_EQ(questions[1].rfind("OPX Fehler: ", 0), 0u) << questions[1];
        EXPECT_EQ(
            questions[2].rfind("USB Geräte:|Die Verbindung zum Gerät ist unterbrochen!\nDie Timer Programme "
                               "wurden nicht übertragen, das Timerfenster bleibt geöffnet.",
                               0),
            0u)
            << questions[2];
        EXPECT_TRUE(app().windowExists(wb::kWinMain));
        EXPECT_FALSE(logged("* Ok WriteTimer KORVEX K10"));
        // The window and its changes are still there: with the device back, ending asks again
        // and writes them.
        EXPECT_TRUE(app().windowExists(kWin));
        EXPECT_TRUE(changed());
        // The second attempt uses the same path as the first, closing or menu, and must ask again,
        // because the failed write left the changes marked as unsaved.
        ASSERT_EQ(SIM_Replug(dev), 1);
        dialogs.queueMessage(gui::MsgResult::Yes);
        if (c.byMenu) {
            command(wb::kMenuMain, wb::kCmdQuit);
        } else {
            ASSERT_TRUE(app().requestClose(wb::kWinMain));
            pumpAll();
        }
        EXPECT_TRUE(context().ended);
        EXPECT_TRUE(logged("* Ok WriteTimer KORVEX K10"));
        EXPECT_TRUE(deviceTimers(dev)[0].on);
    } else {
        for (const std::string &q : questions)
            EXPECT_EQ(q.find("Die Verbindung zum Gerät ist unterbrochen!"), std::string::npos) << q;
        EXPECT_EQ(questions.size(), 1u);
    }
    if (!c.ended && !c.unplugWhileAsked) {
        EXPECT_TRUE(app().windowExists(kWin));
        EXPECT_TRUE(changed());
    }
    EXPECT_TRUE(unexpected.empty());
}

// The generator turns the case name into the last part of the test name, so names must be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Paths, TimerWindowEnd,
    ::testing::Values(EndCase{"closeYes", false, gui::MsgResult::Yes, false, true, true},
                      EndCase{"closeNo", false, gui::MsgResult::No, false, true, false},
                      EndCase{"closeCancel", false, gui::MsgResult::Cancel, false, false, false},
                      EndCase{"quitYes", true, gui::MsgResult::Yes, false, true, true},
                      EndCase{"quitCancel", true, gui::MsgResult::Cancel, false, false, false},
                      EndCase{"closeYesUnplugged", false, gui::MsgResult::Yes, true, false, false},
                      EndCase{"quitYesUnplugged", true, gui::MsgResult::Yes, true, false, false}),
    [](const ::testing::TestParamInfo<EndCase> &i) { return std::string(i.param.name); });

// "Nein" to the timer question and "Abbrechen" to a later one (a note with text): the program
// stays and so do the timer changes, still marked unsaved, so that the window asks again.
TEST_F(TimerWindow, ANeinCountsOnlyWhenTheEndGoesAhead) {
    const int32_t dev = startK10(emptyTable());
    openWindow();
    click(wb::kGadTmNew);
    ASSERT_TRUE(changed());
    gui::App &a = app();
    // The notes window is put together by hand with the program's own window and gadget numbers,
    // so that ending the program finds an editor with text in it and asks its question.
    a.openWindow(wb::kWinNotes, {0, 0, 574, 286}, "Notiz:", gui::kWinCentered);
    a.addEditor(wb::kWinNotes, wb::kGadNotesEditor, {5, 30, 560, 250});
    a.setText(wb::kGadNotesEditor, "Abends anwenden");
    dialogs.clear();
    // Queued in the order in which the questions come: the timers first, the note second.
    dialogs.queueMessage(gui::MsgResult::No);
    dialogs.queueMessage(gui::MsgResult::Cancel);
    command(wb::kMenuMain, wb::kCmdQuit);
    ASSERT_EQ(asked().size(), 2u);
    EXPECT_EQ(asked()[1], "Frage:|Möchten Sie die Änderungen Speichern?");
    EXPECT_FALSE(context().ended);
    EXPECT_TRUE(a.windowExists(kWin));
    EXPECT_TRUE(a.windowExists(wb::kWinNotes));
    EXPECT_TRUE(changed());
    // The earlier "Nein" must not have dropped the changes: closing the window asks again, and
    // this time the timer reaches the device.
    dialogs.queueMessage(gui::MsgResult::Yes);
    command(kMenu, wb::kCmdTmClose);
    ASSERT_EQ(asked().size(), 3u);
    EXPECT_EQ(asked()[2],
              "Änderungen speichern:|Möchten Sie die geänderten Daten im Gerät KORVEX K10 aktualisieren?");
    EXPECT_TRUE(deviceTimers(dev)[0].on);
    EXPECT_FALSE(a.windowExists(kWin));
    EXPECT_TRUE(unexpected.empty());
}

// Dates typed into "Am": one far in the future is the last day the device's date holds (not a
// day in 1901 that has long passed), one in the past is today; an appointment of the user's at
// 18:30 stays at 18:30.
TEST_F(TimerWindow, TypedDatesFarAwayNeverWrapRound) {
    const struct {
        const char *typed;
        // A signed 32-bit date value ends on 19.01.2038 at 03:14:07 UTC. 18:30 on that day would
        // no longer fit, so the day before is the last on which the user's time can be kept.
        int32_t written;
    } cases[] = {
        {"24.12.2030", dateOf(2030, 12, 24, 18, 30)},
        {"31.12.2099", dateOf(2038, 1, 18, 18, 30)},
        {"01.01.1900", dateOf(2026, 11, 16, 18, 30)},
    };
    const int32_t dev = startK10(emptyTable());
    openWindow();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        click(wb::kGadTmNew);
        click(wb::kGadTmOnce);
        choose(wb::kGadTmHour, 18);
        choose(wb::kGadTmMinute, 6);
        // Typed after hour and minute were chosen, so the test also shows that a date pulled back
        // into range leaves the chosen time alone.
        ASSERT_TRUE(app().typeText(wb::kGadTmDate, c.typed));
        pumpAll();
        click(wb::kGadTmProgram);
        const DeviceTimer t = deviceTimers(dev)[0];
        EXPECT_EQ(t.time, c.written) << common::fromDateValue(t.time).year;
        EXPECT_EQ(t.maxReleases, 1);
        EXPECT_EQ(t.interval, 0u);
    }
    EXPECT_TRUE(unexpected.empty());
}

TEST_F(TimerWindow, KeyLockAloneIsNotWritten) {
    const int32_t dev = startK10(emptyTable(), {"config=0x0"});
    openWindow();
    gui::App &a = app();
    EXPECT_EQ(a.toolTip(wb::kGadTmLock), "Gerät Sperren");
    click(wb::kGadTmLock);
    EXPECT_EQ(context().deviceState.lockState, 1);
    EXPECT_EQ(a.toolTip(wb::kGadTmLock), "Gerät Entsperren");
    EXPECT_TRUE(a.menuItemChecked(kMenu, wb::kCmdTmLock));
    // The menu entry toggles just as the button does: this call unlocks, the next one locks again.
    command(kMenu, wb::kCmdTmLock);
    EXPECT_EQ(a.state(wb::kGadTmLock), 0);
    EXPECT_FALSE(a.menuItemChecked(kMenu, wb::kCmdTmLock));
    command(kMenu, wb::kCmdTmLock);
    EXPECT_EQ(a.state(wb::kGadTmLock), 1);
    // The lock alone does not count as a change, so the window closes without a question and the
    // device's configuration keeps bit 0x4 clear.
    EXPECT_FALSE(changed());
    ASSERT_TRUE(a.requestClose(kWin));
    pumpAll();
    EXPECT_FALSE(a.windowExists(kWin));
    EXPECT_TRUE(dialogs.asked().empty());
    EXPECT_EQ(configWord(dev) & 0x4, 0);

    // Written together with the timers.
    openWindow();
    // Reopening has read the configuration again and dropped the lock set before, so a single
    // click locks.
    click(wb::kGadTmLock);  // the read configuration said unlocked
    EXPECT_EQ(context().deviceState.lockState, 1);
    command(kMenu, wb::kCmdTmProgram);
    EXPECT_EQ(configWord(dev) & 0x4, 0x4);
}

// ---- the other commands -----------------------------------------------------------------------------

TEST_F(TimerWindow, TimerMenuClockAndHelp) {
    const int32_t dev = startK10(emptyTable());
    openWindow();
    gui::App &a = app();
    command(kMenu, wb::kCmdTmOn);
    EXPECT_EQ(a.state(wb::kGadTmOnOff), 1);
    EXPECT_EQ(a.toolTip(wb::kGadTmOnOff), "Timer Aus");
    EXPECT_TRUE(changed());
    command(kMenu, wb::kCmdTmOff);
    EXPECT_EQ(a.state(wb::kGadTmOnOff), 0);
    EXPECT_EQ(a.toolTip(wb::kGadTmOnOff), "Timer Ein");
    EXPECT_TRUE(a.menuItemChecked(kMenu, wb::kCmdTmOff));
    EXPECT_FALSE(context().get<wb::TimerWindow>().state().programs[0].on);

    // The device clock has drifted an hour behind.
    setOption(dev, "clock-offset", "-3600");
    int32_t deviceNow = 0;
    // Asks the library directly, past the program, to establish that the clock really is an hour
    // behind before it is synchronised.
    ASSERT_EQ(context().opx.api().OPX_ReadDeviceTime(context().device.handle, &deviceNow), 1);
    // Two seconds of tolerance, because the device's clock and the program's are read at different
    // moments.
    EXPECT_NEAR(deviceNow, context().now() - 3600, 2);
    dialogs.clear();
    command(kMenu, wb::kCmdTmClock);
    ASSERT_EQ(asked(), (std::vector<std::string>{"KORVEX K10|Uhr wurde Synchronisiert"}));
    EXPECT_TRUE(logged("* KORVEX K10 Uhr wurde synchronisiert"));
    ASSERT_EQ(context().opx.api().OPX_ReadDeviceTime(context().device.handle, &deviceNow), 1);
    EXPECT_NEAR(deviceNow, context().now(), 2);

    // The key and the menu entry must open the same page, which is why the topic is expected
    // twice.
    ASSERT_TRUE(a.pressShortcut(kWin, "F1"));
    pumpAll();
    command(kMenu, wb::kCmdTmHelp);
    const std::string topic = std::string(KORVEX_BIN_DIR) + "/help/|KORVEX/KORVEX_DeviceTimer.htm";
    EXPECT_EQ(dialogs.help(), (std::vector<std::string>{topic, topic}));
}

// ---- failures ----------------------------------------------------------------------------------------

TEST_F(TimerWindow, DamagedTimerDataIsReportedAndRepairedByWriting) {
    const int32_t dev = startK10(std::nullopt);  // fresh flash: all zero
    openWindow();
    gui::App &a = app();
    ASSERT_EQ(asked(),
              (std::vector<std::string>{
                  "Daten Fehler!|Die Timer Programmdaten im Gerät sind verlorengegangen, oder beschädigt!\n"
                  "Machen Sie die Eingaben neu und übertragen Diese zum Gerät."}));
    EXPECT_EQ(dialogs.asked()[0].icon, gui::MsgIcon::Exclamation);
    EXPECT_TRUE(logged("# OPX Fehler 9005OPX: Die Ereignistimer-Parametrierung ist beschädigt.!"));
    // Damaged contents are not a lost connection: the device stays connected and the window open,
    // unlike in the read failure below.
    EXPECT_TRUE(context().device.connected);
    EXPECT_TRUE(a.windowExists(kWin));
    // Empty slots with the defaults.
    EXPECT_EQ(shown(),
              (Shown{wb::kGadTmDaily, hourNow(), minuteNow(), context().now(), 1, kItemNone, 30, 0}));
    EXPECT_EQ(a.toolTip(wb::kGadTmOnOff), "Timer Ein");

    // Programming works without a prior edit here. The seven empty slots go out as defaults, and
    // deviceTimers confirms that the marker is valid again.
    command(kMenu, wb::kCmdTmProgram);
    const TimerTable repaired = deviceTimers(dev);
    for (size_t n = 0; n < 7; ++n) EXPECT_EQ(repaired[n], kUntouched) << n;
}

TEST_F(TimerWindow, ReadFailureDisconnects) {
    const int32_t dev = startK10(emptyTable());
    openWindow();
    dialogs.clear();
    // Set after the window has opened, so the read on opening succeeds and the direct call below
    // is the one that meets the fault.
    ASSERT_EQ(SIM_FaultStatus(dev, SIM_STATUS_REQUEST, 'A', 1000), 1);
    dialogs.queueMessage(gui::MsgResult::Ok);
    dialogs.queueMessage(gui::MsgResult::Ok);
    // 0 reports a read that failed at the device; the result is -1 when there is no handle to read
    // with.
    EXPECT_EQ(wb::Read_TimerPrograms(context()), 0);
    EXPECT_FALSE(context().device.connected);
    EXPECT_EQ(context().device.handle, 0u);
    // The lost connection closes the window with its message, then the library's error is shown.
    const auto q = dialogs.asked();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].title, "USB Geräte:");
    EXPECT_EQ(q[0].text, "Die Verbindung zum Gerät ist unterbrochen!\nDas Timerfenster wird geschlossen.");
    EXPECT_EQ(q[1].title.rfind("OPX Fehler: ", 0), 0u);
    // 9005 is the number logged for damaged timer data, a case that keeps the connection. A
    // different number shows that the communication itself failed.
    EXPECT_NE(q[1].title, "OPX Fehler: 9005");
    EXPECT_EQ(q[1].icon, gui::MsgIcon::Error);
    EXPECT_FALSE(app().windowExists(kWin));
    EXPECT_FALSE(app().menuItemEnabled(wb::kMenuMain, wb::kCmdTimerPrograms));
}

// A write that loses the device keeps the window and its changes for that device: nothing
// reaches another device (neither timers nor lock), the device plugged back in gets them.
struct LostCase {
    const char *name;
    // An unnamed enum with its one member declared in place; its values are reached as
    // LostCase::Nothing and so on.
    enum { Nothing, SameDevice, OtherDevice } back;
};
std::ostream &operator<<(std::ostream &o, const LostCase &c) {
    return o << c.name;
}
class TimerWindowLost : public TimerWindow, public ::testing::WithParamInterface<LostCase> {};

TEST_P(TimerWindowLost, AWriteThatLosesTheDeviceKeepsTheChangesForIt) {
    const LostCase &c = GetParam();
    const int32_t dev = startK10(emptyTable());
    // A copy, taken while the device is connected, since the messages must still name this serial
    // number after the connection is gone and after another device has taken its place.
    const std::string serial = context().device.serial;
    openWindow();
    click(wb::kGadTmNew);
    dialogs.clear();
    ASSERT_EQ(SIM_Unplug(dev), 1);
    dialogs.queueMessage(gui::MsgResult::Ok);
    dialogs.queueMessage(gui::MsgResult::Ok);
    // The write fails and the program drops the connection, yet it keeps the window, whereas a
    // failed read closes it: here there are edits that would be lost.
    click(wb::kGadTmProgram);
    auto q = dialogs.asked();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].title.rfind("OPX Fehler: ", 0), 0u);
    EXPECT_EQ(q[0].icon, gui::MsgIcon::Error);
    EXPECT_EQ(q[1].title, "USB Geräte:");
    EXPECT_EQ(q[1].text,
              "Die Verbindung zum Gerät ist unterbrochen!\nDie Timer Programme wurden nicht "
              "übertragen, das Timerfenster bleibt geöffnet.\nVerbinden Sie das Gerät KORVEX K10 (Ser.-Nr.:" +
                  serial + ") wieder und wählen Sie \"Gerät programmieren\".");
    EXPECT_TRUE(app().windowExists(kWin));
    EXPECT_FALSE(context().device.connected);
    EXPECT_TRUE(changed());
    EXPECT_FALSE(app().menuItemEnabled(wb::kMenuMain, wb::kCmdTimerPrograms));
    EXPECT_FALSE(app().menuItemEnabled(wb::kMenuMain, wb::kCmdSequenceData));
    // The minute's check and other state updates leave the kept window alone.
    advanceMinutes(2);
    wb::Update_MainWindowState(context(), 2);
    EXPECT_TRUE(app().windowExists(kWin));
    // Still the two dialogs of the failed write: the periodic check neither closes the window nor
    // repeats the message.
    EXPECT_EQ(dialogs.asked().size(), 2u);

    // Stays 0 unless a second device is attached, and the checks below use that to tell the cases
    // apart.
    int32_t other = 0;
    if (c.back == LostCase::SameDevice) ASSERT_EQ(SIM_Replug(dev), 1);
    if (c.back == LostCase::OtherDevice) {
        other = attachLibrary("korvex-k10", "KORVEX K10", 0x1012, {"lightseq-list=" + (dir / "k10.list")});
        // A valid empty table on the second device, so a timer written to it by mistake would show
        // up as a difference.
        setDeviceMemory(other, kFlash, kTimerTable, encodeTable(emptyTable()));
    }
    const uint16_t otherConfig = other ? configWord(other) : 0;
    dialogs.clear();
    // The device that came back takes the write without a dialog, so no answer is queued for it;
    // the other two cases end in one message.
    if (c.back != LostCase::SameDevice) dialogs.queueMessage(gui::MsgResult::Ok);
    // The test makes no call to connect, so the command itself has to find a device and compare it
    // with the one the changes belong to.
    command(kMenu, wb::kCmdTmProgram);
    q = dialogs.asked();
    switch (c.back) {
        case LostCase::Nothing:
            ASSERT_EQ(q.size(), 1u);
            EXPECT_EQ(q[0].text,
                      "Die Verbindung zum Gerät ist unterbrochen!\nDie Timer Programme wurden nicht "
                      "übertragen.\nVerbinden Sie das Gerät KORVEX K10 (Ser.-Nr.:" +
                          serial + ") wieder.");
            EXPECT_TRUE(changed());
            break;
        case LostCase::SameDevice:
            EXPECT_TRUE(q.empty());
            EXPECT_TRUE(deviceTimers(dev)[0].on);
            EXPECT_TRUE(logged("* Ok WriteTimer KORVEX K10"));
            EXPECT_FALSE(changed());
            break;
        case LostCase::OtherDevice:
            ASSERT_EQ(q.size(), 1u);
            // Were the two serial numbers equal, the refusal could not be tested at all, so the
            // case stops here.
            ASSERT_NE(context().device.serial, serial);
            EXPECT_EQ(q[0].title, "Fehler");
            EXPECT_EQ(q[0].text,
                      "Es ist ein anderes Gerät verbunden (KORVEX K10, Ser.-Nr.:" + context().device.serial +
                          ").\nDie Timer Programme von Ser.-Nr.:" + serial + " werden nicht übertragen.");
            EXPECT_EQ(deviceTimers(other), emptyTable());
            EXPECT_EQ(configWord(other), otherConfig);
            EXPECT_TRUE(changed());
            break;
    }
    EXPECT_TRUE(app().windowExists(kWin));
    if (c.back != LostCase::SameDevice) {
        // The changes go only when the user lets them go.
        dialogs.clear();
        // Closing the kept window asks the usual question, and "Nein" releases the changes without
        // touching the other device.
        dialogs.queueMessage(gui::MsgResult::No);
        command(kMenu, wb::kCmdTmClose);
        EXPECT_FALSE(app().windowExists(kWin));
        ASSERT_EQ(dialogs.asked().size(), 1u);
        EXPECT_EQ(dialogs.asked()[0].text,
                  "Möchten Sie die geänderten Daten im Gerät KORVEX K10 aktualisieren?");
        if (other) EXPECT_EQ(deviceTimers(other), emptyTable());
    }
    EXPECT_TRUE(unexpected.empty());
}

INSTANTIATE_TEST_SUITE_P(Back, TimerWindowLost,
                         ::testing::Values(LostCase{"nothing", LostCase::Nothing},
                                           LostCase{"sameDevice", LostCase::SameDevice},
                                           LostCase{"otherDevice", LostCase::OtherDevice}),
                         [](const ::testing::TestParamInfo<LostCase> &i) {
                             return std::string(i.param.name);
                         });

TEST_F(TimerWindow, NoConnectionHandleOnlyLogs) {
    startK10(emptyTable());
    openWindow();
    click(wb::kGadTmNew);
    const wb::TimerProgram before = context().get<wb::TimerWindow>().state().programs[0];
    const OPX_CONNECTION h = context().device.handle;
    // Clears just the handle, while the rest of the connection state stays as it was. It is put
    // back afterwards so that the window and the fixture go on with a valid one.
    context().device.handle = 0;
    EXPECT_EQ(wb::Read_TimerPrograms(context()), -1);
    EXPECT_EQ(wb::Write_TimerPrograms(context()), -1);
    context().device.handle = h;
    EXPECT_EQ(context().get<wb::TimerWindow>().state().programs[0].on, before.on);
    EXPECT_EQ(context().get<wb::TimerWindow>().state().programs[0].date, before.date);
    EXPECT_TRUE(changed());
    EXPECT_TRUE(app().windowExists(kWin));
    const auto lines = logTexts();
    // One line for each of the two calls. Neither shows a message nor disturbs the edited program.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "# Kein gültiges Device Handle mehr vorhanden!"), 2);
}

// ---- the conversions ----------------------------------------------------------------------------------

TEST(TimerConversions, SettingsOfAProgram) {
    struct Case {
        const char *name;
        wb::TimerProgram program;
        wb::TimerSetting expected;
    };
    wb::TimerProgram daily;
    daily.mode = wb::kTimerDaily;
    // The 17:03 in the date is a decoy: the hour and minute fields decide the time, so the
    // expected start is 06:45.
    daily.date = dateOf(2026, 11, 20, 17, 3);
    daily.hour = 6;
    daily.minute = 45;
    daily.sequenceId = "1.05.0123.4";
    daily.duration = 300;
    wb::TimerProgram weeklyToday = daily;
    weeklyToday.mode = wb::kTimerWeekly;
    // For a weekly program the stored date, the 20th, is ignored and the day is worked out from
    // the given today. 06:45 has passed at 09:00, but today is still the start.
    weeklyToday.weekday = 1;
    wb::TimerProgram weeklyYesterday = weeklyToday;
    weeklyYesterday.weekday = 0;
    wb::TimerProgram once = daily;
    once.mode = wb::kTimerOnce;
    once.sequenceId = "0.00.0000.0";
    // Without a sequence the stored 50 is not used, and the event text carries 300.
    once.duration = 50;
    // An untouched program has date 0 and is passed on as time 0, not as today.
    wb::TimerProgram empty;
    const Case cases[] = {
        {"daily", daily, {dateOf(2026, 11, 20, 6, 45), 86400, 0, "1.05.0123.4;300"}},
        {"weekly today", weeklyToday, {dateOf(2026, 11, 16, 6, 45), 604800, 0, "1.05.0123.4;300"}},
        {"weekly yesterday", weeklyYesterday, {dateOf(2026, 11, 22, 6, 45), 604800, 0, "1.05.0123.4;300"}},
        {"once without sequence", once, {dateOf(2026, 11, 20, 6, 45), 0, 1, "0.00.0000.0;300"}},
        {"empty", empty, {0, 86400, 0, "0.00.0000.0;300"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The current date is a parameter, so the weekday arithmetic is tested without depending
        // on the running clock.
        const wb::TimerSetting s = wb::timerSetting(c.program, kToday);
        EXPECT_EQ(s.time, c.expected.time);
        EXPECT_EQ(s.interval, c.expected.interval);
        EXPECT_EQ(s.maxReleases, c.expected.maxReleases);
        EXPECT_EQ(s.event, c.expected.event);
    }
}

TEST(TimerConversions, ModeOfADeviceTimer) {
    struct Case {
        int32_t maxReleases, interval;
        uint8_t previous, mode;
    };
    // One release always means "once". Otherwise a day or a week as interval decides, even with 5
    // releases. Another interval, such as 3600 or 0, says nothing about the mode, so the slot
    // keeps its previous one.
    const Case cases[] = {
        {1, 604800, wb::kTimerWeekly, wb::kTimerOnce}, {1, 86400, wb::kTimerDaily, wb::kTimerOnce},
        {0, 86400, wb::kTimerOnce, wb::kTimerDaily},   {0, 604800, wb::kTimerDaily, wb::kTimerWeekly},
        {5, 86400, wb::kTimerWeekly, wb::kTimerDaily}, {0, 3600, wb::kTimerWeekly, wb::kTimerWeekly},
        {0, 0, wb::kTimerOnce, wb::kTimerOnce},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.maxReleases) + "/" + std::to_string(c.interval));
        wb::TimerProgram previous;
        previous.mode = c.previous;
        // The event text is split at the semicolon into ID and duration. The flags argument 3 has
        // bit 0 set and must come out as 1, not as 3.
        const wb::TimerProgram p = wb::timerProgramOf(dateOf(2026, 11, 19, 21, 35), c.maxReleases, c.interval,
                                                      "2.05.0003.0;305", 3, previous);
        EXPECT_EQ(p.mode, c.mode);
        EXPECT_EQ(p.date, dateOf(2026, 11, 19, 21, 35));
        EXPECT_EQ(p.hour, 21);
        EXPECT_EQ(p.minute, 35);
        EXPECT_EQ(p.weekday, 4);  // Thursday
        EXPECT_EQ(p.sequenceId, "2.05.0003.0");
        EXPECT_EQ(p.duration, 305);
        EXPECT_EQ(p.on, 1);
    }
}

TEST(TimerConversions, Weekdays) {
    EXPECT_EQ(wb::weekdayOf(0), 4);  // Thursday, 01.01.1970
    EXPECT_EQ(wb::weekdayOf(kToday), 1);
    EXPECT_EQ(wb::weekdayOf(dateOf(2026, 11, 22, 23, 59)), 0);
    // A moment before 1970 needs rounding down: plain integer division would put -1 on day 0 and
    // call it a Thursday.
    EXPECT_EQ(wb::weekdayOf(-1), 3);  // Wednesday, 31.12.1969
}

}  // namespace
