#pragma once
// Program-wide constants of the workbench.
#include <string>

namespace wb {

// Shown in titles, written into every file header ("SYS #", "KORVEX #") and compared with the
// update info file.
inline constexpr const char *kProgramVersion = "V2.25";

// The library version the program asks OPX_Init for (major, minor, patch).
inline constexpr unsigned char kExpectedOpxVersion[3] = {1, 3, 4};

// Minutes between two catalogue checks of the event loop.
inline constexpr int kCatalogueCheckMinutes = 30;
// The period of the event loop's device and catalogue checks.
inline constexpr unsigned kPeriodicCheckMs = 60000;

// File names below the program directory (the program directory path always ends with '/').
inline constexpr const char *kOpxLibraryFile = "libopx.so";
inline constexpr const char *kConfigFile = "config.cfg";
inline constexpr const char *kNewsFile = "news.dat";
inline constexpr const char *kSysLogFile = "Log/Sys.log";
inline constexpr const char *kLogFolder = "Log/";
inline constexpr const char *kCatalogueIndexFile = "PSD/KSQ_index.dat";
inline constexpr const char *kLocalIndexFile = "PSD/LocalIndexKSQ.dat";
inline constexpr const char *kTempFolder = "Temp/";
inline constexpr const char *kPsdFolder = "PSD/";

// Makes sure a directory path ends with '/'.
std::string withTrailingSlash(std::string dir);

}  // namespace wb
