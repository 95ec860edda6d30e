#pragma once
// The update info file "/KORVEX/KORVEX_updi.dat" (downloaded to "Temp/KORVEX_updi.dat"): the
// newest program version, the date of the newest catalogue data and the newest firmware version
// of each device type. A mixed text and binary file; text lines end with CR LF (CR, LF or CR LF
// are read), numbers are little-endian, text is Windows-1252 on disk and UTF-8 in memory.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wb {

struct UpdateInfo {
    std::string programLine;            // "KORVEX #" + newest program version
    int32_t catalogueDate = 0;          // date value of the newest catalogue data
    std::vector<std::string> firmware;  // device type name + "#" + newest firmware version [+ "#"...]
    std::vector<int32_t> values;        // read and not used

    // "#"-field 2 of the program line.
    std::string newestVersion() const;
};

enum class UpdateInfoParse {
    Ok,
    Empty,
    BadHeader,  // the first 9 characters are not "KORVEX #V"
    Truncated,  // the file ends inside its fields
};

// out is only written on Ok.
UpdateInfoParse parseUpdateInfo(std::string_view bytes, UpdateInfo &out);

// Versions are compared as strings, byte by byte with unsigned character codes; newer means
// strictly greater ("V2.3" is newer than "V2.25", "V10.0" is not).
bool versionNewer(const std::string &candidate, const std::string &current);

// The firmware version of a device for the comparison: "V" + its version text up to the first
// "-" ("1.2-1.0" gives "V1.2").
std::string deviceFirmwareVersion(const std::string &versionText);

}  // namespace wb
