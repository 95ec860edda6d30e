/*
 * Turns the text of a palette file into a PaletteModel and back, and picks one palette's colours
 * for the device block. Palettes and colours are two flat lists joined by number:
 * PaletteColour::palette has to equal PaletteRecord::number. Parsing numbers the palettes itself
 * from 1; writing and block building filter the colour list by that number.
 */
#include "core/palette_file.h"

#include <cstdlib>

#include "common/cp1252.h"
#include "core/ini_file.h"

namespace wb {

namespace {

using Group = ini::IniGroup;

uint8_t component(const Group &g, const std::string &key) {
    auto it = g.find(key);
    if (it == g.end()) return 0;
    const char *s = it->second.c_str();
    char *end = nullptr;
    // Reads the leading decimal number, so "12x" gives 12. A number too long for long long is
    // returned as the type's limit and still falls under the range check below.
    long long v = std::strtoll(s, &end, 10);
    if (end == s) return 0;
    // Components are 6-bit; anything outside 0..63 becomes the brightest value.
    if (v < 0 || v > 63) return 63;
    return uint8_t(v);
}

}  // namespace

PaletteModel parsePaletteFile(const std::string &bytes) {
    PaletteModel m;
    ini::IniFile groups = ini::parseIni(bytes);
    for (int32_t n = 1;; ++n) {
        // The first missing number ends the search: with groups 1, 2 and 4 only 1 and 2 are read.
        auto it = groups.find("palette" + std::to_string(n));
        if (it == groups.end()) break;
        const Group &g = it->second;
        PaletteRecord p;
        auto name = g.find("name");
        p.name = name == g.end() ? std::string("Unbekannt") : common::cp1252ToUtf8(name->second);
        p.number = n;
        m.palettes.push_back(p);
        // Adds all 64 positions even when the group has no keys for them, so a parsed palette has
        // a full set of colours.
        for (int c = 0; c < kPaletteColours; ++c) {
            std::string k = "color_" + std::to_string(c) + "_";
            PaletteColour col;
            auto cn = g.find(k + "name");
            if (cn != g.end()) col.name = common::cp1252ToUtf8(cn->second);
            col.palette = n;
            col.position = uint8_t(c);
            col.red = component(g, k + "red");
            col.green = component(g, k + "green");
            col.blue = component(g, k + "blue");
            m.colours.push_back(col);
        }
    }
    return m;
}

std::string formatPaletteFile(const PaletteModel &model) {
    std::string out;
    auto key = [&](const std::string &k, std::string v) {
        // A value is one line: line breaks inside a name would start keys of their own.
        for (char &ch : v)
            if (ch == '\r' || ch == '\n') ch = ' ';
        out += k + " = " + v + "\r\n";
    };
    for (size_t i = 0; i < model.palettes.size(); ++i) {
        const PaletteRecord &p = model.palettes[i];
        // The group number comes from the list position, not from p.number: a first palette
        // numbered 5 is written as [Palette1] and reads back as number 1.
        out += "[Palette" + std::to_string(i + 1) + "]\r\n";
        key("Name", common::utf8ToCp1252(p.name));
        for (const PaletteColour &c : model.colours) {
            if (c.palette != p.number) continue;
            std::string k = "Color_" + std::to_string(c.position) + "_";
            key(k + "Name", common::utf8ToCp1252(c.name));
            key(k + "Red", std::to_string(c.red));
            key(k + "Green", std::to_string(c.green));
            key(k + "Blue", std::to_string(c.blue));
        }
    }
    return out;
}

da::PaletteBlock paletteBlock(const std::vector<PaletteColour> &colours, int32_t paletteNumber) {
    std::vector<da::PaletteEntry> entries;
    for (const PaletteColour &c : colours)
        if (c.palette == paletteNumber) entries.push_back({c.position, c.red, c.green, c.blue});
    return da::paletteBlock(entries);
}

}  // namespace wb
