/*
 * Converts between calendar fields and seconds with integer arithmetic alone. Both directions
 * count years from March, which puts the leap day at the end of the year, and split time into
 * 400-year eras of 146097 days. Divisions of possibly negative values are adjusted to round down,
 * so dates before 1970 work too.
 */
#include "common/date.h"

namespace common {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t daysFromCivil(int y, int m, int d) {
    // January and February belong to the previous year. For 1970-01-01 this gives year 1969, era
    // 4, yoe 369, doy 306 and doe 135080, and the sum comes to day 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int32_t toDateValue(const DateFields &f) {
    // Normalise month overflow so that callers may pass month 13 etc. like mktime would.
    int y = f.year, m = f.month;
    if (m < 1 || m > 12) {
        int m0 = m - 1;
        // Month 13 becomes January of the next year, month 0 December of the year before.
        y += (m0 >= 0 ? m0 / 12 : (m0 - 11) / 12);
        m0 = ((m0 % 12) + 12) % 12;
        m = m0 + 1;
    }
    // The day is added as an offset from the first, so day 0 or 32 runs into the neighbouring
    // month.
    int64_t days = daysFromCivil(y, m, 1) + (f.day - 1);
    int64_t secs = days * 86400 + int64_t(f.hour) * 3600 + int64_t(f.minute) * 60 + f.second;
    return int32_t(secs);
}

DateFields fromDateValue(int32_t value) {
    int64_t secs = value;
    // Rounds down so that rem stays within 0 to 86399: value -1 is day -1 with rem 86399,
    // 1969-12-31 23:59:59.
    int64_t days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
    int64_t rem = secs - days * 86400;
    DateFields f;
    f.hour = int(rem / 3600);
    f.minute = int(rem % 3600 / 60);
    f.second = int(rem % 60);
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    f.day = int(doy - (153 * mp + 2) / 5 + 1);
    f.month = int(mp < 10 ? mp + 3 : mp - 9);
    f.year = int(yoe + era * 400 + (f.month <= 2));
    return f;
}

int daysInMonth(int year, int month) {
    static const int dm[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Keeps the table index in bounds.
    if (month < 1 || month > 12) return 0;
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
    return dm[month - 1];
}

bool isValidDate(int year, int month, int day) {
    return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

}  // namespace common
