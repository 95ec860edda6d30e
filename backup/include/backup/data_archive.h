#pragma once
// Archives of the data directory: the user's own data ("Programmdaten sichern…", korvex
// export-data) and the support bundle ("Supportpaket erstellen…", korvex support-bundle), both
// gzip-compressed tar files; and the device backups kept below Backup/ of the data directory.
#include <cstdint>
#include <string>
#include <vector>

#include "backup/backup_file.h"

namespace bk {

// The user's own files below a data directory, relative and sorted: the folders PSD/, KSQ/ and
// NFW/ whole (local store and catalogue, sequence files, notes, NF-wave programs) and the
// settings, palette, template and measurement files of the top level. Symbolic links are not
// followed; the simulator's set-up file is not the user's.
std::vector<std::string> programDataFiles(const std::string &dir);

struct ArchiveResult {
    bool ok = false;
    std::string error;               // German
    std::vector<std::string> files;  // names inside the archive
};

// Writes the files of programDataFiles(dataDir) into a .tar.gz at path (beside it, then renamed).
ArchiveResult writeDataArchive(const std::string &dataDir, const std::string &path);

// Unpacks a data archive into an empty folder: only plain files at relative paths without ".."
// (anything else in the archive refuses the whole archive), at most kMaxArchiveBytes in all.
inline constexpr uint64_t kMaxArchiveBytes = 2ull << 30;
ArchiveResult extractDataArchive(const std::string &path, const std::string &intoDir);

struct SupportInfo {
    std::string program, library, driver;  // versions
    std::string devices;                   // the device list as text
    std::string wireTrace;                 // path of the wire trace file, "" when none is set
    bool withBackups = false;              // the backups themselves, not only their manifests
};

// Log/*.log, config.cfg, Settings.ini, versions.txt, devices.txt, backups.txt (manifest of the
// backups below Backup/, the newest first) and, when set and readable, the wire trace.
ArchiveResult writeSupportBundle(const std::string &dataDir, const std::string &path,
                                 const SupportInfo &info);

// ---- backups kept by the workbench -------------------------------------------------------------

inline constexpr int kKeptBackups = 20;
inline constexpr const char *kBackupFolder = "Backup/";

// "Backup/<model>-<serial>/" below the data directory; characters that cannot stand in a plain
// file name (/, \, control characters) become "_".
std::string deviceBackupDir(const std::string &dataDir, const std::string &model, const std::string &serial);

struct KeptBackup {
    std::string path;
    std::string fileName;
    bool valid = false;
    std::string error;
    DeviceBackup backup;  // valid only
};
// The backups of one device folder, the newest first (by the date in the file name).
std::vector<KeptBackup> listBackups(const std::string &deviceDir);

// Writes b as <date>-<store keys>.json into deviceDir (created when missing) and removes the
// oldest beyond kKeptBackups. The path of the new file, or "" with error set.
std::string keepBackup(const std::string &deviceDir, const DeviceBackup &b, std::string &error);

}  // namespace bk
