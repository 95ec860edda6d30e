/*
 * Turns the program's ini file into an AppSettings value and derives two display texts from it.
 * readAppSettings loads the bytes and hands them to parseAppSettings, which starts from the
 * struct's defaults and replaces a field only when its key holds a usable value. Texts are
 * converted from Windows-1252 to UTF-8 on the way in.
 */
#include "core/app_settings.h"

#include "common/cp1252.h"
#include "core/ini_file.h"
#include "core/program.h"
#include "core/text_file.h"

namespace wb {

std::string AppSettings::webAddressText() const {
    for (const std::string scheme : {"http://", "https://"})
        if (vendorBaseUrl.compare(0, scheme.size(), scheme) == 0) return vendorBaseUrl.substr(scheme.size());
    return vendorBaseUrl;
}

std::string AppSettings::contactText() const {
    std::string out;
    for (size_t i = 0; i < contactBlock.size(); ++i) {
        if (i) out += "\n";
        out += contactBlock[i];
    }
    return out;
}

AppSettings parseAppSettings(const std::string &bytes) {
    AppSettings s;
    ini::IniFile ini = ini::parseIni(bytes);
    // A key with an empty value counts as missing. The default is returned unconverted because it
    // is UTF-8 already.
    auto get = [&](const char *key, const std::string &def) {
        std::string v = ini::iniValue(ini, "Vendor", key, "");
        return v.empty() ? def : common::cp1252ToUtf8(v);
    };
    s.vendorBaseUrl = get("BaseURL", s.vendorBaseUrl);
    // Server paths are appended with their own leading '/'.
    while (s.vendorBaseUrl.size() > 1 && s.vendorBaseUrl.back() == '/') s.vendorBaseUrl.pop_back();
    s.contactMail = get("ContactMail", s.contactMail);
    s.forumUrl = get("Forum", s.forumUrl);
    s.shopUrl = get("Shop", s.shopUrl);
    s.downloadPageUrl = get("DownloadPage", s.vendorBaseUrl + "/download/linux.html");
    s.firmwareKey = get("FirmwareKey", "");
    std::vector<std::string> block;
    for (int n = 1;; ++n) {
        std::string key = "Contact" + std::to_string(n);
        auto g = ini.find("vendor");
        // Tests for the key itself, not its value, so an empty ContactN stays as a blank line and
        // only a missing number ends the block.
        if (g == ini.end() || g->second.find(ini::asciiLower(key)) == g->second.end()) break;
        block.push_back(common::cp1252ToUtf8(g->second.at(ini::asciiLower(key))));
    }
    // A block from the file replaces the default one as a whole; the two are never mixed.
    if (!block.empty()) s.contactBlock = block;
    // Numbers: a value that is no plain decimal number or lies outside its range keeps the default.
    auto number = [&](const char *group, const char *key, int64_t lo, int64_t hi, int64_t def) {
        const std::string v = ini::iniValue(ini, group, key, "");
        // At most 12 digits keeps the sum below far from overflowing int64_t.
        if (v.empty() || v.size() > 12) return def;
        int64_t n = 0;
        for (char ch : v) {
            if (ch < '0' || ch > '9') return def;
            n = n * 10 + (ch - '0');
        }
        // Out of range is not clamped: a Deadline of 3 gives the default, not 5.
        return n >= lo && n <= hi ? n : def;
    };
    s.verifyWrites = number("Device", "VerifyWrites", 0, 1, s.verifyWrites ? 1 : 0) == 1;
    s.downloadDeadlineSeconds = int(number("Download", "Deadline", 5, 3600, s.downloadDeadlineSeconds));
    s.maxFileSize = number("Download", "MaxFileSize", 1024, int64_t(1) << 40, s.maxFileSize);
    s.maxUpdateSize = number("Download", "MaxUpdateSize", 1024, int64_t(1) << 40, s.maxUpdateSize);
    return s;
}

AppSettings readAppSettings(const std::string &programDir) {
    std::string bytes;
    if (!disk::readWholeFile(withTrailingSlash(programDir) + kAppSettingsFile, bytes)) return AppSettings{};
    return parseAppSettings(bytes);
}

}  // namespace wb
