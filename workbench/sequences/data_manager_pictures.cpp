/*
 * Draws the 16-pixel tree pictures and the two 32-pixel arrows with painter calls, so no image
 * files are loaded here, and maps a medium code to one of the tree pictures. The pictures are held
 * by the app under fixed image numbers; a shared helper creates each one and runs the drawing
 * routine passed to it. The mapping returns only a number and creates nothing, so the pictures
 * have to be created before that number can show one.
 */
#include "sequences/data_manager_pictures.h"

#include <functional>

#include "gui/app.h"

namespace wb {

namespace {

// An image number already in use counts as success and is not redrawn, so repeated calls are
// harmless, but a changed drawing does not replace an existing picture. False means the image
// could not be created, and draw is then not run.
bool picture(gui::App &app, int image, int size, const std::function<void(gui::Painter &)> &draw) {
    if (app.imageExists(image)) return true;
    if (!app.createImage(image, size, size, gui::kWhite)) return false;
    gui::Painter p = app.imagePainter(image);
    draw(p);
    return true;
}

constexpr gui::Rgb kDark{40, 40, 40};

}  // namespace

// After the first failure the && chain skips the remaining pictures and the result is false. Those
// already made stay, so a later call creates just the missing ones.
bool Create_DataManagerPictures(gui::App &app) {
    bool ok = true;
    // Substanz: a flask.
    ok = ok && picture(app, kPicDmSubstance, 16, [](gui::Painter &p) {
             p.box(6, 1, 4, 6, {120, 160, 200});
             p.ellipse(8, 10, 6, 5, {60, 130, 210}, true);
             // Drawn last so that the neck's outline stays visible over the body, which overlaps
             // it.
             p.rect(6, 1, 4, 6, kDark);
         });
    // Mensch: head and body.
    ok = ok && picture(app, kPicDmHuman, 16, [](gui::Painter &p) {
             p.ellipse(8, 4, 3, 3, {230, 170, 120}, true);
             p.box(4, 8, 8, 7, {200, 60, 60});
         });
    // Tier: a paw.
    ok = ok && picture(app, kPicDmAnimal, 16, [](gui::Painter &p) {
             p.ellipse(8, 11, 4, 3, {140, 90, 40}, true);
             for (int x : {3, 7, 11}) p.ellipse(x + 1, 5, 2, 2, {140, 90, 40}, true);
         });
    // Pflanze: a leaf on a stem.
    ok = ok && picture(app, kPicDmPlant, 16, [](gui::Painter &p) {
             p.line(8, 15, 8, 6, {40, 120, 40});
             p.ellipse(8, 5, 4, 4, {60, 170, 60}, true);
         });
    // Group: a folder.
    ok = ok && picture(app, kPicDmGroup, 16, [](gui::Painter &p) {
             p.box(1, 3, 6, 2, {220, 180, 60});
             p.box(1, 5, 14, 9, {240, 200, 80});
             p.rect(1, 5, 14, 9, kDark);
         });
    // Individual group: a folder with a star.
    ok = ok && picture(app, kPicDmIndividual, 16, [](gui::Painter &p) {
             p.box(1, 3, 6, 2, {120, 180, 220});
             p.box(1, 5, 14, 9, {150, 200, 240});
             p.rect(1, 5, 14, 9, kDark);
             p.line(8, 6, 8, 12, {200, 40, 40});
             p.line(5, 9, 11, 9, {200, 40, 40});
         });
    // Local sequence: a coloured row of elements.
    ok = ok && picture(app, kPicDmLocal, 16, [](gui::Painter &p) {
             const gui::Rgb c[4] = {{230, 50, 50}, {240, 200, 40}, {60, 170, 60}, {60, 100, 220}};
             // Steps of 4 with a width of 3 leave a one-pixel gap: the boxes start at x = 1, 5, 9
             // and 13.
             for (int i = 0; i < 4; ++i) p.box(1 + 4 * i, 5, 3, 6, c[i]);
         });
    // Plain sequence: the row in grey.
    ok = ok && picture(app, kPicDmPlain, 16, [](gui::Painter &p) {
             for (int i = 0; i < 4; ++i) p.box(1 + 4 * i, 5, 3, 6, {170, 170, 170});
         });
    // No sequence: a crossed box.
    ok = ok && picture(app, kPicDmNone, 16, [](gui::Painter &p) {
             p.rect(2, 2, 12, 12, kDark);
             p.line(2, 2, 13, 13, {200, 40, 40});
             p.line(13, 2, 2, 13, {200, 40, 40});
         });
    // Add: an arrow to the right.
    ok = ok && picture(app, kPicDmAdd, 32, [](gui::Painter &p) {
             p.box(4, 13, 14, 6, {40, 150, 40});
             // The head is built from vertical lines that lose a pixel at both ends per step: at x
             // = 18 from y 7 to 24, at x = 26 from 15 to 16, the middle of the shaft.
             for (int i = 0; i < 9; ++i) p.line(18 + i, 7 + i, 18 + i, 24 - i, {40, 150, 40});
         });
    // Remove: an arrow to the left in red.
    ok = ok && picture(app, kPicDmRemove, 32, [](gui::Painter &p) {
             p.box(14, 13, 14, 6, {200, 40, 40});
             for (int i = 0; i < 9; ++i) p.line(13 - i, 7 + i, 13 - i, 24 - i, {200, 40, 40});
         });
    return ok;
}

// The code is compared as exact text, so an empty code or "01" gets the plain grey picture.
int mediumPicture(const std::string &mediumCode) {
    if (mediumCode == "1") return kPicDmSubstance;
    if (mediumCode == "2") return kPicDmHuman;
    if (mediumCode == "3") return kPicDmAnimal;
    if (mediumCode == "4") return kPicDmPlant;
    return kPicDmPlain;
}

}  // namespace wb
