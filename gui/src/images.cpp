// The standard images: small pictograms for toolbars and message icons, drawn here so that they
// look the same on every desktop.
#include "internal.h"

namespace gui {

namespace {

// Paints small pictograms in code with QPainter and returns them as 16 by 16 images.
// standardImage() prepares a transparent picture with a smoothing painter, and a switch on the
// image number picks the drawing. page() and badge() are the shapes shared between cases; they
// draw through the painter's current transform and leave their pen and brush set. A number without
// a case gives a null QImage, which callers can tell from a drawn one with isNull().
void page(QPainter &p, QColor fill) {
    QPolygon poly({QPoint(3, 1), QPoint(10, 1), QPoint(13, 4), QPoint(13, 14), QPoint(3, 14)});
    p.setBrush(fill);
    p.setPen(QColor(80, 80, 80));
    p.drawPolygon(poly);
    p.drawLine(10, 1, 10, 4);
    p.drawLine(10, 4, 13, 4);
}

// The rim takes its colour from the fill, so a new badge needs one colour. makeQFont() supplies
// family and weight, but the pixel size set afterwards replaces the point size, so the mark stays
// 11 pixels high inside its 14 pixel circle.
void badge(QPainter &p, QColor fill, const QString &mark) {
    p.setBrush(fill);
    p.setPen(fill.darker(140));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    QFont f = makeQFont(Font{"Arial", 8, true});
    f.setPixelSize(11);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(1, 1, 14, 14), Qt::AlignCenter, mark);
}

}  // namespace

QImage standardImage(int image) {
    QImage img(16, 16, QImage::Format_ARGB32);
    // A new QImage has undefined pixels; without this fill the parts left undrawn would show
    // garbage.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    switch (image) {
        case kImageNew:
            page(p, Qt::white);
            break;
        case kImageOpen:
            p.setPen(QColor(150, 110, 20));
            p.setBrush(QColor(240, 200, 80));
            p.drawPolygon(QPolygon(
                {QPoint(1, 3), QPoint(6, 3), QPoint(7, 5), QPoint(14, 5), QPoint(14, 13), QPoint(1, 13)}));
            p.setBrush(QColor(250, 225, 130));
            // The front flap comes second because it has to cover the lower part of the folder's
            // back.
            p.drawPolygon(QPolygon({QPoint(3, 7), QPoint(15, 7), QPoint(13, 13), QPoint(1, 13)}));
            break;
        case kImageSave:
            p.setPen(QColor(20, 40, 110));
            p.setBrush(QColor(50, 90, 190));
            // The outline adds a pixel to width and height, so this square covers 1 to 14 in both
            // directions.
            p.drawRect(1, 1, 13, 13);
            p.setBrush(Qt::white);
            p.drawRect(4, 1, 7, 5);
            p.setBrush(QColor(200, 200, 200));
            p.drawRect(4, 9, 7, 5);
            break;
        case kImagePrint:
            p.setPen(QColor(60, 60, 60));
            p.setBrush(Qt::white);
            p.drawRect(4, 1, 8, 5);
            p.setBrush(QColor(170, 170, 170));
            p.drawRect(1, 6, 14, 6);
            p.setBrush(Qt::white);
            p.drawRect(4, 10, 8, 5);
            p.setPen(QColor(40, 160, 40));
            p.drawPoint(13, 8);
            break;
        case kImageHelp:
            badge(p, QColor(40, 100, 200), QStringLiteral("?"));
            break;
        case kImageQuestion:
            badge(p, QColor(40, 100, 200), QStringLiteral("?"));
            break;
        case kImageInfo:
            badge(p, QColor(40, 100, 200), QStringLiteral("i"));
            break;
        case kImageError:
            badge(p, QColor(200, 30, 30), QStringLiteral("x"));
            break;
        // The braces give the font its own scope; without them the later case labels would jump
        // past its initialisation.
        case kImageWarning: {
            p.setPen(QColor(150, 110, 0));
            p.setBrush(QColor(250, 200, 30));
            p.drawPolygon(QPolygon({QPoint(8, 1), QPoint(15, 14), QPoint(1, 14)}));
            QFont f = makeQFont(Font{"Arial", 8, true});
            f.setPixelSize(10);
            p.setFont(f);
            p.setPen(Qt::black);
            // The text box starts at 4, below the tip, so that the mark sits in the wide part of
            // the triangle.
            p.drawText(QRect(1, 4, 14, 11), Qt::AlignCenter, QStringLiteral("!"));
            break;
        }
        case kImageFind:
            p.setPen(QPen(QColor(60, 60, 60), 2));
            p.setBrush(QColor(200, 230, 250));
            p.drawEllipse(QRectF(2, 2, 8, 8));
            p.drawLine(9, 9, 14, 14);
            break;
        case kImageDelete:
            p.setPen(QPen(QColor(200, 30, 30), 2.5));
            p.drawLine(3, 3, 13, 13);
            p.drawLine(13, 3, 3, 13);
            break;
        case kImageCut:
            p.setPen(QPen(QColor(60, 60, 60), 1.5));
            p.drawLine(5, 1, 10, 10);
            p.drawLine(11, 1, 6, 10);
            // No brush has been set in this case, so the rings stay hollow.
            p.drawEllipse(QRectF(2, 10, 4, 4));
            p.drawEllipse(QRectF(10, 10, 4, 4));
            break;
        case kImageCopy:
            // The shifts add up: the back sheet lies at (-2, -1), the front one at (-2 + 4, -1 +
            // 2) = (2, 1). A sheet reaches from (3, 1) to (13, 14), so the pair spans 1 to 15
            // across and 0 to 15 down, just inside the picture.
            p.translate(-2, -1);
            page(p, QColor(230, 230, 230));
            p.translate(4, 2);
            page(p, Qt::white);
            break;
        case kImagePaste:
            p.setPen(QColor(110, 70, 20));
            p.setBrush(QColor(190, 140, 70));
            p.drawRect(2, 2, 11, 13);
            p.setBrush(Qt::white);
            p.drawRect(6, 5, 8, 10);
            break;
        default:
            return QImage();
    }
    // Painting ends before the image is handed out, so no painter is still active on the result.
    p.end();
    return img;
}

}  // namespace gui
