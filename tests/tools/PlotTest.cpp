// The tools' plotting module: curves land where their values say, panels stack, text is drawn.
#include "plot/Plot.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    bool near(int x, int y, unsigned colour) const {
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        return std::abs(p[0] - int(colour >> 16 & 255)) < 40 &&
               std::abs(p[1] - int(colour >> 8 & 255)) < 40 && std::abs(p[2] - int(colour & 255)) < 40;
    }
    // The pixel is `colour` laid over white with at least 40 % coverage (an anti-aliased line
    // that straddles two rows is lighter in each).
    bool tinted(int x, int y, unsigned colour) const {
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        const int c[3] = {int(colour >> 16 & 255), int(colour >> 8 & 255), int(colour & 255)};
        double dSum = 0, eSum = 0;
        for (int i = 0; i < 3; ++i) {
            dSum += 255 - p[i];
            eSum += 255 - c[i];
        }
        if (dSum < 0.4 * eSum)
            return false;
        for (int i = 0; i < 3; ++i)
            if (std::abs((255 - p[i]) / dSum - (255 - c[i]) / eSum) > 0.08)
                return false;
        return true;
    }
};

Image load(const std::string& path) {
    Image img;
    int n = 0;
    unsigned char* data = stbi_load(path.c_str(), &img.w, &img.h, &n, 3);
    if (data) {
        img.rgb.assign(data, data + static_cast<size_t>(img.w) * img.h * 3);
        stbi_image_free(data);
    }
    return img;
}

// Rows of column x whose pixel is close to `colour`.
std::vector<int> rowsOf(const Image& img, int x, unsigned colour, int fromY, int toY) {
    std::vector<int> rows;
    for (int y = fromY; y < toY; ++y)
        if (img.tinted(x, y, colour))
            rows.push_back(y);
    return rows;
}

// A panel from 20 Hz to 20 kHz and -40 to 0 dB with flat curves: label, colour and level each.
struct Flat {
    std::string label;
    unsigned color;
    double db;
};
Plot flatPlot(const std::string& title, const std::vector<Flat>& curves) {
    Plot plot;
    plot.title = title;
    for (double f = 20; f <= 20000; f *= 1.1)
        plot.frequencies.push_back(f);
    plot.dbMin = -40;
    plot.dbMax = 0;
    for (const Flat& c : curves)
        plot.curves.push_back({c.label, c.color, std::vector<double>(plot.frequencies.size(), c.db)});
    return plot;
}

TEST(Plot, CurvesLandAtTheirLevelsInStackedPanels) {
    const Plot a = flatPlot("Panel A", {{"high", 0xd62728, -10.0}, {"middle", 0x2ca02c, -20.0}});
    const Plot b = flatPlot("Panel B", {{"low", 0x1f77b4, -30.0}});

    const std::string path = testing::TempDir() + "plot-test.png";
    std::string error;
    ASSERT_TRUE(writePlots(path, {a, b}, error)) << error;
    const Image img = load(path);
    ASSERT_GT(img.w, 0);
    ASSERT_EQ(img.h % 2, 0);
    const int panel = img.h / 2;
    // The dB axis is linear and both panels share their layout: -10, -20 (first panel) and -30 dB
    // (second panel, measured from its own top) lie equally spaced, downwards. Measured in the
    // first column of the plot's middle third that no grid line crosses.
    int x = img.w / 3;
    std::vector<int> red, green, blue;
    for (; x < img.w / 2; ++x) {
        red = rowsOf(img, x, 0xd62728, 0, panel);
        green = rowsOf(img, x, 0x2ca02c, 0, panel);
        blue = rowsOf(img, x, 0x1f77b4, panel, img.h);
        if (!red.empty() && !green.empty() && !blue.empty())
            break;
    }
    ASSERT_FALSE(red.empty());
    ASSERT_FALSE(green.empty());
    ASSERT_FALSE(blue.empty());
    EXPECT_TRUE(rowsOf(img, x, 0xd62728, panel, img.h).empty()) << "each curve stays in its panel";
    const double redAt = 0.5 * (red.front() + red.back()), greenAt = 0.5 * (green.front() + green.back());
    const double blueAt = 0.5 * (blue.front() + blue.back()) - panel;
    EXPECT_GT(greenAt, redAt + 50) << "-20 dB is drawn below -10 dB";
    EXPECT_NEAR(blueAt - greenAt, greenAt - redAt, 2.0);

    // The title is text in dark ink at the top of each panel.
    int dark = 0;
    for (int y = 0; y < 30; ++y)
        for (int xx = 0; xx < 200; ++xx)
            dark += img.near(xx, y, 0x1e1e1e) ? 1 : 0;
    EXPECT_GT(dark, 50);

    EXPECT_FALSE(writePlots(testing::TempDir() + "plot-test.svg", {a, b}, error));
    Plot empty;
    EXPECT_FALSE(writePlot(path, empty, error));
    EXPECT_EQ(error, "nothing to plot");
}

// A legend label too long for the room beside the plot is set smaller instead of being cut at
// the picture's edge.
TEST(Plot, LongLegendLabelsShrinkToFit) {
    // No descenders, so that the ink's height is the text size's cap and ascender height.
    const Plot plot =
        flatPlot("Legend", {{"Short", 0xd62728, -10.0},
                            {"Short label that is much too wide for the room beside it", 0x2ca02c, -20.0}});
    const std::string path = testing::TempDir() + "plot-legend.png";
    std::string error;
    ASSERT_TRUE(writePlot(path, plot, error)) << error;
    const Image img = load(path);
    ASSERT_GT(img.w, 0);

    // Ink of each legend row, right of the legend's line samples: top, bottom and rightmost pixel.
    struct Ink {
        int top = 1 << 20, bottom = -1, right = -1;
    } row[2];
    const int firstRow = 56 + 10; // the plot's top margin and the first row's offset
    for (int r = 0; r < 2; ++r)
        for (int y = firstRow + 20 * r - 9; y <= firstRow + 20 * r + 9; ++y)
            for (int x = img.w - 230; x < img.w; ++x)
                if (img.near(x, y, 0x1e1e1e)) {
                    row[r].top = std::min(row[r].top, y);
                    row[r].bottom = std::max(row[r].bottom, y);
                    row[r].right = std::max(row[r].right, x);
                }
    ASSERT_GE(row[0].bottom, 0);
    ASSERT_GE(row[1].bottom, 0);
    EXPECT_LT(row[1].bottom - row[1].top, row[0].bottom - row[0].top) << "the long label is set smaller";
    EXPECT_LT(row[1].right, img.w - 5) << "and ends inside the picture";
}

} // namespace
