/*
 * Runs one command on the standard streams and returns its status to the shell.
 */
#include <unistd.h>

#include <iostream>

#include "cli.h"
#include "core/program_dirs.h"

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    cli::Io io{std::cout, std::cerr, isatty(STDERR_FILENO) == 1, wb::executableDir()};
    const int status = cli::run(args, io);
    std::cout.flush();
    // Output that could not be written turns success into kFileError; an earlier failure keeps its
    // status.
    if (!std::cout) return status == cli::kOk ? cli::kFileError : status;
    return status;
}
