/*
 * Rasterizes plots into an RGBA byte buffer that stays opaque. The constructor fills it with the
 * background at alpha 255, and every drawing call ends in blend, which mixes one pixel toward a
 * colour and ignores pixels off the canvas. fillRect, line and polyline turn geometry into
 * per-pixel coverage. text needs a font set earlier by loadFont, and savePng writes the colour
 * bytes without alpha. The font state is owned through a raw pointer, and the deleted copy
 * operations keep it from being freed twice.
 */
#include "Canvas.h"

#include <stb/stb_image_write.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

struct Canvas::FontState {
    stbtt_fontinfo info;
};

Canvas::Canvas(int width, int height, Rgb bg) : width_(width), height_(height), pixels_(width * height * 4) {
    for (int i = 0; i < width * height; ++i) {
        pixels_[4 * i] = bg.r;
        pixels_[4 * i + 1] = bg.g;
        pixels_[4 * i + 2] = bg.b;
        pixels_[4 * i + 3] = 255;
    }
}

Canvas::~Canvas() {
    delete font_;
}

// Alpha above 1 is clamped, and zero or negative alpha does nothing; the alpha byte stays 255.
// Example: a red channel of 200 blended toward 0 with a = 0.25 becomes 150.
void Canvas::blend(int x, int y, Rgb c, double a) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || a <= 0.0)
        return;
    a = std::min(1.0, a);
    uint8_t* p = &pixels_[4 * (y * width_ + x)];
    p[0] = static_cast<uint8_t>(std::lround(p[0] + (c.r - p[0]) * a));
    p[1] = static_cast<uint8_t>(std::lround(p[1] + (c.g - p[1]) * a));
    p[2] = static_cast<uint8_t>(std::lround(p[2] + (c.b - p[2]) * a));
}

void Canvas::fillRect(double x0, double y0, double x1, double y1, Rgb c, double alpha) {
    for (int y = static_cast<int>(std::floor(y0)); y < static_cast<int>(std::ceil(y1)); ++y)
        for (int x = static_cast<int>(std::floor(x0)); x < static_cast<int>(std::ceil(x1)); ++x) {
            // Coverage of the pixel square by the rectangle.
            const double cx = std::max(0.0, std::min<double>(x + 1, x1) - std::max<double>(x, x0));
            const double cy = std::max(0.0, std::min<double>(y + 1, y1) - std::max<double>(y, y0));
            blend(x, y, c, alpha * cx * cy);
        }
}

// Coverage from the distance of each pixel centre to the segment: 1 inside the stroke,
// falling linearly over one pixel at its edge.
void Canvas::line(double x0, double y0, double x1, double y1, Rgb c, double w, double alpha) {
    const double r = 0.5 * w;
    // The box is padded by the half width plus one pixel so the anti-aliased fringe is included;
    // blend drops pixels beyond the canvas.
    const int xa = static_cast<int>(std::floor(std::min(x0, x1) - r - 1)),
              xb = static_cast<int>(std::ceil(std::max(x0, x1) + r + 1));
    const int ya = static_cast<int>(std::floor(std::min(y0, y1) - r - 1)),
              yb = static_cast<int>(std::ceil(std::max(y0, y1) + r + 1));
    const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    for (int y = ya; y <= yb; ++y)
        for (int x = xa; x <= xb; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // t projects the pixel centre onto the segment and is clamped to its ends, which gives
            // the round caps; a zero-length segment draws a dot around its start.
            double t = len2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / len2 : 0.0;
            t = std::max(0.0, std::min(1.0, t));
            const double d = std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
            // With width 2, r is 1: a centre 1 pixel from the segment gets coverage 0.5, and one
            // 1.5 pixels away gets none.
            const double cover = std::max(0.0, std::min(1.0, r + 0.5 - d));
            if (cover > 0.0)
                blend(x, y, c, alpha * cover);
        }
}

// xs and ys are read with the same index, so ys must be at least as long as xs; fewer than two
// points draw nothing.
void Canvas::polyline(const std::vector<double>& xs, const std::vector<double>& ys, Rgb c, double w,
                      double dash) {
    // Draw into a coverage mask first so overlapping segment ends are not darkened twice.
    std::vector<float> mask(static_cast<size_t>(width_) * height_, 0.0f);
    double run = 0.0;
    const double r = 0.5 * w;
    for (size_t i = 1; i < xs.size(); ++i) {
        const double x0 = xs[i - 1], y0 = ys[i - 1], x1 = xs[i], y1 = ys[i];
        const double segLen = std::hypot(x1 - x0, y1 - y0);
        // Unlike in line, the box is clamped to the canvas here because the mask is indexed
        // directly.
        const int xa = std::max(0, static_cast<int>(std::floor(std::min(x0, x1) - r - 1)));
        const int xb = std::min(width_ - 1, static_cast<int>(std::ceil(std::max(x0, x1) + r + 1)));
        const int ya = std::max(0, static_cast<int>(std::floor(std::min(y0, y1) - r - 1)));
        const int yb = std::min(height_ - 1, static_cast<int>(std::ceil(std::max(y0, y1) + r + 1)));
        const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
        for (int y = ya; y <= yb; ++y)
            for (int x = xa; x <= xb; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                double t = len2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / len2 : 0.0;
                t = std::max(0.0, std::min(1.0, t));
                // run is the distance along the whole polyline, so dashes carry on across
                // vertices. With dash 5, the first 5 pixels are drawn, the next 5 skipped, and so
                // on.
                if (dash > 0.0 && std::fmod(run + t * segLen, 2.0 * dash) > dash)
                    continue;
                const double d = std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
                const float cover = static_cast<float>(std::max(0.0, std::min(1.0, r + 0.5 - d)));
                float& m = mask[static_cast<size_t>(y) * width_ + x];
                // Taking the maximum rather than the sum keeps joints at the stroke's own
                // coverage.
                m = std::max(m, cover);
            }
        run += segLen;
    }
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            if (const float m = mask[static_cast<size_t>(y) * width_ + x]; m > 0.0f)
                blend(x, y, c, m);
}

bool Canvas::loadFont(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // fontData_ is kept because the font info reads glyphs from it.
    fontData_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto* f = new FontState;
    if (!stbtt_InitFont(&f->info, fontData_.data(), stbtt_GetFontOffsetForIndex(fontData_.data(), 0))) {
        delete f;
        return false;
    }
    // The previous font state is freed only after the new one has initialized.
    delete font_;
    font_ = f;
    return true;
}

double Canvas::textWidth(const std::string& s, double size) const {
    if (!font_)
        return 0.0;
    const float scale = stbtt_ScaleForPixelHeight(&font_->info, static_cast<float>(size));
    double w = 0.0;
    for (size_t i = 0; i < s.size(); ++i) {
        int advance, lsb;
        stbtt_GetCodepointHMetrics(&font_->info, static_cast<unsigned char>(s[i]), &advance, &lsb);
        w += advance * scale;
        if (i + 1 < s.size())
            w += scale * stbtt_GetCodepointKernAdvance(&font_->info, static_cast<unsigned char>(s[i]),
                                                       static_cast<unsigned char>(s[i + 1]));
    }
    return w;
}

double Canvas::text(double x, double y, const std::string& s, double size, Rgb c, double align,
                    bool vertical) {
    if (!font_)
        return 0.0;
    const float scale = stbtt_ScaleForPixelHeight(&font_->info, static_cast<float>(size));
    const double total = textWidth(s, size);
    // The pen starts left of x by align times the width: align 0.5 centres the text on x.
    double pen = -align * total;
    for (size_t i = 0; i < s.size(); ++i) {
        const int cp = static_cast<unsigned char>(s[i]);
        int advance, lsb, x0, y0, x1, y1;
        stbtt_GetCodepointHMetrics(&font_->info, cp, &advance, &lsb);
        stbtt_GetCodepointBitmapBox(&font_->info, cp, scale, scale, &x0, &y0, &x1, &y1);
        const int gw = x1 - x0, gh = y1 - y0;
        if (gw > 0 && gh > 0) {
            std::vector<unsigned char> glyph(static_cast<size_t>(gw) * gh);
            stbtt_MakeCodepointBitmap(&font_->info, glyph.data(), gw, gh, gw, scale, scale, cp);
            // Glyphs sit on whole pixels because the pen is rounded; x0 and y0 are the glyph box's
            // offsets from the pen and the baseline.
            const int ox = static_cast<int>(std::lround(pen)) + x0;
            for (int gy = 0; gy < gh; ++gy)
                for (int gx = 0; gx < gw; ++gx) {
                    const double a = glyph[static_cast<size_t>(gy) * gw + gx] / 255.0;
                    if (vertical) // rotated 90 degrees counter-clockwise about (x, y)
                        blend(static_cast<int>(x) + y0 + gy, static_cast<int>(y) - (ox + gx), c, a);
                    else
                        blend(static_cast<int>(x) + ox + gx, static_cast<int>(y) + y0 + gy, c, a);
                }
        }
        pen += advance * scale;
        if (i + 1 < s.size())
            pen +=
                scale * stbtt_GetCodepointKernAdvance(&font_->info, cp, static_cast<unsigned char>(s[i + 1]));
    }
    // The returned width is the same whatever align was.
    return total;
}

bool Canvas::savePng(const std::string& path) const {
    // Opaque image: store RGB only, which keeps the file small.
    std::vector<uint8_t> rgb(static_cast<size_t>(width_) * height_ * 3);
    for (size_t i = 0; i < rgb.size() / 3; ++i)
        for (int k = 0; k < 3; ++k)
            rgb[3 * i + k] = pixels_[4 * i + k];
    // A process-wide stb_image_write setting for maximum compression; every later PNG write in the
    // program also uses it.
    stbi_write_png_compression_level = 9;
    return stbi_write_png(path.c_str(), width_, height_, 3, rgb.data(), width_ * 3) != 0;
}
