#pragma once
// The few program-wide services that the catalogue, update and template code needs from the
// frame: the program directory, the vendor base URL, the program version, the clock, the system
// log, the message boxes and the desktop's handler of programs and URLs. The frame fills one instance at
// start-up and binds the two callbacks to its SysLog and to the GUI layer's message boxes; tests bind
// recorders.
#include <cstdint>
#include <functional>
#include <string>

#include "common/clock.h"

namespace wb {

enum class MsgIcon { None, Error, Exclamation, Question, Information };

// The German message boxes of the program (title, text, icon).
class UserMessages {
public:
    virtual ~UserMessages() = default;
    virtual void message(const std::string &title, const std::string &text, MsgIcon icon) = 0;
    // Yes/No question; true for Yes.
    virtual bool askYesNo(const std::string &title, const std::string &text, MsgIcon icon) = 0;
};

// Starts a program, a document or a URL with the desktop's default handler (the GUI layer's
// desktop-open service); false when it could not be started.
class ShellLauncher {
public:
    virtual ~ShellLauncher() = default;
    virtual bool execute(const std::string &pathOrUrl) = 0;
};

// The text shown when the vendor's server gives nothing usable (catalogue and software updates).
inline constexpr const char *kServerUnreachableText =
    "Der Server ist im Moment nicht erreichbar!\nPrüfen Sie Ihre Internetverbindung, oder\n"
    "versuchen Sie es zu einem späteren Zeitpunkt noch einmal.";

struct Services {
    std::string programDir;       // ends with '/'
    std::string vendorBaseUrl;    // "http[s]://host[:port]", no trailing '/'
    std::string downloadPageUrl;  // the vendor's download page of the program
    std::string firmwareKey;      // the vendor's firmware signing key (Base64 DER), "" = none
    std::string programVersion = "V2.25";
    common::Clock *clock = nullptr;                // required
    std::function<void(const std::string &)> log;  // WriteSysLog; may be empty
    UserMessages *messages = nullptr;              // may be null: messages are then dropped, questions say No

    void writeSysLog(const std::string &text) const {
        if (log) log(text);
    }
    void show(const std::string &title, const std::string &text, MsgIcon icon) const {
        if (messages) messages->message(title, text, icon);
    }
    bool ask(const std::string &title, const std::string &text, MsgIcon icon) const {
        return messages && messages->askYesNo(title, text, icon);
    }
    int32_t now() const { return clock->localDateValue(); }
};

}  // namespace wb
