#pragma once
// korvex, the command-line client of the device library: every command, its options and its
// output, run on given streams so that tests drive it in-process like the shell does.
#include <ostream>
#include <string>
#include <vector>

namespace cli {

// Exit status of every command.
enum Exit : int {
    kOk = 0,
    kFailed = 1,       // the device or the library failed (its error code and text on stderr)
    kUsage = 2,        // unknown command or option, missing or surplus arguments
    kFileError = 3,    // a file could not be read, is no valid backup, or could not be written
    kNoDevice = 4,     // no device matches DEV
    kRefused = 5,      // a check refused the work (another device's backup, firmware checks, ...)
    kVerifyFailed = 6  // written, but the device did not read back what was written
};

struct Io {
    std::ostream &out;
    std::ostream &err;
    bool terminal = false;  // stderr is a terminal: transfers show a progress bar there
    std::string exeDir;     // folder of the running program, with a trailing '/'
};

int run(const std::vector<std::string> &args, Io &io);

}  // namespace cli
