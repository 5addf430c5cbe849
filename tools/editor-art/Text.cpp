/*
 * Renders text for the editor bitmaps from a TrueType file held in memory. The constructor reads
 * the whole file and sets up stb_truetype on it. While that has failed, every other method returns
 * zero or an all-zero mask. measure, ascent and capHeight give layout metrics in pixels, and mask
 * rasterizes a string into a 0..1 coverage grid. draw multiplies the inputs of mask by the
 * canvas's pixel density and paints through the resulting mask.
 */
#include "editor-art/Text.h"

#include <fstream>
#include <iterator>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

namespace art {

// Kept behind a pointer so the header need not include stb_truetype.
struct Font::Info {
    stbtt_fontinfo info;
};

Font::Font(const std::string& path) : info_(new Info) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return;
    // data_ must live as long as the Font, since the font info reads glyphs from this buffer.
    data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Only the first font of a collection (index 0) is used; an empty or unreadable file leaves
    // ok_ false.
    ok_ = !data_.empty() &&
          stbtt_InitFont(&info_->info, data_.data(), stbtt_GetFontOffsetForIndex(data_.data(), 0));
}

Font::~Font() = default;

float Font::measure(const std::string& text, float pixelHeight, float tracking) const {
    if (!ok_)
        return 0;
    float scale = stbtt_ScaleForPixelHeight(&info_->info, pixelHeight);
    float w = 0;
    // Each byte counts as one code point, so a multi-byte character is measured byte by byte.
    for (size_t i = 0; i < text.size(); ++i) {
        int adv, lsb;
        stbtt_GetCodepointHMetrics(&info_->info, static_cast<unsigned char>(text[i]), &adv, &lsb);
        w += adv * scale;
        // Kerning and tracking are added only between neighbouring characters: "AB" with tracking
        // 1 gains one pixel, not two.
        if (i + 1 < text.size()) {
            w += scale * stbtt_GetCodepointKernAdvance(&info_->info, static_cast<unsigned char>(text[i]),
                                                       static_cast<unsigned char>(text[i + 1]));
            w += tracking;
        }
    }
    return w;
}

float Font::ascent(float pixelHeight) const {
    if (!ok_)
        return 0;
    int asc, desc, gap;
    stbtt_GetFontVMetrics(&info_->info, &asc, &desc, &gap);
    return asc * stbtt_ScaleForPixelHeight(&info_->info, pixelHeight);
}

float Font::capHeight(float pixelHeight) const {
    if (!ok_)
        return 0;
    int x0, y0, x1, y1;
    // The cap height is the top of the 'H' outline, scaled to pixels; a font with no box for 'H'
    // falls back to 70% of the pixel height.
    if (!stbtt_GetCodepointBox(&info_->info, 'H', &x0, &y0, &x1, &y1))
        return 0.7f * pixelHeight;
    return y1 * stbtt_ScaleForPixelHeight(&info_->info, pixelHeight);
}

std::vector<float> Font::mask(int width, int height, const std::string& text, float x, float baseline,
                              float pixelHeight, float tracking, float skew) const {
    std::vector<float> m(static_cast<size_t>(width) * height, 0.0f);
    if (!ok_)
        return m;
    float scale = stbtt_ScaleForPixelHeight(&info_->info, pixelHeight);
    float pen = x;
    for (size_t i = 0; i < text.size(); ++i) {
        int cp = static_cast<unsigned char>(text[i]);
        // Render each glyph 4x oversampled and box-filter it down, for clean small text.
        const int os = 4;
        // sub is the pen's fraction of a pixel, passed at four times scale so glyphs keep subpixel
        // placement; the whole part of the pen is added back when samples are placed.
        float sub = pen - std::floor(pen);
        int gx0, gy0, gx1, gy1;
        stbtt_GetCodepointBitmapBoxSubpixel(&info_->info, cp, scale * os, scale * os, sub * os, 0, &gx0, &gy0,
                                            &gx1, &gy1);
        int gw = gx1 - gx0, gh = gy1 - gy0;
        if (gw > 0 && gh > 0) {
            std::vector<unsigned char> g(static_cast<size_t>(gw) * gh);
            stbtt_MakeCodepointBitmapSubpixel(&info_->info, g.data(), gw, gh, gw, scale * os, scale * os,
                                              sub * os, 0, cp);
            for (int yy = 0; yy < gh; ++yy)
                for (int xx = 0; xx < gw; ++xx) {
                    float v = g[static_cast<size_t>(yy) * gw + xx] / 255.0f;
                    if (v <= 0)
                        continue;
                    // Each oversampled sample lands in one destination pixel and adds a sixteenth
                    // of its value, so 16 fully covered samples give coverage 1. Skew shifts a
                    // sample by its height above the baseline: with skew 0.2, a sample 10 pixels
                    // above it moves 2 pixels right.
                    float fy = baseline + (gy0 + yy + 0.5f) / os;
                    float fx = std::floor(pen) + (gx0 + xx + 0.5f) / os + skew * (baseline - fy);
                    int tx = static_cast<int>(std::floor(fx)), ty = static_cast<int>(std::floor(fy));
                    // Samples outside the mask are dropped, so text may run off its edge.
                    if (tx >= 0 && ty >= 0 && tx < width && ty < height)
                        m[static_cast<size_t>(ty) * width + tx] += v / (os * os);
                }
        }
        int adv, lsb;
        stbtt_GetCodepointHMetrics(&info_->info, cp, &adv, &lsb);
        pen += adv * scale + tracking;
        if (i + 1 < text.size())
            pen += scale *
                   stbtt_GetCodepointKernAdvance(&info_->info, cp, static_cast<unsigned char>(text[i + 1]));
    }
    // Overlapping glyphs, for instance ones that kerning pulls together, can sum above 1.
    for (float& v : m)
        v = clamp01(v);
    return m;
}

void Font::draw(Canvas& canvas, const std::string& text, float x, float baseline, float pixelHeight,
                const std::function<Rgba(float, float)>& paint, float tracking, float skew) const {
    // The mask at the canvas's pixel resolution; paint() takes units.
    const float s = static_cast<float>(canvas.scale());
    // Position, size and tracking are multiplied by the canvas scale; skew is a ratio and stays as
    // given.
    std::vector<float> m = mask(canvas.pixelWidth(), canvas.pixelHeight(), text, x * s, baseline * s,
                                pixelHeight * s, tracking * s, skew);
    for (int y = 0; y < canvas.pixelHeight(); ++y)
        for (int xx = 0; xx < canvas.pixelWidth(); ++xx) {
            float c = m[static_cast<size_t>(y) * canvas.pixelWidth() + xx];
            if (c > 0)
                canvas.blendPixel(xx, y, paint((xx + 0.5f) / s, (y + 0.5f) / s), c);
        }
}

} // namespace art
