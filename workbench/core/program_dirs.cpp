/*
 * Finds the directories the program works with, prepares the data directory and keeps a second
 * program out of it. The pieces build on each other: executableDir and parseCommandLine supply the
 * input of chooseDataDir, whose result goes to prepareDataDir and then to DataDirLock::acquire.
 * Directory paths are passed on with a trailing "/", because names are appended to them directly.
 * Failures come back as return values, with German text where the user is to read it.
 */
#include "core/program_dirs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/program.h"

namespace wb {

namespace fs = std::filesystem;

namespace {

// The cause of a failed file system call in the program's language; the system's own text for
// the rare rest.
std::string causeText(int err) {
    switch (err) {
        case EACCES:
        case EPERM:
            return "Keine Berechtigung.";
        case ENOSPC:
        case EDQUOT:
            return "Der Datenträger ist voll.";
        case EROFS:
            return "Der Datenträger ist schreibgeschützt.";
        case ENOTDIR:
        case EEXIST:
            return "Dort liegt eine Datei statt eines Ordners.";
        case ENAMETOOLONG:
            return "Der Pfad ist zu lang.";
        default:
            return std::strerror(err);
    }
}

}  // namespace

// The names carry no "/"; prepareDataDir appends them to a directory that already ends with one.
const std::vector<std::string> &dataFolders() {
    static const std::vector<std::string> folders = {"PSD", "Log", "Temp", "NFW", "KSQ"};
    return folders;
}

std::string executableDir() {
    std::error_code ec;
    // The link names the running binary itself, so neither the current directory nor the way the
    // program was called matters.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty() || !exe.has_parent_path()) return {};
    return withTrailingSlash(exe.parent_path().string());
}

std::string helpDirFor(const std::string &exeDir) {
    const std::string beside = withTrailingSlash(exeDir) + "help/";
    const std::string installed = withTrailingSlash(exeDir) + "../../share/korvex/help/";
    std::error_code ec;
    // The installed folder is taken only when there is none beside the program. Normalising
    // removes the "..": /usr/lib/korvex/../../share/korvex/help/ becomes /usr/share/korvex/help/.
    if (!fs::is_directory(beside, ec) && fs::is_directory(installed, ec))
        return withTrailingSlash(fs::path(installed).lexically_normal().string());
    return beside;
}

// Stops at the first wrong argument, but options read before it stay in the result, so error has
// to be checked before the folders are used. When an option is repeated, the last value counts.
CommandLine parseCommandLine(const std::vector<std::string> &args) {
    CommandLine cl;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        std::string *target = a == "--program-dir" ? &cl.programDir
                              : a == "--import"    ? &cl.importDir
                                                   : nullptr;
        if (!target) {
            cl.error = "Unbekannte Angabe: " + a +
                       "\nAufruf: korvex-workbench [--program-dir ORDNER] [--import ORDNER|ARCHIV]";
            return cl;
        }
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            cl.error = a + " braucht einen Ordner.";
            return cl;
        }
        *target = args[++i];
    }
    return cl;
}

namespace {

// Ties a relative folder to the current directory at this moment, so a later change of directory
// does not move the data. If that fails, the path is returned as given.
std::string absolute(const std::string &dir) {
    std::error_code ec;
    fs::path p = fs::absolute(dir, ec);
    return ec ? dir : p.lexically_normal().string();
}

bool isPortableCopy(const std::string &exeDir) {
    // Without this check an unknown executable folder would make the marker a relative name,
    // looked up in the current directory.
    if (exeDir.empty()) return false;
    std::error_code ec;
    return fs::is_regular_file(exeDir + kPortableMarker, ec) && ::access(exeDir.c_str(), W_OK) == 0;
}

}  // namespace

std::string chooseDataDir(const std::string &givenDir, const std::string &exeDir,
                          const std::optional<std::string> &xdgDataHome,
                          const std::optional<std::string> &home) {
    if (!givenDir.empty()) return withTrailingSlash(absolute(givenDir));
    if (isPortableCopy(exeDir)) return withTrailingSlash(exeDir);
    // XDG: a relative value is invalid and ignored.
    if (xdgDataHome && !xdgDataHome->empty() && xdgDataHome->front() == '/')
        return withTrailingSlash(*xdgDataHome) + "korvex/";
    // An unset and an empty HOME are treated alike: the home directory then comes from the user
    // database.
    std::string h = home ? *home : "";
    if (h.empty())
        if (const passwd *pw = getpwuid(getuid())) h = pw->pw_dir ? pw->pw_dir : "";
    return withTrailingSlash(h) + ".local/share/korvex/";
}

std::string prepareDataDir(const std::string &dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir))
        return "Das Datenverzeichnis {" + dir + "} konnte nicht angelegt werden:\n" + causeText(ec.value());
    for (const std::string &f : dataFolders()) {
        // A folder that already exists is no error here, so preparing the same directory at every
        // start is fine.
        fs::create_directory(dir + f, ec);
        if (ec || !fs::is_directory(dir + f))
            return "Der Ordner {" + dir + f + "} konnte nicht angelegt werden:\n" +
                   (ec ? causeText(ec.value()) : std::string("Dort liegt eine Datei gleichen Namens."));
    }
    // Can files be written here? Try it, rather than trust the permission bits.
    const std::string probe = dir + ".korvex-schreibtest";
    // O_TRUNC without O_EXCL accepts a probe file left over from an interrupted start.
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return "In das Datenverzeichnis {" + dir + "} kann nicht geschrieben werden:\n" + causeText(errno) +
               "\nWählen Sie mit --program-dir einen anderen Ordner.";
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

// Closing the descriptor releases the lock. The lock file itself stays on disk; its existence
// alone does not mean that the directory is in use.
DataDirLock::~DataDirLock() {
    if (fd_ >= 0) ::close(fd_);
}

bool DataDirLock::acquire(const std::string &dir) {
    // An object that already holds a lock reports success without looking at dir, so one object
    // serves one directory.
    if (fd_ >= 0) return true;
    const std::string path = withTrailingSlash(dir) + kLockFile;
    // Opened without O_TRUNC because the file may belong to a running holder, whose process number
    // must survive a failed attempt. O_CLOEXEC matters too: a program started from this one would
    // otherwise inherit the descriptor and keep the lock after this process has ended.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // LOCK_NB makes a second program fail at once instead of waiting until the first one ends.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // The holder's process number, for whoever looks.
    if (::ftruncate(fd, 0) == 0) {
        std::string pid = std::to_string(::getpid()) + "\n";
        (void)!::write(fd, pid.data(), pid.size());
    }
    // From here on the object owns the descriptor, and keeping it open is what keeps the lock.
    fd_ = fd;
    return true;
}

std::string dataDirInUseText(const std::string &dir) {
    return "KORVEX läuft bereits mit dem Datenverzeichnis\n{" + dir +
           "}\nEin zweites KORVEX auf denselben Daten würde sie beschädigen und wird nicht gestartet.";
}

}  // namespace wb
