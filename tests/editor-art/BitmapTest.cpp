// The embedded bitmaps: sizes and frame layouts the views rely on, knobs that really turn,
// toggles and LED strips whose states differ, and a panel on which every label can be read.
#include "TestSupport.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

#include "editor/resources/EditorResources.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(Bitmaps, SizesAndPngFormat) {
    struct Size {
        const char* name;
        int w, h;
    };
    const Size sizes[] = {
        {"container", 818, 298},    {"chickenhead2", 42, 3360},  {"chickenhead3", 42, 3360},
        {"blackplastic", 42, 3360}, {"fxknob", 42, 3360},        {"vsbackshort56", 12, 43},
        {"vshandsmall56", 12, 12},  {"medtoggleswitch", 42, 84}, {"vuledon", 17, 85},
        {"vuledoff", 17, 85},
    };
    for (const Size& s : sizes) {
        std::string file = std::string(s.name) + ".png";
        const EditorResource* r = findEditorResource(file.c_str());
        ASSERT_NE(r, nullptr) << file;
        ASSERT_GT(r->size, 33u);
        // PNG signature, then IHDR: bit depth 8, colour type 6 (RGBA).
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->data) + 1, 3), "PNG") << file;
        EXPECT_EQ(r->data[24], 8) << file;
        EXPECT_EQ(r->data[25], 6) << file;
        Image img = decodeResource(file);
        EXPECT_EQ(img.w, s.w) << file;
        EXPECT_EQ(img.h, s.h) << file;
    }
}

// What moves in a knob strip: each frame minus the per-pixel median over all frames (what the
// pixel shows while the pointer is elsewhere), per channel.
struct Moving {
    int frames = 0;
    std::vector<double> d; // frames x 42 x 42 x 4
    double at(int f, int x, int y, int c) const {
        return d[((static_cast<size_t>(f) * 42 + y) * 42 + x) * 4 + c];
    }
    double magnitude(int f, int x, int y) const {
        return std::fabs(at(f, x, y, 0)) + std::fabs(at(f, x, y, 1)) + std::fabs(at(f, x, y, 2)) +
               std::fabs(at(f, x, y, 3));
    }
};

Moving movingParts(const Image& strip) {
    Moving m;
    m.frames = strip.h / 42;
    m.d.resize(static_cast<size_t>(m.frames) * 42 * 42 * 4);
    std::vector<int> column(m.frames);
    for (int y = 0; y < 42; ++y)
        for (int x = 0; x < 42; ++x)
            for (int c = 0; c < 4; ++c) {
                for (int f = 0; f < m.frames; ++f)
                    column[f] = strip.at(x, f * 42 + y)[c];
                std::vector<int> sorted = column;
                std::nth_element(sorted.begin(), sorted.begin() + m.frames / 2, sorted.end());
                for (int f = 0; f < m.frames; ++f)
                    m.d[((static_cast<size_t>(f) * 42 + y) * 42 + x) * 4 + c] =
                        column[f] - sorted[m.frames / 2];
            }
    return m;
}

// Direction (degrees, clockwise from 3 o'clock, screen y down) of the farthest clearly moving
// pixel from the centre: the tip of the pointer, line or skirt mark.
double pointerAngle(const Moving& m, int f) {
    double peak = 0;
    for (int y = 0; y < 42; ++y)
        for (int x = 0; x < 42; ++x)
            peak = std::max(peak, m.magnitude(f, x, y));
    double bestR = -1, angle = 0;
    for (int y = 0; y < 42; ++y)
        for (int x = 0; x < 42; ++x) {
            double dx = x + 0.5 - 21.0, dy = y + 0.5 - 21.0, r = std::hypot(dx, dy);
            if (m.magnitude(f, x, y) > 0.4 * peak && r > bestR)
                bestR = r, angle = std::atan2(dy, dx) * 180.0 / kPi;
        }
    return angle;
}

class KnobStrip : public ::testing::TestWithParam<const char*> {};

// The moving part of frame b compared with that of frame a turned clockwise by theta about the
// frame's centre (bilinear sampling).
double turnMismatch(const Moving& m, int a, int b, double theta) {
    double c = std::cos(theta * kPi / 180.0), s = std::sin(theta * kPi / 180.0), sum = 0;
    for (int y = 2; y < 40; ++y)
        for (int x = 2; x < 40; ++x) {
            double dx = x + 0.5 - 21.0, dy = y + 0.5 - 21.0;
            double sx = 21.0 + dx * c + dy * s - 0.5, sy = 21.0 - dx * s + dy * c - 0.5;
            int ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
            if (ix < 0 || iy < 0 || ix > 40 || iy > 40)
                continue;
            double fx = sx - ix, fy = sy - iy;
            for (int ch = 0; ch < 4; ++ch) {
                double v = (1 - fx) * (1 - fy) * m.at(a, ix, iy, ch) +
                           fx * (1 - fy) * m.at(a, ix + 1, iy, ch) + (1 - fx) * fy * m.at(a, ix, iy + 1, ch) +
                           fx * fy * m.at(a, ix + 1, iy + 1, ch);
                sum += std::fabs(m.at(b, x, y, ch) - v);
            }
        }
    return sum;
}

TEST_P(KnobStrip, FramesTurnClockwiseThrough270Degrees) {
    Image img = decodeResource(std::string(GetParam()) + ".png");
    ASSERT_EQ(img.h, 42 * 80);
    int differing = 0;
    for (int y = 0; y < 42; ++y)
        for (int x = 0; x < 42; ++x)
            for (int c = 0; c < 4; ++c)
                differing += std::abs(img.at(x, y)[c] - img.at(x, 79 * 42 + y)[c]) > 40;
    EXPECT_GT(differing, 40) << "frame 0 and frame 79 look alike";

    // Each frame turns on from the one before by 270/79 degrees, clockwise.
    Moving m = movingParts(img);
    double total = 0;
    for (int f = 1; f < 80; ++f) {
        double best = 0, bestErr = 1e300;
        for (double t = -10.0; t <= 15.0; t += 0.25) {
            double e = turnMismatch(m, f - 1, f, t);
            if (e < bestErr)
                bestErr = e, best = t;
        }
        // Thin marks measure a little noisily from frame to frame; the sum is checked tightly.
        EXPECT_NEAR(best, 270.0 / 79.0, 2.5) << "step into frame " << f;
        EXPECT_GT(best, 0.0) << "pointer goes back at frame " << f;
        total += best;
    }
    EXPECT_NEAR(total, 270.0, 10.0);
    // Where the pointer starts, the middle and the end: 7:30, 12:00 and 4:30.
    const std::pair<int, double> marks[] = {{0, 135.0}, {40, 135.0 + 270.0 * 40 / 79}, {79, 405.0}};
    for (auto [frame, expected] : marks) {
        double got = pointerAngle(m, frame);
        while (got < expected - 180)
            got += 360;
        while (got > expected + 180)
            got -= 360;
        EXPECT_NEAR(got, expected, 25.0) << "frame " << frame;
    }
}

TEST_P(KnobStrip, FramesHaveTransparentCorners) {
    Image img = decodeResource(std::string(GetParam()) + ".png");
    ASSERT_EQ(img.h, 42 * 80);
    for (int f = 0; f < 80; ++f)
        for (auto [x, y] : {std::pair{0, 0}, {41, 0}, {0, 41}, {41, 41}})
            EXPECT_EQ(img.at(x, f * 42 + y)[3], 0) << "frame " << f << " corner " << x << "," << y;
    // And the knob itself is opaque at its centre.
    EXPECT_EQ(img.at(21, 40 * 42 + 21)[3], 255);
}

INSTANTIATE_TEST_SUITE_P(Knobs, KnobStrip,
                         ::testing::Values("chickenhead2", "chickenhead3", "blackplastic", "fxknob"));

TEST(Bitmaps, ToggleLeverUpWhenOffAndDownWhenOn) {
    Image img = decodeResource("medtoggleswitch.png");
    ASSERT_EQ(img.h, 84);
    // Vertical centroid of what differs between the two frames, per frame.
    for (int frame = 0; frame < 2; ++frame) {
        double s = 0, sy = 0;
        for (int y = 0; y < 42; ++y)
            for (int x = 0; x < 42; ++x) {
                const unsigned char* p = img.at(x, frame * 42 + y);
                const unsigned char* q = img.at(x, (1 - frame) * 42 + y);
                // Only this frame's own lever: where it is more opaque or brighter than the other.
                float brighter = img.lum(x, frame * 42 + y) - img.lum(x, (1 - frame) * 42 + y);
                double own = std::max(0, p[3] - q[3]) + std::max(0.0f, brighter) * 255.0;
                s += own;
                sy += own * (y + 0.5);
            }
        ASSERT_GT(s, 0) << "frames are identical";
        double cy = sy / s;
        if (frame == 0) {
            EXPECT_LT(cy, 19.0) << "off frame lever should point up";
        } else {
            EXPECT_GT(cy, 23.0) << "on frame lever should point down";
        }
    }
}

TEST(Bitmaps, LedStripsLitAndUnlitPerRow) {
    Image on = decodeResource("vuledon.png");
    Image off = decodeResource("vuledoff.png");
    ASSERT_EQ(on.h, 85);
    ASSERT_EQ(off.h, 85);
    for (int y = 0; y < 85; ++y)
        for (int x = 0; x < 17; ++x) {
            ASSERT_EQ(on.at(x, y)[3], 255) << "lit strip must be opaque";
            ASSERT_EQ(off.at(x, y)[3], 255) << "unlit strip must be opaque";
        }
    for (int row = 0; row < 20; ++row) {
        // Inner part of the row (the meter cuts at multiples of 4.25 pixels).
        int y0 = static_cast<int>(std::ceil(row * 4.25)), y1 = static_cast<int>(std::floor((row + 1) * 4.25));
        double lumOn = 0, lumOff = 0, r = 0, g = 0, b = 0;
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < 17; ++x) {
                lumOn += on.lum(x, y);
                lumOff += off.lum(x, y);
                r += on.at(x, y)[0];
                g += on.at(x, y)[1];
                b += on.at(x, y)[2];
                ++n;
            }
        lumOn /= n;
        lumOff /= n;
        SCOPED_TRACE(testing::Message() << "LED row " << row << " from the top");
        EXPECT_GT(lumOn, lumOff * 2.5);
        EXPECT_GT(lumOn - lumOff, 0.15);
        if (row < 2) { // red
            EXPECT_GT(r, 1.8 * g);
            EXPECT_GT(r, 1.8 * b);
        } else if (row < 6) { // yellow
            EXPECT_GT(g, 0.6 * r);
            EXPECT_GT(r, 2 * b);
            EXPECT_GT(g, 2 * b);
        } else { // green
            EXPECT_GT(g, 1.5 * r);
            EXPECT_GT(g, 1.5 * b);
        }
    }
}

TEST(Bitmaps, SliderHandleIsSmallerThanItsSlot) {
    Image back = decodeResource("vsbackshort56.png");
    Image handle = decodeResource("vshandsmall56.png");
    ASSERT_EQ(back.h, 43);
    ASSERT_EQ(handle.h, 12);
    // The slot is drawn over its whole height; the handle is opaque in its middle.
    EXPECT_EQ(back.at(6, 2)[3], 255);
    EXPECT_EQ(back.at(6, 40)[3], 255);
    EXPECT_EQ(handle.at(7, 6)[3], 255);
}

// Every label must sit on a surface its text can be read on: black text on light panel, white
// text on dark panel. Checked over the middle of each label, where its text is drawn.
TEST(Bitmaps, PanelUnderEveryLabelContrastsWithItsText) {
    Image panel = decodeResource("container.png");
    ASSERT_EQ(panel.w, 818);
    std::vector<FlatView> views = flattenEditor(layoutText());
    int checked = 0;
    for (const FlatView& v : views) {
        if (v.cls != "CTextLabel" || v.attr("title").empty())
            continue;
        bool black = v.attr("font-color") == "~ BlackCColor";
        ASSERT_TRUE(black || v.attr("font-color") == "~ WhiteCColor");
        // Rough text extent: average glyph width by font size.
        std::string font = v.attr("font");
        int glyph = font == "Verdana 14 bold ital" ? 10 : (font == "~ NormalFont" ? 7 : 6);
        int textW = std::min(v.w, static_cast<int>(v.attr("title").size()) * glyph + 2);
        int textH = std::min(v.h, 10);
        int x0 = v.x - 20 + (v.w - textW) / 2, y0 = v.y - 15 + (v.h - textH) / 2;
        int good = 0, total = 0;
        for (int y = y0; y < y0 + textH; ++y)
            for (int x = x0; x < x0 + textW; ++x) {
                ++total;
                float l = panel.lum(x, y);
                good += black ? (l > 0.55f) : (l < 0.3f);
            }
        EXPECT_GE(good, total * 97 / 100) << '"' << v.attr("title") << "\" at " << v.x << "," << v.y << " ("
                                          << (black ? "black" : "white") << " text)";
        ++checked;
    }
    EXPECT_EQ(checked, 35);
}

TEST(Bitmaps, PanelIsOpaqueWhereTheContainerShowsIt) {
    Image panel = decodeResource("container.png");
    ASSERT_EQ(panel.h, 298);
    for (int y = 8; y < 287; ++y)
        for (int x = 8; x < 807; ++x)
            ASSERT_EQ(panel.at(x, y)[3], 255) << x << "," << y;
}

} // namespace
