#include "devices/update.h"

#include <cctype>
#include <cstdio>

#include "catalogue/catalogue_update.h"
#include "catalogue/file_io.h"
#include "catalogue/ksq_format.h"
#include "common/date.h"
#include "common/sha256.h"

namespace wb {

namespace {

const char *kInstaller = "SetupKORVEX.exe";
const char *kFirmwareProgram = "DevUpdateKORVEXK10.exe";
const char *kChecksumSuffix = ".sha256";

std::string formatDate(int64_t value) {
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    common::DateFields f = common::fromDateValue(int32_t(value));
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d - %02d:%02d.%02d", f.day, f.month, f.year, f.hour,
                  f.minute, f.second);
    return buf;
}

// The published checksum: 64 hex digits, optionally followed by blanks, an optional "*" and the
// file name. Empty when the text is not of that form.
std::string publishedDigest(const std::string &text, const std::string &name) {
    LineReader r(text);
    std::string_view line;
    if (!r.readLine(line) || line.size() < 64) return {};
    std::string digest;
    for (size_t i = 0; i < 64; ++i) {
        char c = char(std::tolower(static_cast<unsigned char>(line[i])));
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
        digest += c;
    }
    std::string_view rest = line.substr(64);
    if (rest.empty()) return digest;
    if (rest[0] != ' ' && rest[0] != '\t') return {};
    size_t i = 0;
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
    if (i < rest.size() && rest[i] == '*') ++i;
    std::string_view listed = rest.substr(i);
    while (!listed.empty() && (listed.back() == ' ' || listed.back() == '\t')) listed.remove_suffix(1);
    if (!listed.empty() && listed != name) return {};
    return digest;
}

}  // namespace

ChecksumCheck verifyPublishedChecksum(const std::string &programPath, const std::string &checksumPath) {
    auto published = readWholeFile(checksumPath);
    if (!published) return ChecksumCheck::Missing;
    std::string digest = publishedDigest(*published, fileNamePart(programPath));
    if (digest.empty()) return ChecksumCheck::Missing;
    auto program = readWholeFile(programPath);
    if (!program || common::sha256Hex(*program) != digest) return ChecksumCheck::Mismatch;
    return ChecksumCheck::Ok;
}

Updater::Updater(const Services &services, Downloader &downloader, ShellLauncher &shell, UpdateHost &host)
    : services_(services), downloader_(downloader), shell_(shell), host_(host) {}

bool Updater::readUpdateInfoFile(const std::string &path) {
    auto bytes = readWholeFile(path);
    if (!bytes) return false;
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
    if (!downloadUpdateInfo()) return 0;
    auto local = readWholeFile(services_.programDir + "PSD/KSQ_index.dat");
    if (!local) return 0;
    LineReader r(*local);
    std::string_view header;
    r.readLine(header);
    int64_t localDate = ksqHeaderDate(header);
    services_.writeSysLog("* Letzte Aktualisierung: " + formatDate(localDate));
    services_.writeSysLog("* Server KSQ Daten: " + formatDate(info_.catalogueDate));
    if (info_.catalogueDate > localDate) {
        services_.writeSysLog("* Neue KSQ Daten vorhanden");
        return 1;
    }
    return 0;
}

int Updater::firmwareCheck(const std::string &deviceType, const std::string &firmwareVersionText) {
    if (!readUpdateInfoFile(updateInfoPath())) return 0;
    std::string current = deviceFirmwareVersion(firmwareVersionText);
    for (const auto &line : info_.firmware) {
        if (splitField(line, '#', 1) != deviceType) continue;
        std::string offered(splitField(line, '#', 2));
        if (!versionNewer(offered, current)) continue;
        if (services_.ask("Firmwware Update verfügbar",
                          "Für " + deviceType + " ist ein Update von " + firmwareVersionText + " auf " +
                              offered + " verfügbar\nUpdate durchführen?",
                          MsgIcon::Question)) {
            firmwareUpdate(deviceType);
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

bool Updater::checksumAccepted(const std::string &path, const std::string &checksumPath,
                               const std::string &name) {
    switch (verifyPublishedChecksum(path, checksumPath)) {
        case ChecksumCheck::Ok:
            services_.writeSysLog("* Prüfsumme von " + name + " OK");
            return true;
        case ChecksumCheck::Missing:
            services_.writeSysLog("# Keine gültige Prüfsumme für " + name + " gefunden!");
            services_.show("Fehler!",
                           "Für " + name +
                               " wurde auf dem Server keine gültige Prüfsumme gefunden.\n"
                               "Die Datei wird aus Sicherheitsgründen nicht gestartet!",
                           MsgIcon::Error);
            return false;
        case ChecksumCheck::Mismatch:
            break;
    }
    services_.writeSysLog("# Prüfsumme von " + name + " stimmt nicht!");
    services_.show("Fehler!",
                   "Die Prüfsumme von " + name +
                       " stimmt nicht mit der auf dem Server veröffentlichten überein.\n"
                       "Die Datei ist beschädigt oder nicht echt und wird nicht gestartet!",
                   MsgIcon::Error);
    return false;
}

bool Updater::startVerified(const std::string &path, const std::string &checksumPath,
                            const std::string &name) {
    // Checked again right before the start: the file may have changed since the download.
    if (!checksumAccepted(path, checksumPath, name)) return false;
    return shell_.execute(path);
}

int Updater::softwareUpdate() {
    std::string tempDir = services_.programDir + "Temp/";
    std::string installer = tempDir + kInstaller;
    std::string checksum = installer + kChecksumSuffix;
    services_.writeSysLog("> Download Update nach " + tempDir);
    std::string url = services_.vendorBaseUrl + "/download/" + kInstaller;
    const DownloadResult got = downloader_.Download_File(url, tempDir, false, DownloadKind::Update);
    downloader_.Download_File(url + kChecksumSuffix, tempDir, true);

    services_.writeSysLog("> Check download File");
    // A transfer that did not complete leaves an installer of an earlier update in place, which
    // is not this download.
    if (!got.complete || fileSizeOf(installer) == 0) {
        services_.writeSysLog("# Download fehlgeschlagen!");
        return 1;
    }
    services_.writeSysLog("* Download OK");
    if (!checksumAccepted(installer, checksum, kInstaller)) return 2;

    bool restart =
        services_.ask("Frage?", "KORVEX beenden, damit die Änderungen wirksam werden?", MsgIcon::Question);
    services_.writeSysLog(restart ? "> Starte Setup und Beende Programm"
                                  : "> Starte Setup ohne Programmneustart");
    if (!startVerified(installer, checksum, kInstaller)) {
        services_.writeSysLog("# Setup konnte nicht geöffnet werden!");
        services_.show("Fehler!",
                       "SetupKORVEX.exe konnte nicht geöffnet werden.\nDie Installation wurde abgebrochen!",
                       MsgIcon::Error);
        return 2;
    }
    if (restart) {
        if (host_.deviceConnected()) {
            services_.writeSysLog("> Trenne USB Verbindung zum Gerät");
            host_.closeDirectAccessPort();
        }
        if (host_.d2xxBound()) {
            services_.writeSysLog("> Schließe USB Libary");
            host_.releaseD2xx();
        }
        services_.writeSysLog("> Beende Programm");
        host_.endProgram();
    }
    return 0;
}

void Updater::reportSoftwareUpdateResult(int code, uint8_t &newsFlag) {
    if (code == 1) {
        services_.show("Update fehlgeschlagen!", kServerUnreachableText, MsgIcon::Error);
        newsFlag = 0;
    } else if (code == 2) {
        services_.show("Fehler!",
                       "SetupKORVEX.exe konnte nicht gestartet werden!\nEs wurde kein Update durchgeführt!",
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
        if (saveQuestion && !saveQuestion()) return;
        reportSoftwareUpdateResult(softwareUpdate(), newsFlag);
        return;
    }
    services_.show("KORVEX Software " + version + ":",
                   "Es ist zur Zeit kein Update verfügbar\nIhre KORVEX Software ist auf dem neuesten Stand",
                   MsgIcon::Information);
}

void Updater::firmwareUpdate(const std::string &deviceType) {
    if (!services_.ask("Firmwware Update " + deviceType,
                       "Für das Update wird das KORVEX Programm beendet!\nUpdate durchführen?",
                       MsgIcon::Question))
        return;
    if (deviceType != "KORVEX K10") {
        services_.show("Firmware Update:", "Kein Update für " + deviceType + " verfügbar!",
                       MsgIcon::Information);
        return;
    }
    std::string program = services_.programDir + kFirmwareProgram;
    std::string url = services_.vendorBaseUrl + "/download/" + kFirmwareProgram;
    const DownloadResult got = downloader_.Download_File(url, services_.programDir, false, DownloadKind::Update);
    downloader_.Download_File(url + kChecksumSuffix, services_.programDir, true);
    if (!got.complete || !startVerified(program, program + kChecksumSuffix, kFirmwareProgram)) {
        services_.show("Update abgebrochen!", "Update Datei nicht gefunden, oder fehlerhaft", MsgIcon::Error);
        return;
    }
    services_.writeSysLog("> Disconnect Device");
    host_.disconnectDevice();
    host_.closeDirectAccessPort();
    if (host_.d2xxBound()) {
        services_.writeSysLog("> Close USB Libary");
        host_.releaseD2xx();
    }
    services_.writeSysLog("> END <");
    host_.endProgram();
}

}  // namespace wb
