#pragma once
// NF-wave program files (".kwp"), the measurement files written beside them (".kwb") and the
// NF index of the online NF-wave database ("Temp/NF_index.dat").
//
// Program file: line "NFW #" + program version; line ID text (serial number of the device and the
// time of saving); an empty line (the name is not kept); the bytes wave form and frequency, the
// 32-bit on-time (little-endian), the bytes pause, power and therapy time; then the note's
// characters up to the end of the file, without a terminator.
//
// Measurement file: line "NFW #" + program version; line ID text; then per point the bio value
// (byte, signed), the frequency value (byte, signed) and the time text as a line, up to the end of
// the file.
//
// NF index: a first line beginning with "NFW #V", then one program name per line.
//
// All three are Windows-1252 with CR LF line ends on disk; texts are UTF-8 in memory.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "programs/nfv_templates.h"

namespace wb {

// A valid program, measurement or index file begins with this.
inline constexpr std::string_view kNfwFileMagic = "NFW #V";
// True when the first line begins with "NFW #V".
bool nfwHeaderAccepted(std::string_view bytes);

// The time of saving as the ID text carries it: "%dd%mm%yyyy%hh%ii%ss".
std::string fileTimeStamp(int32_t date);

std::string serializeProgramFile(const NfwSettings &program, std::string_view version,
                                 const std::string &idText);
// Reads as far as the data goes: missing values read as 0, a missing note as empty. The name is
// the text of the third line (empty in the files the program writes).
NfwSettings parseProgramFile(std::string_view bytes);

// One point of a measurement.
struct MeasurementPoint {
    int16_t bio = 0;
    int8_t frequency = 0;
    std::string time;  // "%dd.%mm.%yyyy %hh:%ii:%ss"

    bool operator==(const MeasurementPoint &) const = default;
};

std::string serializeMeasurementFile(const std::vector<MeasurementPoint> &points, std::string_view version,
                                     const std::string &idText);
// The first two lines are skipped; then points up to the end of the data. A point cut off after
// its bio value is not taken.
std::vector<MeasurementPoint> parseMeasurementFile(std::string_view bytes);

// The program names of an NF index; nothing when the data is empty or its first line does not
// begin with "NFW #V". Empty lines name no program.
std::optional<std::vector<std::string>> parseNfIndex(std::string_view bytes);

}  // namespace wb
