#pragma once
// Software, catalogue and firmware updates from the vendor's web server, driven by the update
// info file (devices/update_info.h).
//
// The program is installed as a package, so a newer version is fetched from the vendor's
// download page (a setting), which the software update opens; nothing downloaded is ever started.
//
// A firmware update programs the device through the library. A firmware line of the update
// info file that names an image ("KORVEX K10#V1.3#KORVEX_K10_V1.3.hex") offers it: the image
// (Intel HEX) is fetched from "/download/firmware/" below the vendor base URL with its detached
// Ed25519 signature (".sig", checked against the vendor's key setting: that is what proves its
// origin) and its SHA-256 checksum (".sha256", sha256sum form: it only tells a damaged transfer).
// Then the battery is checked, the user asked, the verified image kept in "Firmware/" of the
// data directory, and the device programmed with the progress window. A device left in its
// bootloader is offered the kept image again.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "core/download.h"
#include "core/services.h"
#include "core/window.h"
#include "devices/update_info.h"

namespace wb {

struct FirmwareRun {
    bool ok = false;
    bool inBootloader = false;  // after a failure: the device is still in its bootloader
    bool lost = false;          // after a failure: the device no longer answers (unplugged)
    std::string error;          // the library's error text
};

// What an update needs from the rest of the program (the device, and before it ends it).
class UpdateHost {
public:
    virtual ~UpdateHost() = default;
    virtual bool deviceConnected() = 0;        // the current device's connected flag
    virtual void disconnectDevice() = 0;       // disconnect of the device manager
    virtual void closeDirectAccessPort() = 0;  // direct-access port of the palette and micro devices
    virtual bool d2xxBound() = 0;              // the D2XX slot is bound
    virtual void releaseD2xx() = 0;
    virtual void endProgram() = 0;  // the end routine; in the program it does not return
    // The current device's battery level in percent; 100 for a device without a battery (mains
    // powered), -1 when it cannot be read.
    virtual int batteryLevel() = 0;
    // Starts the current device's bootloader and programs the image (progress window shown).
    virtual FirmwareRun programFirmware(const std::string &image, std::array<uint8_t, 2> version) = 0;
};

// Below this battery level no firmware is programmed.
inline constexpr int kFirmwareMinBattery = 30;

// "V1.3" -> {1, 3}: the version word of a programming run.
std::array<uint8_t, 2> firmwareVersionBytes(const std::string &version);

enum class ChecksumCheck {
    Ok,
    Missing,   // no checksum file, or not in the expected form
    Mismatch,  // the program differs from the published checksum (or is missing)
};

// Compares the SHA-256 of programPath with the checksum file (an integrity check of the
// transfer, no proof of origin).
ChecksumCheck verifyPublishedChecksum(const std::string &programPath, const std::string &checksumPath);

// The program has one (a service of device handling, found with Context::get<Updater>()).
class Updater final : public Service {
public:
    Updater(const Services &services, Downloader &downloader, ShellLauncher &shell, UpdateHost &host);

    // Parses the update info file into memory. false when it cannot be opened, is empty or
    // damaged (a wrong first line or missing fields: "# Datei Fehlerhaft " + path is logged); the
    // memory then keeps the previous content.
    bool readUpdateInfoFile(const std::string &path);
    const UpdateInfo &info() const { return info_; }
    std::string newestVersion() const { return info_.newestVersion(); }

    // Downloads the update info file into "Temp/" (window hidden) and reads it: 1 when the server's
    // program version is newer than the program's, else 0 (a failed download or read compares
    // what is in memory).
    int softwareUpdateCheck();
    // 1 when the server's catalogue date is later than the local catalogue index's date.
    int catalogueUpdateCheck();
    // Offers a firmware update for the device when "Temp/KORVEX_updi.dat" lists a newer version;
    // 1 when the user accepted (the firmware update then ran).
    int firmwareCheck(const std::string &deviceType, const std::string &firmwareVersionText);
    // The menu "Auf verfügbare Updates prüfen" of the firmware: the check, and a message when
    // there is nothing.
    void firmwareCheckFromMenu(const std::string &deviceType, const std::string &firmwareVersionText);

    // Opens the vendor's download page of the new version. 0 opened; 2 it could not be opened.
    int softwareUpdate();
    // The messages for a result of softwareUpdate; a failure clears the news flag.
    void reportSoftwareUpdateResult(int code, uint8_t &newsFlag);
    // The menus "Auf verfügbare Updates prüfen" (Software-update) of the main and NF-wave windows.
    // saveQuestion is the NF-wave window's save question (false = cancelled); may be empty.
    void manualSoftwareCheck(const std::function<bool()> &saveQuestion, uint8_t &newsFlag);

    // The firmware update of the current device (see above); every refusal leaves the device
    // untouched and says why.
    // (By value: the device record the arguments come from changes while the update runs.)
    void firmwareUpdate(std::string deviceType, std::string firmwareVersionText = "");
    // A device of this type was found in its bootloader: offers the kept verified image again.
    // 1 when the device was programmed.
    int recoverBootloader(std::string deviceType);
    // The kept verified image of a device type, checked again; false when there is none.
    bool lastVerifiedFirmware(const std::string &deviceType, std::string &version, std::string &image);

    std::string updateInfoPath() const { return services_.programDir + "Temp/KORVEX_updi.dat"; }

private:
    bool downloadUpdateInfo();
    bool firmwareOffer(const std::string &deviceType, std::string &version, std::string &image) const;
    bool refuseFirmware(const std::string &logLine, const std::string &text);
    bool checkFirmwareImage(const std::string &deviceType, const std::string &version,
                            const std::string &image, const std::string &signature);
    bool runFirmware(const std::string &deviceType, const std::string &version, const std::string &image);
    std::string verifiedFirmwareDir() const;
    // Keeps the verified image, its signature and version for a later recovery from the bootloader.
    // False (and none of the three files left) when they cannot all be written.
    bool keepVerifiedFirmware(const std::string &deviceType, const std::string &version,
                              const std::string &image, const std::string &signature);

    const Services &services_;
    Downloader &downloader_;
    ShellLauncher &shell_;
    UpdateHost &host_;
    UpdateInfo info_;
};

}  // namespace wb
