// The two Dialogs: the real Qt dialogs and the scripted ones for tests.
#include "gui/dialogs.h"

#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtPrintSupport/QPrinterInfo>
#include <cstdio>

#include "gui/help.h"
#include "internal.h"

namespace gui {

// Turns a result into the text that the scripted dialogs store as the answer in their log. The
// switch has no default, so a compiler can warn when an enumerator is added without a name; the
// "?" is reached only by a value outside the enumeration.
const char *msgResultName(MsgResult r) {
    switch (r) {
        case MsgResult::Ok:
            return "Ok";
        case MsgResult::Cancel:
            return "Cancel";
        case MsgResult::Yes:
            return "Yes";
        case MsgResult::No:
            return "No";
    }
    return "?";
}

namespace {

// Picks the window a dialog is shown over. Qt has no active window while another program holds the
// focus, so the application's own record of its active window is the second choice. The result can
// still be null, and the dialog then opens without a parent.
QWidget *dialogParent() {
    QWidget *w = QApplication::activeWindow();
    if (!w) {
        App::Impl *d = currentImpl();
        if (d && d->win(d->activeWindow)) w = d->win(d->activeWindow)->win;
    }
    return w;
}

// "Desc (*.KSQ)|*.KSQ|Alle (*.*)|*.*" -> "Desc (*.KSQ *.ksq);;Alle (*)"
QString qtFilter(const std::string &pattern) {
    // The pattern alternates between descriptions and glob lists, so the parts are read in pairs.
    QStringList parts = qs(pattern).split(QLatin1Char('|'));
    QStringList filters;
    // Testing i + 1 drops a trailing description that has no globs. An empty pattern splits into a
    // single part and therefore yields an empty filter.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i].trimmed();
        // The globs in the description are cut off because the list built below is appended in
        // their place. A description that starts with the parenthesis is kept whole, as cutting it
        // would leave no text.
        int paren = desc.indexOf(QLatin1Char('('));
        if (paren > 0) desc = desc.left(paren).trimmed();
        QStringList globs;
        for (const QString &g : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            QString glob = g.trimmed();
            // In Windows patterns "*.*" means every file, but as a plain wildcard it would demand
            // a dot and hide names without an extension.
            if (glob == QLatin1String("*.*")) glob = QStringLiteral("*");
            globs << glob;
            // Files from Windows carry their extension in any case.
            if (glob.toLower() != glob) globs << glob.toLower();
            if (glob.toUpper() != glob) globs << glob.toUpper();
        }
        // A pattern that already lists both cases produces repeats: "*.KSQ;*.ksq" gives *.KSQ,
        // *.ksq, *.ksq, *.KSQ, which shrinks to "*.KSQ *.ksq".
        globs.removeDuplicates();
        filters << desc + QLatin1String(" (") + globs.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters.join(QLatin1String(";;"));
}

}  // namespace

// ---- Qt ---------------------------------------------------------------------------------------

MsgResult QtDialogs::message(const std::string &title, const std::string &text, MsgIcon icon,
                             MsgButtons buttons) {
    QMessageBox box(dialogParent());
    box.setWindowTitle(qs(title));
    box.setText(qs(text));
    // Without this Qt guesses the format, and text that looks like markup would be rendered as
    // rich text instead of being shown literally.
    box.setTextFormat(Qt::PlainText);
    switch (icon) {
        case MsgIcon::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case MsgIcon::Exclamation:
            box.setIcon(QMessageBox::Warning);
            break;
        case MsgIcon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case MsgIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case MsgIcon::None:
            break;
    }
    // A button that is not offered stays null. The escape choice and the mapping of the click to a
    // result below both rely on that.
    QPushButton *ok = nullptr, *cancel = nullptr, *yes = nullptr, *no = nullptr;
    switch (buttons) {
        case MsgButtons::Ok:
            ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
            break;
        case MsgButtons::OkCancel:
            ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
            cancel = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
            break;
        case MsgButtons::YesNo:
            yes = box.addButton(QStringLiteral("Ja"), QMessageBox::YesRole);
            no = box.addButton(QStringLiteral("Nein"), QMessageBox::NoRole);
            break;
        case MsgButtons::YesNoCancel:
            yes = box.addButton(QStringLiteral("Ja"), QMessageBox::YesRole);
            no = box.addButton(QStringLiteral("Nein"), QMessageBox::NoRole);
            cancel = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
            break;
    }
    // Decides what Esc or closing the window means: Cancel if offered, otherwise No, otherwise OK.
    // A Yes/No box closed this way therefore answers No.
    if (cancel)
        box.setEscapeButton(cancel);
    else if (no)
        box.setEscapeButton(no);
    else
        box.setEscapeButton(ok);
    box.exec();
    // The clicked button can be null, and so are the buttons that were not added. Without the test
    // on hit, a null click would equal a null yes and be reported as Yes.
    QAbstractButton *hit = box.clickedButton();
    if (hit && hit == yes) return MsgResult::Yes;
    if (hit && hit == no) return MsgResult::No;
    if (hit && hit == ok) return MsgResult::Ok;
    // With no button clicked, the result follows the same preference as the escape button, so the
    // caller never gets an answer the box did not offer.
    if (buttons == MsgButtons::YesNo) return MsgResult::No;
    if (buttons == MsgButtons::Ok) return MsgResult::Ok;
    return MsgResult::Cancel;
}

// Qt reports a cancelled file dialog as a null string, so there is no separate cancel flag. The
// null argument means that the filter the user selected is not reported back.
std::string QtDialogs::openFile(const std::string &title, const std::string &defaultPath,
                                const std::string &pattern) {
    return ss(QFileDialog::getOpenFileName(dialogParent(), qs(title), qs(defaultPath), qtFilter(pattern),
                                           nullptr, QFileDialog::DontUseNativeDialog));
}

// Works like openFile(), but the file need not exist. The name is returned as Qt delivers it; no
// extension is added here.
std::string QtDialogs::saveFile(const std::string &title, const std::string &defaultPath,
                                const std::string &pattern) {
    return ss(QFileDialog::getSaveFileName(dialogParent(), qs(title), qs(defaultPath), qtFilter(pattern),
                                           nullptr, QFileDialog::DontUseNativeDialog));
}

std::string QtDialogs::chooseFolder(const std::string &title, const std::string &defaultPath) {
    return ss(
        QFileDialog::getExistingDirectory(dialogParent(), qs(title), qs(defaultPath),
                                          QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog));
}

std::string QtDialogs::input(const std::string &title, const std::string &text,
                             const std::string &defaultText) {
    QInputDialog dlg(dialogParent());
    dlg.setWindowTitle(qs(title));
    dlg.setLabelText(qs(text));
    dlg.setTextValue(qs(defaultText));
    dlg.setOkButtonText(QStringLiteral("OK"));
    dlg.setCancelButtonText(QStringLiteral("Abbrechen"));
    // Cancelling returns an empty string, which the caller cannot tell apart from an empty text
    // confirmed with OK.
    if (dlg.exec() != QDialog::Accepted) return {};
    return ss(dlg.textValue());
}

std::optional<Rgb> QtDialogs::colour(Rgb initial) {
    QColor c = QColorDialog::getColor(qc(initial), dialogParent(), QStringLiteral("Farbe"));
    // An invalid colour is how Qt signals that the dialog was cancelled.
    if (!c.isValid()) return std::nullopt;
    return rgbOf(c);
}

std::optional<PrintTarget> QtDialogs::printDialog() {
    // The printer object only collects what the user chooses and nothing is printed here. Of its
    // settings, just the destination is passed on.
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dlg(&printer, dialogParent());
    dlg.setWindowTitle(QStringLiteral("Drucken"));
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    PrintTarget t;
    // Exactly one of the two fields is assigned: the file name when the output goes to PDF,
    // otherwise the printer's name.
    if (printer.outputFormat() == QPrinter::PdfFormat)
        t.pdfFile = ss(printer.outputFileName());
    else
        t.printer = ss(printer.printerName());
    return t;
}

std::optional<PrintTarget> QtDialogs::defaultPrinter() {
    QString name = QPrinterInfo::defaultPrinterName();
    if (name.isEmpty()) return std::nullopt;
    PrintTarget t;
    t.printer = ss(name);
    return t;
}

bool QtDialogs::openExternal(const std::string &urlOrPath) {
    QString s = qs(urlOrPath);
    QUrl url = QUrl(s, QUrl::StrictMode);
    // A Windows drive letter parses as a one-letter scheme, so a scheme needs at least two
    // characters to count as a URL. "C:/a.txt" has the scheme "c" and "readme.txt" has none, so
    // both are treated as local files, while "https" passes. Relative paths are resolved against
    // the current directory.
    if (!url.isValid() || url.scheme().size() < 2) url = QUrl::fromLocalFile(QFileInfo(s).absoluteFilePath());
    return QDesktopServices::openUrl(url);
}

bool QtDialogs::runProgram(const std::string &path, const std::string &argument) {
    QStringList args;
    // An empty argument is left out, since the program would otherwise receive an empty parameter.
    // A non-empty one is passed as a single parameter, even if it contains spaces.
    if (!argument.empty()) args << qs(argument);
    // The program runs independently, with its own folder as the working directory. The result
    // tells only whether it started, not how it ended.
    return QProcess::startDetached(qs(path), args, QFileInfo(qs(path)).absolutePath());
}

bool QtDialogs::showHelp(const std::string &helpDir, const std::string &topic) {
    return HelpViewer::instance().open(helpDir, topic);
}

// ---- Scripted ---------------------------------------------------------------------------------

namespace {
template <class T>
bool take(std::vector<T> &queue, T &out) {
    // Answers are used in the order they were queued. When the queue is empty, out stays
    // untouched, so the return value alone tells a queued "cancelled" answer from a missing one.
    if (queue.empty()) return false;
    out = queue.front();
    queue.erase(queue.begin());
    return true;
}

const char *kindName(ScriptedDialogs::Kind k) {
    switch (k) {
        case ScriptedDialogs::Kind::Message:
            return "message box";
        case ScriptedDialogs::Kind::OpenFile:
            return "open-file dialog";
        case ScriptedDialogs::Kind::SaveFile:
            return "save-file dialog";
        case ScriptedDialogs::Kind::Input:
            return "input dialog";
        case ScriptedDialogs::Kind::Colour:
            return "colour dialog";
        case ScriptedDialogs::Kind::Print:
            return "print dialog";
        case ScriptedDialogs::Kind::DefaultPrinter:
            return "default printer";
        case ScriptedDialogs::Kind::Folder:
            return "folder dialog";
    }
    return "dialog";
}

std::string hexColour(Rgb c) {
    // Seven characters plus the terminating zero fill the buffer exactly, provided each component
    // is at most 255. For example 255, 128, 0 gives "#FF8000".
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.r, c.g, c.b);
    return buf;
}
}  // namespace

void ScriptedDialogs::queueMessage(MsgResult r) {
    // Queues an empty action too, because messages_ and messageActions_ must stay the same length.
    queueMessage(r, {});
}
void ScriptedDialogs::queueMessage(MsgResult r, std::function<void()> whileShown) {
    // The two lists are parallel: entry i of one belongs to entry i of the other, and message()
    // removes both together. The action runs at the point where a real box would be on screen.
    messages_.push_back(r);
    messageActions_.push_back(std::move(whileShown));
}
void ScriptedDialogs::queueOpenFile(const std::string &path) {
    openFiles_.push_back(path);
}
void ScriptedDialogs::queueSaveFile(const std::string &path) {
    saveFiles_.push_back(path);
}
void ScriptedDialogs::queueFolder(const std::string &path) {
    folders_.push_back(path);
}
void ScriptedDialogs::queueInput(const std::string &text) {
    inputs_.push_back(text);
}
void ScriptedDialogs::queueColour(std::optional<Rgb> c) {
    // A queued nullopt is an answer in its own right and stands for the user cancelling; it does
    // not count as unanswered.
    colours_.push_back(c);
}
void ScriptedDialogs::queuePrint(std::optional<PrintTarget> t) {
    prints_.push_back(std::move(t));
}
void ScriptedDialogs::setDefaultPrinter(std::optional<PrintTarget> t) {
    // This is a standing value, not a queue: it survives every query until it is replaced or
    // cleared.
    defaultPrinter_ = std::move(t);
}

std::vector<ScriptedDialogs::Asked> ScriptedDialogs::unanswered() const {
    std::vector<Asked> out;
    for (const Asked &a : asked_)
        if (!a.answered) out.push_back(a);
    return out;
}

size_t ScriptedDialogs::pendingAnswers() const {
    // The message actions are not counted, as each belongs to a message already included. A test
    // can check for zero to see that every queued answer was used.
    return messages_.size() + openFiles_.size() + saveFiles_.size() + folders_.size() + inputs_.size() +
           colours_.size() + prints_.size();
}

void ScriptedDialogs::clear() {
    // Drops the logs as well as the queued answers, but leaves the onUnanswered_ handler in place.
    messages_.clear();
    messageActions_.clear();
    openFiles_.clear();
    saveFiles_.clear();
    folders_.clear();
    inputs_.clear();
    colours_.clear();
    prints_.clear();
    defaultPrinter_.reset();
    asked_.clear();
    opened_.clear();
    programs_.clear();
    help_.clear();
}

void ScriptedDialogs::miss(Asked &a) {
    // Runs before the caller fills in the answer and appends the entry to asked_, so the handler
    // sees the question but not yet the fallback result. A handler replaces the output on stderr.
    a.answered = false;
    if (onUnanswered_) {
        onUnanswered_(a);
    } else {
        std::fprintf(stderr, "ScriptedDialogs: no answer queued for the %s \"%s\" / \"%s\"\n",
                     kindName(a.kind), a.title.c_str(), a.text.c_str());
    }
}

MsgResult ScriptedDialogs::message(const std::string &title, const std::string &text, MsgIcon icon,
                                   MsgButtons buttons) {
    Asked a;
    a.kind = Kind::Message;
    a.title = title;
    a.text = text;
    a.icon = icon;
    a.buttons = buttons;
    MsgResult r;
    std::function<void()> whileShown;
    if (take(messages_, r)) {
        // Both entries are removed before the action runs, so a message box opened from within the
        // action takes the next queued answer. That inner box is also logged first, because the
        // outer one is appended only at the end.
        take(messageActions_, whileShown);
        if (whileShown) whileShown();
        a.answered = true;
    } else {
        // With nothing queued, the fallback matches closing the real box without a click: OK for a
        // lone OK, No for Yes/No, otherwise Cancel.
        r = buttons == MsgButtons::Ok      ? MsgResult::Ok
            : buttons == MsgButtons::YesNo ? MsgResult::No
                                           : MsgResult::Cancel;
        miss(a);
    }
    a.answer = msgResultName(r);
    asked_.push_back(a);
    return r;
}

std::string ScriptedDialogs::answerText(std::vector<std::string> &queue, Asked &a) {
    // Shared by the dialogs that answer with a string; the caller fills in the question and picks
    // the queue. With nothing queued the result stays empty, which is also how a script expresses
    // cancelling, so only the answered flag separates the two.
    std::string r;
    if (take(queue, r))
        a.answered = true;
    else
        miss(a);
    a.answer = r;
    asked_.push_back(a);
    return r;
}

std::string ScriptedDialogs::openFile(const std::string &title, const std::string &defaultPath,
                                      const std::string &pattern) {
    Asked a;
    a.kind = Kind::OpenFile;
    a.title = title;
    a.defaultValue = defaultPath;
    // The pattern is logged as the caller passed it, without the conversion to Qt's filter syntax.
    a.pattern = pattern;
    return answerText(openFiles_, a);
}

std::string ScriptedDialogs::chooseFolder(const std::string &title, const std::string &defaultPath) {
    Asked a;
    a.kind = Kind::Folder;
    a.title = title;
    a.defaultValue = defaultPath;
    return answerText(folders_, a);
}

std::string ScriptedDialogs::saveFile(const std::string &title, const std::string &defaultPath,
                                      const std::string &pattern) {
    Asked a;
    a.kind = Kind::SaveFile;
    a.title = title;
    a.defaultValue = defaultPath;
    a.pattern = pattern;
    return answerText(saveFiles_, a);
}

std::string ScriptedDialogs::input(const std::string &title, const std::string &text,
                                   const std::string &defaultText) {
    Asked a;
    a.kind = Kind::Input;
    a.title = title;
    a.text = text;
    a.defaultValue = defaultText;
    return answerText(inputs_, a);
}

std::optional<Rgb> ScriptedDialogs::colour(Rgb initial) {
    Asked a;
    a.kind = Kind::Colour;
    a.defaultValue = hexColour(initial);
    std::optional<Rgb> r;
    if (take(colours_, r))
        a.answered = true;
    else
        miss(a);
    // Both a scripted cancel and a missing answer are logged as empty text; the answered flag
    // tells them apart.
    a.answer = r ? hexColour(*r) : std::string();
    asked_.push_back(a);
    return r;
}

std::optional<PrintTarget> ScriptedDialogs::printDialog() {
    Asked a;
    a.kind = Kind::Print;
    std::optional<PrintTarget> r;
    if (take(prints_, r))
        a.answered = true;
    else
        miss(a);
    // Logs the PDF file if one is set, otherwise the printer name.
    a.answer = r ? (r->pdfFile.empty() ? r->printer : r->pdfFile) : std::string();
    asked_.push_back(a);
    return r;
}

std::optional<PrintTarget> ScriptedDialogs::defaultPrinter() {
    // Not logged as a question, and having no value is a valid reply, so miss() is not involved.
    return defaultPrinter_;
}

bool ScriptedDialogs::openExternal(const std::string &urlOrPath) {
    // Nothing is opened; the request is recorded and reported as successful.
    opened_.push_back(urlOrPath);
    return true;
}

bool ScriptedDialogs::runProgram(const std::string &path, const std::string &argument) {
    // The separator is written even without an argument, so a lone path is logged as "path|".
    programs_.push_back(path + "|" + argument);
    return true;
}

bool ScriptedDialogs::showHelp(const std::string &helpFile, const std::string &topic) {
    help_.push_back(helpFile + "|" + topic);
    return true;
}

}  // namespace gui
