// Start of Qt, the event queue and the windows.
#include <algorithm>

#include "common/date.h"
#include "internal.h"

namespace gui {

namespace {
// Windows, gadgets, menus and toolbars are kept as records under the program's own numbers, and
// Qt's window events are turned into Event values in one queue, which waitEvent empties one at a
// time. A window's drawings live in an image, its surface, which paintEvent copies to the screen.
// The App constructor starts Qt where needed and sets this pointer and theImpl together; the
// destructor clears both, so free functions can test them for null.
App *theApp = nullptr;
App::Impl *theImpl = nullptr;

// Qt wants argc/argv for the whole life of the application; the program takes no arguments.
int qtArgc = 1;
// Holds the characters qtArgv[0] points to. QApplication keeps references to argc and argv, so
// this storage is static and must not change while Qt runs.
std::string qtArg0;
char *qtArgv[] = {nullptr, nullptr};
}  // namespace

// Without an App the answer is an empty static identity, so callers need no null test. With one,
// the reference points into that App and ends with it.
const AppIdentity &appIdentity() {
    static const AppIdentity none;
    return theApp ? theApp->identity() : none;
}

// ---- Small conversions ------------------------------------------------------------------------

QString qs(const std::string &s) {
    // The size is passed explicitly, so the text need not end at the first zero byte.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
std::string ss(const QString &s) {
    QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}
QColor qc(Rgb c) {
    return QColor(c.r, c.g, c.b);
}
Rgb rgbOf(const QColor &c) {
    return Rgb(c.red(), c.green(), c.blue());
}
// Qt reads a single "&" in a label as the mark of a shortcut letter; "A & B" becomes "A && B" and
// shows as "A & B".
QString escapeMnemonic(const std::string &s) {
    return qs(s).replace(QLatin1Char('&'), QLatin1String("&&"));
}

// Turns a mask such as "%dd.%mm.%yyyy" into Qt's "dd.MM.yyyy". The first matching token wins, so
// "%yyyy" has to stand before "%yy" in the table. In Qt "MM" is the month and "mm" the minute,
// hence the crossing of %mm and %ii.
QString qtDateFormat(const std::string &mask) {
    static const std::pair<const char *, const char *> tokens[] = {
        {"%yyyy", "yyyy"}, {"%yy", "yy"}, {"%mm", "MM"}, {"%dd", "dd"},
        {"%hh", "HH"},     {"%ii", "mm"}, {"%ss", "ss"},
    };
    QString out;
    for (size_t i = 0; i < mask.size();) {
        bool hit = false;
        for (const auto &t : tokens) {
            // compare() shortens its range at the end of the mask, so a cut-off token like "%y"
            // simply fails to match and is copied as text.
            size_t n = std::char_traits<char>::length(t.first);
            if (mask.compare(i, n, t.first) == 0) {
                out += QLatin1String(t.second);
                i += n;
                hit = true;
                break;
            }
        }
        if (hit) continue;
        // Anything else is literal text of the display format.
        char c = mask[i++];
        // Qt takes bare letters such as d or M for date fields, so a literal letter is put in
        // single quotes; digits and punctuation go through as they are.
        if (std::isalpha(static_cast<unsigned char>(c)))
            out += QString(QLatin1Char('\'')) + QLatin1Char(c) + QLatin1Char('\'');
        else
            out += QLatin1Char(c);
    }
    return out;
}

// The fields are placed in UTC, which has no daylight saving gaps. In local time, an hour skipped
// by the clock change would not survive the way to Qt and back.
QDateTime dateTimeOfValue(int32_t value) {
    common::DateFields f = common::fromDateValue(value);
    return QDateTime(QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second), Qt::UTC);
}

// Reverse of dateTimeOfValue: takes the date and time fields as dt shows them, without converting
// between time zones.
int32_t valueOfDateTime(const QDateTime &dt) {
    common::DateFields f;
    f.year = dt.date().year();
    f.month = dt.date().month();
    f.day = dt.date().day();
    f.hour = dt.time().hour();
    f.minute = dt.time().minute();
    f.second = dt.time().second();
    return common::toDateValue(f);
}

// Font names other than the four tested below go to Qt unchanged. The comparison ignores case and
// surrounding blanks, and a requested family that is installed is kept.
QFont makeQFont(const Font &f) {
    QString name = qs(f.name).trimmed();
    QString lower = name.toLower();
    bool heavy = false;
    // The program asks for the Windows core fonts; the metric-compatible Liberation fonts stand
    // in for them where they are not installed. "Arial Black" has no Liberation twin: the
    // heaviest Liberation Sans weight (bold) takes its place.
    if (lower == QLatin1String("arial black")) {
        if (!QFontDatabase::hasFamily(name)) name = QStringLiteral("Liberation Sans");
        heavy = true;
    } else if (lower == QLatin1String("arial") && !QFontDatabase::hasFamily(name)) {
        name = QStringLiteral("Liberation Sans");
    } else if (lower == QLatin1String("times new roman") && !QFontDatabase::hasFamily(name)) {
        name = QStringLiteral("Liberation Serif");
    } else if (lower == QLatin1String("courier new") && !QFontDatabase::hasFamily(name)) {
        name = QStringLiteral("Liberation Mono");
    }
    QFont q(name);
    // Pixels rather than points keep the size independent of the device's resolution: size 9 gives
    // 12, size 8 gives 10.67 and rounds to 11, size 60 gives 80. The lower bound of 1 is there
    // because Qt rejects pixel sizes of 0 or less.
    q.setPixelSize(std::max(1, int(f.size * 96.0 / 72.0 + 0.5)));
    // "Arial Black" overrides the bold flag, so it stays heavy even when bold is false.
    q.setWeight(heavy ? QFont::Black : (f.bold ? QFont::Bold : QFont::Normal));
    q.setItalic(f.italic);
    q.setUnderline(f.underline);
    q.setStyleStrategy(QFont::PreferDefault);
    return q;
}

// A missing value means the row has no check box at all, which differs from an unchecked one. Any
// state other than Qt::Checked, a partial check included, counts as Unchecked.
Check checkOf(const QVariant &v) {
    if (!v.isValid() || v.isNull()) return Check::None;
    return v.toInt() == Qt::Checked ? Check::Checked : Check::Unchecked;
}

// Reverse of checkOf; None becomes an invalid QVariant, which checkOf reads as a row without a
// check box.
QVariant variantOf(Check c) {
    switch (c) {
        case Check::None:
            return QVariant();
        case Check::Unchecked:
            return QVariant(int(Qt::Unchecked));
        case Check::Checked:
            return QVariant(int(Qt::Checked));
    }
    return QVariant();
}

// ---- Impl lookups ---------------------------------------------------------------------------

WindowRec *App::Impl::win(int id) const {
    // The record stays owned by the map. The pointer is good until destroyWindow removes the
    // window, so look it up again after anything that may close windows.
    auto it = windows.find(id);
    return it == windows.end() ? nullptr : it->second.get();
}
GadgetRec *App::Impl::gad(int id) const {
    auto it = gadgets.find(id);
    return it == gadgets.end() ? nullptr : it->second.get();
}
GadgetRec *App::Impl::gad(int id, GadgetKind kind) const {
    // A number that belongs to a gadget of another kind gives nullptr too, so callers can use the
    // kind-specific part of the record without a further test.
    GadgetRec *g = gad(id);
    return g && g->kind == kind ? g : nullptr;
}
MenuRec *App::Impl::menu(int id) const {
    auto it = menus.find(id);
    return it == menus.end() ? nullptr : it->second.get();
}
ToolBarRec *App::Impl::toolbar(int id) const {
    auto it = toolbars.find(id);
    return it == toolbars.end() ? nullptr : it->second.get();
}

// Numbers from 0 up are the program's images. Negative ones are standard images, made by
// standardImage at first use and then kept in stdImages; a number it does not know gives nullptr
// and is not stored.
const QImage *App::Impl::image(int id) {
    if (id >= 0) {
        auto it = images.find(id);
        return it == images.end() ? nullptr : &it->second;
    }
    auto it = stdImages.find(id);
    if (it != stdImages.end()) return &it->second;
    QImage img = standardImage(id);
    if (img.isNull()) return nullptr;
    return &stdImages.emplace(id, img).first->second;
}

QIcon App::Impl::icon(int id) {
    const QImage *img = image(id);
    return img ? QIcon(QPixmap::fromImage(*img)) : QIcon();
}

// Walks up from the object to the first one carrying the guiGadget property, so an inner widget of
// a compound gadget leads to the gadget's number. The search stops at the enclosing window, so it
// does not run on into a parent window; -1 means no gadget was found.
int App::Impl::gadgetOf(QObject *o) const {
    for (; o; o = o->parent()) {
        QVariant v = o->property("guiGadget");
        if (v.isValid()) return v.toInt();
        if (o->isWidgetType() && static_cast<QWidget *>(o)->isWindow()) break;
    }
    return -1;
}

bool App::Impl::userCanReachWindow(int window) const {
    WindowRec *w = win(window);
    return w && w->win->isVisible() && w->win->isEnabled();
}

bool App::Impl::userCanReach(int gadget) const {
    GadgetRec *g = gad(gadget);
    if (!g || !userCanReachWindow(g->window)) return false;
    // isVisibleTo the client area also notices a hidden container between the gadget and the
    // window. The window record is known to exist here, as userCanReachWindow has just found it.
    return g->w->isEnabled() && g->w->isVisibleTo(win(g->window)->client);
}

void App::Impl::pushGadget(const GadgetRec &g, GadgetEvent type, int item, int x, int y) {
    Event e;
    e.kind = EventKind::Gadget;
    e.window = g.window;
    e.id = g.id;
    e.type = type;
    e.item = item;
    e.x = x;
    e.y = y;
    push(e);
}

// ---- Window widgets -------------------------------------------------------------------------

void ClientWidget::paintEvent(QPaintEvent *e) {
    // The record can be missing: openWindow builds this widget before storing the record, and
    // destroyWindow drops the record before deleting the widget.
    WindowRec *w = d_.win(window_);
    if (!w) return;
    QPainter p(this);
    // Copies just the exposed part, with the same rectangle in surface and widget coordinates.
    // Drawing calls therefore have to reach the surface to stay on screen.
    p.drawImage(e->rect(), w->surface, e->rect());
}

void ClientWidget::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    if (WindowRec *w = d_.win(window_)) d_.clientResized(*w, e->size());
}

// The position is in client area pixels; id keeps its default of -1.
void ClientWidget::contextMenuEvent(QContextMenuEvent *e) {
    Event ev;
    ev.kind = EventKind::RightClick;
    ev.window = window_;
    ev.x = e->pos().x();
    ev.y = e->pos().y();
    d_.push(ev);
}

// The window stays open after this until the program calls closeWindow or hides it with
// showWindow.
void KWindow::closeEvent(QCloseEvent *e) {
    // The program decides what a close means (hide, question, end): report it only.
    e->ignore();
    Event ev;
    ev.kind = EventKind::CloseWindow;
    ev.window = window_;
    d_.push(ev);
}

void KWindow::showEvent(QShowEvent *e) {
    QMainWindow::showEvent(e);
    // A spontaneous show comes from the window system, for instance when a window is restored.
    // changeEvent reports the restore, so the Repaint is queued here just for shows made by the
    // program.
    if (e->spontaneous()) return;
    d_.activeWindow = window_;
    Event ev;
    ev.kind = EventKind::Repaint;
    ev.window = window_;
    d_.push(ev);
}

void KWindow::changeEvent(QEvent *e) {
    QMainWindow::changeEvent(e);
    // Qt sends ActivationChange on losing the activation as well, hence the test. When the whole
    // program loses it, activeWindow keeps the last window.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
        d_.activeWindow = window_;
    } else if (e->type() == QEvent::WindowStateChange) {
        auto *sc = static_cast<QWindowStateChangeEvent *>(e);
        // True just for the step from minimised to not minimised; minimising or maximising alone
        // queues no Repaint here.
        if ((sc->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized)) {
            Event ev;
            ev.kind = EventKind::Repaint;
            ev.window = window_;
            d_.push(ev);
        }
    }
}

// Gives the window a client area of the wanted size. clientSize is stored before any widget is
// resized, so that clientResized recognises the resulting resize as the program's own and queues
// no SizeWindow for it. The surface must then be adapted here, since clientResized returns early.
void App::Impl::applyClientSize(WindowRec &w, QSize size) {
    size = size.expandedTo(QSize(1, 1));
    w.clientSize = size;
    int menuH = w.menuBar ? w.menuBar->sizeHint().height() : 0;
    // The menu bar lies outside the client area and is added on top: a client area of 400 x 300
    // with a menu bar 22 high needs 400 x 322.
    QSize outer(size.width(), size.height() + menuH);
    if (w.flags & kWinSizeable) {
        // Limits left from an earlier fixed size would stop the resize, so they are lifted first.
        w.win->setMinimumSize(0, 0);
        w.win->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        w.win->resize(outer);
    } else {
        w.win->setFixedSize(outer);
    }
    // Sized directly, because a window not shown yet has not run its layout and the client would
    // keep its old size.
    w.client->resize(size);
    if (w.surface.size() != size) {
        // The old drawing is kept at the top-left corner, new area gets the window colour, and a
        // smaller size cuts off the right and bottom. On a new window the old surface is empty and
        // just the fill remains.
        QImage grown(size, QImage::Format_RGB32);
        grown.fill(w.client->palette().color(QPalette::Window));
        QPainter p(&grown);
        p.drawImage(0, 0, w.surface);
        p.end();
        w.surface = grown;
    }
    layoutToolBars(w);
}

// Stacks the toolbars from the top edge in the order of w.toolbars, each as wide as the client
// area. They are raised so that gadgets at the same place do not cover them.
void App::Impl::layoutToolBars(WindowRec &w) {
    int y = 0;
    for (int id : w.toolbars) {
        ToolBarRec *t = toolbar(id);
        if (!t) continue;
        int h = t->bar->sizeHint().height();
        t->bar->setGeometry(0, y, w.clientSize.width(), h);
        t->bar->raise();
        y += h;
    }
}

void App::Impl::clientResized(WindowRec &w, QSize size) {
    if (size == w.clientSize) return;  // the program's own size, arriving late
    w.clientSize = size;
    // A painter cannot draw on an empty image, so the surface is at least 1 x 1 even if the client
    // area shrinks to nothing.
    QImage grown(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    grown.fill(w.client->palette().color(QPalette::Window));
    QPainter p(&grown);
    p.drawImage(0, 0, w.surface);
    p.end();
    w.surface = grown;
    layoutToolBars(w);
    // SizeWindow is queued ahead of Repaint, so the program can rearrange its gadgets before it
    // redraws. The surface already has the new size by then.
    Event ev;
    ev.window = w.id;
    ev.kind = EventKind::SizeWindow;
    push(ev);
    ev.kind = EventKind::Repaint;
    push(ev);
}

// Removes a window with its gadgets, menus, toolbars and child windows; an unknown number does
// nothing. Records go before the widgets they point to.
void App::Impl::destroyWindow(int id) {
    auto it = windows.find(id);
    if (it == windows.end()) return;
    WindowRec &w = *it->second;
    for (auto g = gadgets.begin(); g != gadgets.end();)
        g = g->second->window == id ? gadgets.erase(g) : std::next(g);
    // Popup menus outlast the window, even if they name it; the App destructor deletes their
    // widgets.
    for (auto m = menus.begin(); m != menus.end();)
        m = (!m->second->popup && m->second->window == id) ? menus.erase(m) : std::next(m);
    for (auto t = toolbars.begin(); t != toolbars.end();)
        t = t->second->window == id ? toolbars.erase(t) : std::next(t);
    // Child windows go with their parent (Qt deletes their widgets with it).
    std::vector<int> children;
    // The numbers are collected first, because the recursive calls erase entries from the map this
    // loop walks through.
    for (auto &c : windows)
        if (c.second->parent == id) children.push_back(c.first);
    for (int c : children) destroyWindow(c);
    // Looked up afresh, since the recursion has changed the map. The record itself has not moved,
    // so w is still good until the erase below.
    it = windows.find(id);
    // The widget pointer is saved because erasing the record ends w. With the record gone, events
    // that Qt delivers during hide and delete find no window and are dropped by the handlers that
    // look it up.
    KWindow *k = w.win;
    windows.erase(it);
    k->hide();
    delete k;
    if (activeWindow == id) activeWindow = -1;
}

// ---- App ------------------------------------------------------------------------------------

App::App() : App(common::systemClock()) {}

// The App stores a pointer to the clock, so the clock must outlive it. An already existing
// QApplication is used as it is; otherwise one is created and owned by Impl.
App::App(common::Clock &clock, AppIdentity identity) : d_(std::make_unique<Impl>()) {
    d_->self = this;
    d_->clock = &clock;
    d_->dialogs = &d_->qtDialogs;
    d_->identity = std::move(identity);
    if (!QApplication::instance()) {
        // Set before QApplication is built, which takes the application name from argv[0]; an
        // empty identity name falls back to "gui".
        qtArg0 = d_->identity.name.empty() ? std::string("gui") : d_->identity.name;
        qtArgv[0] = qtArg0.data();
        d_->qapp = std::make_unique<QApplication>(qtArgc, qtArgv);
    }
    // The window class is the program's name (from the name above); on Wayland the desktop
    // entry is named.
    if (!d_->identity.desktopEntry.empty())
        QGuiApplication::setDesktopFileName(qs(d_->identity.desktopEntry));
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The palette is derived from the style just set, then its two greys are replaced. New
    // surfaces are filled with this window colour.
    QPalette pal = QApplication::style()->standardPalette();
    pal.setColor(QPalette::Window, QColor(240, 240, 240));
    pal.setColor(QPalette::Button, QColor(240, 240, 240));
    QApplication::setPalette(pal);
    QApplication::setFont(makeQFont(Font{"Arial", 8}));
    // Windows are hidden and reopened as the program likes, so Qt must not treat the last one
    // closing as the end of the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // Published last, once Impl is filled and Qt is running. A later App takes the place of an
    // earlier one.
    theApp = this;
    theImpl = d_.get();
}

// Widgets have to be deleted while Impl, and with it the QApplication it may own, still exists.
// Popup menus and tray icons belong to no window, so they are deleted by hand.
App::~App() {
    closeAllWindows();
    for (auto &m : d_->menus)
        if (m.second->popup) delete m.second->root;
    d_->menus.clear();
    for (auto &t : d_->trays) delete t.second->icon;
    d_->trays.clear();
    // If another App has been created meanwhile, the pointers are its own and stay untouched.
    if (theApp == this) {
        theApp = nullptr;
        theImpl = nullptr;
    }
}

App *App::instance() {
    return theApp;
}

const AppIdentity &App::identity() const {
    return d_->identity;
}

App::Impl *currentImpl() {
    return theImpl;
}

// Lets Qt work at least once, even with ms 0 or negative, then returns the oldest queued event and
// leaves the rest for later calls. When the time is up it returns an event of kind None.
Event App::waitEvent(int ms) {
    const uint64_t deadline = d_->clock->nowUs() + uint64_t(std::max(ms, 0)) * 1000;
    for (;;) {
        processEvents();
        if (!d_->queue.empty()) {
            Event e = d_->queue.front();
            d_->queue.pop_front();
            return e;
        }
        uint64_t now = d_->clock->nowUs();
        if (now >= deadline) return Event{};
        // Sleeps at most 1 ms at a time so that Qt input is picked up quickly; with 300
        // microseconds left it sleeps 300. The test above keeps the unsigned difference from
        // wrapping.
        d_->clock->sleepUs(std::min<uint64_t>(1000, deadline - now));
    }
}

void App::processEvents() {
    QCoreApplication::sendPostedEvents();
    // Objects given to deleteLater are normally freed by a running Qt event loop. The program
    // polls instead of calling exec(), so these deletions are asked for explicitly or they would
    // pile up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void App::postEvent(const Event &e) {
    d_->push(e);
}
// Counts what is already queued; Qt input not yet handled by processEvents is not included.
size_t App::pendingEvents() const {
    return d_->queue.size();
}
void App::clearEvents() {
    d_->queue.clear();
}

Dialogs &App::dialogs() {
    return *d_->dialogs;
}
// nullptr switches back to the Qt dialogs. The App keeps the bare pointer, so dlg must live as
// long as it is in use.
void App::setDialogs(Dialogs *dlg) {
    d_->dialogs = dlg ? dlg : &d_->qtDialogs;
}

// ---- Windows ----------------------------------------------------------------------------------

bool App::openWindow(int window, Rect r, const std::string &title, unsigned flags, int parent) {
    // A number already in use is freed first, together with its gadgets and child windows. The
    // parent is looked up after that, so a parent that has just been closed counts as none.
    closeWindow(window);
    WindowRec *par = parent >= 0 ? d_->win(parent) : nullptr;
    Qt::WindowFlags wf = (flags & kWinTool) ? Qt::Tool : Qt::Window;
    // CustomizeWindowHint switches off Qt's default title bar buttons, leaving those added here
    // from the flags.
    wf |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (!(flags & kWinNoClose)) wf |= Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint;
    if (flags & kWinMinimize) wf |= Qt::WindowMinimizeButtonHint;
    if (flags & kWinMaximize) wf |= Qt::WindowMaximizeButtonHint;
    if (flags & kWinStayOnTop) wf |= Qt::WindowStaysOnTopHint;

    auto rec = std::make_unique<WindowRec>();
    rec->id = window;
    rec->flags = flags;
    rec->parent = par ? parent : -1;
    rec->win = new KWindow(*d_, window, par ? par->win : nullptr, wf);
    rec->win->setAttribute(Qt::WA_DeleteOnClose, false);
    rec->win->setWindowTitle(qs(title));
    if (flags & kWinModal) rec->win->setWindowModality(Qt::ApplicationModal);
    rec->client = new ClientWidget(*d_, window);
    rec->client->setProperty("guiWindow", window);
    rec->win->setCentralWidget(rec->client);
    WindowRec &w = *rec;
    // Stored before sizing and showing, because the events these steps raise look the record up by
    // its number. w stays valid: the move hands over the pointer, not the record.
    d_->windows[window] = std::move(rec);
    {
        ProgramChange pc(*d_);
        d_->applyClientSize(w, QSize(r.w, r.h));
        QPoint pos(r.x, r.y);
        QSize outer = w.win->size();
        if (flags & kWinCenteredOnParent && par) {
            QRect pr = par->win->frameGeometry();
            // Puts the middle of the window on the middle of the parent: with the centre at (500,
            // 400) and a size of 400 x 322, the corner is (300, 239). Without a parent, the next
            // branch centres on the screen.
            pos = pr.center() - QPoint(outer.width() / 2, outer.height() / 2);
        } else if (flags & (kWinCentered | kWinCenteredOnParent)) {
            QScreen *s = QGuiApplication::primaryScreen();
            QRect sr = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
            pos = sr.center() - QPoint(outer.width() / 2, outer.height() / 2);
        }
        w.win->move(pos);
        // Showing queues the first Repaint through showEvent; an invisible window gets it when
        // showWindow shows it.
        if (!(flags & kWinInvisible)) w.win->show();
    }
    return true;
}

void App::closeWindow(int window) {
    ProgramChange pc(*d_);
    d_->destroyWindow(window);
}

// Starts again from the first window after each step, since destroying one may take its children
// out of the map as well.
void App::closeAllWindows() {
    ProgramChange pc(*d_);
    while (!d_->windows.empty()) d_->destroyWindow(d_->windows.begin()->first);
}

bool App::windowExists(int window) const {
    return d_->win(window) != nullptr;
}

std::vector<int> App::windows() const {
    std::vector<int> out;
    for (auto &w : d_->windows) out.push_back(w.first);
    return out;
}

void App::setWindowTitle(int window, const std::string &title) {
    if (WindowRec *w = d_->win(window)) w->win->setWindowTitle(qs(title));
}
std::string App::windowTitle(int window) const {
    WindowRec *w = d_->win(window);
    return w ? ss(w->win->windowTitle()) : std::string();
}

void App::showWindow(int window, bool show) {
    WindowRec *w = d_->win(window);
    if (!w) return;
    ProgramChange pc(*d_);
    if (show) {
        // show() alone would leave a minimised window minimised.
        if (w->win->isMinimized()) w->win->showNormal();
        w->win->show();
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) w->win->raise();
    } else {
        w->win->hide();
        if (d_->activeWindow == window) d_->activeWindow = -1;
    }
}
bool App::windowVisible(int window) const {
    WindowRec *w = d_->win(window);
    return w && w->win->isVisible();
}

void App::enableWindow(int window, bool enable) {
    if (WindowRec *w = d_->win(window)) w->win->setEnabled(enable);
}
bool App::windowEnabled(int window) const {
    WindowRec *w = d_->win(window);
    return w && w->win->isEnabled();
}

void App::resizeWindow(int window, Rect r) {
    WindowRec *w = d_->win(window);
    if (!w) return;
    ProgramChange pc(*d_);
    w->win->move(r.x, r.y);
    // A width or height of 0 or less keeps the present one, while the position is applied in any
    // case: {10, 20, 0, 300} on a client area of 400 x 200 gives 400 x 300 at (10, 20).
    QSize size(r.w > 0 ? r.w : w->clientSize.width(), r.h > 0 ? r.h : w->clientSize.height());
    if (size != w->clientSize) d_->applyClientSize(*w, size);
}

// Pairs the window's position with the size of its client area, the same mixture resizeWindow
// takes, so the result can be stored and passed back.
Rect App::windowRect(int window) const {
    WindowRec *w = d_->win(window);
    if (!w) return Rect{};
    QPoint p = w->win->pos();
    return Rect{p.x(), p.y(), w->clientSize.width(), w->clientSize.height()};
}

void App::setWindowIcon(int window, int image) {
    if (WindowRec *w = d_->win(window)) w->win->setWindowIcon(d_->icon(image));
}

void App::setStayOnTop(int window, bool onTop) {
    WindowRec *w = d_->win(window);
    if (!w) return;
    // Qt hides a window when its flags change, so the state is noted here and a visible window is
    // shown again below, which also queues a Repaint.
    bool shown = w->win->isVisible();
    w->win->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (onTop)
        w->flags |= kWinStayOnTop;
    else
        w->flags &= ~unsigned(kWinStayOnTop);
    if (shown) {
        ProgramChange pc(*d_);
        w->win->show();
    }
}

void App::activateWindow(int window) {
    WindowRec *w = d_->win(window);
    if (!w) return;
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) w->win->raise();
    w->win->activateWindow();
    // Noted at once, without waiting for the window system to report the activation.
    d_->activeWindow = window;
}

// A remembered window that has been hidden or closed gives -1.
int App::activeWindow() const {
    WindowRec *w = d_->win(d_->activeWindow);
    return w && w->win->isVisible() ? d_->activeWindow : -1;
}

Rgb App::windowBackground(int window) const {
    WindowRec *w = d_->win(window);
    return rgbOf(w ? w->client->palette().color(QPalette::Window)
                   : QApplication::palette().color(QPalette::Window));
}

// Reads the surface, not the screen, so gadgets lying over the drawing do not show up. An unknown
// window or a point outside gives black.
Rgb App::windowPixel(int window, int x, int y) const {
    WindowRec *w = d_->win(window);
    if (!w || !w->surface.valid(x, y)) return Rgb{};
    return rgbOf(QColor(w->surface.pixel(x, y)));
}

// Renders the whole gadget for one pixel; use gadgetPixels to read an area.
Rgb App::gadgetPixel(int gadget, int x, int y) const {
    std::vector<Rgb> one = gadgetPixels(gadget, Rect{x, y, 1, 1});
    return one.empty() ? Rgb{} : one.front();
}

// The rectangle must lie wholly inside the gadget, otherwise the result is empty. Colours come row
// by row: for {2, 3, 4, 2}, pixel (3, 4) is at index (4 - 3) * 4 + (3 - 2) = 5.
std::vector<Rgb> App::gadgetPixels(int gadget, Rect r) const {
    GadgetRec *g = d_->gad(gadget);
    if (!g || r.w <= 0 || r.h <= 0 || !g->w->rect().contains(QRect(r.x, r.y, r.w, r.h))) return {};
    // Applies a pending layout first, so that inner widgets are in place even if the gadget has
    // not been shown yet.
    if (QLayout *l = g->w->layout()) l->activate();
    QImage shot(g->w->size(), QImage::Format_RGB32);
    shot.fill(g->w->palette().color(QPalette::Window));
    g->w->render(&shot);
    std::vector<Rgb> out;
    out.reserve(size_t(r.w) * size_t(r.h));
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) out.push_back(rgbOf(shot.pixelColor(x, y)));
    return out;
}

// The picture includes the menu bar but not the frame drawn by the window system. The result is
// false for an unknown window or when the file could not be written.
bool App::saveScreenshot(int window, const std::string &pngPath) {
    WindowRec *w = d_->win(window);
    if (!w) return false;
    if (QLayout *l = w->win->layout()) l->activate();
    QImage shot(w->win->size(), QImage::Format_RGB32);
    shot.fill(w->win->palette().color(QPalette::Window));
    w->win->render(&shot);
    return shot.save(qs(pngPath), "PNG");
}

// ---- Fonts ------------------------------------------------------------------------------------

std::string App::resolvedFontFamily(const Font &f) const {
    // Names the family Qt really picks, after the replacement made in makeQFont.
    return ss(QFontInfo(makeQFont(f)).family());
}
bool App::resolvedFontBold(const Font &f) const {
    // Judges the font found, not the one requested; DemiBold and heavier count as bold.
    return QFontInfo(makeQFont(f)).weight() >= QFont::DemiBold;
}

}  // namespace gui

namespace gui {
// Gives nullptr before an App exists as well as for an unknown number. The widget remains owned by
// its window.
QWidget *gadgetWidget(int gadget) {
    GadgetRec *g = theImpl ? theImpl->gad(gadget) : nullptr;
    return g ? g->w : nullptr;
}
QWidget *windowWidget(int window) {
    WindowRec *w = theImpl ? theImpl->win(window) : nullptr;
    return w ? w->win : nullptr;
}
}  // namespace gui
