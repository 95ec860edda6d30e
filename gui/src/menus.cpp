// Menu bars, popup menus, toolbars, keyboard shortcuts and tray icons.
#include "internal.h"

namespace gui {

namespace {
// Property holding the check state the program set. The action's own state flips on every click,
// so this copy is what the click handler restores from and what menuItemChecked reports.
const char *kChecked = "guiChecked";
// Property holding the text as the program gave it. The action itself shows the mnemonic-escaped
// form, which menuItemText must not return.
const char *kText = "guiText";
}  // namespace

// ---- Menus ------------------------------------------------------------------------------------

void App::Impl::freeMenuRec(int id) {
    // An unknown id is a no-op, so the create functions call this unconditionally before reusing
    // an id.
    auto it = menus.find(id);
    if (it == menus.end()) return;
    MenuRec &m = *it->second;
    if (m.popup) {
        m.root->hide();
        // Submenus and actions belong to the root menu and go with it, so the pointers in the
        // record's stack and items are dead from here on.
        delete m.root;
    } else if (WindowRec *w = win(m.window); w && w->menuBar == m.bar) {
        // Reached only if the window still exists and still shows this very bar; the window's
        // references are cleared before the bar is deleted.
        w->menuBar = nullptr;
        w->menu = -1;
        w->win->setMenuBar(nullptr);  // deletes the bar
        // The bar took height from the window, so the remembered client size is applied again
        // without it.
        applyClientSize(*w, w->clientSize);
    }
    // Must come last: m refers into the record that this destroys.
    menus.erase(it);
}

// Searches one flat list that covers the menu and all its submenus. If a command was added twice,
// the first one added is found. Null means unknown menu or command, and the callers turn that into
// a no-op or a default value.
QAction *App::Impl::menuAction(int menuId, int command) const {
    MenuRec *m = menu(menuId);
    if (!m) return nullptr;
    for (auto &i : m->items)
        if (i.first == command) return i.second;
    return nullptr;
}

// The window is checked before anything is freed, so a call with a bad window leaves an existing
// menu of this id untouched. The new record's stack starts empty: items and submenus are ignored
// until addMenuTitle has opened a title.
bool App::createMenu(int menu, int window) {
    WindowRec *w = d_->win(window);
    if (!w) return false;
    d_->freeMenuRec(menu);
    // A window has one bar, so a menu with another id is dropped too. If the old menu had the same
    // id, the call above has already set w->menu to -1.
    if (w->menu >= 0) d_->freeMenuRec(w->menu);
    auto rec = std::make_unique<MenuRec>();
    rec->id = menu;
    rec->window = window;
    rec->bar = new QMenuBar;
    rec->bar->setNativeMenuBar(false);
    // A fixed height keeps the client area exactly the size the program asked for.
    rec->bar->setFixedHeight(rec->bar->sizeHint().height());
    w->win->setMenuBar(rec->bar);
    w->menuBar = rec->bar;
    w->menu = menu;
    d_->menus[menu] = std::move(rec);
    ProgramChange pc(*d_);
    d_->applyClientSize(*w, w->clientSize);
    return true;
}

bool App::createPopupMenu(int menu) {
    d_->freeMenuRec(menu);
    auto rec = std::make_unique<MenuRec>();
    rec->id = menu;
    rec->popup = true;
    rec->root = new QMenu;
    // With the root on the stack from the start, a popup takes items without needing a title
    // first.
    rec->stack.push_back(rec->root);
    d_->menus[menu] = std::move(rec);
    return true;
}

void App::freeMenu(int menu) {
    d_->freeMenuRec(menu);
}
bool App::menuExists(int menu) const {
    return d_->menu(menu) != nullptr;
}

void App::addMenuTitle(int menu, const std::string &title) {
    MenuRec *m = d_->menu(menu);
    if (!m) return;
    QMenu *sub = m->popup ? m->root->addMenu(escapeMnemonic(title)) : m->bar->addMenu(escapeMnemonic(title));
    // A new title closes whatever submenus were open. For a bar the stack becomes [sub]; for a
    // popup it becomes [root, sub], so one closeSubMenu returns to the popup's top level.
    m->stack.assign(1, sub);
    if (m->popup) m->stack.insert(m->stack.begin(), m->root);
    if (!m->popup) {
        if (WindowRec *w = d_->win(m->window)) {
            // The height fixed so far was measured without this title, so it is taken anew and the
            // client size restored to match.
            m->bar->setFixedHeight(m->bar->sizeHint().height());
            ProgramChange pc(*d_);
            d_->applyClientSize(*w, w->clientSize);
        }
    }
}

void App::addMenuItem(int menu, int command, const std::string &text) {
    MenuRec *m = d_->menu(menu);
    if (!m || m->stack.empty()) return;
    QAction *a = m->stack.back()->addAction(escapeMnemonic(text));
    a->setProperty(kText, qs(text));
    a->setProperty(kChecked, false);
    m->items.emplace_back(command, a);
    App::Impl *d = d_.get();
    int menuId = menu;
    // The action is also the connection's context object, so the handler disappears together with
    // the action.
    QObject::connect(a, &QAction::triggered, a, [d, a, menuId, command] {
        // Check marks follow the program, not the click.
        if (a->isCheckable()) a->setChecked(a->property(kChecked).toBool());
        // Looked up at click time rather than captured: showPopupMenu can give a popup a different
        // window each time, and the event must name the current one.
        MenuRec *mr = d->menu(menuId);
        if (!mr) return;
        Event e;
        e.kind = EventKind::Menu;
        e.window = mr->window;
        e.id = command;
        d->push(e);
    });
}

void App::addMenuSeparator(int menu) {
    MenuRec *m = d_->menu(menu);
    if (m && !m->stack.empty()) m->stack.back()->addSeparator();
}

void App::openSubMenu(int menu, const std::string &text) {
    MenuRec *m = d_->menu(menu);
    if (!m || m->stack.empty()) return;
    m->stack.push_back(m->stack.back()->addMenu(escapeMnemonic(text)));
}

void App::closeSubMenu(int menu) {
    MenuRec *m = d_->menu(menu);
    // The bottom entry stays, so surplus calls do no harm: [root, a, b] shrinks to [root] after
    // two calls and a third changes nothing.
    if (m && m->stack.size() > 1) m->stack.pop_back();
}

void App::setMenuItemEnabled(int menu, int command, bool enable) {
    if (QAction *a = d_->menuAction(menu, command)) a->setEnabled(enable);
}
bool App::menuItemEnabled(int menu, int command) const {
    QAction *a = d_->menuAction(menu, command);
    return a && a->isEnabled();
}

void App::setMenuItemChecked(int menu, int command, bool checked) {
    QAction *a = d_->menuAction(menu, command);
    if (!a) return;
    // An item becomes checkable with its first call here, even when checked is false.
    a->setProperty(kChecked, checked);
    a->setCheckable(true);
    a->setChecked(checked);
}
bool App::menuItemChecked(int menu, int command) const {
    QAction *a = d_->menuAction(menu, command);
    // Reads the program's value, not isChecked(), which a click flips for a moment.
    return a && a->property(kChecked).toBool();
}

void App::setMenuItemText(int menu, int command, const std::string &text) {
    QAction *a = d_->menuAction(menu, command);
    if (!a) return;
    a->setText(escapeMnemonic(text));
    a->setProperty(kText, qs(text));
}
std::string App::menuItemText(int menu, int command) const {
    QAction *a = d_->menuAction(menu, command);
    return a ? ss(a->property(kText).toString()) : std::string();
}
bool App::menuItemExists(int menu, int command) const {
    return d_->menuAction(menu, command) != nullptr;
}

std::vector<int> App::menuCommands(int menu) const {
    std::vector<int> out;
    if (MenuRec *m = d_->menu(menu))
        for (auto &i : m->items) out.push_back(i.first);
    return out;
}

void App::showPopupMenu(int menu, int window, int x, int y) {
    MenuRec *m = d_->menu(menu);
    WindowRec *w = d_->win(window);
    if (!m || !m->popup || !w) return;
    // Clicks are reported for the window the popup was last shown on.
    m->window = window;
    d_->lastPopup = menu;
    // One negative coordinate is enough to select the mouse position: (-1, 50) opens at the
    // cursor, (10, 50) at that point of the client area.
    QPoint at = (x < 0 || y < 0) ? QCursor::pos() : w->client->mapToGlobal(QPoint(x, y));
    // popup() returns at once; the choice arrives later as a Menu event.
    m->root->popup(at);
}

int App::lastPopupMenu() const {
    return d_->lastPopup;
}

void App::closePopupMenus() {
    for (auto &m : d_->menus)
        if (m.second->popup) m.second->root->hide();
}

// ---- Toolbars ---------------------------------------------------------------------------------

QAction *App::Impl::toolAction(int toolbarId, int command) const {
    ToolBarRec *t = toolbar(toolbarId);
    // Separators are stored under -1, so negative commands are refused; otherwise a lookup of -1
    // would return the first separator.
    if (!t || command < 0) return nullptr;
    for (auto &b : t->buttons)
        if (b.first == command) return b.second;
    return nullptr;
}

bool App::createToolBar(int toolbar, int window) {
    WindowRec *w = d_->win(window);
    if (!w) return false;
    freeToolBar(toolbar);
    auto rec = std::make_unique<ToolBarRec>();
    rec->id = toolbar;
    rec->window = window;
    // The bar is a plain child of the client area, not one of the main window's docked toolbars,
    // so layoutToolBars is called whenever a bar is added, removed or given a button.
    rec->bar = new QToolBar(w->client);
    rec->bar->setMovable(false);
    rec->bar->setFloatable(false);
    rec->bar->setIconSize(QSize(16, 16));
    rec->bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // A child added to a parent that is already visible stays hidden until shown explicitly.
    rec->bar->show();
    d_->toolbars[toolbar] = std::move(rec);
    w->toolbars.push_back(toolbar);
    d_->layoutToolBars(*w);
    return true;
}

void App::freeToolBar(int toolbar) {
    auto it = d_->toolbars.find(toolbar);
    if (it == d_->toolbars.end()) return;
    ToolBarRec &t = *it->second;
    if (WindowRec *w = d_->win(t.window)) {
        // The id leaves the window's list and the record is erased before the new layout, so the
        // remaining bars are arranged without it. After the erase neither t nor it may be used.
        w->toolbars.erase(std::remove(w->toolbars.begin(), w->toolbars.end(), toolbar), w->toolbars.end());
        delete t.bar;
        d_->toolbars.erase(it);
        d_->layoutToolBars(*w);
        return;
    }
    // The window is no longer known, so only the record is dropped; the bar was a child of that
    // window's client area and is not touched here.
    d_->toolbars.erase(it);
}

bool App::toolBarExists(int toolbar) const {
    return d_->toolbar(toolbar) != nullptr;
}

void App::addToolBarButton(int toolbar, int command, int image, const std::string &toolTip, unsigned flags) {
    ToolBarRec *t = d_->toolbar(toolbar);
    if (!t) return;
    QAction *a = t->bar->addAction(d_->icon(image), QString());
    a->setToolTip(qs(toolTip));
    a->setCheckable(flags & kButtonToggle);
    t->buttons.emplace_back(command, a);
    App::Impl *d = d_.get();
    // A toolbar stays with the window it was created for, so the id can be captured, unlike a
    // popup menu's. A toggle button also keeps the state the click gave it.
    int window = t->window;
    QObject::connect(a, &QAction::triggered, a, [d, window, command] {
        Event e;
        e.kind = EventKind::Menu;
        e.window = window;
        e.id = command;
        d->push(e);
    });
    if (WindowRec *w = d_->win(t->window)) d_->layoutToolBars(*w);
}

void App::addToolBarSeparator(int toolbar) {
    ToolBarRec *t = d_->toolbar(toolbar);
    if (!t) return;
    // The -1 entry keeps the separator's place in toolBarCommands: button 5, separator, button 7
    // gives 5, -1, 7.
    t->buttons.emplace_back(-1, t->bar->addSeparator());
}

void App::setToolBarButtonEnabled(int toolbar, int command, bool enable) {
    if (QAction *a = d_->toolAction(toolbar, command)) a->setEnabled(enable);
}
bool App::toolBarButtonEnabled(int toolbar, int command) const {
    QAction *a = d_->toolAction(toolbar, command);
    return a && a->isEnabled();
}
void App::setToolBarButtonState(int toolbar, int command, bool pressed) {
    QAction *a = d_->toolAction(toolbar, command);
    if (!a) return;
    // A button created without the toggle flag becomes a toggle button here.
    a->setCheckable(true);
    a->setChecked(pressed);
}
bool App::toolBarButtonState(int toolbar, int command) const {
    QAction *a = d_->toolAction(toolbar, command);
    return a && a->isChecked();
}
void App::setToolBarToolTip(int toolbar, int command, const std::string &text) {
    if (QAction *a = d_->toolAction(toolbar, command)) a->setToolTip(qs(text));
}
std::string App::toolBarToolTip(int toolbar, int command) const {
    QAction *a = d_->toolAction(toolbar, command);
    return a ? ss(a->toolTip()) : std::string();
}
std::vector<int> App::toolBarCommands(int toolbar) const {
    std::vector<int> out;
    if (ToolBarRec *t = d_->toolbar(toolbar))
        for (auto &b : t->buttons) out.push_back(b.first);
    return out;
}
int App::toolBarHeight(int toolbar) const {
    ToolBarRec *t = d_->toolbar(toolbar);
    return t ? t->bar->height() : 0;
}

// ---- Keyboard shortcuts -----------------------------------------------------------------------

void App::addShortcut(int window, const std::string &key, int command) {
    WindowRec *w = d_->win(window);
    if (!w) return;
    // Replaces an earlier binding of the same key text. Two live shortcuts with one key sequence
    // would be ambiguous to Qt, and neither would emit activated.
    removeShortcut(window, key);
    QKeySequence seq = QKeySequence::fromString(qs(key), QKeySequence::PortableText);
    // Key text that yields no sequence adds nothing.
    if (seq.isEmpty()) return;
    auto *sc = new QShortcut(seq, w->win);
    sc->setContext(Qt::WindowShortcut);
    App::Impl *d = d_.get();
    // Sends the same kind of event as a menu item or toolbar button, so one command can be reached
    // all three ways.
    QObject::connect(sc, &QShortcut::activated, sc, [d, window, command] {
        Event e;
        e.kind = EventKind::Menu;
        e.window = window;
        e.id = command;
        d->push(e);
    });
    w->shortcuts[key] = {sc, command};
}

void App::removeShortcut(int window, const std::string &key) {
    WindowRec *w = d_->win(window);
    if (!w) return;
    auto it = w->shortcuts.find(key);
    if (it == w->shortcuts.end()) return;
    delete it->second.first;
    w->shortcuts.erase(it);
}

// ---- Tray icons -------------------------------------------------------------------------------

bool App::addTrayIcon(int tray, int window, int image, const std::string &toolTip) {
    removeTrayIcon(tray);
    auto rec = std::make_unique<TrayRec>();
    rec->id = tray;
    rec->window = window;
    rec->image = image;
    rec->toolTip = toolTip;
    // Without a system tray the record is still stored and true returned, with no icon behind it.
    // Tooltip and image can then be set and read as usual, which is why the other functions test
    // icon before using it.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        rec->icon = new QSystemTrayIcon(d_->icon(image));
        rec->icon->setToolTip(qs(toolTip));
        App::Impl *d = d_.get();
        QObject::connect(rec->icon, &QSystemTrayIcon::activated, rec->icon,
                         [d, tray, window](QSystemTrayIcon::ActivationReason reason) {
                             // Other activations, such as a middle click or a context request, are
                             // not reported.
                             if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
                                 return;
                             Event e;
                             e.kind = EventKind::TrayClick;
                             e.window = window;
                             e.id = tray;
                             d->push(e);
                         });
        rec->icon->show();
    }
    d_->trays[tray] = std::move(rec);
    return true;
}

void App::removeTrayIcon(int tray) {
    auto it = d_->trays.find(tray);
    if (it == d_->trays.end()) return;
    if (it->second->icon) {
        it->second->icon->hide();
        delete it->second->icon;
    }
    d_->trays.erase(it);
}

bool App::trayIconExists(int tray) const {
    return d_->trays.count(tray) != 0;
}

void App::setTrayToolTip(int tray, const std::string &text) {
    auto it = d_->trays.find(tray);
    if (it == d_->trays.end()) return;
    // The record is the source for trayToolTip, so the text reads back even when there is no icon.
    it->second->toolTip = text;
    if (it->second->icon) it->second->icon->setToolTip(qs(text));
}
std::string App::trayToolTip(int tray) const {
    auto it = d_->trays.find(tray);
    return it == d_->trays.end() ? std::string() : it->second->toolTip;
}
void App::setTrayImage(int tray, int image) {
    auto it = d_->trays.find(tray);
    if (it == d_->trays.end()) return;
    it->second->image = image;
    if (it->second->icon) it->second->icon->setIcon(d_->icon(image));
}
int App::trayImage(int tray) const {
    auto it = d_->trays.find(tray);
    return it == d_->trays.end() ? kNoImage : it->second->image;
}
bool App::trayAreaAvailable() const {
    // A negative trayArea asks the system; 0 and 1 are fixed answers set by assumeTrayArea.
    return d_->trayArea < 0 ? QSystemTrayIcon::isSystemTrayAvailable() : d_->trayArea == 1;
}
void App::assumeTrayArea(std::optional<bool> present) {
    // An empty optional returns to asking the system.
    d_->trayArea = present ? (*present ? 1 : 0) : -1;
}

bool App::trayShownOnDesktop(int tray) const {
    auto it = d_->trays.find(tray);
    // Unlike trayIconExists, this needs a real icon that is visible, not just a record.
    return it != d_->trays.end() && it->second->icon && it->second->icon->isVisible();
}

}  // namespace gui
