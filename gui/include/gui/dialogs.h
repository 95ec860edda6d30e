#pragma once
// Every question the program asks the user, and every hand-over to the desktop (opening a URL,
// a mail link, a file or the help file, starting a program), goes through one Dialogs
// interface. App::dialogs() returns the one in use: QtDialogs in the program, ScriptedDialogs in
// tests (App::setDialogs). Texts are UTF-8; "\n" in a message text breaks the line.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/print.h"
#include "gui/types.h"

namespace gui {

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A modal message box. The result is one of the buttons shown; closing the box with its close
    // button answers Cancel (OkCancel, YesNoCancel), No (YesNo) or Ok (Ok).
    virtual MsgResult message(const std::string &title, const std::string &text, MsgIcon icon,
                              MsgButtons buttons = MsgButtons::Ok) = 0;

    // File dialogs. pattern lists description/wildcard pairs separated by "|":
    // "Sequenz (*.KSQ)|*.KSQ|Alle Dateien (*.*)|*.*". defaultPath is a folder or a
    // file name (the save dialog proposes the file name). Result: the chosen path, "" = cancelled.
    virtual std::string openFile(const std::string &title, const std::string &defaultPath,
                                 const std::string &pattern) = 0;
    virtual std::string saveFile(const std::string &title, const std::string &defaultPath,
                                 const std::string &pattern) = 0;

    // Asks for a folder; result: the chosen folder, "" = cancelled.
    virtual std::string chooseFolder(const std::string &title, const std::string &defaultPath) = 0;

    // Asks for a line of text; "" = cancelled (or an empty answer).
    virtual std::string input(const std::string &title, const std::string &text,
                              const std::string &defaultText) = 0;

    // The colour dialog, starting at `initial`; nullopt = cancelled.
    virtual std::optional<Rgb> colour(Rgb initial) = 0;

    // The print dialog; nullopt = cancelled.
    virtual std::optional<PrintTarget> printDialog() = 0;
    // The system's default printer without asking; nullopt = the system has none.
    virtual std::optional<PrintTarget> defaultPrinter() = 0;

    // Opens a URL ("http://...", "mailto:...") or a file with the desktop's default handler.
    virtual bool openExternal(const std::string &urlOrPath) = 0;
    // Starts a program (detached) with one argument string (may be empty).
    virtual bool runProgram(const std::string &path, const std::string &argument) = 0;
    // Opens the help folder's page topic ("Kapitel/Seite.htm") in the help window; false when
    // the page is not there.
    virtual bool showHelp(const std::string &helpDir, const std::string &topic) = 0;
};

// The real dialogs (Qt), parented to the active window; German button texts.
class QtDialogs : public Dialogs {
public:
    MsgResult message(const std::string &title, const std::string &text, MsgIcon icon,
                      MsgButtons buttons = MsgButtons::Ok) override;
    std::string openFile(const std::string &title, const std::string &defaultPath,
                         const std::string &pattern) override;
    std::string saveFile(const std::string &title, const std::string &defaultPath,
                         const std::string &pattern) override;
    std::string chooseFolder(const std::string &title, const std::string &defaultPath) override;
    std::string input(const std::string &title, const std::string &text,
                      const std::string &defaultText) override;
    std::optional<Rgb> colour(Rgb initial) override;
    std::optional<PrintTarget> printDialog() override;
    std::optional<PrintTarget> defaultPrinter() override;
    bool openExternal(const std::string &urlOrPath) override;
    bool runProgram(const std::string &path, const std::string &argument) override;
    // The help window of the GUI layer (gui/help.h).
    bool showHelp(const std::string &helpDir, const std::string &topic) override;
};

// Scripted dialogs for tests: queue the answers, run the program, then read the log.
// An answer is taken from the queue of the dialog's kind, first in first out. A dialog asked with
// nothing queued for its kind is logged with answered = false, reported to the unanswered
// handler (by default a line on stderr) and answered with Cancel (OkCancel, YesNoCancel), No
// (YesNo), Ok (Ok), "" or nullopt.
class ScriptedDialogs : public Dialogs {
public:
    enum class Kind { Message, OpenFile, SaveFile, Input, Colour, Print, DefaultPrinter, Folder };

    struct Asked {
        Kind kind = Kind::Message;
        std::string title;
        std::string text;          // message text; input prompt
        std::string defaultValue;  // default path / default text
        std::string pattern;       // file pattern
        MsgIcon icon = MsgIcon::None;
        MsgButtons buttons = MsgButtons::Ok;
        bool answered = false;
        std::string answer;  // what was returned, as text ("Yes", "/tmp/x.kwp", "#FF0000")
    };

    // Answers.
    void queueMessage(MsgResult r);
    // The answer r, given after whileShown ran: what happens while the box is up (the user
    // unplugs the device before answering, for instance).
    void queueMessage(MsgResult r, std::function<void()> whileShown);
    void queueOpenFile(const std::string &path);    // "" = the user cancels
    void queueSaveFile(const std::string &path);    // "" = the user cancels
    void queueFolder(const std::string &path);      // "" = the user cancels
    void queueInput(const std::string &text);       // "" = the user cancels
    void queueColour(std::optional<Rgb> c);         // nullopt = the user cancels
    void queuePrint(std::optional<PrintTarget> t);  // nullopt = the user cancels
    // What defaultPrinter() answers (not queued, not logged as a question); none by default.
    void setDefaultPrinter(std::optional<PrintTarget> t);

    // Log.
    const std::vector<Asked> &asked() const { return asked_; }
    std::vector<Asked> unanswered() const;  // questions that found no queued answer
    size_t pendingAnswers() const;          // answers queued but not used yet
    const std::vector<std::string> &opened() const { return opened_; }      // openExternal
    const std::vector<std::string> &programs() const { return programs_; }  // "path|argument"
    const std::vector<std::string> &help() const { return help_; }          // "folder|topic"
    void clear();                                                           // forgets queues and logs
    // Called for each unanswered question (tests can turn it into a test failure).
    void setUnansweredHandler(std::function<void(const Asked &)> h) { onUnanswered_ = std::move(h); }

    MsgResult message(const std::string &title, const std::string &text, MsgIcon icon,
                      MsgButtons buttons = MsgButtons::Ok) override;
    std::string openFile(const std::string &title, const std::string &defaultPath,
                         const std::string &pattern) override;
    std::string saveFile(const std::string &title, const std::string &defaultPath,
                         const std::string &pattern) override;
    std::string chooseFolder(const std::string &title, const std::string &defaultPath) override;
    std::string input(const std::string &title, const std::string &text,
                      const std::string &defaultText) override;
    std::optional<Rgb> colour(Rgb initial) override;
    std::optional<PrintTarget> printDialog() override;
    std::optional<PrintTarget> defaultPrinter() override;
    bool openExternal(const std::string &urlOrPath) override;
    bool runProgram(const std::string &path, const std::string &argument) override;
    bool showHelp(const std::string &helpFile, const std::string &topic) override;

private:
    void miss(Asked &a);
    // Answers a text dialog from its queue and logs the question.
    std::string answerText(std::vector<std::string> &queue, Asked &a);
    std::vector<MsgResult> messages_;
    std::vector<std::function<void()>> messageActions_;  // beside messages_, empty for none
    std::vector<std::string> openFiles_, saveFiles_, folders_, inputs_;
    std::vector<std::optional<Rgb>> colours_;
    std::vector<std::optional<PrintTarget>> prints_;
    std::optional<PrintTarget> defaultPrinter_;
    std::vector<Asked> asked_;
    std::vector<std::string> opened_, programs_, help_;
    std::function<void(const Asked &)> onUnanswered_;
};

const char *msgResultName(MsgResult r);  // "Ok", "Cancel", "Yes", "No"

}  // namespace gui
