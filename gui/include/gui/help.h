#pragma once
// The help window: HTML pages of a help folder in one window with a contents list (every page
// by its title), a full-text search and Zurück / Vor / Startseite. Topics are page paths relative
// to the folder ("Kapitel/Seite.htm"); links between pages are ordinary relative links. There is
// one help window; opening a topic brings it forward. QtDialogs::showHelp opens it; tests drive it
// through this class.
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gui {

class HelpViewer {
public:
    // The one help window (created hidden on first use; needs the App).
    static HelpViewer &instance();

    // Shows the window at topic below helpDir. false (and nothing changes) when the page does
    // not exist.
    bool open(const std::string &helpDir, const std::string &topic);
    bool visible() const;
    void close();

    // What the window shows: the topic (relative path) and the title of the page.
    std::string currentTopic() const;
    std::string currentTitle() const;
    // The text of the page as the reader sees it.
    std::string currentText() const;
    // The window's title, and the topic marked in its contents list.
    std::string windowTitle() const;
    std::string markedTopic() const;

    // Contents: (title, topic) of every page of the folder, the start page (the App's
    // AppIdentity::helpStartPage) first, the others by title.
    std::vector<std::pair<std::string, std::string>> contents() const;
    // Search: the topics whose text holds every word (case does not matter), in contents order;
    // they are also listed in the window's search tab.
    std::vector<std::string> search(const std::string &words);
    // Follows a link of the current page as a click on it would (href as written in the page).
    bool followLink(const std::string &href);
    bool back();
    bool forward();
    void home();

    struct Impl;

private:
    HelpViewer();
    ~HelpViewer();
    std::unique_ptr<Impl> d_;
};

}  // namespace gui
