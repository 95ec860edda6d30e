#pragma once
// What a Painter holds: the QPainter (owned for App targets, borrowed from a print job), the
// image it draws on (for point()), the current font and what to do when the drawing ends.
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <functional>
#include <memory>

#include "gui/painter.h"

namespace gui {

struct Painter::Impl {
    std::unique_ptr<QPainter> own;
    QPainter *p = nullptr;
    QImage *image = nullptr;
    QFont font;
    std::function<void()> done;
    ~Impl();
};

}  // namespace gui
