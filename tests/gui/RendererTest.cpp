// The software renderer: coverage of filled shapes and lines, clipping, bitmap blits and text.
#include "gui/CDrawContext.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dgui {
namespace {

// Sum of red coverage (0..1 per pixel) of white shapes drawn on black.
double coverage(const FrameBuffer& fb) {
    // The shapes are white on black, so red over 255 gives each pixel's coverage from 0 to 1.
    double sum = 0;
    for (int y = 0; y < fb.height(); ++y)
        for (int x = 0; x < fb.width(); ++x)
            sum += fb.color(x, y).red / 255.0;
    return sum;
}

struct Canvas : ::testing::Test {
    FrameBuffer fb{64, 64};
    CDrawContext ctx{fb};
    // Both colours are set so filled and stroked shapes draw white.
    void SetUp() override {
        ctx.setFillColor(kWhiteCColor);
        ctx.setFrameColor(kWhiteCColor);
    }
};

TEST_F(Canvas, FilledShapesCoverTheirArea) {
    struct Case {
        const char* what;
        std::function<void(CDrawContext&)> draw;
        double area;
        double tolerance;
    };
    // Rect: 20 x 10 = 200. Fractional rect: 10 x 10 = 100, with two half-covered columns. Ellipse
    // of radius 20: pi x 400, about 1257. Triangle: 40 x 40 / 2 = 800. Round rect: 1600 minus four
    // corners of r squared minus a quarter circle, (4 - pi) x 100, about 1514.
    const Case cases[] = {
        {"rect", [](CDrawContext& c) { c.drawRect(CRect(10, 10, 30, 20), kDrawFilled); }, 200, 1e-6},
        {"fractional rect", [](CDrawContext& c) { c.drawRect(CRect(10.5, 10, 20.5, 20), kDrawFilled); }, 100,
         0.5},
        {"ellipse", [](CDrawContext& c) { c.drawEllipse(CRect(12, 12, 52, 52), kDrawFilled); }, M_PI * 400,
         6},
        {"triangle",
         [](CDrawContext& c) {
             c.drawPolygon({{0, 0}, {40, 0}, {0, 40}}, kDrawFilled);
         },
         800, 3},
        {"round rect", [](CDrawContext& c) { c.drawRoundRect(CRect(0, 0, 40, 40), 10, kDrawFilled); },
         1600 - (4 - M_PI) * 100, 6},
    };
    for (const Case& c : cases) {
        // Resizing starts each case from an empty buffer, so coverage measures only that case.
        fb.resize(64, 64);
        c.draw(ctx);
        EXPECT_NEAR(coverage(fb), c.area, c.tolerance) << c.what;
    }
}

TEST_F(Canvas, EdgesAreAntiAliased) {
    // x runs from 10.5 to 20.5, so columns 10 and 20 are half covered and column 21 stays empty.
    ctx.drawRect(CRect(10.5, 10, 20.5, 20), kDrawFilled);
    EXPECT_NEAR(fb.color(10, 15).red, 128, 2); // half covered
    EXPECT_EQ(fb.color(15, 15).red, 255);
    EXPECT_EQ(fb.color(21, 15).red, 0);

    fb.resize(64, 64);
    ctx.setLineWidth(2);
    // A width-2 line of length hypot(50, 25), about 55.9, should cover about 111.8 pixels.
    // Counting partial pixels checks that its slanted edges are anti-aliased.
    ctx.drawLine(CPoint(5, 5), CPoint(55, 30));
    int partial = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int r = fb.color(x, y).red;
            partial += r > 10 && r < 245;
        }
    EXPECT_GT(partial, 40);
    const double length = std::hypot(50.0, 25.0);
    EXPECT_NEAR(coverage(fb), length * 2, length * 0.1);
}

TEST_F(Canvas, StrokedRectangleStaysInsideAndRoundCornersStayEmpty) {
    ctx.setLineWidth(1);
    // A 1-pixel stroke lies inside the rectangle, so columns 10 and 19 are lit and column 20 is
    // not.
    ctx.drawRect(CRect(10, 10, 20, 20), kDrawStroked);
    EXPECT_EQ(fb.color(10, 10).red, 255);
    EXPECT_EQ(fb.color(19, 19).red, 255);
    EXPECT_EQ(fb.color(15, 15).red, 0);
    EXPECT_EQ(fb.color(20, 15).red, 0);
    fb.resize(64, 64);
    // A corner radius of 10 leaves pixel (0,0) uncovered.
    ctx.drawRoundRect(CRect(0, 0, 40, 40), 10, kDrawFilled);
    EXPECT_EQ(fb.color(0, 0).red, 0);
    EXPECT_EQ(fb.color(20, 20).red, 255);
}

TEST_F(Canvas, ClipAndOffsetApply) {
    // The clip is in buffer coordinates and the offset moves the drawing. The rect 0..30 lands at
    // 5..35 and is cut off at 20.
    ctx.setClipRect(CRect(0, 0, 20, 64));
    ctx.setOffset(CPoint(5, 0));
    ctx.drawRect(CRect(0, 0, 30, 10), kDrawFilled);
    EXPECT_EQ(fb.color(4, 5).red, 0); // left of the offset
    EXPECT_EQ(fb.color(5, 5).red, 255);
    EXPECT_EQ(fb.color(19, 5).red, 255);
    EXPECT_EQ(fb.color(20, 5).red, 0); // clipped
}

TEST_F(Canvas, BitmapsBlitFromAnOffsetWithAlpha) {
    // The bitmap is 4 wide and 8 tall: rows 0 to 3 opaque red, rows 4 to 7 blue with alpha 0x80.
    CBitmap bmp(4, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x)
            bmp.pixels()[y * 4 + x] = y < 4 ? 0xFFFF0000u : 0x800000FFu; // red, half blue
    // The source offset (0,4) copies from the blue half into destination 2..6; the right edge 6 is
    // exclusive.
    ctx.drawBitmap(bmp, CRect(2, 2, 6, 6), CPoint(0, 4));
    const CColor c = fb.color(3, 3);
    EXPECT_EQ(c.red, 0);
    EXPECT_NEAR(c.blue, 128, 1);       // half-transparent blue over black
    EXPECT_EQ(fb.color(6, 3).blue, 0); // outside the destination
    fb.resize(64, 64);
    // An extra opacity of 0.5 halves the opaque red to about 128.
    ctx.drawBitmap(bmp, CRect(2, 2, 6, 6), CPoint(0, 0), 0.5f);
    EXPECT_NEAR(fb.color(3, 3).red, 128, 1);
    // A source offset beyond the bitmap draws nothing.
    fb.resize(64, 64);
    // Offset y 8 equals the bitmap height, so no source rows remain.
    ctx.drawBitmap(bmp, CRect(2, 2, 6, 6), CPoint(0, 8));
    EXPECT_EQ(coverage(fb), 0);
}

// Horizontal extent of the pixels drawn in the font colour.
std::pair<int, int> inkSpan(const FrameBuffer& fb) {
    // An image with no ink returns lo greater than hi.
    int lo = fb.width(), hi = -1;
    for (int y = 0; y < fb.height(); ++y)
        for (int x = 0; x < fb.width(); ++x)
            if (fb.color(x, y).green > 128) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
    return {lo, hi};
}

TEST(Text, IsDrawnAlignedAndClipped) {
    FrameBuffer fb(200, 30);
    CDrawContext ctx(fb);
    ctx.setFontColor(kGreenCColor);
    ctx.setFont(kNormalFont);
    const CCoord w = ctx.getStringWidth("Doziza V0.0.3.0");
    EXPECT_GT(w, 60);
    EXPECT_LT(w, 110);
    ctx.drawString("Doziza V0.0.3.0", CRect(0, 0, 200, 30), kCenterText);
    auto [lo, hi] = inkSpan(fb);
    // Centred in a width of 200, the ink's midpoint should sit near 100 and its span near the
    // measured width.
    EXPECT_NEAR((lo + hi) / 2.0, 100, 3);
    EXPECT_NEAR(hi - lo, w, 4);

    fb.resize(200, 30);
    ctx.drawString("Treble", CRect(10, 0, 200, 30), kLeftText);
    // Left alignment starts the ink at the rectangle's left edge, 10.
    EXPECT_NEAR(inkSpan(fb).first, 10, 2);

    fb.resize(200, 30);
    ctx.drawString("A rather long caption", CRect(0, 0, 40, 30), kLeftText);
    EXPECT_LT(inkSpan(fb).second, 40); // clipped to its rectangle

    // Bold is wider than regular; the italic face slants.
    ctx.setFont(std::make_shared<CFontDesc>("Verdana", 14, kBoldFace));
    const CCoord bold = ctx.getStringWidth("Zuvuveruded");
    ctx.setFont(std::make_shared<CFontDesc>("Verdana", 14));
    EXPECT_GT(bold, ctx.getStringWidth("Zuvuveruded"));
    FrameBuffer upright(40, 30), slanted(40, 30);
    CDrawContext cu(upright), cs(slanted);
    cu.setFontColor(kGreenCColor);
    cs.setFontColor(kGreenCColor);
    cu.setFont(std::make_shared<CFontDesc>("Verdana", 20, kBoldFace));
    cs.setFont(std::make_shared<CFontDesc>("Verdana", 20, kBoldFace | kItalicFace));
    cu.drawString("l", CRect(0, 0, 40, 30));
    cs.drawString("l", CRect(0, 0, 40, 30));
    // The top of an oblique "l" sits right of its foot.
    auto rowCentre = [](const FrameBuffer& fb, int y) {
        double sum = 0, n = 0;
        for (int x = 0; x < fb.width(); ++x) {
            const double g = fb.color(x, y).green;
            sum += g * x;
            n += g;
        }
        return n > 0 ? sum / n : -1;
    };
    // Finds the first and last inked rows of the slanted glyph. The rows compared sit just inside
    // these, away from anti-aliased ends.
    int top = 0, bottom = 29;
    while (top < 30 && rowCentre(slanted, top) < 0)
        ++top;
    while (bottom > 0 && rowCentre(slanted, bottom) < 0)
        --bottom;
    EXPECT_GT(rowCentre(slanted, top + 1) - rowCentre(slanted, bottom - 1), 2);
    EXPECT_NEAR(rowCentre(upright, top + 2), rowCentre(upright, bottom - 1), 1);
}

TEST(Text, DecodesUtf8) {
    EXPECT_EQ(decodeUtf8("a\xC3\xA9\xE2\x82\xAC"), std::u32string(U"a\u00E9\u20AC"));
    // A truncated multi-byte sequence becomes one U+FFFD replacement character instead of being
    // dropped.
    EXPECT_EQ(decodeUtf8("\xC3"), std::u32string(U"\uFFFD"));
}

} // namespace
} // namespace dgui
