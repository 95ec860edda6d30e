#pragma once
// The program's settings files in the program directory: config.cfg (the settings record) and
// news.dat (the news flag). File level only; the operations that show messages are in
// settings_ops.h.
#include <cstdint>
#include <string>

namespace wb {

struct SettingsRecord {
    int32_t previousStart = 0;  // when config.cfg was last written: the previous program start
    uint32_t reserved = 0;      // second 32-bit field of the file, written back unchanged
    uint8_t autoSoftwareCheck = 0;
    uint8_t autoFirmwareCheck = 0;
    uint8_t alwaysSaveMeasurements = 0;
};

// The defaults of a first installation.
SettingsRecord firstInstallationSettings(int32_t now);

// config.cfg: "SYS #" + version + CR LF, the time of writing (32-bit signed), the reserved
// field (32-bit), then the three flags as one byte each; little-endian.
std::string encodeConfig(const SettingsRecord &s, const std::string &version, int32_t now);
// Takes the first line up to CR, LF, CR LF or NUL without checking it, then the values in
// order; values the bytes do not reach read as 0.
SettingsRecord decodeConfig(const std::string &bytes);

// Read settings: false when the file cannot be opened.
bool readConfigFile(const std::string &path, SettingsRecord &out);
// Write settings: stamps now as the time of writing; false when the file could not be written
// (the previous file is then kept).
bool writeConfigFile(const std::string &path, const SettingsRecord &s, const std::string &version,
                     int32_t now);

// news.dat: exactly one byte. A missing or empty file reads as 0.
uint8_t readNewsFlag(const std::string &path);
bool writeNewsFlag(const std::string &path, uint8_t flag);

}  // namespace wb
