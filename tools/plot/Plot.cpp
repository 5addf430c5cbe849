// Plot rendering: the same layout drawn either as SVG text or into an RGB raster for PNG.
#include "Plot.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_easy_font.h>
#pragma GCC diagnostic pop
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

constexpr int kWidth = 960, kHeight = 540;
constexpr int kLeft = 70, kRight = 200, kTop = 50, kBottom = 50; // margins

struct Axes {
    double fMin, fMax, dbMin, dbMax;
    double x(double f) const {
        return kLeft + (std::log10(f) - std::log10(fMin)) / (std::log10(fMax) - std::log10(fMin)) *
                           (kWidth - kLeft - kRight);
    }
    double y(double db) const { return kTop + (dbMax - db) / (dbMax - dbMin) * (kHeight - kTop - kBottom); }
};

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
    a.fMin = plot.frequencies.front();
    a.fMax = plot.frequencies.back();
    a.dbMax = std::ceil((hi + 3) / 10) * 10;
    a.dbMin = std::max(std::floor((lo - 3) / 10) * 10, a.dbMax - 100);
    return a;
}

std::vector<double> gridFrequencies(const Axes& a) {
    std::vector<double> fs;
    for (double decade = 10; decade < a.fMax * 10; decade *= 10)
        for (int m = 1; m <= 9; ++m)
            if (decade * m >= a.fMin && decade * m <= a.fMax)
                fs.push_back(decade * m);
    return fs;
}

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
        if (isDecade(f) || f == 2 * std::pow(10, std::floor(std::log10(f))) ||
            f == 5 * std::pow(10, std::floor(std::log10(f))))
            s << "<text x=\"" << a.x(f) << "\" y=\"" << kHeight - kBottom + 18 << "\" text-anchor=\"middle\">"
              << frequencyLabel(f) << "</text>\n";
    }
    for (double db = a.dbMin; db <= a.dbMax + 1e-9; db += 10) {
        s << "<line x1=\"" << kLeft << "\" y1=\"" << a.y(db) << "\" x2=\"" << kWidth - kRight << "\" y2=\""
          << a.y(db) << "\" stroke=\"#ccc\"/>\n";
        s << "<text x=\"" << kLeft - 8 << "\" y=\"" << a.y(db) + 4 << "\" text-anchor=\"end\">" << db
          << "</text>\n";
    }
    s << "<text x=\"" << (kLeft + kWidth - kRight) / 2 << "\" y=\"" << kHeight - 12
      << "\" text-anchor=\"middle\">frequency (Hz)</text>\n";
    s << "<text x=\"18\" y=\"" << kHeight / 2 << "\" transform=\"rotate(-90 18 " << kHeight / 2
      << ")\" text-anchor=\"middle\">magnitude (dB)</text>\n";
    int legend = 0;
    for (const PlotCurve& c : plot.curves) {
        char color[8];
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
    if (!file) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

// ---- PNG ----

struct Raster {
    std::vector<unsigned char> rgb = std::vector<unsigned char>(kWidth * kHeight * 3, 255);
    void dot(int x, int y, unsigned color) {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
            return;
        unsigned char* p = &rgb[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 3];
        p[0] = static_cast<unsigned char>(color >> 16);
        p[1] = static_cast<unsigned char>(color >> 8);
        p[2] = static_cast<unsigned char>(color);
    }
    void line(double x0, double y0, double x1, double y1, unsigned color, int thickness) {
        const int steps = static_cast<int>(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
        for (int i = 0; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            const int x = static_cast<int>(std::lround(x0 + t * (x1 - x0)));
            const int y = static_cast<int>(std::lround(y0 + t * (y1 - y0)));
            for (int dx = 0; dx < thickness; ++dx)
                for (int dy = 0; dy < thickness; ++dy)
                    dot(x + dx - thickness / 2, y + dy - thickness / 2, color);
        }
    }
    // Text from the easy-font quads (axis-aligned rectangles), scaled up.
    void text(double x, double y, const std::string& s, unsigned color, double scale = 1.3) {
        static char buffer[60000];
        std::string copy = s;
        const int quads = stb_easy_font_print(0, 0, copy.data(), nullptr, buffer, sizeof buffer);
        const float* v = reinterpret_cast<const float*>(buffer);
        for (int q = 0; q < quads; ++q) {
            const float* quad = v + q * 16; // four vertices of x, y, z, colour
            const int qx0 = static_cast<int>(std::lround(x + quad[0] * scale));
            const int qy0 = static_cast<int>(std::lround(y + quad[1] * scale));
            const int qx1 = static_cast<int>(std::lround(x + quad[8] * scale));
            const int qy1 = static_cast<int>(std::lround(y + quad[9] * scale));
            for (int py = qy0; py < std::max(qy1, qy0 + 1); ++py)
                for (int px = qx0; px < std::max(qx1, qx0 + 1); ++px)
                    dot(px, py, color);
        }
    }
    static int textWidth(const std::string& s, double scale = 1.3) {
        std::string copy = s;
        return static_cast<int>(stb_easy_font_width(copy.data()) * scale);
    }
};

bool writePng(const std::string& path, const Plot& plot, std::string& error) {
    const Axes a = axesFor(plot);
    Raster r;
    r.text(kLeft, 22, plot.title, 0x000000, 1.6);
    for (double f : gridFrequencies(a)) {
        r.line(a.x(f), kTop, a.x(f), kHeight - kBottom, isDecade(f) ? 0x999999 : 0xdddddd, 1);
        if (isDecade(f) || f == 2 * std::pow(10, std::floor(std::log10(f))) ||
            f == 5 * std::pow(10, std::floor(std::log10(f)))) {
            const std::string label = frequencyLabel(f);
            r.text(a.x(f) - Raster::textWidth(label) / 2.0, kHeight - kBottom + 8, label, 0x000000);
        }
    }
    for (double db = a.dbMin; db <= a.dbMax + 1e-9; db += 10) {
        r.line(kLeft, a.y(db), kWidth - kRight, a.y(db), 0xcccccc, 1);
        char label[16];
        std::snprintf(label, sizeof label, "%g", db);
        r.text(kLeft - 8 - Raster::textWidth(label), a.y(db) - 5, label, 0x000000);
    }
    r.text((kLeft + kWidth - kRight) / 2.0 - 50, kHeight - 20, "frequency (Hz)", 0x000000);
    r.text(6, kTop - 18, "dB", 0x000000);
    int legend = 0;
    for (const PlotCurve& c : plot.curves) {
        for (size_t i = 1; i < plot.frequencies.size() && i < c.db.size(); ++i)
            r.line(a.x(plot.frequencies[i - 1]), a.y(std::clamp(c.db[i - 1], a.dbMin, a.dbMax)),
                   a.x(plot.frequencies[i]), a.y(std::clamp(c.db[i], a.dbMin, a.dbMax)), c.color, 2);
        const int ly = kTop + 10 + 22 * legend++;
        r.line(kWidth - kRight + 15, ly, kWidth - kRight + 40, ly, c.color, 3);
        r.text(kWidth - kRight + 46, ly - 5, c.label, 0x000000);
    }
    if (stbi_write_png(path.c_str(), kWidth, kHeight, 3, r.rgb.data(), kWidth * 3) == 0) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

} // namespace

bool writePlot(const std::string& path, const Plot& plot, std::string& error) {
    if (plot.frequencies.size() < 2) {
        error = "nothing to plot";
        return false;
    }
    auto endsWith = [&](const char* ext) {
        const std::string e = ext;
        if (path.size() < e.size())
            return false;
        std::string tail = path.substr(path.size() - e.size());
        for (char& ch : tail)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return tail == e;
    };
    if (endsWith(".svg"))
        return writeSvg(path, plot, error);
    if (endsWith(".png"))
        return writePng(path, plot, error);
    error = "cannot write '" + path + "': use a .png or .svg file name";
    return false;
}
