// The one message box the library shows itself: the text of a damaged flash dump record.
#include <cstdio>

#include "firmware/firmware.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace opx {

namespace {

void platformMessageBox(const char *title, const char *text) {
#ifdef _WIN32
    MessageBoxA(nullptr, text, title, MB_OK);
#else
    (void)title;  // the title is empty; standard error shows the text alone
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
#endif
}

MessageBoxFn &current() {
    static MessageBoxFn fn = platformMessageBox;
    return fn;
}

}  // namespace

void showMessageBox(const char *title, const char *text) {
    current()(title ? title : "", text ? text : "");
}

MessageBoxFn useMessageBox(MessageBoxFn fn) {
    MessageBoxFn previous = current();
    current() = fn ? fn : platformMessageBox;
    return previous;
}

}  // namespace opx
