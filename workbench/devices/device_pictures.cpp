/*
 * Paints the device list's two icons and the battery picture from plain shapes at run time. Each
 * picture is created once under its fixed number, so a repeated call keeps the existing ones and
 * adds just what is missing.
 */
#include "devices/device_pictures.h"

#include "gui/app.h"

namespace wb {

namespace {

constexpr gui::Rgb kGreen{40, 150, 70};
constexpr gui::Rgb kGrey{110, 110, 110};
constexpr gui::Rgb kLight{235, 235, 240};
constexpr gui::Rgb kGold{238, 180, 34};

// A small device with its light window; the lamp beside it is green when in use.
void device(gui::Painter &p, gui::Rgb lamp) {
    p.box(2, 1, 9, 14, kGrey);
    p.box(4, 3, 5, 5, kLight);
    p.ellipse(6, 11, 2, 2, kLight, true);
    p.ellipse(13, 12, 2, 2, lamp, true);
}

// An image that exists counts as success and is not painted again; a new one starts white, so the
// shapes need no background of their own.
bool draw(gui::App &app, int image, int w, int h, void (*paint)(gui::Painter &)) {
    if (app.imageExists(image)) return true;
    if (!app.createImage(image, w, h, gui::kWhite)) return false;
    gui::Painter p = app.imagePainter(image);
    paint(p);
    return true;
}

}  // namespace

bool Create_DevicePictures(gui::App &app) {
    bool ok = draw(app, kPicDeviceConnected, 16, 16, [](gui::Painter &p) { device(p, kGreen); });
    // The draw call stands before "&& ok", so an earlier failure does not keep this picture from
    // being tried; the result still stays false.
    ok = draw(app, kPicDeviceFree, 16, 16, [](gui::Painter &p) { device(p, kLight); }) && ok;
    ok = draw(app, kPicBattery, 48, 48,
              [](gui::Painter &p) {
                  // An upright cell with its charge.
                  p.box(18, 2, 12, 4, gui::kBlack);
                  p.rect(10, 6, 28, 40, gui::kBlack);
                  p.box(13, 26, 22, 17, kGold);
                  p.line(26, 10, 20, 22, gui::kBlack);
                  p.line(20, 22, 28, 22, gui::kBlack);
                  p.line(28, 22, 22, 34, gui::kBlack);
              }) &&
         ok;
    return ok;
}

}  // namespace wb
