/*
 * Works out how far an Intel HEX image reaches into program memory and writes the image to a
 * device through the OPX library. Every check in programFirmware returns its own FirmwareResult
 * before OPX_InitBootloader is called, so a refusal leaves the bootloader unstarted. The version
 * parsed on the way serves twice: as two bytes for the library and as the text the caller compares
 * with the device afterwards.
 */
#include "firmware.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli.h"
#include "common/cp1252.h"

namespace cli {

namespace {

// Reads exactly the given number of hex digits, in either case; a line that ends early or another
// character gives -1. Callers ask for at most 4 digits, so the int cannot overflow.
int hexValue(const std::string &s, size_t at, size_t digits) {
    int v = 0;
    for (size_t i = 0; i < digits; ++i) {
        if (at + i >= s.size()) return -1;
        const char c = s[at + i];
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : -1;
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// Reads the library's last error, so call it directly after the failed call. With code 0 the text
// is just the name of the step.
std::string libraryText(const std::string &what) {
    const int32_t code = OPX_GetLastError();
    return code ? "OPX Fehler " + std::to_string(code) + ": " + what + ": " +
                      common::cp1252ToUtf8(OPX_GetLastErrorString() ? OPX_GetLastErrorString() : "")
                : what;
}

}  // namespace

// Damaged lines and other record types are skipped, and checksums are not verified here. A type 4
// record sets the upper 16 address bits for the data records after it, and type 1 ends the scan.
int64_t highestProgramAddress(const std::string &hex) {
    int64_t highest = -1;
    uint64_t base = 0;
    std::istringstream in(hex);
    std::string line;
    while (std::getline(in, line)) {
        const size_t start = line.find(':');
        if (start == std::string::npos) continue;
        const int count = hexValue(line, start + 1, 2), address = hexValue(line, start + 3, 4),
                  type = hexValue(line, start + 7, 2);
        if (count < 0 || address < 0 || type < 0) continue;  // the library reports the damage
        if (type == 1) break;
        if (type == 4) {
            const int high = hexValue(line, start + 9, 4);
            if (high >= 0) base = uint64_t(high) << 16;
        } else if (type == 0 && count > 0) {
            // Address of the record's last byte, halved and made even because an instruction spans
            // two program addresses. With base 0x10000, address 0x0010 and count 16, last is
            // 0x1001F, which gives 0x800F and then 0x800E.
            const uint64_t last = base + uint64_t(address) + uint64_t(count) - 1;
            highest = std::max<int64_t>(highest, int64_t(last / 2 & ~uint64_t(1)));
        }
    }
    return highest;
}

FirmwareResult programFirmware(FirmwareRun &run, OPX_CONNECTION h, int32_t deviceType,
                               const std::string &typeName, const std::string &imagePath,
                               const std::string &currentHardware) {
    FirmwareResult r;
    // A range test: it relies on the library numbering the types with a bootloader consecutively.
    if (deviceType < OPX_TYPE_K20 || deviceType > OPX_TYPE_MICRO5)
        return {kRefused, typeName + " hat keinen Bootloader, über den sich die Firmware schreiben lässt.",
                ""};
    std::error_code ec;
    const auto size = std::filesystem::file_size(imagePath, ec);
    if (ec) return {kFileError, "Das Abbild " + imagePath + " kann nicht gelesen werden.", ""};
    // The 32 MiB limit is checked before the file is loaded and keeps the size within the int32_t
    // that OPX_ProgrammDevice takes.
    if (size == 0 || size > (32u << 20))
        return {kFileError, "Das Abbild " + imagePath + " ist kein Firmware-Abbild.", ""};
    std::ifstream in(imagePath, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string image = s.str();
    const int64_t highest = highestProgramAddress(image);
    // A file that has a size but cannot be opened also ends here, since its text stays empty.
    if (highest < 0) return {kFileError, "Das Abbild " + imagePath + " enthält keine Daten.", ""};
    // Program addresses start at 0, so 88064 itself is already outside; the last even address that
    // passes is 88062.
    if (highest >= int64_t(kLargestFlash))
        return {kRefused,
                "Das Abbild reicht bis Programmadresse " + std::to_string(highest) +
                    " und ist größer als der Programmspeicher jedes KORVEX Prozessors.",
                ""};

    // Battery: a device that runs dry while its flash is half written does not start again.
    OPX_BATTERY battery{};
    // Exactly 30 percent passes. If the read fails, error code 5 lets the update go on without a
    // level, and any other code stops it.
    if (OPX_ReadBatteryState(h, &battery)) {
        if (battery.state < kMinBatteryPercent)
            return {kRefused,
                    "Der Akku hat nur noch " + std::to_string(battery.state) +
                        " %. Bitte erst laden (mindestens " + std::to_string(kMinBatteryPercent) + " %).",
                    ""};
    } else if (OPX_GetLastError() != 5) {
        return {kFailed, libraryText("Akku lesen"), ""};
    }

    uint8_t version[2] = {0, 0};
    const std::string wanted = run.version.empty() ? currentHardware : run.version;
    int major = -1, minor = -1, used = 0;
    // The length in used makes trailing text fail: "3.4x" parses two numbers but uses only 3 of 4
    // characters. Each part must fit the one byte it is sent in. A bad version counts as a usage
    // error only when the user gave it.
    if (std::sscanf(wanted.c_str(), "%d.%d%n", &major, &minor, &used) != 2 || size_t(used) != wanted.size() ||
        major < 0 || major > 255 || minor < 0 || minor > 255)
        return {run.version.empty() ? kFailed : kUsage, "Ungültige Version \"" + wanted + "\" (MAJOR.MINOR).",
                ""};
    version[0] = uint8_t(major);
    version[1] = uint8_t(minor);
    // Rebuilt from the numbers, so "3.04" becomes "3.4".
    r.expectedHardware = std::to_string(major) + "." + std::to_string(minor);

    // Asked last, so that a run without --yes still reports any earlier obstacle.
    if (!run.yes)
        return {kRefused,
                "Das Firmware-Update überschreibt das Programm des Gerätes. Zum Ausführen --yes angeben.",
                ""};

    if (!OPX_InitBootloader(h)) return {kFailed, libraryText("Bootloader starten"), ""};
    int32_t critical = 0;
    // The runner supplies the progress counter; critical and the image are captured by reference
    // and must outlive the call.
    const uint8_t ok = run.run("Firmware schreiben", [&](int32_t *progress) {
        return OPX_ProgrammDevice(h, progress, &critical, image.data(), int32_t(image.size()), version);
    });
    if (!ok) {
        r.status = kFailed;
        // A nonzero critical adds the advice to run the update again, as the device is then still
        // in its bootloader.
        r.text = libraryText("Firmware schreiben") +
                 (critical ? " Das Gerät steht im Bootloader: das Update erneut ausführen." : "");
        return r;
    }
    r.status = kOk;
    return r;
}

}  // namespace cli
