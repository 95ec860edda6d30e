// The Painter over QPainter, and the drawing targets of App: window surfaces, canvases, images.
#include "internal.h"
#include "painter_impl.h"

namespace gui {

// Draws through a QPainter held in Painter::Impl, either owned, for the images behind windows,
// canvases and numbered pictures, or borrowed from a print job. App's painter functions build
// their targets with imageTarget. Drawing changes the image directly, and the widgets are asked to
// repaint when the Painter is destroyed, so a caller must let it go to see the result. Drawing on
// an empty or ended Painter does nothing.
Painter::Painter() = default;
// Shapes are drawn without smoothing so their edges fall on whole pixels; text is smoothed. The
// font is kept in Impl too, because the text functions measure with that copy.
Painter::Painter(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {
    if (d_ && d_->p) {
        d_->p->setRenderHint(QPainter::Antialiasing, false);
        d_->p->setRenderHint(QPainter::TextAntialiasing, true);
        d_->font = makeQFont(Font{});
        d_->p->setFont(d_->font);
    }
}
Painter::Painter(Painter &&) noexcept = default;
// Assigning over a Painter destroys its old Impl, which finishes that drawing first.
Painter &Painter::operator=(Painter &&) noexcept = default;
Painter::~Painter() = default;

Painter::Impl::~Impl() {
    // Painting ends before done() runs, so the image is complete when the repaint is requested. A
    // borrowed QPainter is left running, since own is null then.
    if (own && own->isActive()) own->end();
    if (done) done();
}

bool Painter::valid() const {
    return d_ && d_->p && d_->p->isActive();
}
int Painter::width() const {
    return valid() ? d_->p->device()->width() : 0;
}
int Painter::height() const {
    return valid() ? d_->p->device()->height() : 0;
}

void Painter::plot(int x, int y, Rgb c) {
    if (!valid()) return;
    if (d_->image) {
        // Pixels are written straight into the image, and points outside it are skipped. Targets
        // without an image, such as a print job, take the one-unit fill below.
        if (d_->image->valid(x, y)) d_->image->setPixel(x, y, qc(c).rgb());
        return;
    }
    d_->p->fillRect(x, y, 1, 1, qc(c));
}

void Painter::line(int x1, int y1, int x2, int y2, Rgb c) {
    if (!valid()) return;
    QPen pen(qc(c));
    pen.setWidth(0);  // cosmetic: one device pixel
    pen.setCapStyle(Qt::SquareCap);
    d_->p->setPen(pen);
    // A line of no length is drawn as a point, so it still leaves a mark.
    if (x1 == x2 && y1 == y2)
        d_->p->drawPoint(x1, y1);
    else
        d_->p->drawLine(x1, y1, x2, y2);
}

void Painter::box(int x, int y, int w, int h, Rgb c) {
    if (valid() && w > 0 && h > 0) d_->p->fillRect(x, y, w, h, qc(c));
}

// Four fills keep the outline inside w by h: with x = 10 and w = 5 the right edge is column 14.
void Painter::rect(int x, int y, int w, int h, Rgb c) {
    if (!valid() || w <= 0 || h <= 0) return;
    QPainter &p = *d_->p;
    p.fillRect(x, y, w, 1, qc(c));
    p.fillRect(x, y + h - 1, w, 1, qc(c));
    p.fillRect(x, y, 1, h, qc(c));
    p.fillRect(x + w - 1, y, 1, h, qc(c));
}

// rx and ry are radii, not diameters. The brush is cleared afterwards so that it does not fill
// later shapes.
void Painter::ellipse(int cx, int cy, int rx, int ry, Rgb c, bool filled) {
    if (!valid()) return;
    QPen pen(qc(c));
    pen.setWidth(0);
    d_->p->setPen(pen);
    d_->p->setBrush(filled ? QBrush(qc(c)) : QBrush(Qt::NoBrush));
    d_->p->drawEllipse(QPoint(cx, cy), rx, ry);
    d_->p->setBrush(Qt::NoBrush);
}

void Painter::setFont(const Font &f) {
    if (!d_) return;
    d_->font = makeQFont(f);
    if (valid()) d_->p->setFont(d_->font);
}

int Painter::text(int x, int y, const std::string &s, Rgb front) {
    if (!valid()) return 0;
    QString t = qs(s);
    QFontMetrics fm(d_->font, d_->p->device());
    d_->p->setPen(qc(front));
    // drawText wants the baseline while y is the top of the line, so the ascent is added: y = 20
    // with an ascent of 12 draws at 32.
    d_->p->drawText(QPoint(x, y + fm.ascent()), t);
    return fm.horizontalAdvance(t);
}

int Painter::text(int x, int y, const std::string &s, Rgb front, Rgb back) {
    if (!valid()) return 0;
    QFontMetrics fm(d_->font, d_->p->device());
    int w = fm.horizontalAdvance(qs(s));
    // The background goes first, or it would cover the text.
    d_->p->fillRect(x, y, w, fm.height(), qc(back));
    return text(x, y, s, front);
}

// Measures for the target device while painting is active, because a printer's resolution gives
// other widths than the screen; otherwise default metrics are used.
int Painter::textWidth(const std::string &s) const {
    if (!d_) return 0;
    QFontMetrics fm =
        d_->p && d_->p->isActive() ? QFontMetrics(d_->font, d_->p->device()) : QFontMetrics(d_->font);
    return fm.horizontalAdvance(qs(s));
}

int Painter::textHeight() const {
    if (!d_) return 0;
    QFontMetrics fm =
        d_->p && d_->p->isActive() ? QFontMetrics(d_->font, d_->p->device()) : QFontMetrics(d_->font);
    return fm.height();
}

bool Painter::image(int image, int x, int y, int w, int h) {
    if (!valid()) return false;
    App::Impl *app = currentImpl();
    const QImage *img = app ? app->image(image) : nullptr;
    if (!img) return false;
    // A width or height of zero or less draws the picture at its own size.
    if (w <= 0 || h <= 0)
        d_->p->drawImage(QPoint(x, y), *img);
    else
        d_->p->drawImage(QRect(x, y, w, h), *img);
    return true;
}

Rgb Painter::point(int x, int y) const {
    if (!d_ || !d_->image || !d_->image->valid(x, y)) return Rgb{};
    return rgbOf(QColor(d_->image->pixel(x, y)));
}

// ---- Targets of App ---------------------------------------------------------------------------

static Painter imageTarget(QImage &img, std::function<void()> done) {
    auto impl = std::make_unique<Painter::Impl>();
    // The QPainter and the pointer below refer to the caller's image, so it must outlive the
    // Painter and must not be replaced meanwhile.
    impl->own = std::make_unique<QPainter>(&img);
    impl->p = impl->own.get();
    impl->image = &img;
    impl->done = std::move(done);
    return Painter(std::move(impl));
}

Painter App::windowPainter(int window) {
    WindowRec *w = d_->win(window);
    if (!w) return Painter();
    QWidget *client = w->client;
    return imageTarget(w->surface, [client] { client->update(); });
}

Painter App::canvasPainter(int gadget) {
    GadgetRec *g = d_->gad(gadget, GadgetKind::Canvas);
    if (!g) return Painter();
    QWidget *wid = g->w;
    return imageTarget(g->canvas, [wid] { wid->update(); });
}

Rgb App::canvasPixel(int gadget, int x, int y) const {
    GadgetRec *g = d_->gad(gadget, GadgetKind::Canvas);
    if (!g || !g->canvas.valid(x, y)) return Rgb{};
    return rgbOf(QColor(g->canvas.pixel(x, y)));
}

Painter App::imagePainter(int image) {
    auto it = d_->images.find(image);
    if (it == d_->images.end()) return Painter();
    App::Impl *d = d_.get();
    return imageTarget(it->second, [d] {
        // Gadgets showing images pick up the new picture.
        for (auto &g : d->gadgets)
            if (g.second->kind == GadgetKind::Image) g.second->w->update();
    });
}

bool App::createImage(int image, int w, int h, Rgb fill) {
    if (image < 0 || w <= 0 || h <= 0) return false;
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qc(fill));
    d_->images[image] = img;
    return true;
}

bool App::loadImage(int image, const std::string &path) {
    if (image < 0) return false;
    QImage img;
    // The stored picture is replaced after a successful load, so a failed one leaves it as it was.
    if (!img.load(qs(path))) return false;
    d_->images[image] =
        img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    return true;
}

// Writes PNG whatever extension the path has.
bool App::saveImage(int image, const std::string &pngPath) const {
    const QImage *img = d_->image(image);
    return img && img->save(qs(pngPath), "PNG");
}

void App::freeImage(int image) {
    d_->images.erase(image);
}
bool App::imageExists(int image) const {
    return d_->image(image) != nullptr;
}
int App::imageWidth(int image) const {
    const QImage *img = d_->image(image);
    return img ? img->width() : 0;
}
int App::imageHeight(int image) const {
    const QImage *img = d_->image(image);
    return img ? img->height() : 0;
}
Rgb App::imagePixel(int image, int x, int y) const {
    const QImage *img = d_->image(image);
    if (!img || !img->valid(x, y)) return Rgb{};
    return rgbOf(QColor(img->pixel(x, y)));
}

}  // namespace gui
