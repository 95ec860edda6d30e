/*
 * Packs program data and support bundles into .tar.gz files, unpacks data archives, and keeps a
 * limited number of JSON backups per device. The names programDataFiles returns, relative to the
 * data directory, become the entry names that extractDataArchive puts back under another
 * directory. Both writers go through TarWriter, which remembers its first error, so they add entry
 * after entry and learn the outcome in finish. keepBackup names its files by time; its own removal
 * of old files and the order in listBackups rest on that.
 */
#include "backup/data_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/date.h"

namespace bk {

namespace fs = std::filesystem;

namespace {

const char *const kDataFolders[] = {"PSD", "KSQ", "NFW"};
// Only the file name is lowered for the comparison, so an ending added here must be in lower case
// or it never matches.
const char *const kTopLevelEndings[] = {".cfg", ".ini", ".dat", ".kms", ".kwp", ".kwb", ".ksq", ".rtf"};
const char *const kTopLevelSkipped[] = {"ftd2xx_sim.cfg"};

bool endsWithNoCase(const std::string &s, const std::string &end) {
    // Without this test the unsigned subtraction below would wrap around for a short name. For
    // "A.CFG" and ".cfg" the comparison starts at index 5 - 4 = 1.
    if (s.size() < end.size()) return false;
    for (size_t i = 0; i < end.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - end.size() + i])) != end[i]) return false;
    return true;
}

std::string slash(std::string d) {
    if (d.empty() || d.back() != '/') d += '/';
    return d;
}

// An empty file is a success with empty out: inserting its empty buffer sets the fail bit of s,
// and s is not tested.
bool readWhole(const std::string &path, std::string &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return !in.bad();
}

// A .tar.gz written beside its place and renamed when complete.
class TarWriter {
public:
    // A constructor cannot return a failure to open, so it is kept in error_; add and finish then
    // leave the archive alone.
    explicit TarWriter(const std::string &path) : path_(path), tmp_(path + ".tmp") {
        a_ = archive_write_new();
        archive_write_add_filter_gzip(a_);
        archive_write_set_format_pax_restricted(a_);
        if (archive_write_open_filename(a_, tmp_.c_str()) != ARCHIVE_OK) fail("kann nicht angelegt werden");
    }
    // The archive is freed first, which closes the temporary file before it is removed. Without a
    // successful finish, whatever was at path stays as it was.
    ~TarWriter() {
        if (a_) archive_write_free(a_);
        if (!done_) std::remove(tmp_.c_str());
    }
    // After a first error each further add returns at once, so callers may ignore the result. The
    // size is set before the header is written because tar stores it ahead of the data.
    bool add(const std::string &name, const std::string &data) {
        if (!error_.empty()) return false;
        archive_entry *e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_size(e, la_int64_t(data.size()));
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_mtime(e, time(nullptr), 0);
        bool ok = archive_write_header(a_, e) == ARCHIVE_OK;
        if (ok && !data.empty())
            ok = archive_write_data(a_, data.data(), data.size()) == la_ssize_t(data.size());
        archive_entry_free(e);
        if (!ok) return fail("konnte nicht vollständig geschrieben werden (Datenträger voll?)");
        names_.push_back(name);
        return true;
    }
    // Reads the whole file first, so the size in the header matches the bytes written even if a
    // log grows meanwhile.
    bool addFile(const std::string &name, const std::string &file) {
        std::string data;
        if (!readWhole(file, data)) return fail("bekommt die Datei " + file + " nicht zu lesen");
        return add(name, data);
    }
    ArchiveResult finish() {
        ArchiveResult r;
        // Closing writes out what is still buffered, so a full disk may show only here. The rename
        // has to wait for it, or an incomplete file could land at path_.
        if (error_.empty() && archive_write_close(a_) != ARCHIVE_OK)
            fail("konnte nicht vollständig geschrieben werden (Datenträger voll?)");
        if (error_.empty() && std::rename(tmp_.c_str(), path_.c_str()) != 0)
            fail("kann nicht angelegt werden");
        if (!error_.empty()) {
            r.error = error_;
            return r;
        }
        done_ = true;
        r.ok = true;
        r.files = names_;
        return r;
    }

private:
    bool fail(const std::string &what) {
        if (error_.empty()) error_ = "Das Archiv " + path_ + " " + what + ".";
        return false;
    }
    std::string path_, tmp_, error_;
    archive *a_ = nullptr;
    std::vector<std::string> names_;
    bool done_ = false;
};

// Year first and zero-padded, so that text order is time order: 5 March 2024, 14:07:09 gives
// 20240305-140709.
std::string stamp(int32_t date) {
    const common::DateFields f = common::fromDateValue(date);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d", f.year, f.month, f.day, f.hour, f.minute,
                  f.second);
    return buf;
}

std::string dateText(int32_t date) {
    const common::DateFields f = common::fromDateValue(date);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", f.day, f.month, f.year, f.hour, f.minute,
                  f.second);
    return buf;
}

}  // namespace

// Names are relative to dirIn, and symbolic links are left out. A missing dirIn gives an empty
// list instead of an exception, because the error goes into ec.
std::vector<std::string> programDataFiles(const std::string &dirIn) {
    std::vector<std::string> files;
    const fs::path s = fs::path(dirIn);
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(s, ec)) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || e.is_symlink()) continue;
        if (std::find(std::begin(kTopLevelSkipped), std::end(kTopLevelSkipped), name) !=
            std::end(kTopLevelSkipped))
            continue;
        for (const char *end : kTopLevelEndings)
            if (endsWithNoCase(name, end)) {
                files.push_back(name);
                break;
            }
    }
    for (const char *folder : kDataFolders) {
        const fs::path f = s / folder;
        // symlink_status does not follow links, so a folder that is itself a link is skipped, as
        // is a missing one.
        if (!fs::is_directory(fs::symlink_status(f, ec))) continue;
        for (auto it = fs::recursive_directory_iterator(f, fs::directory_options::skip_permission_denied, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec) break;
            if (it->is_symlink()) {
                if (it->is_directory()) it.disable_recursion_pending();
                continue;
            }
            if (it->is_regular_file()) files.push_back(it->path().lexically_relative(s).string());
        }
    }
    // Directory order is unspecified; sorting gives the same set of files the same entry order.
    std::sort(files.begin(), files.end());
    return files;
}

ArchiveResult writeDataArchive(const std::string &dataDir, const std::string &path) {
    const std::string dir = slash(dataDir);
    const std::vector<std::string> files = programDataFiles(dir);
    if (files.empty()) {
        ArchiveResult r;
        r.error = "Im Datenverzeichnis {" + dir + "} liegen keine Programmdaten.";
        return r;
    }
    TarWriter w(path);
    for (const std::string &f : files) w.addFile(f, dir + f);
    return w.finish();
}

// Stops at the first error. Entries unpacked before it stay in intoDir and in r.files, so r.ok has
// to be looked at before the directory is used.
ArchiveResult extractDataArchive(const std::string &path, const std::string &intoDir) {
    ArchiveResult r;
    const std::string dir = slash(intoDir);
    archive *a = archive_read_new();
    archive_read_support_filter_all(a);
    archive_read_support_format_tar(a);
    if (archive_read_open_filename(a, path.c_str(), 65536) != ARCHIVE_OK) {
        archive_read_free(a);
        r.error = "Das Archiv {" + path + "} kann nicht gelesen werden.";
        return r;
    }
    uint64_t total = 0;
    archive_entry *e = nullptr;
    int st;
    while ((st = archive_read_next_header(a, &e)) == ARCHIVE_OK) {
        const char *raw = archive_entry_pathname(e);
        const std::string name = raw ? raw : "";
        // Normalising resolves inner dots first: PSD/../a.cfg counts as a.cfg, while
        // PSD/../../a.cfg becomes ../a.cfg and is refused below. Directories and symbolic links
        // are refused too; writeDataArchive adds none.
        const fs::path rel = fs::path(name).lexically_normal();
        bool bad = name.empty() || rel.is_absolute() || archive_entry_filetype(e) != AE_IFREG;
        for (const auto &part : rel)
            if (part == ".." || part == ".") bad = true;
        if (bad) {
            r.error = "Das Archiv {" + path + "} enthält \"" + name +
                      "\", das kein Teil der Programmdaten sein kann.";
            break;
        }
        // The stated size is counted before the entry is written, so the one that crosses the
        // limit is not unpacked. A negative size counts as 0, since the cast would make it huge.
        total += uint64_t(std::max<la_int64_t>(0, archive_entry_size(e)));
        if (total > kMaxArchiveBytes) {
            r.error = "Das Archiv {" + path + "} ist zu groß für Programmdaten.";
            break;
        }
        const fs::path to = fs::path(dir) / rel;
        std::error_code ec;
        // The archive has no entries for folders, so they are made here. If that fails, the
        // ofstream below does not open and the error shows there.
        fs::create_directories(to.parent_path(), ec);
        std::ofstream out(to, std::ios::binary | std::ios::trunc);
        char buf[65536];
        la_ssize_t n = 0;
        while (out && (n = archive_read_data(a, buf, sizeof buf)) > 0) out.write(buf, n);
        out.close();
        // close flushes, so a disk that fills up on the last bytes is noticed by this test.
        if (!out || n < 0) {
            r.error = "Das Archiv {" + path + "} ist beschädigt oder der Datenträger ist voll.";
            break;
        }
        r.files.push_back(rel.string());
    }
    // After a break st is still ARCHIVE_OK and r.error is set; the first condition keeps that
    // message from being replaced.
    if (r.error.empty() && st != ARCHIVE_EOF) r.error = "Das Archiv {" + path + "} ist beschädigt.";
    archive_read_free(a);
    r.ok = r.error.empty();
    return r;
}

// Separators and control characters become "_" so that the name stays a single folder: model K10
// with serial 4/7 gives K10-4_7.
std::string deviceBackupDir(const std::string &dataDir, const std::string &model, const std::string &serial) {
    std::string name = model + "-" + serial;
    for (char &c : name)
        if (c == '/' || c == '\\' || (static_cast<unsigned char>(c) < 32)) c = '_';
    if (name == "." || name == "..") name = "_";
    return slash(dataDir) + kBackupFolder + name + "/";
}

// A file that does not parse is listed too, with valid false and the reason in error. Descending
// names put the newest first.
std::vector<KeptBackup> listBackups(const std::string &deviceDir) {
    std::vector<KeptBackup> v;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(deviceDir, ec)) {
        if (!e.is_regular_file() || e.is_symlink() || e.path().extension() != ".json") continue;
        KeptBackup k;
        k.path = e.path().string();
        k.fileName = e.path().filename().string();
        ParseResult p = readBackupFile(k.path);
        k.valid = p.ok;
        k.error = p.error;
        if (p.ok) k.backup = std::move(p.backup);
        v.push_back(std::move(k));
    }
    std::sort(v.begin(), v.end(),
              [](const KeptBackup &a, const KeptBackup &b) { return a.fileName > b.fileName; });
    return v;
}

// Returns the new path, or an empty string with error set. Old files go only after the new one is
// written, so a failed write costs no kept backup.
std::string keepBackup(const std::string &deviceDir, const DeviceBackup &b, std::string &error) {
    std::error_code ec;
    fs::create_directories(deviceDir, ec);
    if (ec || !fs::is_directory(deviceDir)) {
        error = "Der Sicherungsordner {" + deviceDir + "} kann nicht angelegt werden.";
        return "";
    }
    std::string keys;
    for (Store s : b.stores()) keys += std::string("-") + storeKey(s);
    // The date, then a two-digit count within the second: the names sort by age.
    std::string path;
    // The empty path makes the first round run and try -01; a second backup within the same second
    // finds that name taken and gets -02.
    for (int n = 1; n < 100 && (path.empty() || fs::exists(path, ec)); ++n) {
        char count[8];
        std::snprintf(count, sizeof count, "-%02d", n);
        path = slash(deviceDir) + stamp(b.created) + count + keys + ".json";
    }
    if (!writeBackupFile(path, b, error)) return "";
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(deviceDir, ec))
        if (e.is_regular_file() && e.path().extension() == ".json") names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    // The sum avoids size minus limit, which would wrap around while there are few files. With a
    // limit of 3 and five names, indexes 0 and 1 go, the two oldest.
    for (size_t i = 0; i + kKeptBackups < names.size(); ++i) fs::remove(names[i], ec);
    return path;
}

// Results of add and addFile are not looked at, since finish reports the first error. Logs,
// settings files and the trace are left out when absent.
ArchiveResult writeSupportBundle(const std::string &dataDir, const std::string &path,
                                 const SupportInfo &info) {
    const std::string dir = slash(dataDir);
    TarWriter w(path);
    std::error_code ec;
    std::vector<std::string> logs;
    for (const auto &e : fs::directory_iterator(dir + "Log", ec))
        if (e.is_regular_file() && !e.is_symlink()) logs.push_back(e.path().filename().string());
    std::sort(logs.begin(), logs.end());
    for (const std::string &l : logs) w.addFile("Log/" + l, dir + "Log/" + l);
    for (const char *f : {"config.cfg", "Settings.ini"})
        if (fs::is_regular_file(dir + f, ec)) w.addFile(f, dir + f);
    w.add("versions.txt", "Programm: " + info.program +
                              "\nBibliothek: " + (info.library.empty() ? "unbekannt" : info.library) +
                              "\nTreiber: " + (info.driver.empty() ? "unbekannt" : info.driver) + "\n");
    w.add("devices.txt", info.devices);
    std::string manifest;
    // Holds the backup files back until the manifest is complete, so that backups.txt stands ahead
    // of them in the archive.
    std::vector<std::pair<std::string, std::string>> included;
    for (const auto &d : fs::directory_iterator(dir + kBackupFolder, ec)) {
        if (!d.is_directory() || d.is_symlink()) continue;
        for (const KeptBackup &k : listBackups(d.path().string())) {
            const std::string rel =
                std::string(kBackupFolder) + d.path().filename().string() + "/" + k.fileName;
            manifest += rel + ": ";
            if (!k.valid) {
                manifest += "beschädigt (" + k.error + ")\n";
            } else {
                manifest += k.backup.device.model + " " + k.backup.device.serial + ", " +
                            dateText(k.backup.created) + ",";
                for (Store s : k.backup.stores()) manifest += std::string(" ") + storeKey(s);
                manifest += "\n";
            }
            if (info.withBackups) included.push_back({rel, k.path});
        }
    }
    w.add("backups.txt", manifest.empty() ? "Keine Sicherungen.\n" : manifest);
    for (const auto &[rel, file] : included) w.addFile(rel, file);
    if (!info.wireTrace.empty() && fs::is_regular_file(info.wireTrace, ec))
        w.addFile("wire-trace.txt", info.wireTrace);
    return w.finish();
}

}  // namespace bk
