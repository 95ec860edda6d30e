#pragma once
// The one drawing interface: the same calls draw into a window's drawing surface, a canvas
// gadget, an image or a printed page. Obtain a Painter from App::windowPainter,
// App::canvasPainter, App::imagePainter or PrintJob::painter. A Painter from App draws until it is
// destroyed; then the target is shown on screen. Drawing is not anti-aliased (lines and boxes hit
// exact pixels); texts are.
#include <memory>
#include <string>

#include "gui/types.h"

class QPainter;

namespace gui {

class Painter {
public:
    Painter();  // an invalid painter: every call does nothing
    Painter(Painter &&) noexcept;
    Painter &operator=(Painter &&) noexcept;
    Painter(const Painter &) = delete;
    Painter &operator=(const Painter &) = delete;
    ~Painter();  // ends the drawing and refreshes what it drew on

    bool valid() const;
    int width() const;  // size of the target in its pixels (dots for a page)
    int height() const;

    void plot(int x, int y, Rgb c);
    void line(int x1, int y1, int x2, int y2, Rgb c);  // both end points included
    void box(int x, int y, int w, int h, Rgb c);       // filled rectangle w x h
    void rect(int x, int y, int w, int h, Rgb c);      // outline of the same rectangle
    void ellipse(int cx, int cy, int rx, int ry, Rgb c, bool filled);

    void setFont(const Font &f);
    // Text with its top-left corner at (x, y); transparent background. Returns the width.
    int text(int x, int y, const std::string &s, Rgb front);
    // Text on an opaque background box of the text's size.
    int text(int x, int y, const std::string &s, Rgb front, Rgb back);
    int textWidth(const std::string &s) const;
    int textHeight() const;

    // Draws image `image` (App image number or standard image) scaled to w x h at (x, y);
    // w or h <= 0 draws it at its own size. Returns false when the image does not exist.
    bool image(int image, int x, int y, int w = 0, int h = 0);

    // Colour of a pixel of the target drawn so far (images, canvases, windows; pages: black).
    Rgb point(int x, int y) const;

    // For the layer's own use.
    struct Impl;
    explicit Painter(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> d_;
};

}  // namespace gui
