/*
 * Wires the shared context together and adapts the GUI layer to the message and shell interfaces
 * of the core code. The constructor fills the services record that the catalogue and update code
 * works with, routing its log and messages back into this context. Settings read later come in
 * through useAppSettings, which refreshes the same record and sets the download limits.
 */
#include "core/context.h"

#include <dlfcn.h>

#include "core/ids.h"
#include "core/program.h"

namespace wb {

namespace {
// There is no default case: None and a value outside the enumeration both end at the final return.
gui::MsgIcon toGui(MsgIcon icon) {
    switch (icon) {
        case MsgIcon::Error:
            return gui::MsgIcon::Error;
        case MsgIcon::Exclamation:
            return gui::MsgIcon::Exclamation;
        case MsgIcon::Question:
            return gui::MsgIcon::Question;
        case MsgIcon::Information:
            return gui::MsgIcon::Information;
        case MsgIcon::None:
            break;
    }
    return gui::MsgIcon::None;
}
}  // namespace

// ---- adapters ------------------------------------------------------------------------------------

void GuiMessages::message(const std::string &title, const std::string &text, MsgIcon icon) {
    app_.dialogs().message(title, text, toGui(icon), gui::MsgButtons::Ok);
}

// Every answer other than Yes counts as no.
bool GuiMessages::askYesNo(const std::string &title, const std::string &text, MsgIcon icon) {
    return app_.dialogs().message(title, text, toGui(icon), gui::MsgButtons::YesNo) == gui::MsgResult::Yes;
}

bool GuiShell::execute(const std::string &pathOrUrl) {
    // URLs and documents go to the desktop's default handler; a program file is started.
    if (pathOrUrl.find("://") != std::string::npos || pathOrUrl.rfind("mailto:", 0) == 0)
        return app_.dialogs().openExternal(pathOrUrl);
    return app_.dialogs().runProgram(pathOrUrl, "");
}

// ---- context -----------------------------------------------------------------------------------

Context::Context(std::string dir, common::Clock &c, gui::App &a)
    : programDir(withTrailingSlash(std::move(dir))),
      codeDir(programDir),
      helpDir(programDir + "help/"),
      clock(c),
      app(a),
      log(programDir, clock, kProgramVersion),
      directPort(clock),
      messages(app),
      downloadWindow(app),
      downloader(clock, &downloadWindow,
                 [this] {
                     // Returning false tells the downloader that no further message is waiting, so
                     // it calls this once per turn instead of up to 64 times; after each written
                     // block it also makes the transfer sleep 1 ms.
                     app.processEvents();
                     return false;
                 }),
      catalogue(services),
      shell(app) {
    // The program's own module, as the library's initialisation takes it.
    instanceHandle = reinterpret_cast<uintptr_t>(dlopen(nullptr, RTLD_NOW));
    // The catalogue was constructed with a reference to services, so it sees the values filled in
    // from here on.
    services.programDir = programDir;
    services.programVersion = kProgramVersion;
    services.clock = &clock;
    // Capturing this is sound because a Context can be neither copied nor assigned.
    services.log = [this](const std::string &text) { log.WriteSysLog(text); };
    downloader.setLog(services.log);
    downloader.setNotify([this](const std::string &title, const std::string &text) {
        messages.message(title, text, MsgIcon::Error);
    });
    services.messages = &messages;
    services.vendorBaseUrl = vendor.vendorBaseUrl;
    services.downloadPageUrl = vendor.downloadPageUrl;
    services.firmwareKey = vendor.firmwareKey;
}

// The addresses and the key are held twice, in vendor and in services; changing vendor alone would
// not reach the code that works with services.
void Context::useAppSettings(const AppSettings &settings) {
    vendor = settings;
    services.vendorBaseUrl = vendor.vendorBaseUrl;
    services.downloadPageUrl = vendor.downloadPageUrl;
    services.firmwareKey = vendor.firmwareKey;
    DownloadLimits limits;
    limits.deadlineSeconds = vendor.downloadDeadlineSeconds;
    limits.maxFileSize = vendor.maxFileSize;
    limits.maxUpdateSize = vendor.maxUpdateSize;
    downloader.setLimits(limits);
}

// The body runs before the members are destroyed, so the added service and window objects still
// exist when the module handle is closed.
Context::~Context() {
    if (instanceHandle) dlclose(reinterpret_cast<void *>(instanceHandle));
}

}  // namespace wb
