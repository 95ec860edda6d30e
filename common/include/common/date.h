#pragma once
// Date value: signed 32-bit seconds since 1970-01-01 00:00 of the local calendar, with no
// time-zone conversion. The conversion is pure calendar arithmetic (proleptic Gregorian).
#include <cstdint>

namespace common {

struct DateFields {
    int year = 1970;  // full year
    int month = 1;    // 1-12
    int day = 1;      // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

int64_t daysFromCivil(int year, int month, int day);
int32_t toDateValue(const DateFields &f);  // fields are normalised arithmetically
DateFields fromDateValue(int32_t value);
bool isValidDate(int year, int month, int day);
int daysInMonth(int year, int month);

}  // namespace common
