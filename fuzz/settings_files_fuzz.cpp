// The workbench's settings files as the program reads them: config.cfg, a palette file and
// Settings.ini. Any bytes are read without a fault, and what the program writes back from what it
// read reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/app_settings.h"
#include "core/palette_file.h"
#include "core/settings.h"

namespace {

// Compares field by field; a field added to the record goes unchecked by the round trip until it
// is listed here.
bool sameSettings(const wb::SettingsRecord &a, const wb::SettingsRecord &b) {
    return a.previousStart == b.previousStart && a.reserved == b.reserved &&
           a.autoSoftwareCheck == b.autoSoftwareCheck && a.autoFirmwareCheck == b.autoFirmwareCheck &&
           a.alwaysSaveMeasurements == b.alwaysSaveMeasurements;
}

// Order counts: the same entries in another sequence are unequal. The sizes are compared first so
// that one index is valid in both models.
bool samePalettes(const wb::PaletteModel &a, const wb::PaletteModel &b) {
    if (a.palettes.size() != b.palettes.size() || a.colours.size() != b.colours.size()) return false;
    for (size_t i = 0; i < a.palettes.size(); ++i)
        if (a.palettes[i].name != b.palettes[i].name || a.palettes[i].number != b.palettes[i].number)
            return false;
    for (size_t i = 0; i < a.colours.size(); ++i) {
        const wb::PaletteColour &x = a.colours[i], &y = b.colours[i];
        // More than equality: a channel above 63 fails even when both sides agree. Testing x alone
        // is enough, since y has already been found equal.
        if (x.name != y.name || x.palette != y.palette || x.position != y.position || x.red != y.red ||
            x.green != y.green || x.blue != y.blue || x.red > 63 || x.green > 63 || x.blue > 63)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);

    wb::SettingsRecord s = wb::decodeConfig(bytes);
    // The decoded previousStart is passed back in because sameSettings compares it after the
    // second decode.
    std::string written = wb::encodeConfig(s, "V2.25", s.previousStart);
    if (written.size() != 23 || !sameSettings(s, wb::decodeConfig(written))) __builtin_trap();

    wb::PaletteModel m = wb::parsePaletteFile(bytes);
    // Palettes must come out whole even from cut-off input; no palettes means no colours.
    if (m.colours.size() != m.palettes.size() * wb::kPaletteColours) __builtin_trap();
    if (!samePalettes(m, wb::parsePaletteFile(wb::formatPaletteFile(m)))) __builtin_trap();

    // No round trip here: both texts must be non-empty whatever the input, even for zero bytes.
    wb::AppSettings a = wb::parseAppSettings(bytes);
    if (a.vendorBaseUrl.empty() || a.contactBlock.empty()) __builtin_trap();
    return 0;
}
