#pragma once
// Software, catalogue and firmware updates from the vendor's web server, driven by the update
// info file (devices/update_info.h).
//
// Downloaded programs (the installer "SetupKORVEX.exe" and the firmware update program
// "DevUpdateKORVEXK10.exe") are started only when their SHA-256 checksum matches the one the
// vendor publishes beside them: the file name + ".sha256" in the same server folder, one line in
// the form of the sha256sum tool ("<64 hex digits>  <file name>"; the name may be left out, a
// "*" before it is allowed). A missing, unreadable or different checksum stops the start with a
// message.
#include <cstdint>
#include <functional>
#include <string>

#include "catalogue/download.h"
#include "catalogue/services.h"
#include "devices/update_info.h"

namespace wb {

// Starts a program, a document or a URL with the desktop's default handler (the GUI layer's
// desktop-open service); false when it could not be started.
class ShellLauncher {
public:
    virtual ~ShellLauncher() = default;
    virtual bool execute(const std::string &pathOrUrl) = 0;
};

// What an update needs from the rest of the program before it ends it.
class UpdateHost {
public:
    virtual ~UpdateHost() = default;
    virtual bool deviceConnected() = 0;        // the current device's connected flag
    virtual void disconnectDevice() = 0;       // disconnect of the device manager
    virtual void closeDirectAccessPort() = 0;  // direct-access port of the palette and micro devices
    virtual bool d2xxBound() = 0;              // the D2XX slot is bound
    virtual void releaseD2xx() = 0;
    virtual void endProgram() = 0;  // the end routine; in the program it does not return
};

enum class ChecksumCheck {
    Ok,
    Missing,   // no checksum file, or not in the expected form
    Mismatch,  // the program differs from the published checksum (or is missing)
};

// Compares the SHA-256 of programPath with the checksum file.
ChecksumCheck verifyPublishedChecksum(const std::string &programPath, const std::string &checksumPath);

class Updater {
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

    // Downloads and starts the installer. 0 started (or the program has ended); 1 download failed;
    // 2 the installer could not be started (also when its checksum does not match).
    int softwareUpdate();
    // The messages for a result of softwareUpdate; a failure clears the news flag.
    void reportSoftwareUpdateResult(int code, uint8_t &newsFlag);
    // The menus "Auf verfügbare Updates prüfen" (Software-update) of the main and NF-wave windows.
    // saveQuestion is the NF-wave window's save question (false = cancelled); may be empty.
    void manualSoftwareCheck(const std::function<bool()> &saveQuestion, uint8_t &newsFlag);

    // Downloads and starts the firmware update program of the device type and ends the program.
    void firmwareUpdate(const std::string &deviceType);

    std::string updateInfoPath() const { return services_.programDir + "Temp/KORVEX_updi.dat"; }

private:
    bool downloadUpdateInfo();
    // Checks the published checksum and starts the program; false when not started. A checksum
    // failure is logged and shown here.
    bool startVerified(const std::string &path, const std::string &checksumPath, const std::string &name);
    bool checksumAccepted(const std::string &path, const std::string &checksumPath, const std::string &name);

    const Services &services_;
    Downloader &downloader_;
    ShellLauncher &shell_;
    UpdateHost &host_;
    UpdateInfo info_;
};

}  // namespace wb
