/*
 * Converts the settings to and from a small file, a text header line followed by 11 binary bytes,
 * and keeps a one-byte flag in another file. encodeConfig and decodeConfig must agree on the byte
 * offsets, since nothing in the file describes them.
 */
#include "core/settings.h"

#include <cstdio>

#include "common/checksum.h"
#include "core/text_file.h"

namespace wb {

SettingsRecord firstInstallationSettings(int32_t now) {
    SettingsRecord s;
    s.previousStart = now;
    s.reserved = 0;
    s.autoSoftwareCheck = 1;
    s.autoFirmwareCheck = 1;
    s.alwaysSaveMeasurements = 1;
    return s;
}

// s.previousStart is not written: `now` takes its place, so the next read returns it as
// previousStart. With version "V2.25" the result is 12 header bytes plus 11 value bytes, 23 in
// all.
std::string encodeConfig(const SettingsRecord &s, const std::string &version, int32_t now) {
    std::string out = "SYS #" + version + "\r\n";
    uint8_t b[11];
    common::putLe32(b, uint32_t(now));
    common::putLe32(b + 4, s.reserved);
    b[8] = s.autoSoftwareCheck;
    b[9] = s.autoFirmwareCheck;
    b[10] = s.alwaysSaveMeasurements;
    out.append(reinterpret_cast<const char *>(b), sizeof b);
    return out;
}

SettingsRecord decodeConfig(const std::string &bytes) {
    size_t pos = 0;
    while (pos < bytes.size() && bytes[pos] != '\r' && bytes[pos] != '\n' && bytes[pos] != '\0') ++pos;
    // CR LF is skipped as two bytes, a lone CR, LF or NUL as one; the header's text is not
    // checked.
    if (pos < bytes.size()) {
        if (bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n')
            pos += 2;
        else
            ++pos;
    }
    // The values after the header; what the file does not hold stays 0.
    uint8_t v[11] = {};
    for (size_t i = 0; i < sizeof v && pos + i < bytes.size(); ++i) v[i] = uint8_t(bytes[pos + i]);
    SettingsRecord s;
    s.previousStart = int32_t(common::le32(v));
    s.reserved = common::le32(v + 4);
    s.autoSoftwareCheck = v[8];
    s.autoFirmwareCheck = v[9];
    s.alwaysSaveMeasurements = v[10];
    return s;
}

// `out` is left untouched when the read fails, but a truncated file still counts as success.
bool readConfigFile(const std::string &path, SettingsRecord &out) {
    std::string bytes;
    if (!disk::readWholeFile(path, bytes)) return false;
    out = decodeConfig(bytes);
    return true;
}

bool writeConfigFile(const std::string &path, const SettingsRecord &s, const std::string &version,
                     int32_t now) {
    return disk::writeFileReplacing(path, encodeConfig(s, version, now));
}

// A missing or empty file gives the same result as a stored 0.
uint8_t readNewsFlag(const std::string &path) {
    std::string bytes;
    if (!disk::readWholeFile(path, bytes) || bytes.empty()) return 0;
    return uint8_t(bytes[0]);
}

bool writeNewsFlag(const std::string &path, uint8_t flag) {
    return disk::writeFileReplacing(path, std::string(1, char(flag)));
}

}  // namespace wb
