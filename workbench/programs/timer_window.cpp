/*
 * Edits a device's seven event timers in one window, with TimerProgramsState as the copy between
 * device and controls. Opening builds the controls and reads the timers into that copy;
 * Show_TimerProgram puts the current slot into the controls, and changes made there go back
 * through Store_TimerProgram. Writing runs through timerWriter, which checks the connected device
 * against the list's model and serial number before Write_TimerPrograms sends the slots.
 * timerSetting and timerProgramOf convert between a slot and the library's time, interval, release
 * count and event text. Showing and storing do nothing until currentSlot is 1 to 7.
 */
#include "programs/timer_window.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "common/cp1252.h"
#include "common/date.h"
#include "core/context.h"
#include "core/help.h"
#include "core/ids.h"
#include "core/ksq_format.h"
#include "core/library_errors.h"
#include "core/links.h"
#include "core/router.h"

namespace wb {

namespace {

// Date values count seconds, so a day or a week is added as a plain number. timerProgramOf also
// recognises daily and weekly timers by exactly these two intervals.
constexpr int32_t kDay = 86400;
constexpr int32_t kWeek = 604800;
// The one error code after which Read_TimerPrograms carries on and still fills the list.
constexpr int32_t kDamagedTimers = 9005;
// The slot options and the repetition options are separate groups, so that choosing a slot does
// not clear "Am", "Jeden" or "Täglich".
constexpr int kOptionGroupSlots = 1;
constexpr int kOptionGroupRun = 2;

// The order must match weekdayOf (0 = Sunday): the weekday list is filled from this array, and its
// list position is stored directly as the weekday.
const char *const kWeekdays[7] = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                                  "Donnerstag", "Freitag", "Smastag"};

// The state belongs to the window object, not to the open window, so it outlasts closing;
// buildControls and Open_TimerWindow reset the parts that describe the controls.
TimerProgramsState &st(Context &ctx) {
    return ctx.get<TimerWindow>().state();
}

// A null pointer from the library becomes an empty string, which noSequence then counts as no
// sequence.
std::string fromLibrary(const char *s) {
    return s ? common::cp1252ToUtf8(s) : std::string();
}

// The number a text starts with (0 when it starts with none), as the program reads numbers.
int32_t numberOf(const std::string &s) {
    // Base 10 is given so that a leading zero does no harm: "08" gives 8, where base 0 would read
    // it as octal.
    return int32_t(std::strtol(s.c_str(), nullptr, 10));
}

std::string twoDigits(int v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

// Parts count from 1, and a missing part is empty. For "0.00.0000.0;300", part 1 is "0.00.0000.0",
// part 2 is "300" and part 3 is empty.
std::string field(const std::string &s, char sep, int n) {
    size_t start = 0;
    for (int i = 1; i < n; ++i) {
        const size_t p = s.find(sep, start);
        if (p == std::string::npos) return {};
        start = p + 1;
    }
    const size_t end = s.find(sep, start);
    return s.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Both forms occur: Store_TimerProgram clears the ID when the tree's first item is selected, while
// a slot read back from the device can carry kNoSequenceId.
bool noSequence(const std::string &id) {
    return id.empty() || id == kNoSequenceId;
}

bool isOpen(Context &ctx) {
    return ctx.app.windowExists(kWinTimerPrograms);
}

bool dataManagerOpen(Context &ctx) {
    return ctx.app.windowExists(kWinDataManager);
}

// The next day with this weekday, today included, at the same time of day. On a Friday (5), Monday
// (1) gives d = -4, which becomes 3 days ahead; Friday itself gives 0.
int32_t daysAhead(int32_t now, int weekday) {
    int d = weekday - weekdayOf(now);
    if (d < 0) d += 7;
    return now + d * kDay;
}

// ---- pictures ------------------------------------------------------------------------------------

bool picture(gui::App &app, int image, int w, int h, const std::function<void(gui::Painter &)> &draw) {
    // A picture made by an earlier opening is kept, so reopening the window does not draw it
    // again.
    if (app.imageExists(image)) return true;
    if (!app.createImage(image, w, h, gui::Rgb(236, 236, 236))) return false;
    gui::Painter p = app.imagePainter(image);
    draw(p);
    return true;
}

void createPictures(gui::App &app) {
    const gui::Rgb dark{40, 40, 40};
    // Programming the device: a device with an arrow towards it.
    picture(app, kPicTmProgram, 70, 25, [dark](gui::Painter &p) {
        p.box(40, 4, 24, 17, {90, 110, 160});
        p.rect(40, 4, 24, 17, dark);
        p.box(44, 8, 16, 6, {180, 220, 250});
        p.box(8, 11, 20, 3, {40, 150, 60});
        // Six upright lines shrink from y 7-17 at x 28 to a single point at y 12, x 33, which
        // makes an arrowhead pointing right at the device.
        for (int i = 0; i < 6; ++i) p.line(28 + i, 7 + i, 28 + i, 17 - i, {40, 150, 60});
    });
    // Timer on/off: a clock face.
    picture(app, kPicTmOnOff, 40, 40, [dark](gui::Painter &p) {
        p.ellipse(20, 20, 15, 15, gui::kWhite, true);
        p.ellipse(20, 20, 15, 15, dark, false);
        for (int i = 0; i < 12; ++i) {
            // Hour marks about 13 pixels from the centre in steps of 30 degrees, clockwise from
            // twelve o'clock; y grows downwards, so twelve is (0, -13).
            static const int dx[12] = {0, 6, 11, 13, 11, 6, 0, -6, -11, -13, -11, -6};
            static const int dy[12] = {-13, -11, -6, 0, 6, 11, 13, 11, 6, 0, -6, -11};
            p.plot(20 + dx[i], 20 + dy[i], dark);
        }
        p.line(20, 20, 20, 9, dark);
        p.line(20, 20, 28, 20, {200, 40, 40});
    });
    // New appointment: a calendar sheet with a plus.
    picture(app, kPicTmNew, 40, 40, [dark](gui::Painter &p) {
        p.box(7, 8, 26, 25, gui::kWhite);
        p.box(7, 8, 26, 6, {200, 60, 60});
        p.rect(7, 8, 26, 25, dark);
        p.box(18, 17, 4, 13, {40, 150, 60});
        p.box(13, 21, 14, 4, {40, 150, 60});
    });
    // Key lock: a padlock.
    picture(app, kPicTmLock, 40, 40, [dark](gui::Painter &p) {
        p.ellipse(20, 15, 8, 8, dark, false);
        p.ellipse(20, 15, 7, 7, dark, false);
        p.box(10, 18, 20, 15, {220, 180, 60});
        p.rect(10, 18, 20, 15, dark);
        p.box(19, 23, 3, 6, dark);
    });
}

// ---- building the window -----------------------------------------------------------------------

void buildMenu(Context &ctx) {
    gui::App &app = ctx.app;
    const int m = kMenuTimerPrograms;
    app.createMenu(m, kWinTimerPrograms);
    app.addMenuTitle(m, "Einstellungen");
    app.addMenuItem(m, kCmdTmProgram, "Gerät programmieren");
    app.openSubMenu(m, "Timer");
    app.addMenuItem(m, kCmdTmOn, "Ein");
    app.addMenuItem(m, kCmdTmOff, "Aus");
    app.closeSubMenu(m);
    app.addMenuItem(m, kCmdTmClock, "KORVEX Uhr stellen");
    app.addMenuItem(m, kCmdTmLock, "KORVEX sperren");
    app.addMenuSeparator(m);
    app.addMenuItem(m, kCmdTmClose, "Schließen");
    app.addMenuTitle(m, "?");
    app.addMenuItem(m, kCmdTmHelp, "Hilfe\tF1");
    // F1 arrives under an ID of its own, which route binds to the same help handler as the menu
    // entry; the "\tF1" in the entry is just its label.
    app.addShortcut(kWinTimerPrograms, "F1", kKeyTmHelp);
}

void buildControls(Context &ctx) {
    gui::App &app = ctx.app;
    const int w = kWinTimerPrograms;
    // Read once, so the date field's value, its minimum and the preselected weekday agree even if
    // midnight passes while the window is built.
    const int32_t now = ctx.now();
    // The image buttons below refer to these pictures by ID, so the pictures are created first.
    createPictures(app);

    app.addFrame(w, kGadTmSlotFrame, {20, 5, 395, 35}, "Timer Programm:");
    // Options stand 60 pixels apart. The seventh starts at 385 and is 28 wide, ending at 413, just
    // inside the frame's right edge at 415.
    for (int i = 0; i < kTimerPrograms; ++i)
        app.addOption(w, kGadTmSlot1 + i, {25 + 60 * i, 20, i == 6 ? 28 : 30, 15}, std::to_string(i + 1),
                      kOptionGroupSlots);

    app.addFrame(w, kGadTmTimeFrame, {20, 45, 130, 50}, "Uhrzeit:");
    app.addComboBox(w, kGadTmHour, {25, 65, 50, 20});
    app.addComboBox(w, kGadTmMinute, {90, 65, 50, 20});
    app.addImageButton(w, kGadTmNew, {160, 53, 40, 40}, kPicTmNew);
    app.setToolTip(kGadTmNew, "Neuer Termin");

    app.addFrame(w, kGadTmRunFrame, {20, 105, 180, 165}, "Ausführen:");
    app.addFrame(w, kGadTmDateFrame, {25, 120, 165, 50}, "Datum:");
    app.addOption(w, kGadTmOnce, {28, 140, 40, 20}, "Am", kOptionGroupRun);
    app.addDateField(w, kGadTmDate, {90, 140, 90, 20}, "%dd.%mm.%yyyy", now);
    app.setAttribute(kGadTmDate, gui::Attribute::Minimum, now);
    // Kept apart from the field's own minimum because showDate lowers that one for older dates and
    // needs this value to raise it again.
    st(ctx).dateMinimum = now;
    st(ctx).shownDate = now;
    // The minute list is new, so an index left from an earlier opening must go; otherwise
    // dropExtraMinute would remove one of the regular entries.
    st(ctx).extraMinuteItem = -1;
    app.addFrame(w, kGadTmWeekdayFrame, {25, 175, 165, 50}, "Wochentag:");
    app.addOption(w, kGadTmWeekly, {28, 195, 45, 20}, "Jeden", kOptionGroupRun);
    app.addComboBox(w, kGadTmWeekday, {90, 195, 90, 20});
    app.addOption(w, kGadTmDaily, {28, 240, 55, 15}, "Täglich", kOptionGroupRun);

    app.addFrame(w, kGadTmSequenceFrame, {230, 45, 185, 270}, "Sequenz anwenden:");
    app.addTree(w, kGadTmTree, {235, 65, 175, 220}, gui::kTreeAlwaysShowSelection);
    app.addText(w, kGadTmDosageText, {235, 295, 65, 15}, "Dosierung C");
    // Stored times ten: the range 1 to 500 gives durations of 10 to 5000.
    app.addSpin(w, kGadTmDosage, {300, 290, 40, 20}, 1, 500);

    app.addImageButton(w, kGadTmOnOff, {20, 275, 40, 40}, kPicTmOnOff, gui::kButtonToggle);
    app.setToolTip(kGadTmOnOff, "Timer Ein");
    app.addImageButton(w, kGadTmProgram, {75, 285, 70, 25}, kPicTmProgram);
    app.setToolTip(kGadTmProgram, "KORVEX Gerät programmieren");
    app.addImageButton(w, kGadTmLock, {160, 275, 40, 40}, kPicTmLock, gui::kButtonToggle);
    app.setToolTip(kGadTmLock, "KORVEX Sperren");

    for (const char *day : kWeekdays) app.addItem(kGadTmWeekday, day);
    app.setState(kGadTmWeekday, weekdayOf(now));
    for (int h = 0; h < 24; ++h) app.addItem(kGadTmHour, twoDigits(h));
    // Twelve entries, so the position of a listed minute is minute / 5; freshAppointment and
    // Show_TimerProgram both count on this.
    for (int m = 0; m < 60; m += 5) app.addItem(kGadTmMinute, twoDigits(m));
}

// Check marks of "Ein" / "Aus".
void checkOnOff(gui::App &app, bool on) {
    app.setMenuItemChecked(kMenuTimerPrograms, kCmdTmOn, on);
    app.setMenuItemChecked(kMenuTimerPrograms, kCmdTmOff, !on);
}

// The minute entry of the slot shown before, if it had one of its own.
void dropExtraMinute(Context &ctx) {
    TimerProgramsState &s = st(ctx);
    // Must run before a minute is chosen by position or another entry is inserted, since the extra
    // entry shifts all entries after it.
    if (s.extraMinuteItem >= 0) ctx.app.removeItem(kGadTmMinute, s.extraMinuteItem);
    s.extraMinuteItem = -1;
}

// The date field shows a date; one before the field's minimum (a one-time timer that has run, a
// daily timer that started earlier) is shown as it is, not as the minimum.
void showDate(Context &ctx, int32_t date) {
    TimerProgramsState &s = st(ctx);
    gui::App &app = ctx.app;
    // The minimum goes down before the date is set, so the field can take an older date. For a
    // later date, min() gives dateMinimum again, so the lowered limit does not stay behind for the
    // next slot.
    app.setAttribute(kGadTmDate, gui::Attribute::Minimum, std::min(date, s.dateMinimum));
    app.setState(kGadTmDate, date);
    // Read back from the field instead of copied from date: Store_TimerProgram compares this with
    // the field's state, and a value the control adjusted by itself must not pass for a user's
    // change.
    s.shownDate = app.state(kGadTmDate);
}

// The controls of a fresh appointment: no sequence, daily, now.
void freshAppointment(Context &ctx) {
    gui::App &app = ctx.app;
    // First, because the minute below is chosen by its position in the regular list.
    dropExtraMinute(ctx);
    const int32_t now = ctx.now();
    const common::DateFields f = common::fromDateValue(now);
    // Item 0 stands for no sequence; Store_TimerProgram clears the ID when it finds this
    // selection.
    app.setState(kGadTmTree, 0);
    app.setState(kGadTmDaily, 1);
    app.setState(kGadTmHour, f.hour);
    // Rounds down to the list's step: at 14:38, 38 / 5 = 7 selects "35".
    app.setState(kGadTmMinute, f.minute / 5);
    app.setState(kGadTmWeekday, weekdayOf(now));
    showDate(ctx, now);
}

// The device the list was read from, connected again when the connection was lost (a device
// plugged back in), or a message why the list cannot go out. Another device never gets it.
bool timerDeviceReady(Context &ctx) {
    const TimerProgramsState &s = st(ctx);
    if (ctx.device.handle == 0) {
        ctx.links.devices->checkConnection();
        if (ctx.app.windowExists(kWinMain)) ctx.links.frame->updateMainWindowState(2);
    }
    // Tested a second time because checkConnection may have found the device again.
    if (ctx.device.handle == 0) {
        ctx.dialogs().message("USB Geräte:",
                              "Die Verbindung zum Gerät ist unterbrochen!\nDie Timer Programme wurden nicht "
                              "übertragen.\nVerbinden Sie das Gerät " +
                                  s.model + " (Ser.-Nr.:" + s.serial + ") wieder.",
                              gui::MsgIcon::Exclamation);
        return false;
    }
    // Model and serial number must both match, so a second device of the same model is refused
    // too.
    if (ctx.device.model != s.model || ctx.device.serial != s.serial) {
        ctx.dialogs().message(
            "Fehler",
            "Es ist ein anderes Gerät verbunden (" + ctx.device.model + ", Ser.-Nr.:" + ctx.device.serial +
                ").\nDie Timer Programme von Ser.-Nr.:" + s.serial + " werden nicht übertragen.",
            gui::MsgIcon::Error);
        return false;
    }
    return true;
}

// Writing the timers for "Gerät programmieren", the write button and the save question: -1 (and
// neither the timers nor the lock written) when the device they belong to is not connected. A
// write that loses the connection leaves the window open with the changes not written.
std::function<int()> timerWriter(Context &ctx) {
    // The returned function holds a reference to ctx, so it must not be called after the Context
    // is gone.
    return [&ctx] {
        if (!timerDeviceReady(ctx)) return -1;
        TimerProgramsState &s = st(ctx);
        const bool kept = s.keptOnLostConnection;
        // Raised before the write because the connection can drop inside it, and the
        // lost-connection update has to find the flag already set to leave the window open.
        s.keptOnLostConnection = true;
        const int r = Write_TimerPrograms(ctx);
        if (r == 1) {
            s.keptOnLostConnection = false;
        } else if (ctx.device.handle == 0) {
            ctx.dialogs().message(
                "USB Geräte:",
                "Die Verbindung zum Gerät ist unterbrochen!\nDie Timer Programme wurden nicht "
                "übertragen, das Timerfenster bleibt geöffnet.\nVerbinden Sie das Gerät " +
                    s.model + " (Ser.-Nr.:" + s.serial + ") wieder und wählen Sie \"Gerät programmieren\".",
                gui::MsgIcon::Exclamation);
        } else {
            // The write failed but the device is still connected, so the flag returns to its value
            // from before this attempt.
            s.keptOnLostConnection = kept;
        }
        return r;
    };
}

}  // namespace

// ---- helpers ---------------------------------------------------------------------------------------

int weekdayOf(int32_t date) {
    int64_t days = date / kDay;
    // C++ division rounds towards zero, so dates before 1970 need one day less: -1 / 86400 is 0,
    // but that second belongs to day -1, a Wednesday (3).
    if (date % kDay < 0) --days;
    // 1970-01-01 was a Thursday.
    return int(((days + 4) % 7 + 7) % 7);
}

int32_t atTimeOfDay(int32_t date, int hour, int minute) {
    // Goes through calendar fields so that the day stays as it is while the time is replaced;
    // seconds become 0 so the timer starts on the full minute.
    common::DateFields f = common::fromDateValue(date);
    f.hour = hour;
    f.minute = minute;
    f.second = 0;
    return common::toDateValue(f);
}

TimerSetting timerSetting(const TimerProgram &p, int32_t today) {
    TimerSetting s;
    switch (p.mode) {
        case kTimerWeekly: {
            // The first release falls on the next such weekday counted from today; p.date plays no
            // part. With today a Wednesday (3) and a timer for Monday (1), d = -2 becomes 5 days.
            // On the weekday itself d is 0, even when the time of day has already passed.
            int d = int(p.weekday) - weekdayOf(today);
            if (d < 0) d += 7;
            s.time = atTimeOfDay(today, p.hour, p.minute) + d * kDay;
            s.interval = kWeek;
            s.maxReleases = 0;
            break;
        }
        // One release and no interval: timerProgramOf recognises a one-time timer by maxReleases
        // being 1.
        case kTimerOnce:
            s.time = atTimeOfDay(p.date, p.hour, p.minute);
            s.interval = 0;
            s.maxReleases = 1;
            break;
        // Daily, and also any mode value outside the enum. The first release is on the stored
        // date, not today, so a daily timer keeps its start date when it is written again.
        default:
            s.time = atTimeOfDay(p.date, p.hour, p.minute);
            s.interval = kDay;
            s.maxReleases = 0;
            break;
    }
    // Event text is the sequence ID, a semicolon and the duration: a dosage of 30 is sent as the
    // ID followed by ";300". Without a sequence the fixed event goes out and the slot's duration
    // is ignored.
    s.event = noSequence(p.sequenceId) ? kNoSequenceEvent : p.sequenceId + ";" + std::to_string(p.duration);
    return s;
}

TimerProgram timerProgramOf(int32_t time, int32_t maxReleases, int32_t interval, const std::string &event,
                            int32_t state, const TimerProgram &previous) {
    // Starts from the previous entry for the sake of the mode: when neither the release count nor
    // the interval names one, the old mode stays. The other fields are all overwritten below.
    TimerProgram p = previous;
    const common::DateFields f = common::fromDateValue(time);
    // A time of 0 makes this an empty slot, which Show_TimerProgram presents as a fresh
    // appointment.
    p.date = time;
    p.hour = uint8_t(f.hour);
    p.minute = uint8_t(f.minute);
    p.weekday = uint8_t(weekdayOf(time));
    // The release count is tested before the interval, so a timer with a single release counts as
    // one-time whatever its interval says.
    if (maxReleases == 1)
        p.mode = kTimerOnce;
    else if (interval == kDay)
        p.mode = kTimerDaily;
    else if (interval == kWeek)
        p.mode = kTimerWeekly;
    p.sequenceId = field(event, ';', 1);
    p.duration = numberOf(field(event, ';', 2));
    // Takes the lowest bit as the on/off switch; other state bits are not kept in the list.
    p.on = uint8_t(state & 1);
    return p;
}

// ---- device operations -----------------------------------------------------------------------------

int Read_TimerPrograms(Context &ctx) {
    const OpxApi *api = Connected_Library(ctx);
    if (!api) return -1;
    const OPX_CONNECTION h = ctx.device.handle;
    const std::string model = ctx.device.model;
    ctx.WriteSysLog("> Lese Timer Programme aus " + model);
    if (!api->OPX_ReadTimer(h)) {
        // Logged without a message at first, because the code decides what follows: damaged timer
        // data gets its own message and reading goes on, while any other error disconnects and
        // returns with the list unchanged.
        const LibraryError e = Report_LibraryError(ctx, kReportLogOnly);
        if (e.code != kDamagedTimers) {
            Report_LibraryError(ctx, e, {ErrorStep::Disconnect, ErrorStep::Message});
            return 0;
        }
        // The library keeps the timers it had; writing the timers repairs the device's data.
        ctx.dialogs().message(
            "Daten Fehler!",
            "Die Timer Programmdaten im Gerät sind verlorengegangen, oder beschädigt!\nMachen "
            "Sie die Eingaben neu und übertragen Diese zum Gerät.",
            gui::MsgIcon::Exclamation);
    }
    TimerProgramsState &s = st(ctx);
    for (int n = 0; n < kTimerPrograms; ++n) {
        TimerProgram &p = s.programs[size_t(n)];
        // The old entry goes in as previous and is replaced only after the call has returned, so
        // its mode can still be used.
        p = timerProgramOf(api->OPX_GetTimerTime(h, n), api->OPX_GetTimerMaxTrigger(h, n),
                           api->OPX_GetTimerInterval(h, n), fromLibrary(api->OPX_GetTimerEvent(h, n)),
                           api->OPX_GetTimerState(h, n), p);
    }
    ctx.links.devices->rememberBackupBaseline(bk::Store::Timers);
    ctx.WriteSysLog("* Ok ReadTimer " + model);
    return 1;
}

int Write_TimerPrograms(Context &ctx) {
    const OpxApi *api = Connected_Library(ctx);
    if (!api) return -1;
    const OPX_CONNECTION h = ctx.device.handle;
    const std::string model = ctx.device.model;
    ctx.WriteSysLog("> Schreibe Timer Programme in " + model);
    // When the backup step reports failure, nothing has been set in the library or written to the
    // device yet.
    if (!ctx.links.devices->backupBeforeWrite(bk::Store::Timers)) return 0;
    // One value for all seven slots, so weekly timers are counted from the same day even if
    // midnight passes during the loop.
    const int32_t today = ctx.now();
    const TimerProgramsState &s = st(ctx);
    for (int n = 0; n < kTimerPrograms; ++n) {
        const TimerProgram &p = s.programs[size_t(n)];
        // Empty and switched-off slots are sent as well, so device timers 0 to 6 always correspond
        // to slots 1 to 7.
        const TimerSetting t = timerSetting(p, today);
        // A timer the library refuses keeps its previous values; the others are still written.
        api->OPX_SetTimer(h, n, p.on, t.time, t.interval, t.maxReleases,
                          common::utf8ToCp1252(t.event).c_str(), nullptr, 0);
    }
    if (!api->OPX_WriteTimer(h)) {
        Report_LibraryError(ctx);
        return 0;
    }
    // Cleared after a successful write and not before, so that a failed one leaves the changes
    // marked as unsaved.
    ctx.deviceState.timerDataChanged = false;
    ctx.links.devices->backupAfterWrite(bk::Store::Timers);
    ctx.WriteSysLog("* Ok WriteTimer " + model);
    return 1;
}

// ---- window operations -----------------------------------------------------------------------------

void Show_TimerProgram(Context &ctx) {
    TimerProgramsState &s = st(ctx);
    if (s.currentSlot < 1 || s.currentSlot > kTimerPrograms || !isOpen(ctx)) return;
    gui::App &app = ctx.app;
    const TimerProgram &p = s.programs[size_t(s.currentSlot - 1)];
    // Removes the previous slot's odd minute before this slot's own minute is inserted or
    // selected.
    dropExtraMinute(ctx);
    if (p.date != 0) {
        if (!noSequence(p.sequenceId)) {
            // A sequence that is not in the device's tree leaves the selection as it was.
            const int n = app.countItems(kGadTmTree);
            // Starts at 1 because item 0 means no sequence. Sequences sit at level 2, so the media
            // and groups above them are passed over.
            for (int i = 1; i < n; ++i) {
                if (app.itemLevel(kGadTmTree, i) == 2 &&
                    itemId(app.itemText(kGadTmTree, i)) == p.sequenceId) {
                    app.setState(kGadTmTree, i);
                    break;
                }
            }
        } else {
            app.setState(kGadTmTree, 0);
        }
        // Reverses the factor of ten in Store_TimerProgram: a duration of 300 shows as 30.
        app.setState(kGadTmDosage, p.duration / 10);
        const int option = p.mode == kTimerDaily    ? kGadTmDaily
                           : p.mode == kTimerWeekly ? kGadTmWeekly
                                                    : kGadTmOnce;
        app.setState(option, 1);
        app.setText(kGadTmHour, twoDigits(p.hour));
        if (p.minute % 5 != 0 || p.minute > 55) {
            // A minute between the list's steps gets an entry of its own while the slot is shown.
            s.extraMinuteItem = std::min(p.minute / 5 + 1, app.countItems(kGadTmMinute));
            app.addItem(kGadTmMinute, twoDigits(p.minute), gui::kNoImage, s.extraMinuteItem);
        }
        // Selected by text, not by position, so it finds regular and extra entries alike; the
        // extra one has to be in the list by now.
        app.setText(kGadTmMinute, twoDigits(p.minute));
        showDate(ctx, p.date);
        app.setState(kGadTmWeekday, p.weekday);
        app.setState(kGadTmOnOff, p.on ? 1 : 0);
        app.setToolTip(kGadTmOnOff, p.on ? "Timer ausschalten" : "Timer einschalten");
        checkOnOff(app, p.on != 0);
    } else {
        // An empty slot shows a fresh appointment; the dosage keeps its value, nothing is stored.
        freshAppointment(ctx);
        app.setToolTip(kGadTmOnOff, "Timer Ein");
        app.setState(kGadTmOnOff, 0);
        checkOnOff(app, false);
    }
    // Runs last because the date, weekday and dosage fields are enabled according to the options
    // and tree item just set.
    Update_TimerWindowState(ctx);
}

void Store_TimerProgram(Context &ctx) {
    TimerProgramsState &s = st(ctx);
    if (s.currentSlot < 1 || s.currentSlot > kTimerPrograms || !isOpen(ctx)) return;
    gui::App &app = ctx.app;
    // Set on every store, without checking whether a value really differs from the slot's.
    ctx.deviceState.timerDataChanged = true;
    TimerProgram &p = s.programs[size_t(s.currentSlot - 1)];
    const int i = app.state(kGadTmTree);
    if (i > 0 && app.itemLevel(kGadTmTree, i) == 2)
        p.sequenceId = itemId(app.itemText(kGadTmTree, i));
    else if (i == 0)
        p.sequenceId.clear();
    // A medium, a group or no selection keeps the sequence.
    p.duration = app.state(kGadTmDosage) * 10;
    if (app.state(kGadTmDaily))
        p.mode = kTimerDaily;
    else if (app.state(kGadTmWeekly))
        p.mode = kTimerWeekly;
    else if (app.state(kGadTmOnce))
        p.mode = kTimerOnce;
    // Hour and minute are read from the text shown, so a minute such as 37 survives although it
    // has no regular list position.
    p.hour = uint8_t(numberOf(app.text(kGadTmHour)));
    p.minute = uint8_t(numberOf(app.text(kGadTmMinute)));
    // The date as the device holds it, unless the user changed the field (or the slot was empty);
    // a date the user entered is never before the window's minimum.
    const int32_t field = app.state(kGadTmDate);
    // Example with a minimum on the 10th and a one-time timer dated the 3rd: changing the hour
    // leaves the 3rd alone, while entering the 5th stores the 10th. An empty slot takes the
    // field's date even when it was not touched.
    if (p.date == 0 || field != s.shownDate) {
        // Decided before showDate runs, because that call overwrites shownDate.
        const bool entered = field != s.shownDate;
        showDate(ctx, entered ? std::max(field, s.dateMinimum) : field);
        p.date = s.shownDate;
    }
    // No selection (-1) counts as Sunday; a direct cast would turn it into 255.
    p.weekday = uint8_t(app.state(kGadTmWeekday) < 0 ? 0 : app.state(kGadTmWeekday));
    p.on = app.state(kGadTmOnOff) ? 1 : 0;
    app.setToolTip(kGadTmOnOff, p.on ? "Timer Aus" : "Timer Ein");
    checkOnOff(app, p.on != 0);
    Update_TimerWindowState(ctx);
}

void Update_TimerWindowState(Context &ctx) {
    if (!isOpen(ctx)) return;
    gui::App &app = ctx.app;
    for (int cmd : {kCmdTmProgram, kCmdTmOn, kCmdTmOff, kCmdTmClock})
        app.setMenuItemEnabled(kMenuTimerPrograms, cmd, true);
    for (int g : {kGadTmHour, kGadTmMinute, kGadTmOnce, kGadTmWeekly, kGadTmDaily}) app.setEnabled(g, true);
    // A date matters for "Am" and a weekday for "Jeden"; with "Täglich" both fields are disabled.
    app.setEnabled(kGadTmDate, app.state(kGadTmOnce) == 1);
    app.setEnabled(kGadTmWeekday, app.state(kGadTmWeekly) == 1);
    if (!dataManagerOpen(ctx)) {
        app.setEnabled(kGadTmTree, true);
        const int i = app.state(kGadTmTree);
        // The dosage needs a sequence, which is a level 2 item; the test for i >= 0 keeps
        // itemLevel from being asked about no selection.
        app.setEnabled(kGadTmDosage, i >= 0 && app.itemLevel(kGadTmTree, i) == 2);
    } else {
        app.setEnabled(kGadTmTree, false);
    }
    for (int g : {kGadTmProgram, kGadTmOnOff, kGadTmNew}) app.setEnabled(g, true);
    // Button, tool tip and menu mark all follow lockState, so code that changes the lock sets
    // lockState and then calls this function.
    const bool locked = ctx.deviceState.lockState != 0;
    app.setState(kGadTmLock, locked ? 1 : 0);
    app.setToolTip(kGadTmLock, locked ? "Gerät Entsperren" : "Gerät Sperren");
    app.setMenuItemChecked(kMenuTimerPrograms, kCmdTmLock, locked);
}

// ---- opening and closing -----------------------------------------------------------------------------

void Open_TimerWindow(Context &ctx) {
    gui::App &app = ctx.app;
    // One window: a second opening would read the device over changes not yet written.
    if (isOpen(ctx)) {
        app.activateWindow(kWinTimerPrograms);
        return;
    }
    // Opened invisible and shown once controls and sequence tree are filled, so the user does not
    // watch it being built.
    if (!app.openWindow(kWinTimerPrograms, {0, 0, 435, 344}, ctx.device.model + " Timer Programme:",
                        gui::kWinCentered | gui::kWinMinimize | gui::kWinInvisible))
        return;
    buildMenu(ctx);
    buildControls(ctx);

    // With the data manager open the device's sequences are not read again; the tree is filled
    // from what is already there.
    if (!dataManagerOpen(ctx)) ctx.links.sequences->readDeviceKSQ();
    ctx.links.sequences->listDeviceKSQ(kGadTmTree);
    app.setState(kGadTmTree, 0);
    // An empty slot leaves the dosage alone, so 30 is what a first appointment starts with.
    app.setState(kGadTmDosage, 30);

    ctx.links.frame->updateDeviceDataEntries();
    app.showWindow(kWinTimerPrograms);

    if (ctx.links.devices->readDeviceConfig() != 0) Read_TimerPrograms(ctx);
    // timerDeviceReady compares these two with the connected device before timerWriter writes or
    // the clock is set.
    st(ctx).model = ctx.device.model;
    st(ctx).serial = ctx.device.serial;
    st(ctx).keptOnLostConnection = false;
    app.setState(kGadTmSlot1, 1);
    // Must come before Show_TimerProgram, which uses it to pick the entry; a reopened window would
    // otherwise show the slot used last.
    st(ctx).currentSlot = 1;
    Show_TimerProgram(ctx);
}

int Ask_TimerWindowSave(Context &ctx, bool *declined) {
    // A closed window has nothing to save, so callers get 1 and may go on.
    return isOpen(ctx) ? ctx.links.devices->askTimerSave(timerWriter(ctx), declined) : 1;
}

void Close_TimerWindow(Context &ctx) {
    if (!isOpen(ctx)) return;
    // Cancelling and a failed write both give something other than 1, and the window then stays
    // open with its changes.
    if (Ask_TimerWindowSave(ctx) != 1) return;
    ctx.app.closeWindow(kWinTimerPrograms);
    ctx.links.frame->updateDeviceDataEntries();
}

namespace {

// Gadgets 392-418 of window 19.
void timerGadget(Context &ctx, const gui::Event &e) {
    // Either the event's window or the gadget's owner may identify this window; the event is
    // dropped when neither does.
    if (e.window != kWinTimerPrograms && ctx.app.gadgetWindow(e.id) != kWinTimerPrograms) return;
    gui::App &app = ctx.app;
    const bool click = e.type == gui::GadgetEvent::Click;
    const bool change = e.type == gui::GadgetEvent::Change;
    switch (e.id) {
        case kGadTmHour:
        case kGadTmMinute:
        case kGadTmDate:
            if (change) Store_TimerProgram(ctx);
            break;
        case kGadTmOnce:
        case kGadTmOnOff:
            if (click) Store_TimerProgram(ctx);
            break;
        case kGadTmTree:
            if (e.type == gui::GadgetEvent::ItemSelected) Store_TimerProgram(ctx);
            break;
        case kGadTmDosage:
            if (change) Store_TimerProgram(ctx);
            break;
        case kGadTmDaily:
            if (click) {
                // Moves the start to today. The new value normally differs from shownDate, so
                // Store_TimerProgram treats it like a date the user entered.
                app.setState(kGadTmDate, ctx.now());
                Store_TimerProgram(ctx);
            }
            break;
        case kGadTmWeekly:
        case kGadTmWeekday:
            if ((e.id == kGadTmWeekly && click) || (e.id == kGadTmWeekday && change)) {
                const int day = app.state(kGadTmWeekday);
                // The date field follows the weekday to its next occurrence; no selection counts
                // as Sunday, as in Store_TimerProgram.
                app.setState(kGadTmDate, daysAhead(ctx.now(), day < 0 ? 0 : day));
                Store_TimerProgram(ctx);
            }
            break;
        case kGadTmNew:
            if (click) {
                freshAppointment(ctx);
                // freshAppointment changes controls only. The switch is turned on before storing
                // because Store_TimerProgram reads it from this button.
                app.setState(kGadTmOnOff, 1);
                Store_TimerProgram(ctx);
            }
            break;
        case kGadTmLock:
            if (click) {
                // Changes the lock in memory only; it reaches the device together with the timers
                // through writeTimersAndLock.
                ctx.deviceState.lockState = app.state(kGadTmLock) ? 1 : 0;
                Update_TimerWindowState(ctx);
            }
            break;
        case kGadTmProgram:
            if (click) ctx.links.devices->writeTimersAndLock(timerWriter(ctx));
            break;
        default:
            // The slot being left needs no saving here, because each change to its controls was
            // stored when it was made. The state test lets through just the option that is now
            // selected.
            if (e.id >= kGadTmSlot1 && e.id <= kGadTmSlot7 && click && app.state(e.id) == 1) {
                st(ctx).currentSlot = e.id - kGadTmSlot1 + 1;
                Show_TimerProgram(ctx);
            }
            break;
    }
}

}  // namespace

// ---- the window's table -------------------------------------------------------------------------

void TimerWindow::route(Router &r) {
    // The handlers capture this reference, which refers to the Context itself, so they stay valid
    // after route returns.
    Context &ctx = ctx_;
    r.onCommand(kCmdTimerPrograms, [&ctx](const gui::Event &) { Open_TimerWindow(ctx); });
    // The window's own commands do nothing while it is closed.
    const auto whileOpen = [&ctx](void (*action)(Context &, int)) {
        return [&ctx, action](const gui::Event &e) {
            if (isOpen(ctx)) action(ctx, e.id);
        };
    };
    r.onCommand(kCmdTmProgram, whileOpen([](Context &ctx, int) {
                    ctx.links.devices->writeTimersAndLock(timerWriter(ctx));
                }));
    r.onCommands({kCmdTmOn, kCmdTmOff}, whileOpen([](Context &ctx, int command) {
                     // The button is set first because Store_TimerProgram takes the on/off state
                     // from it, not from the menu.
                     ctx.app.setState(kGadTmOnOff, command == kCmdTmOn ? 1 : 0);
                     Store_TimerProgram(ctx);
                 }));
    r.onCommand(kCmdTmClock, whileOpen([](Context &ctx, int) {
                    // The clock goes through the same device check as the timers, so a different
                    // device does not get its clock set from this window.
                    if (timerDeviceReady(ctx)) ctx.links.devices->setDeviceClock(true);
                }));
    r.onCommand(kCmdTmLock, whileOpen([](Context &ctx, int) {
                    // The menu entry flips the stored state, and the update brings the toggle
                    // button into line; a click on the button works the other way round and stores
                    // the button's new state.
                    ctx.deviceState.lockState = ctx.deviceState.lockState == 0 ? 1 : 0;
                    Update_TimerWindowState(ctx);
                }));
    r.onCommand(kCmdTmClose, whileOpen([](Context &ctx, int) { Close_TimerWindow(ctx); }));
    // Not wrapped in whileOpen, so help does not depend on the window being open.
    r.onCommands({kCmdTmHelp, kKeyTmHelp}, helpCommand(ctx, "KORVEX/KORVEX_DeviceTimer.htm"));

    // Every gadget of window 19 (frames and texts included) is the window's.
    for (int gadget = kGadTmTimeFrame; gadget <= kGadTmLock; ++gadget)
        r.onGadget(gadget, [&ctx](const gui::Event &e) { timerGadget(ctx, e); });
    // The close box takes the same path as "Schließen", including the save question.
    r.onClose(kWinTimerPrograms, [&ctx](const gui::Event &) { Close_TimerWindow(ctx); });
}

}  // namespace wb
