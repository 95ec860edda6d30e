#pragma once
// The NF-wave templates and their file "nfv.dat" in the program directory.
//
// "nfv.dat": line "NFW #" + program version; then per template: a line with the ID text (always
// empty), a line with the name, the bytes wave form and frequency, the 32-bit on-time
// (little-endian), the bytes pause, power and therapy time, the note's characters and one zero
// byte. Lines end with CR LF; text is Windows-1252 on disk and UTF-8 in memory.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/services.h"

namespace wb {

// The NF-wave settings record: the NF-wave window's current program, and one template.
struct NfwSettings {
    std::string idText;  // identity line of a program file; empty for templates
    std::string name;
    uint8_t waveForm = 1;      // 1 "Sinus", 2 "Dreieck", 3 "Rechteck", 4 "Microstosswellen"
    uint8_t frequency = 10;    // Hz
    int32_t onTime = 1;        // s (wave forms 1-3) or units of 10 µs (wave form 4)
    uint8_t pause = 0;         // s
    uint8_t power = 10;        // %
    std::string note;          // RTF text of the note editor
    uint8_t therapyTime = 10;  // min

    bool operator==(const NfwSettings &) const = default;
};

// The four templates of a first installation.
std::vector<NfwSettings> firstInstallationTemplates();

std::string serializeNfvFile(const std::vector<NfwSettings> &templates, std::string_view version);
// Reads every template of the file (the first line is skipped, not checked). A template cut off
// by the end of the file keeps the fields read so far, missing numbers read as 0; a record
// without a name is not a template.
std::vector<NfwSettings> parseNfvFile(std::string_view bytes);

// "nfv.dat" of the program directory.
std::string nfvPath(const Services &services);
// Loading the templates: false and "Datei {nfv.dat} nicht gefunden!" when the file cannot be
// opened (the list then stays as it is).
bool loadTemplates(const Services &services, std::vector<NfwSettings> &templates);
// Saving the templates: false and "Speichern von {nfw.dat} nicht möglich!" when the file cannot
// be written (the old file then stays in place).
bool saveTemplates(const Services &services, const std::vector<NfwSettings> &templates);
// First installation: the four templates into the list, logged and written to "nfv.dat".
bool createFirstInstallationTemplates(const Services &services, std::vector<NfwSettings> &templates);

}  // namespace wb
