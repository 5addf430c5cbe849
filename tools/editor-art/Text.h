// Text drawing with stb_truetype: glyph coverage from the font's outlines, composited onto a
// Canvas with a caller-chosen paint.
#pragma once

#include "editor-art/Canvas.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace art {

class Font {
  public:
    // Loads a TrueType file; ok() tells whether it worked.
    explicit Font(const std::string& path);
    ~Font();
    bool ok() const { return ok_; }

    // Advance width of the text at the given pixel height (with extra tracking per glyph).
    float measure(const std::string& text, float pixelHeight, float tracking = 0.0f) const;
    // Ascent (positive, above the baseline) at the given pixel height.
    float ascent(float pixelHeight) const;
    // Height of a capital letter above the baseline.
    float capHeight(float pixelHeight) const;

    // Renders the coverage of the text (baseline at y, starting at x) into a mask the size of
    // the canvas, then paints paint(x, y) through it.
    void draw(Canvas& canvas, const std::string& text, float x, float baseline, float pixelHeight,
              const std::function<Rgba(float, float)>& paint, float tracking = 0.0f, float skew = 0.0f) const;
    // Coverage mask (canvas-sized, 0..1) of the text, for effects such as embossing.
    std::vector<float> mask(int width, int height, const std::string& text, float x, float baseline,
                            float pixelHeight, float tracking = 0.0f, float skew = 0.0f) const;

  private:
    std::vector<unsigned char> data_;
    struct Info;
    std::unique_ptr<Info> info_;
    bool ok_ = false;
};

} // namespace art
