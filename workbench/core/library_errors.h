#pragma once
// The device library's last error and the one report of it, and the check that a library
// connection is held before a device operation.
#include <array>
#include <cstdint>
#include <string>

#include "core/opx_binding.h"

namespace wb {

class Context;

// The log line of a device operation that finds no connection handle.
inline constexpr const char *kNoHandleLine = "# Kein gültiges Device Handle mehr vorhanden!";

// What the connection check leaves behind when there is no connection.
enum class NoConnection : uint8_t {
    Logged,     // the handle line kNoHandleLine
    Silent,     // nothing
    ErrorText,  // the library's last error text, when the library is bound
};

// The bound library when a library connection is held (a handle and the library), else null.
const OpxApi *Connected_Library(Context &ctx, NoConnection missing = NoConnection::Logged);

// The library's last error; code 0 and no text when the library is not bound.
struct LibraryError {
    int32_t code = 0;
    std::string text;
};
LibraryError Library_LastError(Context &ctx);

// The steps of a report, done in the order given (None ends it).
enum class ErrorStep : uint8_t {
    None,
    Message,     // message box "OPX Fehler: <code>" with the library's text
    Log,         // system log "# OPX Fehler <code><text>!"
    LogPlain,    // system log "OPX Fehler: <code> <text>"
    Disconnect,  // the connection is closed and the current device cleared
};
using ErrorReport = std::array<ErrorStep, 3>;

// The reaction to a failed library call on a held connection: message box, log line,
// disconnection.
inline constexpr ErrorReport kReportShown = {ErrorStep::Message, ErrorStep::Log, ErrorStep::Disconnect};
// The same without a message box (the periodic readings and the device info's check).
inline constexpr ErrorReport kReportLogged = {ErrorStep::Log, ErrorStep::Disconnect};
// The log line alone.
inline constexpr ErrorReport kReportLogOnly = {ErrorStep::Log};

// Reports the library's last error (read once, before any step) and returns it.
LibraryError Report_LibraryError(Context &ctx, const ErrorReport &steps = kReportShown);
// Reports an error read before.
void Report_LibraryError(Context &ctx, const LibraryError &error, const ErrorReport &steps);

}  // namespace wb
