// Synthesised user actions: what a user's click or key would do, through the widgets' own paths
// wherever Qt offers one.
#include "internal.h"
#include "list_view.h"

namespace gui {

// The reachability test comes first in every gadget action here. The record from gad() is then
// used without a null check, so that order has to stay.
bool App::clickGadget(int gadget) {
    if (!d_->userCanReach(gadget)) return false;
    GadgetRec *g = d_->gad(gadget);
    switch (g->kind) {
        case GadgetKind::Button:
        case GadgetKind::ImageButton:
        case GadgetKind::Option:
        case GadgetKind::CheckBox:
            static_cast<QAbstractButton *>(g->w)->click();  // toggles and emits clicked()
            return true;
        case GadgetKind::Canvas:
        case GadgetKind::Image:
            // These kinds have no click() to call, so the event is pushed directly, without a
            // position; clickCanvas() is the variant that carries x and y.
            d_->pushGadget(*g, GadgetEvent::Click);
            return true;
        default:
            return false;
    }
}

bool App::clickCanvas(int gadget, int x, int y) {
    if (!d_->userCanReach(gadget)) return false;
    GadgetRec *g = d_->gad(gadget);
    if (g->kind != GadgetKind::Canvas && g->kind != GadgetKind::Image) return false;
    // The -1 fills the argument that carries the item number in the list and tree actions; a
    // canvas has no items.
    d_->pushGadget(*g, GadgetEvent::Click, -1, x, y);
    return true;
}

bool App::chooseItem(int gadget, int item) {
    if (!d_->userCanReach(gadget)) return false;
    GadgetRec *g = d_->gad(gadget);
    if (g->kind == GadgetKind::ComboBox) {
        auto *cb = static_cast<QComboBox *>(g->w);
        // Qt takes -1 as "no current entry", so without the lower bound an item of -1 would clear
        // the choice instead of being refused.
        if (item < 0 || item >= cb->count()) return false;
        {
            // The braces matter: pc covers only the index change and is gone before Change is
            // pushed by hand. That push happens even when the item was already current.
            ProgramChange pc(*d_);
            cb->setCurrentIndex(item);
        }
        d_->pushGadget(*g, GadgetEvent::Change, item);
        return true;
    }
    if (ListViewWidget *v = Impl::listView(*g)) {
        if (!v->listModel()->valid(item)) return false;
        // The view's own current-row signal reports the selection (ItemSelected).
        v->selectionModel()->setCurrentIndex(v->listModel()->index(item, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // The selection moves first, so the clicked row is already current when Click is pushed.
        d_->pushGadget(*g, GadgetEvent::Click, item);
        return true;
    }
    if (g->kind != GadgetKind::Tree) return false;
    auto *tw = static_cast<QTreeWidget *>(g->w);
    QTreeWidgetItem *it = d_->itemAt(*g, item);
    if (!it) return false;
    // The view's own current-item signal reports the selection (ItemSelected).
    tw->setCurrentItem(it);
    it->setSelected(true);
    // If the item was current before, Qt emits no current-item change, and this Click is then the
    // only sure report.
    d_->pushGadget(*g, GadgetEvent::Click, item);
    return true;
}

// Selects the row as chooseItem() does but pushes DoubleClick alone, with no Click before it.
// Combo boxes are refused.
bool App::doubleClickItem(int gadget, int item) {
    if (!d_->userCanReach(gadget)) return false;
    GadgetRec *g = d_->gad(gadget);
    if (ListViewWidget *v = Impl::listView(*g)) {
        if (!v->listModel()->valid(item)) return false;
        v->selectionModel()->setCurrentIndex(v->listModel()->index(item, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        d_->pushGadget(*g, GadgetEvent::DoubleClick, item);
        return true;
    }
    if (g->kind != GadgetKind::Tree) return false;
    QTreeWidgetItem *it = d_->itemAt(*g, item);
    if (!it) return false;
    static_cast<QTreeWidget *>(g->w)->setCurrentItem(it);
    it->setSelected(true);
    d_->pushGadget(*g, GadgetEvent::DoubleClick, item);
    return true;
}

bool App::rightClickItem(int gadget, int item) {
    if (!d_->userCanReach(gadget)) return false;
    GadgetRec *g = d_->gad(gadget);
    if (g->kind != GadgetKind::ListView && g->kind != GadgetKind::Tree) return false;
    // Only the upper bound is tested: with 3 items, 2 and -1 pass and 3 is refused. A negative
    // item goes into the event unchanged, and the selection is not touched.
    if (item >= 0 && item >= countItems(gadget)) return false;
    d_->pushGadget(*g, GadgetEvent::RightClick, item);
    return true;
}

bool App::clickItemCheckBox(int gadget, int item) {
    if (!d_->userCanReach(gadget)) return false;
    GadgetRec *g = d_->gad(gadget);
    if (g->kind != GadgetKind::ListView && g->kind != GadgetKind::Tree) return false;
    bool boxes =
        g->kind == GadgetKind::ListView ? (g->flags & kListCheckBoxes) : (g->flags & kTreeCheckBoxes);
    // As the list control does it: the click advances the row's state image; a row without a box
    // would get one (and the rule refuses that).
    if (ListModel *m = Impl::listModel(*g)) {
        if (!boxes || !m->valid(item)) return false;
        // Checked turns to Unchecked, and every other state turns to Checked. No event is pushed
        // from here, nor in the tree branch below.
        m->changeCheck(item, m->check(item) == Check::Checked ? Check::Unchecked : Check::Checked, true);
        return true;
    }
    // A null from itemAt() stays null through the cast, so testing row afterwards is enough.
    auto *row = static_cast<RowItem *>(d_->itemAt(*g, item));
    if (!boxes || !row) return false;
    Check next = row->check() == Check::Checked ? Check::Unchecked : Check::Checked;
    row->setData(0, Qt::CheckStateRole, variantOf(next));
    return true;
}

// Replaces the whole content rather than adding to it; read-only text widgets and non-editable
// combo boxes are refused unchanged.
bool App::typeText(int gadget, const std::string &text) {
    if (!d_->userCanReach(gadget)) return false;
    GadgetRec *g = d_->gad(gadget);
    QString t = qs(text);
    switch (g->kind) {
        case GadgetKind::StringField:
            // One gadget kind has two possible widgets. A null from qobject_cast selects the
            // multi-line branch, whose static_cast relies on there being no third class.
            if (auto *le = qobject_cast<QLineEdit *>(g->w)) {
                if (le->isReadOnly()) return false;
                le->selectAll();
                le->insert(t);  // the validator applies; textEdited() reports the change
                return true;
            } else {
                auto *pe = static_cast<QPlainTextEdit *>(g->w);
                if (pe->isReadOnly()) return false;
                // Unlike the select-and-insert used for the other text widgets, setPlainText()
                // also resets the undo history.
                pe->setPlainText(t);
                return true;
            }
        case GadgetKind::Editor: {
            auto *te = static_cast<QTextEdit *>(g->w);
            if (te->isReadOnly()) return false;
            // The insert replaces the selection, so the old text goes; without this line the new
            // text would land at the cursor.
            te->selectAll();
            te->insertPlainText(t);
            return true;
        }
        case GadgetKind::ComboBox: {
            auto *cb = static_cast<QComboBox *>(g->w);
            if (!cb->isEditable()) return false;
            cb->lineEdit()->selectAll();
            cb->lineEdit()->insert(t);
            // Typing need not pick a list entry, so the index sent may be the earlier one or -1
            // and does not identify the typed text.
            d_->pushGadget(*g, GadgetEvent::Change, cb->currentIndex());
            return true;
        }
        case GadgetKind::DateField: {
            // A date typed in the field's format; the time of day stays, and the field keeps the
            // date within its range as it does for the keyboard.
            auto *de = static_cast<QDateTimeEdit *>(g->w);
            const QDate date = QDate::fromString(t.trimmed(), de->displayFormat());
            if (!date.isValid()) return false;
            // A UTC value has no daylight-saving gaps, so the time of day that is kept exists on
            // every date.
            de->setDateTime(QDateTime(date, de->time(), Qt::UTC));
            return true;
        }
        case GadgetKind::Spin: {
            auto *sb = static_cast<QSpinBox *>(g->w);
            bool ok = false;
            // " 12 " gives 12, while "12px", empty text or a number too large for an int fails and
            // leaves the field alone.
            int v = t.trimmed().toInt(&ok);
            if (!ok) return false;
            sb->setValue(v);  // valueChanged() reports the change
            return true;
        }
        default:
            return false;
    }
}

// Qt clamps the value to the widget's range, and the result is still true: 250 on a 0 to 100
// slider moves it to 100. A value equal to the present one emits no valueChanged().
bool App::moveTo(int gadget, int value) {
    if (!d_->userCanReach(gadget)) return false;
    GadgetRec *g = d_->gad(gadget);
    switch (g->kind) {
        case GadgetKind::Spin:
            static_cast<QSpinBox *>(g->w)->setValue(value);
            return true;
        case GadgetKind::TrackBar:
        case GadgetKind::ScrollBar:
            static_cast<QAbstractSlider *>(g->w)->setValue(value);
            return true;
        case GadgetKind::DateField:
            // Unlike a typed date, this sets the time of day as well.
            static_cast<QDateTimeEdit *>(g->w)->setDateTime(dateTimeOfValue(value));
            return true;
        default:
            return false;
    }
}

bool App::chooseMenuItem(int menu, int command) {
    MenuRec *m = d_->menu(menu);
    QAction *a = d_->menuAction(menu, command);
    if (!m || !a || !a->isEnabled()) return false;
    // A popup menu skips the window test; only a menu that belongs to a window needs that window
    // to be reachable.
    if (!m->popup && !d_->userCanReachWindow(m->window)) return false;
    // Every menu on the way must be enabled too.
    for (QObject *p = a->parent(); p; p = p->parent()) {
        if (auto *sub = qobject_cast<QMenu *>(p); sub && sub->menuAction() && !sub->menuAction()->isEnabled())
            return false;
    }
    a->trigger();
    // trigger() does not close an open menu, so the popup is hidden here as it would be after a
    // real choice.
    if (m->popup) m->root->hide();
    return true;
}

bool App::clickToolBarButton(int toolbar, int command) {
    ToolBarRec *t = d_->toolbar(toolbar);
    QAction *a = d_->toolAction(toolbar, command);
    if (!t || !a || !a->isEnabled() || !a->isVisible() || !d_->userCanReachWindow(t->window)) return false;
    a->trigger();
    return true;
}

bool App::pressShortcut(int window, const std::string &key) {
    WindowRec *w = d_->win(window);
    if (!w || !d_->userCanReachWindow(window)) return false;
    // The key must be spelled exactly as it is stored in the map; nothing is normalised here.
    auto it = w->shortcuts.find(key);
    if (it == w->shortcuts.end() || !it->second.first->isEnabled()) return false;
    // Emitting the signal directly bypasses Qt's key delivery, which would ignore a disabled
    // shortcut; hence the test above.
    Q_EMIT it->second.first->activated();
    return true;
}

// True means the close was requested, not that the window has gone.
bool App::requestClose(int window) {
    WindowRec *w = d_->win(window);
    if (!w || !w->win->isVisible() || (w->flags & kWinNoClose)) return false;
    w->win->close();  // KWindow::closeEvent reports it and keeps the window
    return true;
}

bool App::rightClickWindow(int window, int x, int y) {
    if (!d_->userCanReachWindow(window)) return false;
    WindowRec *w = d_->win(window);
    Event e;
    e.kind = EventKind::RightClick;
    e.window = window;
    e.x = x;
    e.y = y;
    QWidget *under = w->client->childAt(x, y);
    // childAt() can return a widget nested inside a gadget, so gadgetOf() maps it to an id. Bare
    // client area gives -1.
    e.id = under ? d_->gadgetOf(under) : -1;
    d_->push(e);
    return true;
}

bool App::clickTrayIcon(int tray) {
    auto it = d_->trays.find(tray);
    if (it == d_->trays.end()) return false;
    Event e;
    e.kind = EventKind::TrayClick;
    // The event names both: window is the one stored with the icon, id is the icon itself.
    e.window = it->second->window;
    e.id = tray;
    d_->push(e);
    return true;
}

}  // namespace gui
