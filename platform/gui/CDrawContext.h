// Software drawing context: draws anti-aliased shapes, bitmaps and text into an RGBA framebuffer.
// Coordinates are logical units (editor coordinates), translated by the current offset, clipped
// to the current clip rectangle and multiplied by the context's scale (framebuffer pixels per
// unit: the editor's zoom). Shapes and text are drawn at the framebuffer's resolution; bitmaps use
// their sharpest representation and are resampled with an area filter where its pixels do not
// fall one to one on the framebuffer's.
// Thread contract: a context and its framebuffer belong to one thread at a time ([controller thread] in the editor).
#pragma once

#include "gui/CBitmap.h"
#include "gui/CFontDesc.h"
#include "gui/Geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dgui {

// 0xAARRGGBB pixels, row by row; the window glue blits it to the screen.
class FrameBuffer {
  public:
    FrameBuffer(int width = 0, int height = 0) { resize(width, height); }
    void resize(int width, int height) {
        width_ = width;
        height_ = height;
        pixels_.assign(static_cast<size_t>(width) * height, 0xFF000000u);
    }
    int width() const { return width_; }
    int height() const { return height_; }
    uint32_t* data() { return pixels_.data(); }
    const uint32_t* data() const { return pixels_.data(); }
    uint32_t pixel(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
    CColor color(int x, int y) const {
        uint32_t p = pixel(x, y);
        return CColor(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24));
    }

  private:
    int width_ = 0, height_ = 0;
    std::vector<uint32_t> pixels_;
};

enum CDrawStyle { kDrawStroked = 0, kDrawFilled = 1, kDrawFilledAndStroked = 2 };
enum CHoriTxtAlign { kLeftText = 0, kCenterText = 1, kRightText = 2 };

class CDrawContext {
  public:
    explicit CDrawContext(FrameBuffer& target, double scale = 1.0);
    double getScale() const { return scale_; }

    void setFillColor(const CColor& c) { fillColor_ = c; }
    void setFrameColor(const CColor& c) { frameColor_ = c; }
    void setFontColor(const CColor& c) { fontColor_ = c; }
    void setLineWidth(CCoord w) { lineWidth_ = w; }
    void setFont(const CFontRef& font) { font_ = font; }
    void setGlobalAlpha(float a) { globalAlpha_ = a; }
    const CColor& getFillColor() const { return fillColor_; }
    const CColor& getFrameColor() const { return frameColor_; }
    CCoord getLineWidth() const { return lineWidth_; }
    float getGlobalAlpha() const { return globalAlpha_; }

    // Translation applied to every coordinate.
    void setOffset(const CPoint& o) { offset_ = o; }
    const CPoint& getOffset() const { return offset_; }
    // Clip rectangle in logical units (bounded by the framebuffer); drawing touches the
    // framebuffer pixels the rectangle overlaps.
    void setClipRect(const CRect& r);
    const CRect& getClipRect() const { return clipLogical_; }
    // The clip rectangle in framebuffer pixels.
    const CRect& getDeviceClipRect() const { return clip_; }

    void drawLine(const CPoint& a, const CPoint& b);
    void drawRect(const CRect& r, CDrawStyle style = kDrawStroked);
    void drawRoundRect(const CRect& r, CCoord radius, CDrawStyle style = kDrawStroked);
    void drawEllipse(const CRect& r, CDrawStyle style = kDrawStroked);
    // A closed polygon.
    void drawPolygon(const std::vector<CPoint>& points, CDrawStyle style = kDrawStroked);
    // Copies the part of `bitmap` that starts at `srcOffset` into `dest`, blended with `alpha`.
    void drawBitmap(const CBitmap& bitmap, const CRect& dest, const CPoint& srcOffset = {},
                    float alpha = 1.f);
    // One line of text, vertically centred in `rect`, clipped to it.
    void drawString(const std::string& utf8, const CRect& rect, CHoriTxtAlign align = kCenterText);
    CCoord getStringWidth(const std::string& utf8);

    FrameBuffer& target() { return target_; }

  private:
    // Fills logical points (offset and scale applied here).
    void fillPath(const std::vector<CPoint>& pts, const CColor& color);
    // Fills points already in framebuffer pixels.
    void rasterize(const std::vector<CPoint>& pts, const CColor& color);
    const CFontDesc& screenFont();
    void strokePath(const std::vector<CPoint>& pts, bool closed, const CColor& color);
    void blendPixel(int x, int y, const CColor& c, float coverage);
    static void addRoundRectPoints(std::vector<CPoint>& out, const CRect& r, CCoord radius, double scale);

    FrameBuffer& target_;
    CColor fillColor_ = kWhiteCColor, frameColor_ = kBlackCColor, fontColor_ = kBlackCColor;
    CCoord lineWidth_ = 1;
    float globalAlpha_ = 1;
    CFontRef font_;
    CPoint offset_;
    CRect clip_;        // framebuffer pixels
    CRect clipLogical_; // as set
    double scale_ = 1;
    // The current font at the framebuffer's resolution, remade when the font changes.
    CFontDesc screenFont_;
    const CFontDesc* screenFontOf_ = nullptr;
    // Scratch storage reused across calls so steady redraws do not allocate.
    std::vector<float> coverage_;
    std::vector<std::pair<double, int>> crossings_;
    std::vector<CPoint> scratch_;
    std::vector<CPoint> device_;
    // Area-filter taps of a resampled bitmap: per framebuffer column and row, the first source
    // pixel and the weights of the source pixels it covers.
    struct Taps {
        int first = 0, count = 0;
        float w[4] = {0, 0, 0, 0};
    };
    std::vector<Taps> colTaps_, rowTaps_;
};

} // namespace dgui
