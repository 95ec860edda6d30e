#pragma once
// The timer program list: seven timer programs that the timer programs window reads from the
// device's event timers 0-6 and writes back. It lives for the whole program run (the timer
// programs window holds one); the device's eighth timer is never touched by the program.
#include <array>
#include <cstdint>
#include <string>

namespace wb {

inline constexpr int kTimerPrograms = 7;

// Repetition of a timer program.
enum TimerMode : uint8_t {
    kTimerDaily = 0,   // "Täglich"
    kTimerWeekly = 1,  // "Jeden" + weekday
    kTimerOnce = 2,    // "Am" + date
};

struct TimerProgram {
    uint8_t hour = 0;     // 0-23
    uint8_t minute = 0;   // 0-59 (the window offers 0, 5, ..., 55)
    int32_t date = 0;     // date value; 0 = an empty slot, never read or set
    uint8_t weekday = 0;  // 0 = Sunday ... 6 = Saturday
    uint8_t mode = kTimerDaily;
    std::string sequenceId;  // light-sequence ID to apply; empty = none
    int32_t duration = 0;    // event duration sent to the device: dosage * 10
    uint8_t on = 0;          // 1 = timer switched on
};

struct TimerProgramsState {
    std::array<TimerProgram, kTimerPrograms> programs{};
    int currentSlot = 0;  // 1-7 = the slot shown; 0 = none
    // What the window shows stays as the device holds it unless the user changes that control:
    // the date field's minimum as the window set it up (only a date the user enters is kept
    // at or above it), the date the field was given for the slot shown, and the list position of
    // a minute entry added for a slot whose minute the list of 5-minute steps cannot show (-1
    // none).
    int32_t dateMinimum = 0;
    int32_t shownDate = 0;
    int extraMinuteItem = -1;
    // The device the list was read from: the list is written into that device only.
    std::string model, serial;
    // A save the user answered "Ja" lost the connection: the window stays open with the changes
    // (the lost-connection update leaves it), so they can be written once the device is back.
    bool keptOnLostConnection = false;
};

}  // namespace wb
