// The help window over QTextBrowser.
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextBrowser>

#include "gui/help.h"
#include "internal.h"

namespace gui {

namespace {
// The help folder's start page and the window's title, as the program names them.
QString startPage() {
    // Read at each call, so the Startseite button, home() and the sort in load() all go by the
    // same name from the identity.
    return qs(appIdentity().helpStartPage);
}
QString helpTitle() {
    return qs(appIdentity().helpTitle);
}

// Takes the first title element in either letter case, also across line breaks. A page without
// one, or with a blank one, gets the fallback, which load() sets to its relative path.
QString pageTitle(const QString &html, const QString &fallback) {
    static const QRegularExpression re(
        QStringLiteral("<title>(.*?)</title>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    auto m = re.match(html);
    QString t = m.hasMatch() ? m.captured(1).simplified() : QString();
    if (t.isEmpty()) return fallback;
    QTextDocument doc;  // entities such as &uuml;
    doc.setHtml(t);
    // Decoding entities can bring new white space into the text, so it is simplified a second
    // time.
    return doc.toPlainText().simplified();
}
}  // namespace

// Holds the widgets and the index of pages. build() must run first; load() then fills dir and
// pages, which show() and searchFor() work from.
struct HelpViewer::Impl {
    struct Page {
        // topic is the path relative to dir. It is also what the rows of both lists carry under
        // Qt::UserRole, so a row can be handed straight to show().
        QString topic, title, text;  // text: lower-case plain text for the search
    };

    QWidget *window = nullptr;
    QTextBrowser *browser = nullptr;
    QListWidget *contentsList = nullptr;
    QLineEdit *searchField = nullptr;
    QListWidget *results = nullptr;
    QPushButton *backButton = nullptr, *forwardButton = nullptr;
    // The slash at the end matters for the prefix test in show(): with it, /x/help2/a.htm does not
    // pass for a page of /x/help/.
    QString dir;  // with trailing '/'
    // Sorted by load(); the contents list, contents() and the search hits all keep this order.
    std::vector<Page> pages;

    // Widgets made here without a parent get one when a layout, tab or splitter takes them in, so
    // window ends up owning the whole tree. The window stays hidden until open() shows it.
    void build() {
        window = new QWidget(nullptr, Qt::Window);
        window->setWindowTitle(helpTitle());
        window->resize(860, 620);
        auto *top = new QVBoxLayout(window);
        auto *bar = new QHBoxLayout;
        backButton = new QPushButton(QStringLiteral("◀ Zurück"));
        forwardButton = new QPushButton(QStringLiteral("Vor ▶"));
        auto *homeButton = new QPushButton(QStringLiteral("Startseite"));
        backButton->setShortcut(QKeySequence::Back);
        forwardButton->setShortcut(QKeySequence::Forward);
        bar->addWidget(backButton);
        bar->addWidget(forwardButton);
        bar->addWidget(homeButton);
        bar->addStretch();
        top->addLayout(bar);

        auto *split = new QSplitter(Qt::Horizontal);
        auto *tabs = new QTabWidget;
        contentsList = new QListWidget;
        tabs->addTab(contentsList, QStringLiteral("Inhalt"));
        auto *searchPage = new QWidget;
        auto *sl = new QVBoxLayout(searchPage);
        sl->addWidget(new QLabel(QStringLiteral("Suchbegriffe:")));
        searchField = new QLineEdit;
        sl->addWidget(searchField);
        auto *go = new QPushButton(QStringLiteral("Suchen"));
        sl->addWidget(go);
        results = new QListWidget;
        sl->addWidget(results);
        tabs->addTab(searchPage, QStringLiteral("Suche"));
        browser = new QTextBrowser;
        // A clicked link is followed by the browser itself and does not pass show(); the
        // sourceChanged handler below keeps the title and the contents list in step.
        browser->setOpenLinks(true);
        browser->setOpenExternalLinks(true);  // http(s) and mailto links go to the desktop
        split->addWidget(tabs);
        split->addWidget(browser);
        split->setStretchFactor(1, 3);
        top->addWidget(split);

        QObject::connect(backButton, &QPushButton::clicked, browser, &QTextBrowser::backward);
        QObject::connect(forwardButton, &QPushButton::clicked, browser, &QTextBrowser::forward);
        QObject::connect(homeButton, &QPushButton::clicked, [this] { show(startPage()); });
        // The browser reports each change of its history here, so the buttons need no other upkeep
        // after the initial disabling at the end of build().
        QObject::connect(browser, &QTextBrowser::backwardAvailable, backButton, &QWidget::setEnabled);
        QObject::connect(browser, &QTextBrowser::forwardAvailable, forwardButton, &QWidget::setEnabled);
        QObject::connect(browser, &QTextBrowser::sourceChanged, [this](const QUrl &url) {
            const QString title = browser->documentTitle();
            const QString base = helpTitle();
            // With the window title "Hilfe", a page "Drucken" gives "Hilfe - Drucken", while a
            // page "Hilfe zum Drucken" is shown as it is, so the word does not appear twice.
            window->setWindowTitle(title.startsWith(base) ? title : base + QStringLiteral(" - ") + title);
            // The contents list marks the page shown (marking opens nothing; only a click does).
            // The new address (source() may still name the page before while this is emitted).
            const QString shown = QDir(dir).relativeFilePath(url.toLocalFile());
            // A page that is not in the list leaves the mark on the row it had before.
            for (int i = 0; i < contentsList->count(); ++i)
                if (contentsList->item(i)->data(Qt::UserRole).toString() == shown)
                    contentsList->setCurrentRow(i);
        });
        // The row "Keine Seite gefunden." carries no topic. show() then gets an empty string, the
        // path becomes the folder without its slash, the prefix test fails and nothing opens.
        auto openItem = [this](QListWidgetItem *item) {
            if (item) show(item->data(Qt::UserRole).toString());
        };
        // Both signals are needed: itemClicked for a single mouse click, itemActivated for the
        // Enter key.
        QObject::connect(contentsList, &QListWidget::itemActivated, openItem);
        QObject::connect(contentsList, &QListWidget::itemClicked, openItem);
        QObject::connect(results, &QListWidget::itemActivated, openItem);
        QObject::connect(results, &QListWidget::itemClicked, openItem);
        auto runSearch = [this] { searchFor(searchField->text()); };
        QObject::connect(go, &QPushButton::clicked, runSearch);
        QObject::connect(searchField, &QLineEdit::returnPressed, runSearch);
        backButton->setEnabled(false);
        forwardButton->setEnabled(false);
    }

    // Reads the folder's pages (once per folder).
    void load(const QString &helpDir) {
        QString d = QDir(helpDir).absolutePath() + QLatin1Char('/');
        // The same folder is not read again once it gave pages, so later changes to its files on
        // disk go unnoticed. A folder that gave none is tried again.
        if (d == dir && !pages.empty()) return;
        dir = d;
        pages.clear();
        QDirIterator it(dir, {QStringLiteral("*.htm"), QStringLiteral("*.html")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QString path = it.next();
            QFile f(path);
            // A file that can't be opened is left out of both the contents list and the search.
            if (!f.open(QIODevice::ReadOnly)) continue;
            QString html = QString::fromUtf8(f.readAll());
            QString topic = QDir(dir).relativeFilePath(path);
            QTextDocument doc;
            doc.setHtml(html);
            // The text is lowered once here because searchFor() lowers the words too and then
            // compares letter by letter.
            pages.push_back({topic, pageTitle(html, topic), doc.toPlainText().toLower()});
        }
        std::sort(pages.begin(), pages.end(), [](const Page &a, const Page &b) {
            const QString start = startPage();
            bool sa = a.topic == start, sb = b.topic == start;
            // If exactly one of the two is the start page it comes first, whatever its title; the
            // others follow by title in the order of the user's language.
            if (sa != sb) return sa;
            return QString::localeAwareCompare(a.title, b.title) < 0;
        });
        contentsList->clear();
        for (const Page &p : pages) {
            auto *item = new QListWidgetItem(p.title, contentsList);
            item->setData(Qt::UserRole, p.topic);
        }
        results->clear();
        browser->setSearchPaths({dir});
        // The old history would lead back to pages of the folder shown before. open() calls show()
        // after this, so the new history starts with the topic asked for.
        browser->clearHistory();
    }

    bool show(const QString &topic) {
        // cleanPath() resolves ".." in the text of the path: dir /x/help/ with topic ../a.htm
        // becomes /x/a.htm, which fails the prefix test below.
        QString path = QDir::cleanPath(dir + topic);
        // Only pages inside the help folder.
        if (!path.startsWith(dir) || !QFileInfo(path).isFile()) return false;
        browser->setSource(QUrl::fromLocalFile(path));
        return true;
    }

    // The reverse of show(): the path relative to dir, or an empty string while no page is loaded.
    QString topic() const {
        QString path = browser->source().toLocalFile();
        return path.isEmpty() ? QString() : QDir(dir).relativeFilePath(path);
    }

    std::vector<std::string> searchFor(const QString &words) {
        std::vector<std::string> hits;
        results->clear();
        const QStringList list = words.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Blank input empties the result list and stops here, without the row that says nothing
        // was found.
        if (list.isEmpty()) return hits;
        for (const Page &p : pages) {
            bool all = true;
            // A page counts when it contains every word, in any order and also as part of a longer
            // word: "druck seite" finds a page with "Drucker" and "Seiten".
            for (const QString &w : list) all = all && p.text.contains(w);
            if (!all) continue;
            hits.push_back(ss(p.topic));
            auto *item = new QListWidgetItem(p.title, results);
            item->setData(Qt::UserRole, p.topic);
        }
        if (hits.empty()) new QListWidgetItem(QStringLiteral("Keine Seite gefunden."), results);
        return hits;
    }
};

HelpViewer &HelpViewer::instance() {
    // A pointer that is not deleted, so no widget is destroyed during static destruction, after
    // the QApplication is gone. The first call builds the window and so needs a running
    // QApplication.
    static HelpViewer *viewer = new HelpViewer;  // lives as long as the application
    return *viewer;
}

HelpViewer::HelpViewer() : d_(std::make_unique<Impl>()) {
    d_->build();
}
// Defined here because the unique_ptr can delete Impl only where the struct is complete.
HelpViewer::~HelpViewer() = default;

bool HelpViewer::open(const std::string &helpDir, const std::string &topic) {
    QString d = QDir(qs(helpDir)).absolutePath() + QLatin1Char('/');
    QString path = QDir::cleanPath(d + qs(topic));
    // The same test as in show(), made before load(): a missing topic returns false and leaves the
    // loaded folder, the lists and the history untouched.
    if (!path.startsWith(d) || !QFileInfo(path).isFile()) return false;
    d_->load(qs(helpDir));
    if (!d_->show(qs(topic))) return false;
    d_->window->show();
    d_->window->raise();
    d_->window->activateWindow();
    return true;
}

bool HelpViewer::visible() const {
    return d_->window->isVisible();
}
// Hides the window without clearing anything; the page, the history and the loaded folder are
// there at the next open().
void HelpViewer::close() {
    d_->window->hide();
}
std::string HelpViewer::currentTopic() const {
    return ss(d_->topic());
}
std::string HelpViewer::windowTitle() const {
    return ss(d_->window->windowTitle());
}
// The row marked in the contents list. It can differ from currentTopic() when the page shown is
// not in that list.
std::string HelpViewer::markedTopic() const {
    const QListWidgetItem *item = d_->contentsList->currentItem();
    return item ? ss(item->data(Qt::UserRole).toString()) : std::string();
}
std::string HelpViewer::currentTitle() const {
    return ss(d_->browser->documentTitle());
}
std::string HelpViewer::currentText() const {
    return ss(d_->browser->toPlainText());
}

std::vector<std::pair<std::string, std::string>> HelpViewer::contents() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto &p : d_->pages) out.emplace_back(ss(p.title), ss(p.topic));
    return out;
}

std::vector<std::string> HelpViewer::search(const std::string &words) {
    // The field shows the words as if they had been typed. Setting the text does not emit
    // returnPressed, so the search runs once, through the call below.
    d_->searchField->setText(qs(words));
    return d_->searchFor(qs(words));
}

bool HelpViewer::followLink(const std::string &href) {
    // Resolved against the current page: "b.htm" on sub/a.htm leads to sub/b.htm. Before any page
    // is loaded a relative link stays relative and is refused as not local.
    QUrl target = d_->browser->source().resolved(QUrl(qs(href)));
    if (!target.isLocalFile()) return false;
    const QString before = d_->topic();
    d_->browser->setSource(target);
    // The second test covers a link to a place within the same page: the topic stays the same
    // there, yet the browser stands at the target.
    return d_->topic() != before || target.toLocalFile() == d_->browser->source().toLocalFile();
}

bool HelpViewer::back() {
    if (!d_->browser->isBackwardAvailable()) return false;
    d_->browser->backward();
    return true;
}
bool HelpViewer::forward() {
    if (!d_->browser->isForwardAvailable()) return false;
    d_->browser->forward();
    return true;
}
void HelpViewer::home() {
    // Without a start page in the folder, show() refuses and the current page stays.
    d_->show(startPage());
}

}  // namespace gui
