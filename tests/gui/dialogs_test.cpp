// Scripted dialogs and printing to PDF.
#include <QtWidgets/QtWidgets>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "gui_fixture.h"

using namespace gui;
using guitest::app;
using guitest::GuiTest;

// Answers wait in a queue for each kind of dialog: the save dialog asked between the two messages
// does not disturb their order. The log is shared by all kinds and keeps the order of the calls,
// which is why entry 2 is the second message.
TEST(ScriptedDialogs, AnswersInOrderAndLogsEverythingAsked) {
    ScriptedDialogs d;
    d.queueMessage(MsgResult::Yes);
    d.queueMessage(MsgResult::Cancel);
    d.queueSaveFile("/tmp/x.kwp");
    d.queueOpenFile("");
    d.queueInput("Neuer Name");
    d.queueColour(Rgb(255, 0, 0));
    // A queued nullopt is a scripted refusal. It counts as an answer, so nothing ends up in
    // unanswered().
    d.queueColour(std::nullopt);

    EXPECT_EQ(d.message("Frage:", "Möchten Sie die Änderungen Speichern?", MsgIcon::Question,
                        MsgButtons::YesNoCancel),
              MsgResult::Yes);
    EXPECT_EQ(d.saveFile("Speichern unter:", "NFW/Programm.kwp", "Lumivane-NF (*.KWP)|*.KWP"), "/tmp/x.kwp");
    EXPECT_EQ(d.message("Frage:", "Farbpalette Speichern?", MsgIcon::Question, MsgButtons::YesNoCancel),
              MsgResult::Cancel);
    EXPECT_EQ(d.openFile("Datei Öffnen:", "Sequenz/", "Lumivane-Sequenz (*.KSQ)|*.KSQ"), "");
    EXPECT_EQ(d.input("Sequenz umbenennen", "Maximal 14 Zeichen", "Feuer"), "Neuer Name");
    EXPECT_EQ(d.colour(kBlack), Rgb(255, 0, 0));
    EXPECT_EQ(d.colour(kBlack), std::nullopt);
    EXPECT_TRUE(d.unanswered().empty());
    EXPECT_EQ(d.pendingAnswers(), 0u);

    const auto &log = d.asked();
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[0].kind, ScriptedDialogs::Kind::Message);
    EXPECT_EQ(log[0].title, "Frage:");
    EXPECT_EQ(log[0].text, "Möchten Sie die Änderungen Speichern?");
    EXPECT_EQ(log[0].icon, MsgIcon::Question);
    EXPECT_EQ(log[0].buttons, MsgButtons::YesNoCancel);
    // Answers are logged as text whatever their type: a button by its name, a colour as #RRGGBB.
    EXPECT_EQ(log[0].answer, "Yes");
    EXPECT_EQ(log[1].defaultValue, "NFW/Programm.kwp");
    EXPECT_EQ(log[1].pattern, "Lumivane-NF (*.KWP)|*.KWP");
    EXPECT_EQ(log[3].title, "Datei Öffnen:");
    EXPECT_EQ(log[4].defaultValue, "Feuer");
    EXPECT_EQ(log[5].answer, "#FF0000");
}

// Without a queued answer the dialog takes the button that commits to the least: Cancel where it
// is offered, otherwise No, and Ok only when there is no other choice. The handler is told of each
// such question as it comes up.
TEST(ScriptedDialogs, AQuestionWithoutAnswerIsRecordedAndDeclined) {
    struct Case {
        MsgButtons buttons;
        MsgResult result;
    } cases[] = {{MsgButtons::Ok, MsgResult::Ok},
                 {MsgButtons::OkCancel, MsgResult::Cancel},
                 {MsgButtons::YesNo, MsgResult::No},
                 {MsgButtons::YesNoCancel, MsgResult::Cancel}};
    ScriptedDialogs d;
    std::vector<std::string> reported;
    d.setUnansweredHandler([&](const ScriptedDialogs::Asked &a) { reported.push_back(a.title); });
    for (const Case &c : cases)
        EXPECT_EQ(d.message("Hinweis!", "Text", MsgIcon::Exclamation, c.buttons), c.result);
    EXPECT_EQ(d.saveFile("Speichern", "", ""), "");
    EXPECT_EQ(d.printDialog(), std::nullopt);
    // Four messages, one save dialog and one print dialog make six; the handler has seen the same
    // number.
    EXPECT_EQ(d.unanswered().size(), 6u);
    EXPECT_EQ(reported.size(), 6u);
    EXPECT_FALSE(d.asked()[0].answered);
    // Queued answers of another kind are not taken.
    d.queueInput("x");
    EXPECT_EQ(d.message("Fehler!", "Text", MsgIcon::Error), MsgResult::Ok);
    // The queued input is still there: the message box found no answer of its own kind and fell
    // back to Ok.
    EXPECT_EQ(d.pendingAnswers(), 1u);
}

TEST(ScriptedDialogs, DesktopHandOversAreLogged) {
    ScriptedDialogs d;
    EXPECT_TRUE(d.openExternal("http://127.0.0.1:8080/html/kontakt.html"));
    EXPECT_TRUE(d.openExternal("mailto:info@example.invalid"));
    EXPECT_TRUE(d.runProgram("./notifier.exe", ""));
    EXPECT_TRUE(d.showHelp("/usr/share/korvex/help/", "KORVEX/KORVEX.htm"));
    EXPECT_EQ(d.opened(), (std::vector<std::string>{"http://127.0.0.1:8080/html/kontakt.html",
                                                    "mailto:info@example.invalid"}));
    // Program and arguments are joined with a bar, which stays even when there are no arguments.
    // Help folder and page are logged the same way.
    EXPECT_EQ(d.programs(), std::vector<std::string>{"./notifier.exe|"});
    EXPECT_EQ(d.help(), std::vector<std::string>{"/usr/share/korvex/help/|KORVEX/KORVEX.htm"});
    EXPECT_EQ(d.defaultPrinter(), std::nullopt);
    d.setDefaultPrinter(PrintTarget{"", "/tmp/p.pdf"});
    ASSERT_TRUE(d.defaultPrinter().has_value());
    EXPECT_EQ(d.defaultPrinter()->pdfFile, "/tmp/p.pdf");
    // clear() drops the logs and the default printer with them, so a script that goes on
    // afterwards has to set the printer again.
    d.clear();
    EXPECT_TRUE(d.opened().empty());
    EXPECT_EQ(d.defaultPrinter(), std::nullopt);
}

TEST_F(GuiTest, TheAppHandsOutTheDialogsInUse) {
    App &a = app();
    ScriptedDialogs scripted;
    a.setDialogs(&scripted);
    scripted.queueMessage(MsgResult::No);
    EXPECT_EQ(a.dialogs().message("Entfernen!", "Soll die lokale Sequenz entfernt werden?",
                                  MsgIcon::Exclamation, MsgButtons::YesNo),
              MsgResult::No);
    EXPECT_EQ(scripted.asked().size(), 1u);
    // The app holds a pointer to the local object, so it has to be taken back before scripted goes
    // out of scope. Null makes the app use another dialogs object again.
    a.setDialogs(nullptr);
    EXPECT_NE(&a.dialogs(), &scripted);
}

namespace {

std::string readFile(const std::string &path) {
    // Binary mode keeps the bytes of the PDF as they are. A file that cannot be opened gives an
    // empty text, which then fails the %PDF check.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int pdfPages(const std::string &pdf) {
    // Every page has an object of type /Page, while the tree above them has type /Pages; [^s]
    // leaves the tree out. The count works only while these entries stand uncompressed in the
    // file.
    std::regex page("/Type\\s*/Page[^s]");
    return int(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
}

}  // namespace

TEST_F(GuiTest, PrintingToPdfWritesEveryPage) {
    app();
    struct Case {
        int pages;
        Orientation orientation;
    } cases[] = {{1, Orientation::Portrait}, {3, Orientation::Portrait}, {2, Orientation::Landscape}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pages);
        std::string path = (std::filesystem::temp_directory_path() / "korvex_gui_print.pdf").string();
        // A file left by an earlier run or round must not pass for the output of this one.
        std::remove(path.c_str());
        PrintJob job;
        ASSERT_TRUE(job.begin(PrintTarget{"", path}, "KORVEX Sequenz", 600, c.orientation));
        // A4 at 600 dpi.
        if (c.orientation == Orientation::Portrait) {
            // 210 mm / 25.4 x 600 = 4961 dots and 297 mm give 7016; landscape swaps the two.
            EXPECT_NEAR(job.pageWidth(), 4961, 5);
            EXPECT_NEAR(job.pageHeight(), 7016, 5);
        } else {
            EXPECT_NEAR(job.pageWidth(), 7016, 5);
        }
        for (int p = 0; p < c.pages; ++p) {
            // begin() has already opened the first page, so newPage() is called only between
            // pages: three pages need two calls.
            if (p) {
                ASSERT_TRUE(job.newPage());
            }
            Painter &pt = job.painter();
            ASSERT_TRUE(pt.valid());
            pt.setFont(Font{"Arial Black", 70});
            int w = pt.text(495, 790, "KAN Photonensequenz: (Seite " + std::to_string(p + 1) + ")", kBlack);
            EXPECT_GT(w, 1000);  // 70 pt at 96 dpi = 93 dots high letters, on a 600 dpi page
            // Font sizes count at 96 dpi although the page has 600: 70 x 96 / 72 = 93 dots, with
            // line spacing about 107. At 600 dpi the letters would be 583 dots high and fall far
            // outside the tolerance.
            EXPECT_NEAR(pt.textHeight(), 93 * 1.15, 30);
            pt.box(300, 300, 30, 60, Rgb(255, 0, 0));
        }
        EXPECT_EQ(job.pageCount(), c.pages);
        // The file is read only after end() has finished it.
        EXPECT_TRUE(job.end());
        std::string pdf = readFile(path);
        EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
        EXPECT_EQ(pdfPages(pdf), c.pages);
        std::remove(path.c_str());
    }
}

TEST(PrintJob, AnUnwritablePdfPathFails) {
    guitest::app();
    PrintJob job;
    EXPECT_FALSE(job.begin(PrintTarget{"", "/nonexistent-dir/x.pdf"}, "KORVEX Sequenz"));
    EXPECT_FALSE(job.active());
    // After a failed begin() the job can still be asked for its painter and for a new page; both
    // report failure through their result, so callers have to check them before drawing.
    EXPECT_FALSE(job.painter().valid());
    EXPECT_FALSE(job.newPage());
}

namespace {

// Answers the next modal dialog from inside its own event loop.
void answerNextDialog(std::function<void(QWidget *)> answer) {
    // This has to be called before the dialog opens, because the dialog blocks its caller until it
    // is closed. The timer with delay 0 waits in the queue and fires once the dialog's own loop
    // runs. One call answers one dialog; the answer is copied because this function returns long
    // before that.
    QTimer::singleShot(0, [answer] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w) {
            // When Qt names no active modal widget, the visible modal window is looked for among
            // the top-level ones.
            for (QWidget *t : QApplication::topLevelWidgets())
                if (t->isVisible() && t->isModal()) w = t;
        }
        ASSERT_NE(w, nullptr);
        answer(w);
    });
}

void clickButton(QWidget *dialog, const QString &text) {
    for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
        if (b->text() == text) {
            // The click may close the dialog, so the search ends here and does not go on through
            // its buttons.
            b->click();
            return;
        }
    ADD_FAILURE() << "no button " << text.toStdString();
}

}  // namespace

TEST_F(GuiTest, QtMessageBoxesShowGermanButtonsAndReportTheClickedOne) {
    app();
    struct Case {
        MsgButtons buttons;
        QStringList shown;
        const char *click;
        MsgResult result;
    } cases[] = {
        {MsgButtons::Ok, {"OK"}, "OK", MsgResult::Ok},
        {MsgButtons::OkCancel, {"OK", "Abbrechen"}, "Abbrechen", MsgResult::Cancel},
        {MsgButtons::YesNo, {"Ja", "Nein"}, "Nein", MsgResult::No},
        {MsgButtons::YesNoCancel, {"Ja", "Nein", "Abbrechen"}, "Ja", MsgResult::Yes},
    };
    QtDialogs qt;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.click);
        QStringList seen;
        QString title, text;
        answerNextDialog([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            // Titles, texts and buttons are copied out while the box is open and compared after
            // message() has returned, when the box is no longer on the screen.
            for (QAbstractButton *b : box->buttons()) seen << b->text();
            clickButton(box, QString::fromUtf8(c.click));
        });
        EXPECT_EQ(qt.message("Frage:", "Möchten Sie die Änderungen Speichern?", MsgIcon::Question, c.buttons),
                  c.result);
        // Both lists are sorted because the check is about which buttons appear, not about the
        // order in which the box lists them.
        seen.sort();
        QStringList want = c.shown;
        want.sort();
        EXPECT_EQ(seen, want);
        EXPECT_EQ(title, QStringLiteral("Frage:"));
        EXPECT_EQ(text, QStringLiteral("Möchten Sie die Änderungen Speichern?"));
    }
}

TEST_F(GuiTest, QtInputDialogReturnsTheTextOrNothing) {
    app();
    QtDialogs qt;
    answerNextDialog([](QWidget *w) {
        auto *dlg = qobject_cast<QInputDialog *>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->textValue(), QStringLiteral("Feuer"));
        dlg->setTextValue(QStringLiteral("Wasser"));
        dlg->accept();
    });
    EXPECT_EQ(qt.input("Sequenz umbenennen", "Maximal 14 Zeichen", "Feuer"), "Wasser");
    // Cancelling does not hand back the suggested Feuer, so a caller cannot mistake it for a
    // confirmed name.
    answerNextDialog([](QWidget *w) { clickButton(w, QStringLiteral("Abbrechen")); });
    EXPECT_EQ(qt.input("Sequenz umbenennen", "Maximal 14 Zeichen", "Feuer"), "");
}

TEST_F(GuiTest, QtFileDialogsTakeTheProgramsPatterns) {
    app();
    QtDialogs qt;
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "korvex_gui_files";
    std::filesystem::create_directories(dir);
    std::string file = (dir / "Feuer.KSQ").string();
    // The open dialog needs an existing file to select. The temporary stream closes at the end of
    // this statement, so the file is complete before the dialog runs.
    std::ofstream(file) << "x";
    QStringList filters;
    answerNextDialog([&](QWidget *w) {
        auto *dlg = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dlg, nullptr);
        filters = dlg->nameFilters();
        dlg->selectFile(QString::fromStdString(file));
        // The cast is needed because accept() is protected in QFileDialog but public in QDialog;
        // the call is virtual and still reaches the file dialog's own version.
        static_cast<QDialog *>(dlg)->accept();
    });
    EXPECT_EQ(qt.openFile("Datei Öffnen:", dir.string(), "Lumivane-Sequenz (*.KSQ)|*.KSQ|Alle Dateien|*.*"),
              file);
    // The program's pattern is a list of pairs, description|mask. The mask replaces the one in the
    // description's brackets, a lower-case form is added so that feuer.ksq matches too, and *.*
    // becomes *, which also takes names without a dot.
    EXPECT_EQ(filters, (QStringList{"Lumivane-Sequenz (*.KSQ *.ksq)", "Alle Dateien (*)"}));
    answerNextDialog([](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
    EXPECT_EQ(qt.saveFile("Speichern unter:", (dir / "Neu.kwp").string(), "Lumivane-NF (*.KWP)|*.KWP"), "");
    std::filesystem::remove_all(dir);
}
