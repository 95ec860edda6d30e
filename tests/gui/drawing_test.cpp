// Drawing: canvases, window surfaces and images by their pixels; fonts; screenshots.
#include <cstdio>
#include <filesystem>

#include "gui_fixture.h"

using namespace gui;
using guitest::app;
using guitest::GuiTest;

namespace {
const Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0};

// Reads the w x h pixels from (x0, y0) through the caller's accessor and counts those equal to c.
// The far edges are exclusive: x0 = 90 with w = 70 reads columns 90 to 159. Each comparison adds 0
// or 1 to n.
int countPixels(const std::function<Rgb(int, int)> &at, int x0, int y0, int w, int h, Rgb c) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) n += at(x, y) == c;
    return n;
}
}  // namespace

TEST_F(GuiTest, CanvasShapesHitExactPixels) {
    App &a = app();
    a.openWindow(14, Rect{0, 0, 480, 682}, "Lumivane Symbolansicht:", 0);
    ASSERT_TRUE(a.addCanvas(14, 500, Rect{5, 30, 200, 100}));
    auto px = [&](int x, int y) { return a.canvasPixel(500, x, y); };
    // A canvas reads white before anything is drawn, and the later white checks rely on that.
    EXPECT_EQ(px(0, 0), kWhite);
    {
        // The Painter is destroyed at the end of this block, before the canvas is read back
        // through px.
        Painter p = a.canvasPainter(500);
        ASSERT_TRUE(p.valid());
        EXPECT_EQ(p.width(), 200);
        // Covers columns 10 to 14 and rows 10 to 19, so (15, 10) and (10, 20), checked below, are
        // the first pixels outside it.
        p.box(10, 10, 5, 10, kRed);      // an element box
        p.line(10, 10, 14, 19, kWhite);  // its gate line
        p.rect(50, 10, 20, 10, kBlue);
        p.line(100, 50, 150, 50, kGreen);
        p.ellipse(170, 50, 10, 10, kBlue, true);
        p.plot(199, 99, kRed);
        // The gate line is near x = 10 in row 11 and near x = 12 in row 15, so the first point
        // still shows the box and the second the line.
        EXPECT_EQ(p.point(13, 11), kRed);
        EXPECT_EQ(p.point(12, 15), kWhite);
    }
    // Box 5 x 10 exactly, less the gate line's pixels.
    EXPECT_EQ(countPixels(px, 0, 0, 40, 40, kRed) + countPixels(px, 10, 10, 5, 10, kWhite), 50);
    EXPECT_EQ(px(15, 10), kWhite);
    EXPECT_EQ(px(10, 20), kWhite);
    EXPECT_EQ(px(10, 10), kWhite);  // both end points of a line are drawn
    EXPECT_EQ(px(14, 19), kWhite);
    // Outline: 2 * 20 + 2 * 8 pixels, hollow inside.
    EXPECT_EQ(countPixels(px, 45, 5, 35, 20, kBlue), 56);
    EXPECT_EQ(px(60, 15), kWhite);
    // Columns 100 to 150 with both ends make 51 pixels. The scan starts before the line and ends
    // after it, so a line drawn too long would change the count.
    EXPECT_EQ(countPixels(px, 90, 50, 70, 1, kGreen), 51);
    EXPECT_EQ(px(170, 50), kBlue);
    // Lies 15 rows above the centre, outside an ellipse of extent 10.
    EXPECT_EQ(px(170, 35), kWhite);
    // The last column and row of the 200 x 100 canvas can be drawn on.
    EXPECT_EQ(px(199, 99), kRed);
}

TEST_F(GuiTest, TextIsDrawnWithTheRequestedFontAndBackground) {
    App &a = app();
    a.openWindow(14, Rect{0, 0, 480, 682}, "Lumivane Symbolansicht:", 0);
    a.addCanvas(14, 500, Rect{0, 0, 300, 60});
    int wide = 0, narrow = 0;
    {
        Painter p = a.canvasPainter(500);
        p.setFont(Font{"Arial Black", 14});
        // text() returns the width it used. The checks below use it to bound the area they scan.
        wide = p.text(5, 5, "KORVIX V2.25", kBlack, Rgb(181, 181, 181));
        EXPECT_GT(p.textHeight(), 14);
        p.setFont(Font{"Arial", 14});
        narrow = p.textWidth("KORVIX V2.25");
    }
    EXPECT_GT(wide, narrow);  // the heavy face is wider
    auto px = [&](int x, int y) { return a.canvasPixel(500, x, y); };
    // Only lower bounds, because the exact number of glyph pixels depends on the font installed
    // and how it is rendered.
    EXPECT_GT(countPixels(px, 5, 5, wide, 20, kBlack), 40);
    EXPECT_GT(countPixels(px, 5, 5, wide, 20, Rgb(181, 181, 181)), 40);
    // Three columns past the returned width the canvas is still white, so the grey background ends
    // with the text.
    EXPECT_EQ(px(5 + wide + 3, 10), kWhite);
}

TEST_F(GuiTest, ArialAndArialBlackResolveToInstalledFonts) {
    App &a = app();
    std::string arial = a.resolvedFontFamily(Font{"Arial", 10});
    // Which of the two families answers depends on the machine, so both are accepted.
    EXPECT_TRUE(arial == "Arial" || arial == "Liberation Sans") << arial;
    std::string black = a.resolvedFontFamily(Font{"Arial Black", 14});
    EXPECT_TRUE(black == "Arial Black" || black == "Liberation Sans") << black;
    // No bold flag is passed here. The heavy face must still resolve as bold, even when the family
    // found is Liberation Sans.
    EXPECT_TRUE(a.resolvedFontBold(Font{"Arial Black", 14}));
    EXPECT_FALSE(a.resolvedFontBold(Font{"Arial", 10}));
    EXPECT_TRUE(a.resolvedFontBold(Font{"Arial", 10, true}));
}

TEST_F(GuiTest, WindowSurfaceKeepsDrawingsBehindTransparentFrames) {
    App &a = app();
    a.openWindow(8, Rect{0, 0, 600, 300}, "KORVEX", 0);
    // The frame spans columns 5 to 594 and rows 40 to 189, so the box drawn at (100, 100) lies
    // wholly inside it.
    a.addFrame(8, 336, Rect{5, 40, 590, 150}, "1");
    Rgb bg = a.windowBackground(8);
    EXPECT_EQ(a.windowPixel(8, 100, 100), bg);
    {
        Painter p = a.windowPainter(8);
        p.box(100, 100, 5, 10, Rgb(255, 180, 0));
    }
    EXPECT_EQ(a.windowPixel(8, 102, 105), Rgb(255, 180, 0));
    // A resize keeps the drawing.
    a.resizeWindow(8, Rect{0, 0, 640, 320});
    EXPECT_EQ(a.windowPixel(8, 102, 105), Rgb(255, 180, 0));
    // This point is outside the former 600 x 300 area. The space gained by the resize must show
    // the background.
    EXPECT_EQ(a.windowPixel(8, 630, 310), bg);

    // The screenshot shows the drawing through the frame.
    std::string png = (std::filesystem::temp_directory_path() / "korvex_gui_shot.png").string();
    ASSERT_TRUE(a.saveScreenshot(8, png));
    ASSERT_TRUE(a.loadImage(90, png));
    EXPECT_GE(a.imageWidth(90), 640);
    // Same coordinates as in the window, so the picture must start at the same origin as
    // windowPixel and keep its scale.
    EXPECT_EQ(a.imagePixel(90, 102, 105), Rgb(255, 180, 0));
    a.freeImage(90);
    std::remove(png.c_str());
}

TEST_F(GuiTest, ImagesCanBeCreatedDrawnAndDrawnWith) {
    App &a = app();
    ASSERT_TRUE(a.createImage(30, 16, 18, kWhite));
    {
        Painter p = a.imagePainter(30);
        // Fills rows 0 to 8 of 18. The upper half is red and the lower half stays white, which
        // shows below whether a drawn image is placed and scaled correctly.
        p.box(0, 0, 16, 9, kRed);
    }
    EXPECT_EQ(a.imagePixel(30, 3, 3), kRed);
    EXPECT_EQ(a.imagePixel(30, 3, 12), kWhite);
    // This test creates neither of these two images; they have to exist already.
    EXPECT_TRUE(a.imageExists(kImagePrint));
    EXPECT_EQ(a.imageWidth(kImageOpen), 16);
    EXPECT_FALSE(a.imageExists(31));

    a.openWindow(14, Rect{0, 0, 480, 682}, "Lumivane Symbolansicht:", 0);
    a.addCanvas(14, 500, Rect{0, 0, 100, 100});
    {
        Painter p = a.canvasPainter(500);
        EXPECT_TRUE(p.image(30, 10, 10));          // own size
        // Twice the size: red falls on rows 50 to 67 and white on rows 68 to 85. At its own size
        // the image would end at column 65, so a red pixel at (80, 65) proves the scaling.
        EXPECT_TRUE(p.image(30, 50, 50, 32, 36));  // scaled
        EXPECT_FALSE(p.image(31, 0, 0));
    }
    EXPECT_EQ(a.canvasPixel(500, 12, 12), kRed);
    EXPECT_EQ(a.canvasPixel(500, 12, 25), kWhite);
    EXPECT_EQ(a.canvasPixel(500, 80, 65), kRed);
    EXPECT_EQ(a.canvasPixel(500, 80, 75), kWhite);
    a.freeImage(30);
    EXPECT_FALSE(a.imageExists(30));
}

TEST_F(GuiTest, CanvasClicksCarryTheirPosition) {
    App &a = app();
    a.openWindow(14, Rect{0, 0, 480, 682}, "Lumivane Symbolansicht:", 0);
    a.addCanvas(14, 500, Rect{0, 0, 100, 100});
    EXPECT_TRUE(a.clickCanvas(500, 30, 40));
    std::vector<Event> got = events();
    ASSERT_EQ(got.size(), 1u);
    // Checked field by field, since the fixture's comparison of events leaves out x and y.
    EXPECT_EQ(got[0].type, GadgetEvent::Click);
    EXPECT_EQ(got[0].x, 30);
    EXPECT_EQ(got[0].y, 40);
}
