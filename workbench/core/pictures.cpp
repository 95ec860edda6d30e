/*
 * Draws the built-in pictures into numbered GUI images with simple painter shapes, so no picture
 * files are read here. Create_ProgramPictures runs the three larger drawings first and then the 16
 * x 16 icons. Each step creates its image before it asks for a painter on it, and the first image
 * that cannot be created ends the sequence with false. Pictures made before that point are left in
 * place.
 */
#include "core/pictures.h"

#include "gui/app.h"

namespace wb {

namespace {

constexpr gui::Rgb kViolet{92, 48, 140};
constexpr gui::Rgb kGold{238, 180, 34};
constexpr gui::Rgb kBlue{40, 90, 170};
constexpr gui::Rgb kGreen{40, 150, 70};
constexpr gui::Rgb kRed{200, 40, 40};
constexpr gui::Rgb kGrey{110, 110, 110};
constexpr gui::Rgb kLight{235, 235, 240};

// The rainbow of the light sequences, used as the program's sign.
constexpr gui::Rgb kBands[] = {{200, 30, 30},  {240, 120, 20}, {250, 210, 30}, {60, 170, 60},
                               {40, 110, 200}, {90, 50, 160},  {160, 60, 170}};

bool splash(gui::App &app) {
    if (!app.createImage(kPicSplash, 337, 140, gui::kWhite)) return false;
    gui::Painter p = app.imagePainter(kPicSplash);
    p.box(0, 0, 337, 140, {24, 20, 48});
    // Filled ellipses are painted from the largest to the smallest, so each one leaves a rim of
    // the one before visible as a band. The size arguments shrink by 14 a step, from 150 and 120
    // at i = 0 to 66 and 36 at i = 6. The common centre at y = 150 lies below the 140 pixel high
    // image, which leaves only the arch.
    for (int i = 0; i < 7; ++i) p.ellipse(168, 150, 150 - 14 * i, 120 - 14 * i, kBands[i], true);
    p.ellipse(168, 150, 50, 40, {24, 20, 48}, true);
    p.setFont({"Arial Black", 20, true});
    p.text(12, 8, "Lumivane", gui::kWhite);
    return true;
}

bool noDevice(gui::App &app) {
    if (!app.createImage(kPicNoDevice, 60, 79, gui::kWhite)) return false;
    gui::Painter p = app.imagePainter(kPicNoDevice);
    // A hand-held device with its light window and a crossed-out cable.
    p.box(8, 4, 44, 62, kGrey);
    p.box(12, 8, 36, 26, kLight);
    // Four stripes at x = 14, 22, 30 and 38, each 6 wide with a gap of 2, in every second band
    // colour (0, 2, 4, 6). The last index is the end of kBands, so a fifth stripe would read past
    // it.
    for (int i = 0; i < 4; ++i) p.box(14 + 8 * i, 12, 6, 18, kBands[i * 2]);
    p.ellipse(30, 50, 8, 8, kLight, true);
    p.line(30, 66, 30, 78, gui::kBlack);
    p.line(20, 68, 40, 78, kRed);
    p.line(40, 68, 20, 78, kRed);
    return true;
}

bool connectButton(gui::App &app) {
    if (!app.createImage(kPicConnectButton, 115, 30, kLight)) return false;
    gui::Painter p = app.imagePainter(kPicConnectButton);
    // Plug and socket.
    p.box(6, 11, 12, 8, kGrey);
    p.line(18, 13, 23, 13, gui::kBlack);
    p.line(18, 17, 23, 17, gui::kBlack);
    p.box(25, 9, 8, 12, kGreen);
    p.setFont({"Arial", 8, true});
    p.text(38, 8, "Verbinden", gui::kBlack);
    return true;
}

// Common frame of the toolbar icons. draw is a plain function pointer, so a lambda passed here
// must not capture anything.
bool icon(gui::App &app, int image, void (*draw)(gui::Painter &)) {
    if (!app.createImage(image, 16, 16, gui::kWhite)) return false;
    gui::Painter p = app.imagePainter(image);
    draw(p);
    return true;
}

}  // namespace

bool Create_ProgramPictures(gui::App &app) {
    bool ok = splash(app) && noDevice(app) && connectButton(app);
    // The "ok &&" in front of each icon skips all remaining drawings once one has failed.
    ok = ok && icon(app, kPicTbDatabase, [](gui::Painter &p) {
             // a stack of discs
             for (int i = 0; i < 3; ++i) {
                 // Discs at y = 4, 8 and 12, from top to bottom; the outline follows its own fill,
                 // which would otherwise cover it.
                 p.ellipse(8, 4 + 4 * i, 6, 3, kBlue, true);
                 p.ellipse(8, 4 + 4 * i, 6, 3, gui::kBlack, false);
             }
         });
    ok = ok && icon(app, kPicTbSend, [](gui::Painter &p) {
             p.box(1, 6, 8, 4, kGreen);
             // The arrow head is made of vertical lines that get shorter to the right: from y 2 to
             // 13 at x = 9, down to y 7 to 8 at x = 14.
             for (int i = 0; i < 6; ++i) p.line(9 + i, 2 + i, 9 + i, 13 - i, kGreen);
         });
    ok = ok && icon(app, kPicTbNote, [](gui::Painter &p) {
             p.box(3, 1, 10, 14, {255, 245, 160});
             p.rect(3, 1, 10, 14, gui::kBlack);
             // Gives three lines of writing, at y = 4, 7 and 10; the next step, 13, is past the
             // limit.
             for (int y = 4; y <= 12; y += 3) p.line(5, y, 11, y, kGrey);
         });
    ok = ok && icon(app, kPicTbDoctor, [](gui::Painter &p) {
             p.box(6, 2, 4, 12, kRed);
             p.box(2, 6, 12, 4, kRed);
         });
    ok = ok && icon(app, kPicTbCombine, [](gui::Painter &p) {
             p.box(1, 2, 6, 5, kBands[0]);
             p.box(9, 2, 6, 5, kBands[4]);
             p.box(1, 10, 14, 4, kViolet);
         });
    ok = ok && icon(app, kPicTbCloseAll, [](gui::Painter &p) {
             // Each diagonal is drawn twice, one pixel apart, to make the stroke thicker.
             p.line(3, 3, 12, 12, kRed);
             p.line(4, 3, 13, 12, kRed);
             p.line(12, 3, 3, 12, kRed);
             p.line(13, 3, 4, 12, kRed);
         });
    ok = ok && icon(app, kPicTbConnect, [](gui::Painter &p) {
             p.box(1, 6, 6, 4, kGrey);
             p.line(7, 7, 9, 7, gui::kBlack);
             p.line(7, 9, 9, 9, gui::kBlack);
             p.box(10, 4, 5, 8, kGreen);
         });
    ok = ok && icon(app, kPicTbBattery, [](gui::Painter &p) {
             p.rect(1, 4, 12, 8, gui::kBlack);
             p.box(13, 6, 2, 4, gui::kBlack);
             p.box(3, 6, 6, 4, kGold);
         });
    return ok;
}

}  // namespace wb
