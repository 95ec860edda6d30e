/*
 * Checks for newer program, catalogue and firmware versions and carries out the firmware update.
 * The checks work on info_, which is filled by parsing the update info file in "Temp/" and read by
 * the later steps. A firmware update runs through a fixed chain of download, checksum, signature,
 * battery level, the user's consent and a kept copy, and only then is the image handed to the host
 * for programming. Each step that fails ends the chain before the device is touched. If
 * programming leaves the device in its bootloader, the recovery path loads the kept copy, verifies
 * it again and enters the same programming loop.
 */
#include "devices/update.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

#include "common/date.h"
#include "common/device_models.h"
#include "common/sha256.h"
#include "core/file_io.h"
#include "core/ksq_format.h"
#include "devices/firmware_verify.h"

namespace wb {

namespace {

// Appended both to the image's URL and to its path in "Temp/", so the check looks for the checksum
// under the name it was downloaded to.
const char *kChecksumSuffix = ".sha256";

// "KORVEX K10" -> "KORVEX_K10": a file name of its own for every device type.
std::string fileSafe(const std::string &s) {
    // Replaces one character by one, so a slash or dot in a type cannot lead out of the folder the
    // name is appended to. The cast to unsigned char is needed because isalnum is undefined for
    // negative char values, which the bytes of an umlaut can be.
    std::string out;
    for (char c : s) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out;
}

// Writes the bytes to a sibling file ending in ".new" and renames it over the target as the last
// step. A failed write therefore leaves an existing target as it was, and the partial file is
// removed.
bool writeFileAtomically(const std::string &path, const std::string &bytes) {
    const std::string part = path + ".new";
    std::FILE *f = std::fopen(part.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first in the expression so that the file is closed even after a short write.
    // Its result counts too, because buffered bytes may reach the disk only here and a full disk
    // then shows up as a failed close.
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(part.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(part.c_str());
    return ok;
}

std::string formatDate(int64_t value) {
    // Clamped before the cast to 32 bits, which would otherwise wrap: 3000000000 becomes
    // 2147483647 here instead of the negative -1294967296.
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    common::DateFields f = common::fromDateValue(int32_t(value));
    char buf[40];
    // Day comes first and the seconds follow a dot, not a colon, for example "05.03.2024 -
    // 14:07.09".
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d - %02d:%02d.%02d", f.day, f.month, f.year, f.hour,
                  f.minute, f.second);
    return buf;
}

// The published checksum: 64 hex digits, optionally followed by blanks, an optional "*" and the
// file name. Empty when the text is not of that form.
std::string publishedDigest(const std::string &text, const std::string &name) {
    LineReader r(text);
    std::string_view line;
    // Only the first line is read; further lines of a longer checksum list are not searched for
    // the name.
    if (!r.readLine(line) || line.size() < 64) return {};
    std::string digest;
    for (size_t i = 0; i < 64; ++i) {
        // Lowercased before it is stored, so a checksum published in capitals yields the same
        // digest text as one in small letters.
        char c = char(std::tolower(static_cast<unsigned char>(line[i])));
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
        digest += c;
    }
    std::string_view rest = line.substr(64);
    if (rest.empty()) return digest;
    // The 64 digits must end at a blank. A longer run of hex digits, such as a 128-digit hash, is
    // refused here instead of being cut to its first half.
    if (rest[0] != ' ' && rest[0] != '\t') return {};
    size_t i = 0;
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
    // sha256sum puts this star before the name of a file read in binary mode; it is not part of
    // the name. The rest of "<64 digits> *KORVEX_K10_V1.3.hex" thus becomes "KORVEX_K10_V1.3.hex".
    if (i < rest.size() && rest[i] == '*') ++i;
    std::string_view listed = rest.substr(i);
    while (!listed.empty() && (listed.back() == ' ' || listed.back() == '\t')) listed.remove_suffix(1);
    // A listed name must match exactly, including case. A digest for another file counts as no
    // digest, while a line with the digest alone is accepted.
    if (!listed.empty() && listed != name) return {};
    return digest;
}

}  // namespace

// The checksum file is judged first, so without a usable digest the result is Missing even if the
// program file cannot be read. Firmware updates stop only on Mismatch; with Missing they go on,
// and the signature check decides.
ChecksumCheck verifyPublishedChecksum(const std::string &programPath, const std::string &checksumPath) {
    auto published = readWholeFile(checksumPath);
    if (!published) return ChecksumCheck::Missing;
    std::string digest = publishedDigest(*published, fileNamePart(programPath));
    if (digest.empty()) return ChecksumCheck::Missing;
    auto program = readWholeFile(programPath);
    // An unreadable program is reported as Mismatch, because a digest was published and nothing
    // could be shown to match it.
    if (!program || common::sha256Hex(*program) != digest) return ChecksumCheck::Mismatch;
    return ChecksumCheck::Ok;
}

// Only references are kept, so all four objects must outlive the updater. Settings such as the
// base URL are read from services_ at the time of use, not copied here.
Updater::Updater(const Services &services, Downloader &downloader, ShellLauncher &shell, UpdateHost &host)
    : services_(services), downloader_(downloader), shell_(shell), host_(host) {}

bool Updater::readUpdateInfoFile(const std::string &path) {
    auto bytes = readWholeFile(path);
    if (!bytes) return false;
    // An empty file fails quietly, whereas a bad header or missing fields leave the switch and
    // reach the log line below it.
    switch (parseUpdateInfo(*bytes, info_)) {
        case UpdateInfoParse::Ok:
            return true;
        case UpdateInfoParse::Empty:
            return false;
        case UpdateInfoParse::BadHeader:
        case UpdateInfoParse::Truncated:
            break;
    }
    services_.writeSysLog("# Datei Fehlerhaft " + path);
    return false;
}

// The result of the download itself is not looked at: what counts is whether the file in "Temp/"
// can be read and parsed afterwards. The file name in the URL has to stay the same as the one in
// updateInfoPath().
bool Updater::downloadUpdateInfo() {
    downloader_.Download_File(services_.vendorBaseUrl + "/KORVEX/KORVEX_updi.dat",
                              services_.programDir + "Temp/", true);
    return readUpdateInfoFile(updateInfoPath());
}

int Updater::softwareUpdateCheck() {
    downloadUpdateInfo();
    return versionNewer(info_.newestVersion(), services_.programVersion) ? 1 : 0;
}

int Updater::catalogueUpdateCheck() {
    services_.writeSysLog("> CheckKSQ_Update");
    // Unlike the software check, this one gives up when the update info cannot be read, so it does
    // not compare against a catalogue date left in memory.
    if (!downloadUpdateInfo()) return 0;
    auto local = readWholeFile(services_.programDir + "PSD/KSQ_index.dat");
    if (!local) return 0;
    LineReader r(*local);
    std::string_view header;
    // The date stands in the first line of the index. With an empty file the header stays an empty
    // view and is passed on as such.
    r.readLine(header);
    int64_t localDate = ksqHeaderDate(header);
    services_.writeSysLog("* Letzte Aktualisierung: " + formatDate(localDate));
    services_.writeSysLog("* Server KSQ Daten: " + formatDate(info_.catalogueDate));
    // Strictly later: equal dates mean the local catalogue is current.
    if (info_.catalogueDate > localDate) {
        services_.writeSysLog("* Neue KSQ Daten vorhanden");
        return 1;
    }
    return 0;
}

int Updater::firmwareCheck(const std::string &deviceType, const std::string &firmwareVersionText) {
    // Works from the file already in "Temp/" and downloads nothing, so an earlier check must have
    // fetched it. Without a readable file there is no offer.
    if (!readUpdateInfoFile(updateInfoPath())) return 0;
    std::string current = deviceFirmwareVersion(firmwareVersionText);
    for (const auto &line : info_.firmware) {
        if (splitField(line, '#', 1) != deviceType) continue;
        std::string offered(splitField(line, '#', 2));
        // Lines of the right type that are not newer are passed over, and so is an offer the user
        // declines; the loop then looks at the next line for the same type.
        if (!versionNewer(offered, current)) continue;
        if (services_.ask("Firmwware Update verfügbar",
                          "Für " + deviceType + " ist ein Update von " + firmwareVersionText + " auf " +
                              offered + " verfügbar\nUpdate durchführen?",
                          MsgIcon::Question)) {
            // The method must return right after this call. firmwareUpdate may download and parse
            // the update info again, which changes info_.firmware while this loop still holds an
            // iterator into it. The 1 says that the user accepted, not that the programming
            // succeeded.
            firmwareUpdate(deviceType, firmwareVersionText);
            return 1;
        }
    }
    return 0;
}

void Updater::firmwareCheckFromMenu(const std::string &deviceType, const std::string &firmwareVersionText) {
    if (firmwareCheck(deviceType, firmwareVersionText) == 0)
        services_.show(
            "Firmware Prüfung:",
            "Zur Zeit ist kein Update verfügbar.\nIhr " + deviceType + " ist auf den neuesten Stand.",
            MsgIcon::Information);
}

// The firmware line of a device type with an image: type#version#image file name.
bool Updater::firmwareOffer(const std::string &deviceType, std::string &version, std::string &image) const {
    // Takes the first line of the type that has both a version and a plain image name; a line
    // without an image is skipped and the search goes on. Fields count from 1: "KORVEX
    // K10#V1.3#KORVEX_K10_V1.3.hex" gives V1.3 as field 2 and the file name as field 3.
    for (const auto &line : info_.firmware) {
        if (splitField(line, '#', 1) != deviceType) continue;
        // Both outputs are written before the line is accepted, so after a false return they may
        // hold the values of a rejected line. Callers use them only on true.
        version = std::string(splitField(line, '#', 2));
        image = std::string(splitField(line, '#', 3));
        // A plain file name below the server's firmware folder, nothing else.
        if (!image.empty() && Downloader::targetFileName("http://x/" + image) == image && !version.empty())
            return true;
    }
    return false;
}

int Updater::softwareUpdate() {
    // The program is installed as a package: a new version comes from the vendor's download page,
    // never as a program downloaded and started from here.
    const std::string &page = services_.downloadPageUrl;
    services_.writeSysLog("> Öffne Download-Seite {" + page + "}");
    // An empty setting is caught before the shell is called and gives the same result 2 as a page
    // that could not be opened.
    if (page.empty() || !shell_.execute(page)) {
        services_.writeSysLog("# Download-Seite konnte nicht geöffnet werden!");
        return 2;
    }
    services_.show(
        "KORVEX Software update",
        "Die neue Version " + info_.newestVersion() +
            " finden Sie auf der Download-Seite des Herstellers, die jetzt im Browser geöffnet wird:\n" +
            page + "\nInstallieren Sie das neue Paket und starten Sie KORVEX danach neu.",
        MsgIcon::Information);
    return 0;
}

// Code 0 shows nothing and leaves the flag alone, since softwareUpdate has already told the user
// about the opened page.
void Updater::reportSoftwareUpdateResult(int code, uint8_t &newsFlag) {
    if (code == 1) {
        services_.show("Update fehlgeschlagen!", kServerUnreachableText, MsgIcon::Error);
        newsFlag = 0;
    } else if (code == 2) {
        services_.show("Fehler!",
                       "Die Download-Seite\n" + services_.downloadPageUrl +
                           "\nkonnte nicht geöffnet werden.\nEs wurde kein Update durchgeführt!",
                       MsgIcon::Error);
        newsFlag = 0;
    }
}

void Updater::manualSoftwareCheck(const std::function<bool()> &saveQuestion, uint8_t &newsFlag) {
    const std::string &version = services_.programVersion;
    if (softwareUpdateCheck() == 1) {
        std::string newest = newestVersion();
        if (!services_.ask(
                "KORVEX Software update " + version + " auf " + newest + "?",
                "Eine neue Version von KORVEX ist verfügbar.\nMöchten Sie jetzt ein update durchführen,\n"
                "damit KORVEX auf den neuesten Stand ist auf dem neuesten Stand ist?",
                MsgIcon::Question))
            return;
        // Asked only once the user wants the update, and before the browser opens. Cancelling ends
        // the whole action with the news flag unchanged; an empty function means there is nothing
        // to save.
        if (saveQuestion && !saveQuestion()) return;
        reportSoftwareUpdateResult(softwareUpdate(), newsFlag);
        return;
    }
    services_.show("KORVEX Software " + version + ":",
                   "Es ist zur Zeit kein Update verfügbar\nIhre KORVEX Software ist auf dem neuesten Stand",
                   MsgIcon::Information);
}

// Logs the short reason, shows the long one and returns false in every case, so that a check can
// refuse and return in one statement.
bool Updater::refuseFirmware(const std::string &logLine, const std::string &text) {
    services_.writeSysLog("# Firmware Update: " + logLine);
    services_.show("Update abgebrochen!", text, MsgIcon::Error);
    return false;
}

bool Updater::checkFirmwareImage(const std::string &deviceType, const std::string &version,
                                 const std::string &image, const std::string &signature) {
    // The device type and version are verified together with the image, so a signature made for
    // one model or version does not pass for another.
    switch (verifyFirmwareSignature(services_.firmwareKey, deviceType, version, image, signature)) {
        case SignatureCheck::Ok:
            services_.writeSysLog("* Signatur der Firmware " + version + " für " + deviceType + " OK");
            return true;
        case SignatureCheck::NoKey:
            return refuseFirmware(
                "kein Schlüssel des Herstellers",
                "Es ist kein Schlüssel des Herstellers eingestellt, mit dem die Firmware geprüft "
                "werden kann\n(Settings.ini, Gruppe [Vendor], FirmwareKey).\nDas Gerät bleibt "
                "unverändert.");
        case SignatureCheck::BadKey:
            return refuseFirmware(
                "ungültiger Schlüssel des Herstellers",
                "Der eingestellte Schlüssel des Herstellers (Settings.ini, [Vendor] FirmwareKey) "
                "ist kein gültiger Schlüssel.\nDas Gerät bleibt unverändert.");
        case SignatureCheck::NoSignature:
            return refuseFirmware(
                "Signatur fehlt oder ist leer",
                "Die Signatur der Firmware fehlt oder ist unvollständig.\nDie Firmware wird nicht "
                "eingespielt, das Gerät bleibt unverändert.");
        case SignatureCheck::Invalid:
            // Only this case goes on to the search below. The image is refused whatever that
            // search finds; it merely decides which message the user sees.
            break;
    }
    // Signed for another model (at this version, or at the version the update info names for
    // it)? Then say so.
    std::vector<std::pair<std::string, std::string>> others;
    // Two sets of candidates are collected: the known firmware-capable models at the offered
    // version, then each type in the update info at its own version. The second set finds, for
    // example, an image signed for another model as V2.0 while V1.3 was asked for here.
    for (const common::DeviceModel &other : common::deviceModels())
        if (other.has(common::kCapFirmware)) others.emplace_back(std::string(other.typeName), version);
    for (const auto &line : info_.firmware)
        others.emplace_back(std::string(splitField(line, '#', 1)), std::string(splitField(line, '#', 2)));
    for (const auto &[other, otherVersion] : others) {
        // The requested type is left out, so an image signed for the same model but another
        // version gets the general message about an invalid signature.
        if (other == deviceType || other.empty()) continue;
        if (verifyFirmwareSignature(services_.firmwareKey, other, otherVersion, image, signature) ==
            SignatureCheck::Ok)
            return refuseFirmware("Firmware für " + other + " statt " + deviceType,
                                  "Die Firmware ist für " + other + " bestimmt, nicht für " + deviceType +
                                      ".\nSie wird nicht eingespielt, das Gerät bleibt unverändert.");
    }
    return refuseFirmware(
        "Signatur ungültig",
        "Die Signatur der Firmware ist ungültig: die Datei stammt nicht vom Hersteller oder "
        "wurde verändert.\nSie wird nicht eingespielt, das Gerät bleibt unverändert.");
}

void Updater::firmwareUpdate(std::string deviceType, std::string firmwareVersionText) {
    std::string version, imageName;
    // The update info in memory is tried first; only when it offers nothing is it downloaded
    // again, once. A second failure means there is no update for this type.
    if (!firmwareOffer(deviceType, version, imageName)) {
        downloadUpdateInfo();
        if (!firmwareOffer(deviceType, version, imageName)) {
            services_.show("Firmware Update:", "Kein Update für " + deviceType + " verfügbar!",
                           MsgIcon::Information);
            return;
        }
    }
    const std::string tempDir = services_.programDir + "Temp/";
    const std::string url = services_.vendorBaseUrl + "/download/firmware/" + imageName;
    services_.writeSysLog("> Download Firmware " + version + " für " + deviceType);
    // Only the result of the image download is kept. If the signature or checksum cannot be
    // fetched, that shows later, when their files are read.
    const DownloadResult got = downloader_.Download_File(url, tempDir, false, DownloadKind::Update);
    downloader_.Download_File(url + ".sig", tempDir, true);
    downloader_.Download_File(url + kChecksumSuffix, tempDir, true);
    // Read into memory once: this same buffer is what the signature check sees, what is kept for
    // recovery and what is programmed. Reading the file again later could bring in bytes that were
    // never verified.
    const auto image = readWholeFile(tempDir + imageName);
    // Tested before the general failure below, which would otherwise show a second message
    // claiming the server could not be reached.
    if (got.cancelled || got.timedOut || got.tooLarge) {
        // The user's "Abbrechen", or the download has told why (its deadline, its size limit).
        services_.writeSysLog("# Firmware Update: " + got.error);
        return;
    }
    if (!got.complete || !image || image->empty()) {
        refuseFirmware("Download fehlgeschlagen", "Die Firmware konnte nicht vom Server geladen werden.\n" +
                                                      std::string(kServerUnreachableText));
        return;
    }
    // The checksum only tells a damaged transfer; the signature tells where the image comes from.
    if (verifyPublishedChecksum(tempDir + imageName, tempDir + imageName + kChecksumSuffix) ==
        ChecksumCheck::Mismatch) {
        refuseFirmware("Prüfsumme stimmt nicht",
                       "Die Firmware ist beim Download beschädigt worden (die Prüfsumme stimmt nicht).\n"
                       "Versuchen Sie es später noch einmal; das Gerät bleibt unverändert.");
        return;
    }
    // A missing signature file becomes an empty string and still goes through verification, so it
    // cannot bypass the check.
    const std::string signature = readWholeFile(tempDir + imageName + ".sig").value_or("");
    if (!checkFirmwareImage(deviceType, version, *image, signature)) return;

    const int level = host_.batteryLevel();
    // The unreadable level has to be tested before the minimum; -1 is also below 30 and would be
    // reported as a battery charged to "-1 %".
    if (level < 0) {
        refuseFirmware("Akkustand nicht lesbar",
                       "Der Akkustand von " + deviceType +
                           " konnte nicht gelesen werden.\nDas Gerät bleibt unverändert.");
        return;
    }
    // A level of 29 is refused and 30 is enough. A device without a battery reports 100 and
    // passes.
    if (level < kFirmwareMinBattery) {
        refuseFirmware("Akku " + std::to_string(level) + " %",
                       "Der Akku von " + deviceType + " ist nur zu " + std::to_string(level) +
                           " % geladen.\nLaden Sie das Gerät vor dem Firmware-Update auf mindestens " +
                           std::to_string(kFirmwareMinBattery) + " % auf.");
        return;
    }
    // Used for the question and the log only; an unknown installed version does not prevent the
    // update.
    const std::string from = firmwareVersionText.empty() ? std::string("?") : firmwareVersionText;
    if (!services_.ask("Firmwware Update " + deviceType,
                       "Die Firmware von " + deviceType + " wird von " + from + " auf " + version +
                           " aktualisiert.\nTrennen Sie das Gerät während des Updates nicht vom Computer und "
                           "schalten Sie es nicht aus!\nUpdate durchführen?",
                       MsgIcon::Question))
        return;
    // Without the kept image a device left in its bootloader by a broken run could not be
    // recovered at the next start: no update then (a full disk, a folder that cannot be written).
    if (!keepVerifiedFirmware(deviceType, version, *image, signature)) {
        refuseFirmware(
            "Firmware konnte nicht aufbewahrt werden",
            "Die geprüfte Firmware kann nicht im Datenverzeichnis gespeichert werden\n{" +
                verifiedFirmwareDir() +
                "}.\nOhne sie ließe sich ein abgebrochenes Update nicht wiederholen. Prüfen Sie, ob der "
                "Datenträger voll ist.\nDas Gerät bleibt unverändert.");
        return;
    }
    services_.writeSysLog("> Firmware Update " + deviceType + " " + from + " auf " + version);
    // The result is not needed here, because runFirmware has shown a message for every way it can
    // end.
    runFirmware(deviceType, version, *image);
}

bool Updater::runFirmware(const std::string &deviceType, const std::string &version,
                          const std::string &image) {
    // The loop repeats only when the device is still in its bootloader and the user wants another
    // try, with the same image and version. Success, a lost device, a failure outside the
    // bootloader and a declined retry all return.
    for (;;) {
        const FirmwareRun r = host_.programFirmware(image, firmwareVersionBytes(version));
        if (r.ok) {
            services_.writeSysLog("* Firmware Update auf " + version + " durchgeführt");
            services_.show("Firmware Update:",
                           "Die Firmware von " + deviceType + " ist jetzt " + version +
                               ".\nDas Gerät ist mit der neuen Firmware neu gestartet.",
                           MsgIcon::Information);
            return true;
        }
        services_.writeSysLog("# Firmware Update fehlgeschlagen: " + r.error);
        // Tested before the bootloader flag: a device that no longer answers cannot be programmed
        // again at once, so the user is told to reconnect it instead of being offered a retry.
        if (r.lost) {
            services_.show(
                "Update abgebrochen!",
                "Das Gerät wurde während des Firmware-Updates getrennt:\n" + r.error +
                    "\nSchließen Sie es wieder an und verbinden Sie es: KORVEX bietet dann an, die geprüfte "
                    "Firmware " +
                    version + " erneut einzuspielen.",
                MsgIcon::Error);
            return false;
        }
        if (!r.inBootloader) {
            services_.show("Update abgebrochen!",
                           "Das Firmware-Update ist fehlgeschlagen:\n" + r.error +
                               "\nDas Gerät arbeitet mit seiner bisherigen Firmware weiter.",
                           MsgIcon::Error);
            return false;
        }
        // Never left in its bootloader without a word: it cannot be used like that.
        if (!services_.ask("Firmware Update fehlgeschlagen",
                           "Das Firmware-Update ist fehlgeschlagen:\n" + r.error +
                               "\nDas Gerät ist noch im Bootloader und kann so nicht verwendet werden.\n"
                               "Prüfen Sie das USB-Kabel. Update erneut versuchen?",
                           MsgIcon::Exclamation)) {
            services_.writeSysLog("* Gerät bleibt im Bootloader");
            services_.show(
                "Firmware Update:",
                "Das Gerät bleibt im Bootloader. Wenn es wieder verbunden wird, bietet KORVEX an, die "
                "geprüfte Firmware " +
                    version + " erneut einzuspielen.",
                MsgIcon::Information);
            return false;
        }
    }
}

std::string Updater::verifiedFirmwareDir() const {
    return services_.programDir + "Firmware/";
}

bool Updater::keepVerifiedFirmware(const std::string &deviceType, const std::string &version,
                                   const std::string &image, const std::string &signature) {
    const std::string dir = verifiedFirmwareDir();
    std::error_code ec;
    // The error code is not examined; it keeps the call from throwing. If the folder could not be
    // made, the writes below fail and report it.
    std::filesystem::create_directories(dir, ec);
    // One set of files per device type, for example KORVEX_K10.hex, KORVEX_K10.sig and
    // KORVEX_K10.version. A later update of that type replaces the earlier set.
    const std::string base = dir + fileSafe(deviceType);
    const bool ok = writeFileAtomically(base + ".hex", image) &&
                    writeFileAtomically(base + ".sig", signature) &&
                    writeFileAtomically(base + ".version", version + "\n");
    // Each file is replaced atomically, but the three together are not: a failure at the second
    // leaves a new image beside the old signature. All three are therefore removed, including
    // those of an earlier update, and lastVerifiedFirmware then finds nothing to offer.
    if (!ok) {
        // No mix of a new image with an older signature or version.
        for (const char *ext : {".hex", ".sig", ".version"}) std::filesystem::remove(base + ext, ec);
        services_.writeSysLog("# Geprüfte Firmware konnte nicht aufbewahrt werden {" + base + "}");
    }
    return ok;
}

bool Updater::lastVerifiedFirmware(const std::string &deviceType, std::string &version, std::string &image) {
    const std::string base = verifiedFirmwareDir() + fileSafe(deviceType);
    auto v = readWholeFile(base + ".version");
    auto img = readWholeFile(base + ".hex");
    auto sig = readWholeFile(base + ".sig");
    // All three files are needed, as the signature can only be checked against the type, version
    // and image together.
    if (!v || !img || !sig) return false;
    // Takes the text before the newline that keepVerifiedFirmware added: "V1.3\n" gives "V1.3",
    // the exact version text the signature was checked with. The output is set even if the check
    // below fails, while image is filled only on success.
    version = std::string(splitField(*v, '\n', 1));
    // Checked again: the file on disk may have changed since.
    if (verifyFirmwareSignature(services_.firmwareKey, deviceType, version, *img, *sig) !=
        SignatureCheck::Ok) {
        services_.writeSysLog("# Aufbewahrte Firmware für " + deviceType + " ist nicht mehr gültig");
        return false;
    }
    image = *img;
    return true;
}

int Updater::recoverBootloader(std::string deviceType) {
    std::string version, image;
    services_.writeSysLog("* " + deviceType + " im Bootloader gefunden");
    // The battery level is not asked for and nothing is downloaded on this path; it relies
    // entirely on the copy kept before the interrupted run.
    if (!lastVerifiedFirmware(deviceType, version, image)) {
        services_.show(
            "Gerät im Bootloader",
            "Ein " + deviceType +
                " wurde im Bootloader gefunden: ein Firmware-Update wurde nicht beendet.\n"
                "Es liegt keine geprüfte Firmware für dieses Gerät vor. Verbinden Sie den Computer mit dem "
                "Internet und führen Sie das Firmware-Update erneut durch.",
            MsgIcon::Exclamation);
        return 0;
    }
    if (!services_.ask("Gerät im Bootloader",
                       "Ein " + deviceType +
                           " wurde im Bootloader gefunden: ein Firmware-Update wurde nicht beendet.\n"
                           "Soll die zuletzt geprüfte Firmware " +
                           version + " jetzt erneut eingespielt werden?",
                       MsgIcon::Question)) {
        services_.writeSysLog("* Firmware nicht erneut eingespielt");
        return 0;
    }
    services_.writeSysLog("> Firmware " + version + " erneut einspielen");
    // A 0 covers a missing image, a declined offer and a failed run alike; the user has already
    // seen the matching message or question.
    return runFirmware(deviceType, version, image) ? 1 : 0;
}

std::array<uint8_t, 2> firmwareVersionBytes(const std::string &version) {
    // The zeros stand for whatever sscanf does not find: "V2" gives {2, 0}, and a text without the
    // leading capital V gives {0, 0}. Each part is reduced to one byte, so it has to stay within 0
    // to 255 to arrive unchanged.
    unsigned major = 0, minor = 0;
    std::sscanf(version.c_str(), "V%u.%u", &major, &minor);
    return {uint8_t(major), uint8_t(minor)};
}

}  // namespace wb
