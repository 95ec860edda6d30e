#pragma once
// The program's two directories. Code (the program, libopx.so and the driver beside it) is
// loaded only from the directory of the running executable, never from the current directory or
// a search path. The program's files live in its data directory: the folder given with
// --program-dir; else the executable's own folder when it is a portable copy (a writable folder
// that holds the marker file kPortableMarker, as the demo's does); else
// $XDG_DATA_HOME/korvex (~/.local/share/korvex). A data directory is prepared with the folders
// the program works in, and one running program holds it with a lock file.
#include <optional>
#include <string>
#include <vector>

namespace wb {

inline constexpr const char *kPortableMarker = "korvex.portable";
inline constexpr const char *kLockFile = "korvex.lock";

// The folders below a data directory that the program's files go into.
const std::vector<std::string> &dataFolders();

// The folder of the running executable (through /proc/self/exe), with a trailing '/'; "" when
// the system does not tell.
std::string executableDir();

// The folder of the help pages for a program in exeDir: "help/" beside it (build tree, portable
// copy) or "../../share/korvex/help/" from lib/korvex of an installed tree; the first when neither
// exists.
std::string helpDirFor(const std::string &exeDir);

// The command line of the workbench.
struct CommandLine {
    std::string programDir;  // --program-dir DIR
    std::string importDir;   // --import DIR or an archive of the program data
    std::string error;       // German text of what was wrong with the arguments
};
CommandLine parseCommandLine(const std::vector<std::string> &args);

// The data directory by the rules above (trailing '/'). env: XDG_DATA_HOME and HOME as the
// environment has them (nullopt: not set).
std::string chooseDataDir(const std::string &givenDir, const std::string &exeDir,
                          const std::optional<std::string> &xdgDataHome,
                          const std::optional<std::string> &home);

// Creates the data directory when missing and the program's folders inside it, and checks that
// files can be written there. "" on success, else a German message for the user.
std::string prepareDataDir(const std::string &dir);

// Holds the data directory for this process: an exclusive lock on its lock file, released when
// the object goes (or the process ends, however it ends).
class DataDirLock {
public:
    DataDirLock() = default;
    ~DataDirLock();
    DataDirLock(const DataDirLock &) = delete;
    DataDirLock &operator=(const DataDirLock &) = delete;
    // false when another program holds the directory (or the lock file cannot be made).
    bool acquire(const std::string &dir);
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The message when another program holds the data directory.
std::string dataDirInUseText(const std::string &dir);

}  // namespace wb
