#pragma once
// The vendor's addresses the program works with, read from "Settings.ini" in the program
// directory (group [Vendor]); every key that is missing keeps its default. Example:
//
//   [Vendor]
//   BaseURL = http://127.0.0.1:8080
//   ContactMail = info@lumivane.de
//   Forum = http://www.lumivane.de/forum
//   Shop = http://www.lumivane.de/shop
//   DownloadPage = http://127.0.0.1:8080/download/linux.html  (where a new version is fetched;
//                                       default: the base URL + "/download/linux.html")
//   FirmwareKey = MCowBQYDK2VwAyEA...   (the public key the vendor signs firmware images with:
//                                       Base64 of its DER SubjectPublicKeyInfo; no default, so
//                                       no firmware is programmed without it)
//   Contact1 = Lumivane GmbH          (the about box's contact block, one key per line,
//   Contact2 = ...                     numbered from 1 without gaps)
//
//   [Device]
//   VerifyWrites = 1        (1: the device library reads back what it wrote to a device's
//                            database, NF-wave programs and timers and compares; 0: off)
//
//   [Download]
//   Deadline = 120          (seconds one download may take as a whole, 5-3600)
//   MaxFileSize = 16777216  (bytes: catalogue index, group files, NF-wave and info files)
//   MaxUpdateSize = 268435456 (bytes: installers and update programs whose size the server
//                            does not state; with a stated size, that size is the limit)
//
// The file is Windows-1252 like every other file of the program.
#include <cstdint>
#include <string>
#include <vector>

namespace wb {

inline constexpr const char *kAppSettingsFile = "Settings.ini";

struct AppSettings {
    std::string vendorBaseUrl = "http://www.lumivane.de";  // scheme and host, no trailing '/'
    std::string contactMail = "info@lumivane.de";
    std::string forumUrl = "http://www.lumivane.de/forum";
    std::string shopUrl = "http://www.lumivane.de/shop";
    std::string downloadPageUrl = "http://www.lumivane.de/download/linux.html";
    std::string firmwareKey;
    std::vector<std::string> contactBlock = {"Lumivane", "www.lumivane.de", "info@lumivane.de"};
    bool verifyWrites = true;
    int downloadDeadlineSeconds = 120;
    int64_t maxFileSize = 16 * 1024 * 1024;
    int64_t maxUpdateSize = 256 * 1024 * 1024;

    // The vendor's web address as menus show it: the base URL without its scheme.
    std::string webAddressText() const;
    // The about box's contact block as one text, lines joined by "\n".
    std::string contactText() const;
};

// Defaults for whatever the file does not hold (or all of them when it cannot be read).
AppSettings parseAppSettings(const std::string &bytes);
AppSettings readAppSettings(const std::string &programDir);

}  // namespace wb
