// Gadgets: creation, common properties, text and state.
#include <algorithm>

#include "internal.h"
#include "list_view.h"

namespace gui {

namespace {

// A tooltip built from a balloon title and text.
QString balloonHtml(const std::string &title, const std::string &text) {
    // Escaping has to come before the newline replacement, otherwise the inserted <br> tags would
    // be escaped too and show up as text. A text of a<b, newline, c becomes a&lt;b<br>c.
    QString body = qs(text).toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
    // The <qt> wrapper makes Qt treat the tooltip as rich text, so the escaped entities are
    // decoded even when there is no title and no line break in the text.
    if (title.empty()) return QLatin1String("<qt>") + body + QLatin1String("</qt>");
    return QLatin1String("<qt><b>") + qs(title).toHtmlEscaped() + QLatin1String("</b><br>") + body +
           QLatin1String("</qt>");
}

// Changes one role in a copy of the widget's palette and sets the copy back, so roles set earlier
// survive and setColor can call this once per role.
void setRole(QWidget *w, QPalette::ColorRole role, const QColor &c) {
    QPalette p = w->palette();
    p.setColor(role, c);
    w->setPalette(p);
}

// A frame as the program's windows know it: an etched border with a title and nothing inside,
// so that drawings on the window surface show through.
class FrameWidget : public QGroupBox {
public:
    explicit FrameWidget(const QString &title) : QGroupBox(title) {}

protected:
    // Replaces the group box painting completely: the style is only asked where title and border
    // go, and no background is filled except the patch behind the title. The etched look comes
    // from two one-pixel rectangles, a dark one and a light one shifted by one pixel.
    void paintEvent(QPaintEvent *) override {
        QStyleOptionGroupBox opt;
        initStyleOption(&opt);
        QPainter p(this);
        QRect label = style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, this);
        QRect frame = style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxFrame, this);
        QColor dark = palette().color(QPalette::Mid), light = palette().color(QPalette::Light);
        // The border runs through the middle of the title, the title slightly indented.
        if (!title().isEmpty()) {
            // A title starts at least 8 pixels from the left edge. The frame's top moves to the
            // title's middle row, so this shift and the setTop below must come before the border
            // rectangle is derived from the frame.
            label.moveLeft(std::max(label.left(), 8));
            frame.setTop(label.center().y());
        }
        // drawRect with a one-pixel pen covers one pixel more than the rectangle's width, and the
        // light copy lies one pixel further on. For a frame 100 pixels wide, the dark line spans 0
        // to 98 and the light one 1 to 99, so both stay inside.
        QRect r = frame.adjusted(0, 0, -2, -2);
        p.setPen(dark);
        p.drawRect(r);
        p.setPen(light);
        p.drawRect(r.translated(1, 1));
        if (!title().isEmpty()) {
            // The patch in window colour interrupts the border behind the title, with 2 pixels to
            // spare on each side. It has to follow both rectangles and precede the text.
            QRect back = label.adjusted(-2, 0, 2, 0);
            p.fillRect(back, palette().color(QPalette::Window));
            p.setPen(palette().color(QPalette::WindowText));
            p.setFont(font());
            p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title());
        }
    }
};

}  // namespace

// ---- Picture widgets ------------------------------------------------------------------------

void PictureWidget::paintEvent(QPaintEvent *) {
    // The record is looked up by id for each event instead of being kept as a pointer, because
    // freeGadget erases the record before it deletes the widget. An event arriving without a
    // record is ignored.
    GadgetRec *g = d_.gad(gadget_);
    if (!g) return;
    QPainter p(this);
    if (g->kind == GadgetKind::Canvas) {
        // A canvas is drawn pixel for pixel from the top left corner, while an image gadget
        // stretches its picture over the whole widget. An image number that yields no picture
        // leaves the widget unpainted.
        p.drawImage(0, 0, g->canvas);
    } else if (const QImage *img = d_.image(g->image)) {
        p.drawImage(rect(), *img);
    }
}

void PictureWidget::mousePressEvent(QMouseEvent *e) {
    GadgetRec *g = d_.gad(gadget_);
    if (!g) return;
    QPoint pos = e->position().toPoint();
    // The position is in the widget's own coordinates. The -1 stands where a combo box reports the
    // index of an item.
    if (e->button() == Qt::LeftButton) d_.pushGadget(*g, GadgetEvent::Click, -1, pos.x(), pos.y());
    if (e->button() == Qt::RightButton) d_.pushGadget(*g, GadgetEvent::RightClick, -1, pos.x(), pos.y());
}

// Qt delivers the second press of a double click here and not to mousePressEvent, so a left double
// click reports one Click and then one DoubleClick.
void PictureWidget::mouseDoubleClickEvent(QMouseEvent *e) {
    GadgetRec *g = d_.gad(gadget_);
    if (!g || e->button() != Qt::LeftButton) return;
    QPoint pos = e->position().toPoint();
    d_.pushGadget(*g, GadgetEvent::DoubleClick, -1, pos.x(), pos.y());
}

// ---- Creation -------------------------------------------------------------------------------

bool App::Impl::place(int window, int gadget, GadgetKind kind, QWidget *w, Rect r, unsigned flags) {
    // From here on w belongs to this method: it either gets the window's client area as its parent
    // or is deleted. Callers must not touch w after a false result.
    WindowRec *wr = win(window);
    if (!wr) {
        delete w;
        return false;
    }
    // An id that is already in use is taken over: the old gadget goes first. Because this follows
    // the window check, a call with an unknown window leaves the existing gadget alone.
    self->freeGadget(gadget);
    auto rec = std::make_unique<GadgetRec>();
    rec->id = gadget;
    rec->window = window;
    rec->kind = kind;
    rec->flags = flags;
    rec->w = w;
    w->setParent(wr->client);
    w->setProperty("guiGadget", gadget);
    // Width and height are raised to at least 1 pixel, so a size of 0 or less still gives a real
    // widget.
    w->setGeometry(r.x, r.y, std::max(r.w, 1), std::max(r.h, 1));
    // This is the rectangle the program asked for. fitCaption starts from it each time and may
    // give the widget another geometry, so the two must be kept apart.
    rec->asked = w->geometry();
    // Keep toolbars above the gadgets.
    w->show();
    // A newly parented child is stacked on top of its siblings, so the toolbars have to be raised
    // again after each new gadget.
    for (int t : wr->toolbars)
        if (ToolBarRec *tb = toolbar(t)) tb->bar->raise();
    // The record must be in the map before the calls below: fitCaptions walks the map, and the
    // context menu handler finds its gadget there by id. After the move rec is empty, hence the
    // access through the map.
    gadgets[gadget] = std::move(rec);
    wireContextMenu(*gadgets[gadget]);
    // The whole window is fitted again, not just the new gadget, because the newcomer may now
    // limit how far its neighbours' captions can grow.
    fitCaptions(window);
    return true;
}

namespace {

// Decides which gadgets fitCaption may widen or shrink. The answer for a label depends on its
// current text, so it is worked out again at each fit.
bool hasCaption(const GadgetRec &g) {
    switch (g.kind) {
        case GadgetKind::Option:
        case GadgetKind::CheckBox:
        case GadgetKind::Button:
            return true;
        case GadgetKind::Text:
            // A label with a border keeps its exact box, and one with line breaks is not treated
            // as a single caption line.
            return !(g.flags & kTextBorder) &&
                   !static_cast<QLabel *>(g.w)->text().contains(QLatin1Char('\n'));
        default:
            return false;
    }
}

// The width a caption needs in a font: its text and, for options and check boxes, the mark, as
// the style lays them out.
int captionWidth(const GadgetRec &g, const QFont &font) {
    // The font is put on the widget before measuring because sizeHint is computed from the
    // widget's own font. The comparison avoids needless font change events.
    if (g.w->font() != font) g.w->setFont(font);
    if (g.kind == GadgetKind::Button) {
        // Not the size hint: that has a minimum width of its own.
        QStyle *st = g.w->style();
        // Button texts hold a literal ampersand as two, but only one is drawn. Measuring the
        // doubled form would make the caption look too wide.
        const QString t =
            static_cast<QAbstractButton *>(g.w)->text().replace(QLatin1String("&&"), QLatin1String("&"));
        // The text's advance plus the style's margin on both sides and 4 pixels. With a text of 60
        // pixels and a margin of 6, this gives 60 + 12 + 4 = 76.
        return QFontMetrics(font).horizontalAdvance(t) +
               2 * st->pixelMetric(QStyle::PM_ButtonMargin, nullptr, g.w) + 4;
    }
    return g.w->sizeHint().width();
}

}  // namespace

// A caption wider than its control: the control takes the width its text needs, as far as the
// frame around it, its window and the next control to its right allow (a centred text grows to
// both sides, a button keeps its place); what still does not fit is drawn in a smaller font.
// Controls whose text fits keep the position and size the program gave them.
void App::Impl::fitCaption(GadgetRec &g) {
    if (!hasCaption(g)) return;
    WindowRec *wr = win(g.window);
    if (!wr) return;
    // The base font is captured on the first fit, before captionWidth puts another font on the
    // widget. Later fits therefore start from the full size again and a shrunken caption can grow
    // back. setFont replaces this base.
    if (!g.hasBaseFont) {
        g.baseFont = g.w->font();
        g.hasBaseFont = true;
    }
    // Working from the asked rectangle rather than the current geometry keeps repeated fits from
    // adding up.
    const QRect a = g.asked;
    QFont font = g.baseFont;
    // The style's size hint of a button keeps a pixel or two beside the text; that much may go.
    const int kSpare = g.kind == GadgetKind::Text ? 0 : 2;
    int need = captionWidth(g, font) - kSpare;
    // This path also undoes an earlier fit: captionWidth has already put the base font back, and
    // the geometry returns to the asked one.
    if (need <= a.width()) {
        if (g.w->geometry() != a) g.w->setGeometry(a);
        return;
    }
    const bool centred = g.kind == GadgetKind::Text && (g.flags & kTextCenter);
    // The starting limits keep 2 pixels free at both window edges. Frames and neighbours below can
    // only narrow them.
    int left = 2, right = std::max(wr->client->width(), wr->clientSize.width()) - 2;
    // A button skips the search for neighbours, since only its font may change.
    if (g.kind != GadgetKind::Button) {
        for (auto &[id, other] : gadgets) {
            // Other gadgets are judged by their asked rectangles, not by their fitted ones, so the
            // result does not depend on the order in which fitCaptions visits the map. Hidden
            // gadgets count as neighbours too.
            if (other->window != g.window || other.get() == &g) continue;
            const QRect o = other->asked;
            if (other->kind == GadgetKind::Frame) {
                // The frame the control stands in.
                if (o.contains(a.topLeft()) && o.right() > a.right() - 1) {
                    // With nested frames min and max let the tightest one win on each side. A
                    // frame that does not enclose the control sets no limit, because the continue
                    // below skips the neighbour test for frames.
                    right = std::min(right, o.right() - 2);
                    left = std::max(left, o.left() + 2);
                }
                continue;
            }
            // Only gadgets that share rows with the control are in its way. The strict comparison
            // ignores an overlap of a single pixel row: for a control with top 10 and height 20,
            // bottom is 29, and a neighbour starting at 29 does not count while one at 28 does.
            const bool besideVertically = o.top() < a.bottom() && o.bottom() > a.top();
            if (!besideVertically) continue;
            // A neighbour counts only if it starts at or beyond the control's right edge; one that
            // already overlaps it sets no limit. A gap is left before it.
            if (o.left() >= a.right()) right = std::min(right, o.left() - 2);
            // The left side matters only for centred text, as all other captions keep their left
            // edge.
            if (centred && o.right() <= a.left()) left = std::max(left, o.right() + 2);
        }
    }
    QRect now = a;
    if (g.kind != GadgetKind::Button) {
        if (centred) {
            // The missing width is split between both sides. Asked 100 to 149 (50 wide) with need
            // 70: l becomes 90 and r 159. If right is 150, r stops there and l moves on to 81, so
            // the full 70 pixels still fit, off centre.
            const int grow = need - a.width();
            int l = std::max(left, a.left() - (grow + 1) / 2);
            int r = std::min(right, l + need - 1);
            l = std::max(left, std::min(l, r - need + 1));
            // The result is never narrower than the asked rectangle on either side, even where the
            // limits lie inside it.
            now = QRect(QPoint(l, a.top()), QPoint(std::max(r, a.right()), a.bottom()));
            if (now.left() > a.left()) now.setLeft(a.left());
        } else {
            // Only the right edge moves. A control at 10 that is 40 wide and needs 60 would end at
            // 69; with a neighbour at 62 the limit is 60, so it gets 51 pixels and the font loops
            // below do the rest.
            now.setRight(std::max(a.right(), std::min(right, a.left() + need - 1)));
        }
    }
    g.w->setGeometry(now);
    // Still too wide: a smaller font, down to 6 points (captionWidth leaves it set).
    if (font.pointSizeF() > 0) {
        // Half-point steps until the caption fits or 6 points are reached, so a 9 point font takes
        // at most six steps. A base font of 6 points or less is not reduced at all.
        for (double pt = font.pointSizeF(); need > now.width() && pt > 6.0;) {
            pt -= 0.5;
            font.setPointSizeF(pt);
            need = captionWidth(g, font) - kSpare;
        }
    } else {
        // A font whose size was given in pixels reports no point size, so it is reduced by whole
        // pixels instead, down to 8.
        for (int px = font.pixelSize(); need > now.width() && px > 8;) {
            font.setPixelSize(--px);
            need = captionWidth(g, font) - kSpare;
        }
    }
}

void App::Impl::fitCaptions(int window) {
    for (auto &[id, g] : gadgets)
        if (g->window == window) fitCaption(*g);
}

void App::Impl::wireContextMenu(GadgetRec &g) {
    switch (g.kind) {
        case GadgetKind::ListView:
        case GadgetKind::Tree:
        case GadgetKind::Canvas:
        case GadgetKind::Image:
            return;  // these report their own right clicks
        default:
            break;
    }
    // A right click on any other gadget is the window's right click (context menus are the
    // program's business); editors and fields lose Qt's built-in menus this way.
    QWidget *target = g.w;
    // The spin box's inner line edit would otherwise open its own menu. With NoContextMenu Qt
    // passes the request on to the parent widget, which is the gadget wired below. The same goes
    // for the line edit of an editable combo box.
    if (auto *sb = qobject_cast<QAbstractSpinBox *>(g.w)) {
        if (QLineEdit *le = sb->findChild<QLineEdit *>()) le->setContextMenuPolicy(Qt::NoContextMenu);
    }
    if (auto *cb = qobject_cast<QComboBox *>(g.w)) {
        if (cb->lineEdit()) cb->lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
    }
    target->setContextMenuPolicy(Qt::CustomContextMenu);
    // The handler captures the id and looks the record up again on each call, so it holds no
    // pointer to a record that may be gone. With the widget as context object the connection ends
    // when the widget is deleted.
    int id = g.id;
    QObject::connect(target, &QWidget::customContextMenuRequested, target, [this, id](const QPoint &pos) {
        GadgetRec *gr = gad(id);
        WindowRec *wr = gr ? win(gr->window) : nullptr;
        if (!gr || !wr) return;
        QWidget *from = gr->w;
        // For scroll areas Qt reports the position in viewport coordinates, which are offset from
        // the widget's own by its frame, so the mapping has to start from the viewport.
        if (auto *area = qobject_cast<QAbstractScrollArea *>(gr->w)) from = area->viewport();
        // The event carries coordinates of the window's client area, unlike the picture widgets'
        // clicks, which are relative to the gadget.
        QPoint p = from->mapTo(wr->client, pos);
        Event e;
        e.kind = EventKind::RightClick;
        e.window = gr->window;
        e.id = id;
        e.x = p.x();
        e.y = p.y();
        push(e);
    });
}

bool App::addFrame(int window, int gadget, Rect r, const std::string &title) {
    auto *w = new FrameWidget(qs(title));
    // After a failed place the widget is already deleted, so lower may only be called on success.
    // It must also follow place, because setting the parent puts the frame on top.
    bool ok = d_->place(window, gadget, GadgetKind::Frame, w, r, 0);
    if (ok) w->lower();  // frames lie behind the gadgets drawn on them
    return ok;
}

bool App::addText(int window, int gadget, Rect r, const std::string &text, unsigned flags) {
    auto *w = new QLabel(qs(text));
    // Without this Qt would guess the format, and a text that looks like markup would be rendered
    // as such.
    w->setTextFormat(Qt::PlainText);
    // Word wrap would change the size hint, from which captionWidth takes the width of a single
    // line.
    w->setWordWrap(false);
    Qt::Alignment a = Qt::AlignTop;
    // If both flags are given, centring wins over right alignment.
    a |= (flags & kTextCenter) ? Qt::AlignHCenter : (flags & kTextRight) ? Qt::AlignRight : Qt::AlignLeft;
    w->setAlignment(a);
    if (flags & kTextBorder) w->setFrameStyle(QFrame::Box | QFrame::Plain);
    return d_->place(window, gadget, GadgetKind::Text, w, r, flags);
}

bool App::addButton(int window, int gadget, Rect r, const std::string &text, unsigned flags) {
    // The escaping keeps an ampersand from turning into a keyboard shortcut; text() turns the
    // doubled ones back.
    auto *w = new QPushButton(escapeMnemonic(text));
    w->setCheckable(flags & kButtonToggle);
    w->setAutoDefault(false);
    if (!d_->place(window, gadget, GadgetKind::Button, w, r, flags)) return false;
    App::Impl *d = d_.get();
    // The clicked signal comes from a click but not from setChecked, so a change made through
    // setState raises no event here and no programChange check is needed. Options and check boxes
    // rely on the same behaviour.
    QObject::connect(w, &QPushButton::clicked, w, [d, gadget] {
        if (GadgetRec *g = d->gad(gadget)) d->pushGadget(*g, GadgetEvent::Click);
    });
    return true;
}

bool App::addImageButton(int window, int gadget, Rect r, int image, unsigned flags) {
    auto *w = new QToolButton;
    w->setCheckable(flags & kButtonToggle);
    w->setIcon(d_->icon(image));
    // The icon is 8 pixels smaller than the button in each direction but at least 8: a 32 by 32
    // button gets a 24 by 24 icon, a 10 by 10 one gets 8 by 8.
    w->setIconSize(QSize(std::max(r.w - 8, 8), std::max(r.h - 8, 8)));
    w->setToolButtonStyle(Qt::ToolButtonIconOnly);
    w->setAutoRaise(false);
    if (!d_->place(window, gadget, GadgetKind::ImageButton, w, r, flags)) return false;
    // The picture number can only be stored now, as place has just created the record.
    d_->gad(gadget)->image = image;
    App::Impl *d = d_.get();
    QObject::connect(w, &QToolButton::clicked, w, [d, gadget] {
        if (GadgetRec *g = d->gad(gadget)) d->pushGadget(*g, GadgetEvent::Click);
    });
    return true;
}

bool App::addOption(int window, int gadget, Rect r, const std::string &text, int group) {
    auto *w = new QRadioButton(escapeMnemonic(text));
    // By default Qt makes all radio buttons with the same parent exclude each other. Here all
    // options of a window share the client widget, so separate groups would clear one another; the
    // button group takes over that job.
    w->setAutoExclusive(false);
    if (!d_->place(window, gadget, GadgetKind::Option, w, r, 0)) return false;
    WindowRec *wr = d_->win(window);
    // A reference to the window's slot for this group, so that a group created below is stored for
    // the next option with the same number.
    QButtonGroup *&bg = wr->optionGroups[group];
    if (!bg) {
        // The client widget owns the group, which therefore lives as long as the window's client
        // area and not just as long as one option.
        bg = new QButtonGroup(wr->client);
        bg->setExclusive(true);
    }
    bg->addButton(w);
    d_->gad(gadget)->group = group;
    App::Impl *d = d_.get();
    QObject::connect(w, &QRadioButton::clicked, w, [d, gadget] {
        if (GadgetRec *g = d->gad(gadget)) d->pushGadget(*g, GadgetEvent::Click);
    });
    return true;
}

bool App::addCheckBox(int window, int gadget, Rect r, const std::string &text) {
    auto *w = new QCheckBox(escapeMnemonic(text));
    if (!d_->place(window, gadget, GadgetKind::CheckBox, w, r, 0)) return false;
    App::Impl *d = d_.get();
    QObject::connect(w, &QCheckBox::clicked, w, [d, gadget] {
        if (GadgetRec *g = d->gad(gadget)) d->pushGadget(*g, GadgetEvent::Click);
    });
    return true;
}

bool App::addComboBox(int window, int gadget, Rect r, unsigned flags) {
    auto *w = new QComboBox;
    w->setEditable(flags & kComboEditable);
    // Pressing Enter in an editable box must not add the typed text to the list, whose items
    // belong to the program.
    w->setInsertPolicy(QComboBox::NoInsert);
    w->setMaxVisibleItems(20);
    if (!d_->place(window, gadget, GadgetKind::ComboBox, w, r, flags)) return false;
    App::Impl *d = d_.get();
    QObject::connect(w, &QComboBox::activated, w, [d, gadget](int index) {
        if (d->programChange) return;
        if (GadgetRec *g = d->gad(gadget)) d->pushGadget(*g, GadgetEvent::Change, index);
    });
    // Only an editable box has a line edit. Typing does not emit activated, so it is reported
    // through a second connection.
    if (w->lineEdit()) {
        QObject::connect(w->lineEdit(), &QLineEdit::textEdited, w, [d, gadget, w](const QString &) {
            if (d->programChange) return;
            if (GadgetRec *g = d->gad(gadget)) d->pushGadget(*g, GadgetEvent::Change, w->currentIndex());
        });
    }
    return true;
}

bool App::addSpin(int window, int gadget, Rect r, int minimum, int maximum) {
    auto *w = new QSpinBox;
    // A maximum below the minimum is raised to it, which leaves a range of one value. The track
    // bar, progress bar and date-free ranges here follow the same rule.
    w->setRange(minimum, std::max(minimum, maximum));
    // Set before the signal is connected, so the starting value raises no Change event.
    w->setValue(minimum);
    // The value changes with each keystroke, so Change events arrive while a number is being typed
    // and not only at the end.
    w->setKeyboardTracking(true);
    if (!d_->place(window, gadget, GadgetKind::Spin, w, r, 0)) return false;
    App::Impl *d = d_.get();
    // Unlike clicked, valueChanged is also emitted when the program itself sets a value or narrows
    // the range. The programChange check drops those, so the program does not get its own changes
    // back as events.
    QObject::connect(w, &QSpinBox::valueChanged, w, [d, gadget](int) {
        if (d->programChange) return;
        if (GadgetRec *g = d->gad(gadget)) d->pushGadget(*g, GadgetEvent::Change);
    });
    return true;
}

bool App::addStringField(int window, int gadget, Rect r, const std::string &text, unsigned flags) {
    App::Impl *d = d_.get();
    // Multi-line fields are a different widget class under the same gadget kind, so setText and
    // text must test the class before casting. The password and numeric flags are looked at only
    // for single-line fields.
    if (flags & kFieldMultiLine) {
        auto *w = new QPlainTextEdit(qs(text));
        w->setReadOnly(flags & kFieldReadOnly);
        if (!d_->place(window, gadget, GadgetKind::StringField, w, r, flags)) return false;
        // textChanged fires for program changes too and needs the check, while the single-line
        // field below uses textEdited, which Qt emits only for edits by the user.
        QObject::connect(w, &QPlainTextEdit::textChanged, w, [d, gadget] {
            if (d->programChange) return;
            if (GadgetRec *g = d->gad(gadget)) d->pushGadget(*g, GadgetEvent::Change);
        });
        return true;
    }
    auto *w = new QLineEdit(qs(text));
    w->setReadOnly(flags & kFieldReadOnly);
    if (flags & kFieldPassword) w->setEchoMode(QLineEdit::Password);
    // The validator restricts what is typed or pasted, not what setText puts in, so neither the
    // initial text nor a later setText is filtered. The pattern also accepts an empty field.
    if (flags & kFieldNumeric)
        w->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), w));
    if (!d_->place(window, gadget, GadgetKind::StringField, w, r, flags)) return false;
    QObject::connect(w, &QLineEdit::textEdited, w, [d, gadget](const QString &) {
        if (d->programChange) return;
        if (GadgetRec *g = d->gad(gadget)) d->pushGadget(*g, GadgetEvent::Change);
    });
    return true;
}

bool App::addTrackBar(int window, int gadget, Rect r, int minimum, int maximum, unsigned flags) {
    auto *w = new QSlider((flags & kBarVertical) ? Qt::Vertical : Qt::Horizontal);
    w->setRange(minimum, std::max(minimum, maximum));
    if (flags & kBarTicks) w->setTickPosition(QSlider::TicksBelow);
    if (!d_->place(window, gadget, GadgetKind::TrackBar, w, r, flags)) return false;
    App::Impl *d = d_.get();
    QObject::connect(w, &QSlider::valueChanged, w, [d, gadget](int) {
        if (d->programChange) return;
        if (GadgetRec *g = d->gad(gadget)) d->pushGadget(*g, GadgetEvent::Change);
    });
    return true;
}

bool App::addProgressBar(int window, int gadget, Rect r, int minimum, int maximum) {
    auto *w = new QProgressBar;
    w->setRange(minimum, std::max(minimum, maximum));
    w->setValue(minimum);
    w->setTextVisible(false);
    return d_->place(window, gadget, GadgetKind::ProgressBar, w, r, 0);
}

bool App::addScrollBar(int window, int gadget, Rect r, int minimum, int maximum, int page, unsigned flags) {
    auto *w = new QScrollBar((flags & kBarVertical) ? Qt::Vertical : Qt::Horizontal);
    if (!d_->place(window, gadget, GadgetKind::ScrollBar, w, r, flags)) return false;
    GadgetRec *g = d_->gad(gadget);
    // The program's maximum is the last position a page may cover, while Qt's is the last position
    // the page may start at. With minimum 0, maximum 100 and page 10, Qt gets 100 - 10 + 1 = 91.
    // The original numbers are kept because Qt's range alone cannot give them back.
    g->scrollMax = maximum;
    g->scrollPage = std::max(page, 1);
    w->setPageStep(g->scrollPage);
    // A page longer than the whole range would put the maximum below the minimum; it is then
    // raised to the minimum and the bar has nothing to scroll.
    w->setRange(minimum, std::max(minimum, maximum - g->scrollPage + 1));
    App::Impl *d = d_.get();
    QObject::connect(w, &QScrollBar::valueChanged, w, [d, gadget](int) {
        if (d->programChange) return;
        if (GadgetRec *gr = d->gad(gadget)) d->pushGadget(*gr, GadgetEvent::Change);
    });
    return true;
}

bool App::addDateField(int window, int gadget, Rect r, const std::string &mask, int32_t value) {
    auto *w = new QDateTimeEdit;
    // With UTC no local time offset or daylight saving change comes between a date value and the
    // date displayed.
    w->setTimeSpec(Qt::UTC);
    w->setDisplayFormat(qtDateFormat(mask.empty() ? "%dd.%mm.%yyyy" : mask));
    w->setCalendarPopup(true);
    // Whole days whose every second a date value holds (14.12.1901 to 18.01.2038): a date
    // beyond them would wrap into the other end, also once a time of day is set on it.
    w->setMinimumDateTime(dateTimeOfValue(kFirstWholeDay));
    w->setMaximumDateTime(dateTimeOfValue(kLastWholeDayEnd));
    // The limits are set first, so Qt holds the starting value within them. The signal is
    // connected later, so no event results.
    w->setDateTime(dateTimeOfValue(value));
    if (!d_->place(window, gadget, GadgetKind::DateField, w, r, 0)) return false;
    d_->gad(gadget)->mask = mask;
    App::Impl *d = d_.get();
    QObject::connect(w, &QDateTimeEdit::dateTimeChanged, w, [d, gadget](const QDateTime &) {
        if (d->programChange) return;
        if (GadgetRec *g = d->gad(gadget)) d->pushGadget(*g, GadgetEvent::Change);
    });
    return true;
}

bool App::addEditor(int window, int gadget, Rect r, unsigned flags) {
    auto *w = new QTextEdit;
    w->setAcceptRichText(true);
    w->setReadOnly(flags & kEditorReadOnly);
    // The document's default font applies to text that has no character format of its own.
    w->document()->setDefaultFont(makeQFont(Font{"Arial", 9}));
    if (!d_->place(window, gadget, GadgetKind::Editor, w, r, flags)) return false;
    App::Impl *d = d_.get();
    QObject::connect(w, &QTextEdit::textChanged, w, [d, gadget] {
        if (d->programChange) return;
        if (GadgetRec *g = d->gad(gadget)) d->pushGadget(*g, GadgetEvent::Change);
    });
    return true;
}

bool App::addCanvas(int window, int gadget, Rect r) {
    // The widget is given the id and looks up its record when it paints, so it can be created
    // before the record exists.
    auto *w = new PictureWidget(*d_, gadget);
    if (!d_->place(window, gadget, GadgetKind::Canvas, w, r, 0)) return false;
    GadgetRec *g = d_->gad(gadget);
    // The canvas has pixels of its own, sized like the widget with at least 1 pixel each way. They
    // must be filled, because a new QImage has undefined contents.
    g->canvas = QImage(std::max(r.w, 1), std::max(r.h, 1), QImage::Format_RGB32);
    g->canvas.fill(Qt::white);
    return true;
}

bool App::addImage(int window, int gadget, Rect r, int image) {
    auto *w = new PictureWidget(*d_, gadget);
    if (!d_->place(window, gadget, GadgetKind::Image, w, r, 0)) return false;
    d_->gad(gadget)->image = image;
    return true;
}

// ---- Common -----------------------------------------------------------------------------------

void App::freeGadget(int gadget) {
    auto it = d_->gadgets.find(gadget);
    // An unknown id is silently ignored, which lets place call this for every new gadget.
    if (it == d_->gadgets.end()) return;
    // The widget pointer is saved first, as erasing destroys the record. The record goes before
    // the widget so that handlers set off by hide or delete no longer find the gadget and push
    // nothing for it.
    QWidget *w = it->second->w;
    d_->gadgets.erase(it);
    // A remembered focus on this id is cleared, or a new gadget created later under the same id
    // would seem to have the focus.
    for (auto &wr : d_->windows)
        if (wr.second->lastFocus == gadget) wr.second->lastFocus = -1;
    // Hiding a widget can move the focus and so make other widgets emit signals; these are not the
    // user's doing.
    ProgramChange pc(*d_);
    w->hide();
    delete w;
}

bool App::gadgetExists(int gadget) const {
    return d_->gad(gadget) != nullptr;
}
GadgetKind App::gadgetKind(int gadget) const {
    GadgetRec *g = d_->gad(gadget);
    return g ? g->kind : GadgetKind::None;
}
int App::gadgetWindow(int gadget) const {
    GadgetRec *g = d_->gad(gadget);
    return g ? g->window : -1;
}

void App::setEnabled(int gadget, bool enable) {
    if (GadgetRec *g = d_->gad(gadget)) g->w->setEnabled(enable);
}
bool App::enabled(int gadget) const {
    GadgetRec *g = d_->gad(gadget);
    return g && g->w->isEnabled();
}

void App::setVisible(int gadget, bool visible) {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return;
    ProgramChange pc(*d_);
    g->w->setVisible(visible);
}
bool App::visible(int gadget) const {
    GadgetRec *g = d_->gad(gadget);
    // isHidden reflects the gadget's own setting. isVisible would also be false while the window
    // itself is not shown.
    return g && !g->w->isHidden();
}

void App::resizeGadget(int gadget, Rect r) {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return;
    QRect old = g->w->geometry();
    // A width or height of 0 or less keeps the asked size, not the current one, so growth added by
    // fitCaption is not mistaken for a request. A caption asked at 40 and widened to 60 goes back
    // to 40 here. The position is always taken from r.
    QRect now(r.x, r.y, r.w > 0 ? r.w : g->asked.width(), r.h > 0 ? r.h : g->asked.height());
    (void)old;
    g->w->setGeometry(now);
    // Must be stored before the fit, which works from the asked rectangles. All captions of the
    // window are fitted, since the moved gadget may have freed or taken room beside others.
    g->asked = now;
    d_->fitCaptions(g->window);
    if (g->kind == GadgetKind::Canvas && g->canvas.size() != now.size()) {
        // The old picture stays at the top left at its original scale and new area is white.
        // Shrinking cuts the picture, and growing again later does not bring the lost part back.
        QImage grown(now.size(), QImage::Format_RGB32);
        grown.fill(Qt::white);
        QPainter p(&grown);
        p.drawImage(0, 0, g->canvas);
        // The painter has to be finished before the image it draws on is handed over.
        p.end();
        g->canvas = grown;
    }
}

Rect App::gadgetRect(int gadget) const {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return Rect{};
    // This is the real geometry, so a caption that was widened reports more than the program asked
    // for.
    QRect r = g->w->geometry();
    return Rect{r.x(), r.y(), r.width(), r.height()};
}

void App::setToolTip(int gadget, const std::string &text) {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return;
    // The stored balloon takes precedence in toolTip, so it has to be cleared for the new text to
    // be returned.
    g->balloonTitle.clear();
    g->balloonText.clear();
    g->w->setToolTip(qs(text));
}
std::string App::toolTip(int gadget) const {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return {};
    // While a balloon is set the widget's tooltip holds generated markup, so the plain text is
    // returned from the record. A balloon with only a title gives an empty string.
    if (!g->balloonTitle.empty() || !g->balloonText.empty()) return g->balloonText;
    return ss(g->w->toolTip());
}

void App::setBalloonTip(int gadget, const std::string &title, const std::string &text, MsgIcon) {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return;
    g->balloonTitle = title;
    g->balloonText = text;
    g->w->setToolTip(balloonHtml(title, text));
}
std::string App::balloonTitle(int gadget) const {
    GadgetRec *g = d_->gad(gadget);
    return g ? g->balloonTitle : std::string();
}
std::string App::balloonText(int gadget) const {
    GadgetRec *g = d_->gad(gadget);
    return g ? g->balloonText : std::string();
}

void App::setColor(int gadget, ColorRole role, Rgb c) {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return;
    QWidget *w = g->w;
    if (role == ColorRole::Front) {
        g->hasFront = true;
        g->front = c;
        // Widget classes take their text colour from different roles: labels use WindowText,
        // fields use Text and buttons use ButtonText. Setting all three works for each kind
        // without a case distinction; the background roles below follow the same idea.
        for (auto r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) setRole(w, r, qc(c));
    } else {
        g->hasBack = true;
        g->back = c;
        for (auto r : {QPalette::Window, QPalette::Base, QPalette::Button}) setRole(w, r, qc(c));
        // Labels and similar widgets do not paint a background by themselves, so the colour would
        // stay invisible without this.
        w->setAutoFillBackground(true);
    }
    w->update();
}

void App::resetColor(int gadget, ColorRole role) {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return;
    // The application's default palette for this widget's class. Only the three roles concerned
    // are copied from it, so a colour set for the other role is kept.
    QPalette def = QApplication::palette(g->w);
    QPalette p = g->w->palette();
    if (role == ColorRole::Front) {
        g->hasFront = false;
        for (auto r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            p.setColor(r, def.color(r));
    } else {
        g->hasBack = false;
        for (auto r : {QPalette::Window, QPalette::Base, QPalette::Button}) p.setColor(r, def.color(r));
        g->w->setAutoFillBackground(false);
    }
    g->w->setPalette(p);
}

Rgb App::color(int gadget, ColorRole role) const {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return Rgb{};
    if (role == ColorRole::Front)
        return g->hasFront ? g->front : rgbOf(g->w->palette().color(QPalette::WindowText));
    return g->hasBack ? g->back : rgbOf(g->w->palette().color(QPalette::Window));
}

void App::setFont(int gadget, const Font &f) {
    if (GadgetRec *g = d_->gad(gadget)) {
        g->w->setFont(makeQFont(f));
        // The font is read back after setting, so the base holds what the widget really uses. The
        // fit must follow, because the new font may need another width or may now fit without
        // widening.
        g->baseFont = g->w->font();
        g->hasBaseFont = true;
        d_->fitCaption(*g);
    }
}

void App::setFocus(int gadget) {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return;
    g->w->setFocus(Qt::OtherFocusReason);
    // Remembered at once, because Qt may not move the keyboard focus while the window is inactive;
    // focusedGadget can then still name this gadget.
    if (WindowRec *w = d_->win(g->window)) w->lastFocus = gadget;
}

int App::focusedGadget(int window) const {
    WindowRec *w = d_->win(window);
    if (!w) return -1;
    // The real focus counts only if it lies in this window, and then refreshes the remembered id.
    // With another window active, the last known gadget is reported.
    if (QWidget *f = QApplication::focusWidget(); f && f->window() == w->win) {
        int g = d_->gadgetOf(f);
        if (g >= 0) w->lastFocus = g;
    }
    // The remembered id is checked against the existing gadgets, so an id without a gadget gives
    // -1.
    return d_->gad(w->lastFocus) ? w->lastFocus : -1;
}

bool App::hasFocus(int gadget) const {
    GadgetRec *g = d_->gad(gadget);
    return g && focusedGadget(g->window) == gadget;
}

// ---- Text and state -------------------------------------------------------------------------

void App::setText(int gadget, const std::string &text) {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return;
    ProgramChange pc(*d_);
    QString t = qs(text);
    switch (g->kind) {
        case GadgetKind::Frame:
            static_cast<QGroupBox *>(g->w)->setTitle(t);
            break;
        case GadgetKind::Text:
            static_cast<QLabel *>(g->w)->setText(t);
            // The new text may need more room or less, so the fit runs again from the asked
            // rectangle and the base font.
            d_->fitCaption(*g);
            break;
        case GadgetKind::Button:
        case GadgetKind::Option:
        case GadgetKind::CheckBox:
            static_cast<QAbstractButton *>(g->w)->setText(escapeMnemonic(text));
            d_->fitCaption(*g);
            break;
        case GadgetKind::StringField:
            if (auto *le = qobject_cast<QLineEdit *>(g->w))
                le->setText(t);
            else
                static_cast<QPlainTextEdit *>(g->w)->setPlainText(t);
            break;
        case GadgetKind::Spin: {
            auto *sb = static_cast<QSpinBox *>(g->w);
            bool ok = false;
            int v = t.trimmed().toInt(&ok);
            // Text that is not a whole number leaves the value unchanged; spaces around it are
            // allowed. Qt limits the number to the box's range.
            if (ok) sb->setValue(v);
            break;
        }
        case GadgetKind::ComboBox: {
            auto *cb = static_cast<QComboBox *>(g->w);
            // An editable box takes any text, while a fixed list only switches to an item with
            // exactly this text and otherwise keeps its selection.
            if (cb->isEditable())
                cb->setEditText(t);
            else if (int i = cb->findText(t, Qt::MatchExactly); i >= 0)
                cb->setCurrentIndex(i);
            break;
        }
        case GadgetKind::DateField: {
            auto *de = static_cast<QDateTimeEdit *>(g->w);
            // The text must match the field's display format; anything else leaves the date as it
            // was.
            QDateTime dt = QDateTime::fromString(t, de->displayFormat());
            if (dt.isValid()) {
                // The parsed value counts as local time. Changing the specification keeps the
                // clock digits, where a conversion to UTC would shift them by the local offset.
                dt.setTimeSpec(Qt::UTC);
                de->setDateTime(dt);
            }
            break;
        }
        case GadgetKind::Editor:
            static_cast<QTextEdit *>(g->w)->setPlainText(t);
            break;
        case GadgetKind::ListView:
            // Replaces the first column of the selected row. Without a selection nothing happens.
            if (int row = state(gadget); row >= 0) setItemText(gadget, row, text, 0);
            break;
        case GadgetKind::Tree: {
            auto *tw = static_cast<QTreeWidget *>(g->w);
            if (QTreeWidgetItem *it = tw->currentItem()) it->setText(0, t);
            break;
        }
        default:
            break;
    }
}

std::string App::text(int gadget) const {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return {};
    switch (g->kind) {
        case GadgetKind::Frame:
            return ss(static_cast<QGroupBox *>(g->w)->title());
        case GadgetKind::Text:
            return ss(static_cast<QLabel *>(g->w)->text());
        case GadgetKind::Button:
        case GadgetKind::Option:
        case GadgetKind::CheckBox:
            return ss(static_cast<QAbstractButton *>(g->w)->text().replace(QLatin1String("&&"),
                                                                           QLatin1String("&")));
        case GadgetKind::StringField:
            if (auto *le = qobject_cast<QLineEdit *>(g->w)) return ss(le->text());
            return ss(static_cast<QPlainTextEdit *>(g->w)->toPlainText());
        case GadgetKind::Spin:
            return ss(static_cast<QSpinBox *>(g->w)->text());
        case GadgetKind::ComboBox:
            return ss(static_cast<QComboBox *>(g->w)->currentText());
        case GadgetKind::DateField:
            return ss(static_cast<QDateTimeEdit *>(g->w)->text());
        case GadgetKind::Editor:
            return ss(static_cast<QTextEdit *>(g->w)->toPlainText());
        case GadgetKind::ListView: {
            int row = state(gadget);
            return row >= 0 ? itemText(gadget, row, 0) : std::string();
        }
        case GadgetKind::Tree: {
            auto *tw = static_cast<QTreeWidget *>(g->w);
            QTreeWidgetItem *it = tw->currentItem();
            // Qt can keep a current item after the selection is cleared, so both are required
            // before an item counts as chosen. state() applies the same test.
            return it && it->isSelected() ? ss(it->text(0)) : std::string();
        }
        default:
            return {};
    }
}

void App::setState(int gadget, int value) {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return;
    ProgramChange pc(*d_);
    switch (g->kind) {
        case GadgetKind::Button:
        case GadgetKind::ImageButton:
        case GadgetKind::CheckBox:
            static_cast<QAbstractButton *>(g->w)->setChecked(value != 0);
            break;
        case GadgetKind::Option: {
            auto *rb = static_cast<QRadioButton *>(g->w);
            QButtonGroup *bg = rb->group();
            // The group is exclusive again right after the change, now with no button checked.
            // Setting a nonzero value takes the other branch, where the group itself clears the
            // previously checked option.
            if (value == 0 && bg && rb->isChecked()) {
                // An exclusive group refuses to clear its checked button.
                bg->setExclusive(false);
                rb->setChecked(false);
                bg->setExclusive(true);
            } else {
                rb->setChecked(value != 0);
            }
            break;
        }
        case GadgetKind::ComboBox:
            static_cast<QComboBox *>(g->w)->setCurrentIndex(value);
            break;
        case GadgetKind::ListView: {
            ListViewWidget *v = Impl::listView(*g);
            // A row outside the list removes the selection. The current index is reset as well,
            // since it would otherwise remain as the starting point for keyboard navigation.
            if (v->listModel()->valid(value)) {
                v->selectionModel()->setCurrentIndex(
                    v->listModel()->index(value, 0),
                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            } else {
                v->selectionModel()->clearSelection();
                v->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
            }
            break;
        }
        case GadgetKind::Tree: {
            auto *tw = static_cast<QTreeWidget *>(g->w);
            QTreeWidgetItem *it = d_->itemAt(*g, value);
            if (it) {
                tw->setCurrentItem(it);
                it->setSelected(true);
            } else {
                tw->clearSelection();
                tw->setCurrentItem(nullptr);
            }
            break;
        }
        case GadgetKind::Spin:
            static_cast<QSpinBox *>(g->w)->setValue(value);
            break;
        case GadgetKind::TrackBar:
        case GadgetKind::ScrollBar:
            static_cast<QAbstractSlider *>(g->w)->setValue(value);
            break;
        case GadgetKind::ProgressBar: {
            auto *pb = static_cast<QProgressBar *>(g->w);
            // Qt ignores a progress value outside the range instead of limiting it, so it is
            // clamped first: 120 on a bar from 0 to 100 shows 100.
            pb->setValue(std::clamp(value, pb->minimum(), pb->maximum()));
            break;
        }
        case GadgetKind::DateField:
            static_cast<QDateTimeEdit *>(g->w)->setDateTime(dateTimeOfValue(value));
            break;
        case GadgetKind::Editor:
            // For an editor the state is the document's modified mark and not its contents;
            // setting 0 after saving lets the next edit be noticed.
            static_cast<QTextEdit *>(g->w)->document()->setModified(value != 0);
            break;
        default:
            break;
    }
}

int App::state(int gadget) const {
    GadgetRec *g = d_->gad(gadget);
    // An unknown gadget gives 0, whereas a list or tree without a selection gives -1, so 0 can
    // also mean the first row.
    if (!g) return 0;
    switch (g->kind) {
        case GadgetKind::Button:
        case GadgetKind::ImageButton:
        case GadgetKind::Option:
        case GadgetKind::CheckBox:
            return static_cast<QAbstractButton *>(g->w)->isChecked() ? 1 : 0;
        case GadgetKind::ComboBox:
            return static_cast<QComboBox *>(g->w)->currentIndex();
        case GadgetKind::ListView: {
            ListViewWidget *v = Impl::listView(*g);
            const QModelIndex cur = v->selectionModel()->currentIndex();
            return cur.isValid() && v->selectionModel()->isRowSelected(cur.row(), QModelIndex()) ? cur.row()
                                                                                                 : -1;
        }
        case GadgetKind::Tree: {
            auto *tw = static_cast<QTreeWidget *>(g->w);
            QTreeWidgetItem *it = tw->currentItem();
            return it && it->isSelected() ? d_->indexOf(*g, it) : -1;
        }
        case GadgetKind::Spin:
            return static_cast<QSpinBox *>(g->w)->value();
        case GadgetKind::TrackBar:
        case GadgetKind::ScrollBar:
            return static_cast<QAbstractSlider *>(g->w)->value();
        case GadgetKind::ProgressBar:
            return static_cast<QProgressBar *>(g->w)->value();
        case GadgetKind::DateField:
            return valueOfDateTime(static_cast<QDateTimeEdit *>(g->w)->dateTime());
        case GadgetKind::Editor:
            return static_cast<QTextEdit *>(g->w)->document()->isModified() ? 1 : 0;
        default:
            return 0;
    }
}

void App::setAttribute(int gadget, Attribute a, int value) {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return;
    // Moving a limit can push the current value along and make the widget emit valueChanged, which
    // must not reach the program as a user's change.
    ProgramChange pc(*d_);
    switch (g->kind) {
        case GadgetKind::Spin: {
            auto *sb = static_cast<QSpinBox *>(g->w);
            if (a == Attribute::Minimum) sb->setMinimum(value);
            if (a == Attribute::Maximum) sb->setMaximum(value);
            break;
        }
        case GadgetKind::TrackBar: {
            auto *sl = static_cast<QSlider *>(g->w);
            if (a == Attribute::Minimum) sl->setMinimum(value);
            if (a == Attribute::Maximum) sl->setMaximum(value);
            break;
        }
        case GadgetKind::ProgressBar: {
            auto *pb = static_cast<QProgressBar *>(g->w);
            if (a == Attribute::Minimum) pb->setMinimum(value);
            if (a == Attribute::Maximum) pb->setMaximum(value);
            break;
        }
        case GadgetKind::ScrollBar: {
            auto *sb = static_cast<QScrollBar *>(g->w);
            // Any of the three attributes changes Qt's range, so it is recomputed from the stored
            // maximum and page. Raising the page from 10 to 20 with minimum 0 and maximum 100
            // moves Qt's maximum from 91 to 81.
            int minimum = sb->minimum();
            if (a == Attribute::Minimum) minimum = value;
            if (a == Attribute::Maximum) g->scrollMax = value;
            if (a == Attribute::PageLength) g->scrollPage = std::max(value, 1);
            sb->setPageStep(g->scrollPage);
            sb->setRange(minimum, std::max(minimum, g->scrollMax - g->scrollPage + 1));
            break;
        }
        case GadgetKind::DateField: {
            auto *de = static_cast<QDateTimeEdit *>(g->w);
            // The program can narrow the range of dates but not widen it beyond the limits set in
            // addDateField.
            const int32_t v = std::clamp(value, kFirstWholeDay, kLastWholeDayEnd);
            if (a == Attribute::Minimum) de->setMinimumDateTime(dateTimeOfValue(v));
            if (a == Attribute::Maximum) de->setMaximumDateTime(dateTimeOfValue(v));
            break;
        }
        default:
            break;
    }
}

int App::attribute(int gadget, Attribute a) const {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return 0;
    switch (g->kind) {
        case GadgetKind::Spin:
        case GadgetKind::TrackBar: {
            // Spin boxes and sliders share no base class with minimum and maximum, so exactly one
            // of the two pointers is set and the lines below use that one.
            auto *w = g->kind == GadgetKind::Spin ? nullptr : static_cast<QAbstractSlider *>(g->w);
            auto *sb = g->kind == GadgetKind::Spin ? static_cast<QSpinBox *>(g->w) : nullptr;
            if (a == Attribute::Minimum) return sb ? sb->minimum() : w->minimum();
            if (a == Attribute::Maximum) return sb ? sb->maximum() : w->maximum();
            return 0;
        }
        case GadgetKind::ProgressBar: {
            auto *pb = static_cast<QProgressBar *>(g->w);
            return a == Attribute::Minimum ? pb->minimum() : a == Attribute::Maximum ? pb->maximum() : 0;
        }
        case GadgetKind::ScrollBar: {
            auto *sb = static_cast<QScrollBar *>(g->w);
            // The maximum comes from the record, because the scroll bar's own is reduced by the
            // page length: with 100 and a page of 10 it would say 91. Any attribute other than the
            // two limits returns the page length.
            return a == Attribute::Minimum   ? sb->minimum()
                   : a == Attribute::Maximum ? g->scrollMax
                                             : g->scrollPage;
        }
        case GadgetKind::DateField: {
            auto *de = static_cast<QDateTimeEdit *>(g->w);
            if (a == Attribute::Minimum) return valueOfDateTime(de->minimumDateTime());
            if (a == Attribute::Maximum) return valueOfDateTime(de->maximumDateTime());
            return 0;
        }
        default:
            return 0;
    }
}

void App::setImage(int gadget, int image) {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return;
    g->image = image;
    // A button holds an icon made from the picture and needs a new one. An image gadget looks its
    // picture up by number when painting, so the update below is enough for it.
    if (g->kind == GadgetKind::ImageButton) static_cast<QToolButton *>(g->w)->setIcon(d_->icon(image));
    g->w->update();
}

}  // namespace gui
