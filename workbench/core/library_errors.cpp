/*
 * Turns the device library's last error into a code and a UTF-8 text and carries out the reaction
 * to it. A report takes one snapshot of the error and runs its steps from that copy, so a step
 * that calls the library again cannot change what later steps show. The connection check is the
 * gate before device calls: it hands out the entry points only while a device handle and a bound
 * library are both present.
 */
#include "core/library_errors.h"

#include "common/cp1252.h"
#include "core/context.h"
#include "core/links.h"

namespace wb {

// The result points at the table held in ctx.opx, so use it at once instead of keeping it:
// unloading the library sets the entries back to null.
const OpxApi *Connected_Library(Context &ctx, NoConnection missing) {
    if (ctx.device.handle != 0 && ctx.opx.bound()) return &ctx.opx.api();
    // ErrorText with no library bound leaves nothing behind, as there is no library to ask for a
    // text.
    if (missing == NoConnection::Logged)
        ctx.WriteSysLog(kNoHandleLine);
    else if (missing == NoConnection::ErrorText && ctx.opx.bound())
        ctx.WriteSysLog(Library_LastError(ctx).text);
    return nullptr;
}

LibraryError Library_LastError(Context &ctx) {
    if (!ctx.opx.bound()) return {};
    const OpxApi &api = ctx.opx.api();
    // Code and text come from two separate calls, so no other library call may stand between them,
    // or they could describe different errors.
    const int32_t code = api.OPX_GetLastError();
    const char *text = api.OPX_GetLastErrorString();
    // The conversion yields a string of our own, which stays usable whatever the library later
    // does with its text; a null text becomes an empty one.
    return {code, text ? common::cp1252ToUtf8(text) : std::string()};
}

LibraryError Report_LibraryError(Context &ctx, const ErrorReport &steps) {
    LibraryError e = Library_LastError(ctx);
    Report_LibraryError(ctx, e, steps);
    return e;
}

void Report_LibraryError(Context &ctx, const LibraryError &e, const ErrorReport &steps) {
    const std::string code = std::to_string(e.code);
    // A shorter report is padded with None, the zero value: kReportLogOnly holds Log, None, None,
    // so the second round returns.
    for (ErrorStep step : steps) {
        switch (step) {
            case ErrorStep::None:
                return;
            case ErrorStep::Message:
                ctx.dialogs().message("OPX Fehler: " + code, e.text, gui::MsgIcon::Error);
                break;
            case ErrorStep::Log:
                ctx.WriteSysLog("# OPX Fehler " + code + e.text + "!");
                break;
            case ErrorStep::LogPlain:
                ctx.WriteSysLog("OPX Fehler: " + code + " " + e.text);
                break;
            case ErrorStep::Disconnect:
                ctx.links.devices->disconnectDevice();
                break;
        }
    }
}

}  // namespace wb
