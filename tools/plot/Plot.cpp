// Plot rendering: the same layout written as SVG text or drawn for PNG with the GUI toolkit's
// renderer (anti-aliased lines, DejaVu Sans text).
#include "plot/Plot.h"

#include "gui/CDrawContext.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Each panel is 960 by 540, which leaves a plot area of 620 by 434 pixels inside the margins.
constexpr int kWidth = 960, kHeight = 540;
constexpr int kLeft = 70, kRight = 270, kTop = 56, kBottom = 50; // margins; the legend sits right

// Maps frequency logarithmically and level linearly to pixel positions within one panel.
struct Axes {
    double fMin, fMax, dbMin, dbMax;
    // With fMin 40 and fMax 20000, 40 Hz lands at x 70, 20 kHz at 690, and about 894 Hz, their
    // geometric middle, at 380.
    double x(double f) const {
        return kLeft + (std::log10(f) - std::log10(fMin)) / (std::log10(fMax) - std::log10(fMin)) *
                           (kWidth - kLeft - kRight);
    }
    // dbMax maps to the top of the plot area (56) and dbMin to its bottom (490), so higher levels
    // get smaller y.
    double y(double db) const { return kTop + (dbMax - db) / (dbMax - dbMin) * (kHeight - kTop - kBottom); }
};

// Non-finite values such as -inf are skipped; if none are left, the range defaults to -60..0.
Axes axesFor(const Plot& plot) {
    double lo = 1e9, hi = -1e9;
    for (const PlotCurve& c : plot.curves)
        for (double v : c.db)
            if (std::isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
    if (lo > hi)
        lo = -60, hi = 0;
    Axes a;
    // frequencies must be non-empty and start above zero; usable checks this before either writer
    // runs.
    a.fMin = plot.frequencies.front();
    a.fMax = plot.frequencies.back();
    // An automatic range rounds outward to tens with 3 dB of headroom and spans at most 100 dB:
    // values from -37.2 to 8.1 give -50..20.
    a.dbMax = std::isfinite(plot.dbMax) ? plot.dbMax : std::ceil((hi + 3) / 10) * 10;
    a.dbMin =
        std::isfinite(plot.dbMin) ? plot.dbMin : std::max(std::floor((lo - 3) / 10) * 10, a.dbMax - 100);
    return a;
}

std::vector<double> gridFrequencies(const Axes& a) {
    std::vector<double> fs;
    // Lines fall at 1 to 9 times each power of ten from 10 up, within fMin..fMax, so frequencies
    // below 10 Hz get none.
    for (double decade = 10; decade < a.fMax * 10; decade *= 10)
        for (int m = 1; m <= 9; ++m)
            if (decade * m >= a.fMin && decade * m <= a.fMax)
                fs.push_back(decade * m);
    return fs;
}

// 2000 prints as "2k", 1500 as "1.5k" and 500 as "500".
std::string frequencyLabel(double f) {
    char text[16];
    if (f >= 1000)
        std::snprintf(text, sizeof text, "%gk", f / 1000);
    else
        std::snprintf(text, sizeof text, "%g", f);
    return text;
}

bool isDecade(double f) {
    const double l = std::log10(f);
    // A tolerance is needed because log10 of a decade need not come out as an exact integer in
    // floating point.
    return std::fabs(l - std::round(l)) < 1e-9;
}

// ---- SVG ----

bool writeSvg(const std::string& path, const Plot& plot, std::string& error) {
    const Axes a = axesFor(plot);
    std::ostringstream s;
    s << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << kHeight
      << "\" font-family=\"sans-serif\" font-size=\"12\">\n<rect width=\"100%\" height=\"100%\" "
         "fill=\"white\"/>\n";
    s << "<text x=\"" << kLeft << "\" y=\"30\" font-size=\"16\">" << plot.title << "</text>\n";
    for (double f : gridFrequencies(a)) {
        s << "<line x1=\"" << a.x(f) << "\" y1=\"" << kTop << "\" x2=\"" << a.x(f) << "\" y2=\""
          << kHeight - kBottom << "\" stroke=\"" << (isDecade(f) ? "#999" : "#ddd") << "\"/>\n";
        // Labels go on decades and on 2 and 5 times them, for example 20, 50, 100, 200 and 500.
        if (isDecade(f) || f == 2 * std::pow(10, std::floor(std::log10(f))) ||
            f == 5 * std::pow(10, std::floor(std::log10(f))))
            s << "<text x=\"" << a.x(f) << "\" y=\"" << kHeight - kBottom + 18 << "\" text-anchor=\"middle\">"
              << frequencyLabel(f) << "</text>\n";
    }
    // The SVG grid steps 10 dB up from dbMin as given, without rounding to a multiple.
    for (double db = a.dbMin; db <= a.dbMax + 1e-9; db += 10) {
        s << "<line x1=\"" << kLeft << "\" y1=\"" << a.y(db) << "\" x2=\"" << kWidth - kRight << "\" y2=\""
          << a.y(db) << "\" stroke=\"#ccc\"/>\n";
        s << "<text x=\"" << kLeft - 8 << "\" y=\"" << a.y(db) + 4 << "\" text-anchor=\"end\">" << db
          << "</text>\n";
    }
    s << "<text x=\"" << (kLeft + kWidth - kRight) / 2 << "\" y=\"" << kHeight - 12
      << "\" text-anchor=\"middle\">frequency (Hz)</text>\n";
    s << "<text x=\"18\" y=\"" << kHeight / 2 << "\" transform=\"rotate(-90 18 " << kHeight / 2
      << ")\" text-anchor=\"middle\">" << plot.yLabel << "</text>\n";
    int legend = 0;
    for (const PlotCurve& c : plot.curves) {
        char color[8];
        // Only the low 24 bits of the colour are used.
        std::snprintf(color, sizeof color, "#%06x", c.color & 0xffffff);
        s << "<polyline fill=\"none\" stroke-width=\"2\" stroke=\"" << color << "\" points=\"";
        for (size_t i = 0; i < plot.frequencies.size() && i < c.db.size(); ++i) {
            const double db = std::clamp(c.db[i], a.dbMin, a.dbMax);
            s << a.x(plot.frequencies[i]) << "," << a.y(db) << " ";
        }
        s << "\"/>\n";
        const int ly = kTop + 10 + 22 * legend++;
        s << "<line x1=\"" << kWidth - kRight + 15 << "\" y1=\"" << ly << "\" x2=\"" << kWidth - kRight + 40
          << "\" y2=\"" << ly << "\" stroke-width=\"3\" stroke=\"" << color << "\"/>\n";
        s << "<text x=\"" << kWidth - kRight + 46 << "\" y=\"" << ly + 4 << "\">" << c.label << "</text>\n";
    }
    s << "</svg>\n";
    std::ofstream file(path);
    file << s.str();
    file.close();
    // close() flushes the stream, so checking after it also catches failures in writing the
    // buffered text.
    if (!file) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

// ---- PNG ----

// Grid step in dB: about eight lines whatever the range.
double dbStep(const Axes& a) {
    const double span = a.dbMax - a.dbMin;
    // Example: -45..15 spans exactly 60, which is not above 60, so the step is 5 and lines run
    // from -45 to 15.
    return span > 120 ? 20 : span > 60 ? 10 : span > 24 ? 5 : span > 10 ? 2 : 1;
}

// Unpacks 0xRRGGBB into its channels; higher bits are ignored.
dgui::CColor rgb(unsigned c) {
    return dgui::CColor(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
}

std::string dbLabel(double db) {
    char text[16];
    std::snprintf(text, sizeof text, "%g", db);
    return text;
}

// One panel into `ctx`, its top edge at `top`.
void drawPanel(dgui::CDrawContext& ctx, const Plot& plot, double top) {
    using dgui::CPoint;
    using dgui::CRect;
    // Every y is offset by top so panels stack in one frame; x needs no offset.
    const Axes a = axesFor(plot);
    auto x = [&](double f) { return a.x(f); };
    auto y = [&](double db) { return top + a.y(db); };
    const double plotTop = top + kTop, plotBottom = top + kHeight - kBottom;
    const dgui::CColor ink(30, 30, 30), minor(236, 236, 236), major(200, 200, 200);

    ctx.setFont(std::make_shared<dgui::CFontDesc>("DejaVu Sans", 16));
    ctx.setFontColor(ink);
    ctx.drawString(plot.title, CRect(10, top + 4, kWidth - 10, top + 26), dgui::kLeftText);

    ctx.setLineWidth(1);
    ctx.setFont(std::make_shared<dgui::CFontDesc>("DejaVu Sans", 12));
    for (double f : gridFrequencies(a)) {
        ctx.setFrameColor(isDecade(f) ? major : minor);
        ctx.drawLine(CPoint(x(f), plotTop), CPoint(x(f), plotBottom));
        // lead is the power of ten at or below f, and the small epsilon keeps an exact decade from
        // dropping a decade through rounding.
        const double lead = std::pow(10, std::floor(std::log10(f) + 1e-9));
        if (isDecade(f) || std::fabs(f - 2 * lead) < 1e-6 || std::fabs(f - 5 * lead) < 1e-6)
            ctx.drawString(frequencyLabel(f), CRect(x(f) - 30, plotBottom + 4, x(f) + 30, plotBottom + 20),
                           dgui::kCenterText);
    }
    const double step = dbStep(a);
    // Lines start at the first multiple of step at or above dbMin, and only the 0 dB line gets the
    // darker colour.
    for (double db = std::ceil(a.dbMin / step) * step; db <= a.dbMax + 1e-9; db += step) {
        ctx.setFrameColor(db == 0 ? major : minor);
        ctx.drawLine(CPoint(kLeft, y(db)), CPoint(kWidth - kRight, y(db)));
        ctx.drawString(dbLabel(db), CRect(0, y(db) - 8, kLeft - 8, y(db) + 8), dgui::kRightText);
    }
    ctx.setFrameColor(major);
    ctx.drawRect(CRect(kLeft, plotTop, kWidth - kRight, plotBottom));
    ctx.drawString("frequency (Hz)", CRect(kLeft, plotBottom + 22, kWidth - kRight, plotBottom + 40),
                   dgui::kCenterText);
    ctx.drawString(plot.yLabel, CRect(10, top + 28, kWidth - kRight, top + 44), dgui::kLeftText);

    // Curves, clipped to the plot area; values outside the range run along its edge.
    const dgui::CRect savedClip = ctx.getClipRect();
    // The clip has one pixel of slack on the right and bottom so curves along those edges stay
    // visible.
    ctx.setClipRect(CRect(kLeft, plotTop, kWidth - kRight + 1, plotBottom + 1));
    ctx.setLineWidth(1.6);
    for (const PlotCurve& c : plot.curves) {
        ctx.setFrameColor(rgb(c.color));
        const size_t n = std::min(plot.frequencies.size(), c.db.size());
        for (size_t i = 1; i < n; ++i) {
            // A dashed curve draws segments 1-3, skips 4-7, draws 8-11 and so on, counted in grid
            // points rather than pixels.
            if (c.dashed && (i / 4) % 2 == 1)
                continue;
            // Values are clamped to 1 dB beyond the range so they stop just past the plot edge,
            // where the clip hides them.
            const double d0 = std::clamp(c.db[i - 1], a.dbMin - 1, a.dbMax + 1);
            const double d1 = std::clamp(c.db[i], a.dbMin - 1, a.dbMax + 1);
            ctx.drawLine(CPoint(x(plot.frequencies[i - 1]), y(d0)), CPoint(x(plot.frequencies[i]), y(d1)));
        }
    }
    ctx.setClipRect(savedClip);

    // Legend beside the plot. A label too long for the room is set in a smaller size, down to
    // 8 pixels, rather than cut at the picture's edge.
    ctx.setLineWidth(3);
    const double labelLeft = kWidth - kRight + 40, labelRight = kWidth - 4;
    for (size_t i = 0; i < plot.curves.size(); ++i) {
        const double ly = plotTop + 10 + 20 * static_cast<double>(i);
        ctx.setFrameColor(rgb(plot.curves[i].color));
        ctx.drawLine(CPoint(kWidth - kRight + 12, ly), CPoint(kWidth - kRight + 34, ly));
        // The font is left at the first size from 12 down whose width fits. If even 8 is too wide,
        // 8 stays set and the label is drawn anyway.
        for (double size = 12; size >= 8; --size) {
            ctx.setFont(std::make_shared<dgui::CFontDesc>("DejaVu Sans", size));
            if (ctx.getStringWidth(plot.curves[i].label) <= labelRight - labelLeft)
                break;
        }
        ctx.drawString(plot.curves[i].label, CRect(labelLeft, ly - 9, labelRight, ly + 9), dgui::kLeftText);
    }
}

bool writePng(const std::string& path, const std::vector<Plot>& panels, std::string& error) {
    if (panels.empty()) {
        error = "nothing to plot";
        return false;
    }
    // Panels are stacked top to bottom, each kHeight tall.
    dgui::FrameBuffer frame(kWidth, kHeight * static_cast<int>(panels.size()));
    // The frame is filled white first because drawPanel paints only lines and text.
    std::fill(frame.data(), frame.data() + static_cast<size_t>(frame.width()) * frame.height(), 0xFFFFFFFFu);
    dgui::CDrawContext ctx(frame);
    for (size_t p = 0; p < panels.size(); ++p)
        drawPanel(ctx, panels[p], static_cast<double>(p) * kHeight);
    std::vector<unsigned char> rgbBytes(static_cast<size_t>(frame.width()) * frame.height() * 3);
    // Each pixel is 32-bit with red, green and blue in bits 16-23, 8-15 and 0-7, and the top byte
    // is dropped.
    for (size_t i = 0; i < rgbBytes.size() / 3; ++i) {
        const uint32_t px = frame.data()[i];
        rgbBytes[3 * i] = static_cast<unsigned char>(px >> 16);
        rgbBytes[3 * i + 1] = static_cast<unsigned char>(px >> 8);
        rgbBytes[3 * i + 2] = static_cast<unsigned char>(px);
    }
    if (!stbi_write_png(path.c_str(), frame.width(), frame.height(), 3, rgbBytes.data(), frame.width() * 3)) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

// Only s is lowercased, so tail must be given in lower case; "PLOT.PNG" then matches ".png".
bool endsWith(const std::string& s, const std::string& tail) {
    if (s.size() < tail.size())
        return false;
    for (size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i])
            return false;
    return true;
}

bool usable(const Plot& plot, std::string& error) {
    // At least two frequencies are needed for a range, and the first must be positive for the log
    // axis.
    if (plot.frequencies.size() < 2 || plot.frequencies.front() <= 0) {
        error = "nothing to plot";
        return false;
    }
    return true;
}

} // namespace

bool writePlot(const std::string& path, const Plot& plot, std::string& error) {
    if (!usable(plot, error))
        return false;
    // SVG takes a single panel; several panels can only be written through writePlots as PNG.
    if (endsWith(path, ".svg"))
        return writeSvg(path, plot, error);
    if (endsWith(path, ".png"))
        return writePng(path, {plot}, error);
    error = "cannot write '" + path + "': use a .png or .svg file name";
    return false;
}

bool writePlots(const std::string& path, const std::vector<Plot>& panels, std::string& error) {
    // Every panel is checked before any drawing starts, so one bad panel means nothing is written.
    for (const Plot& p : panels)
        if (!usable(p, error))
            return false;
    if (!endsWith(path, ".png")) {
        error = "cannot write '" + path + "': a picture of several panels is a .png file";
        return false;
    }
    return writePng(path, panels, error);
}
