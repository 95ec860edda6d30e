#pragma once
// The event timer parametrisation in the device's flash (endpoint class 4): the 176-byte timer
// table at 0x1000 and the 512-byte app data table at 0x1400, and the event texts of the timers.
// Pure functions over byte buffers; the transfers live in timers.cpp.
#include <array>
#include <cstdint>
#include <string>

namespace opx::timers {

constexpr uint32_t kTableAddress = 0x1000;
constexpr uint32_t kAppAddress = 0x1400;
constexpr int kTableSize = 176;
constexpr int kMarkerSize = 16;  // the bytes 0x00-0x0F at the start of the timer table
constexpr int kAppTableSize = 512;
constexpr int kTimerCount = 8;
constexpr int kEntrySize = 20;
constexpr int kAppDataSize = 64;

struct Timer {
    int32_t state = 0;
    int32_t time = 0;
    int32_t interval = 0;
    int32_t maxReleases = 0;
    std::string event;
    std::array<uint8_t, kAppDataSize> app{};
};

// An event text as the caller may set it: "a.b.c.d;duration" with exactly three "." in the
// trimmed ID part, a 0-9, b 0-99, c 0-9999 as decimal numbers (d is not checked) and a decimal
// duration 10-5000 after the first ";".
bool eventValid(const std::string &event);
// The numeric ID a*10000000 + b*100000 + c*10 + d and the duration an event text stands for; a
// missing or non-numeric field reads as 0.
void eventValues(const std::string &event, uint32_t &numericId, uint32_t &duration);
// "a.bb.cccc.d;duration" with zero-padded fields.
std::string eventText(uint32_t numericId, uint32_t duration);

// The marker 0x00-0x0F at the start of the timer table.
bool tableIntact(const uint8_t *table);
// Fills the timer table (176 bytes) and the app data table (512 bytes) from eight timers.
void encodeTables(const Timer (&t)[kTimerCount], uint8_t *table, uint8_t *appTable);
// Takes the eight timers from the two tables (state, time, interval, maximum releases, event and
// app data; the table's marker is not checked here).
void decodeTables(const uint8_t *table, const uint8_t *appTable, Timer (&t)[kTimerCount]);

}  // namespace opx::timers
