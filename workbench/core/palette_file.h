#pragma once
// The palette file of a palette device: serial number + "Config.ini" in the program directory,
// an INI-style text file (Windows-1252, CR LF) with one group "[Palette<n>]" per palette.
#include <cstdint>
#include <string>
#include <vector>

#include "direct/direct_access_protocol.h"

namespace wb {

struct PaletteRecord {
    std::string name;    // UTF-8 in memory
    int32_t number = 0;  // 1-based position in the file
};

struct PaletteColour {
    std::string name;
    int32_t palette = 0;                   // number of the palette it belongs to
    uint8_t position = 0;                  // 0..63
    uint8_t red = 0, green = 0, blue = 0;  // 0..63
};

struct PaletteModel {
    std::vector<PaletteRecord> palettes;
    std::vector<PaletteColour> colours;
};

inline constexpr int kPaletteColours = 64;

// File name of the palette file of the device with this serial number.
inline std::string paletteFileName(const std::string &serial) {
    return serial + "Config.ini";
}

// Reads palettes 1, 2, 3, ... while their group exists (keys and groups matched without regard to
// case, blanks around "=" ignored). A missing name reads as "Unbekannt", a missing colour name as
// empty, a missing or non-numeric component as 0, a component above 63 as 63.
PaletteModel parsePaletteFile(const std::string &bytes);

// Writes every palette in list order as group "Palette" + (list position + 1) with its "Name" and
// the four keys of each colour whose palette number matches the palette's number, in list order.
// Colours of no listed palette are dropped.
std::string formatPaletteFile(const PaletteModel &model);

// The device block of one palette: its colours at their positions, zero where it has none.
da::PaletteBlock paletteBlock(const std::vector<PaletteColour> &colours, int32_t paletteNumber);

}  // namespace wb
