// Fonts: a description (name, size, style) and the glyph rasteriser behind it. Every font name maps
// onto one of the embedded sans-serif faces; bold and italic pick the matching face.
// Thread contract: [controller thread] (the glyph caches are not shared between threads).
#pragma once

#include <memory>
#include <string>

namespace dgui {

enum CTxtFace { kNormalFace = 0, kBoldFace = 1 << 1, kItalicFace = 1 << 2, kUnderlineFace = 1 << 3 };

class CFontDesc {
  public:
    CFontDesc(const std::string& name = "", double size = 12, int style = kNormalFace)
        : name_(name), size_(size), style_(style) {}
    const std::string& getName() const { return name_; }
    double getSize() const { return size_; }
    int getStyle() const { return style_; }

  private:
    std::string name_;
    double size_;
    int style_;
};

using CFontRef = std::shared_ptr<CFontDesc>;

// The toolkit's built-in fonts, named "~ NormalFont" etc. in layouts.
CFontRef builtinFont(const std::string& name);
extern const CFontRef kNormalFont;
extern const CFontRef kNormalFontSmall;
extern const CFontRef kNormalFontSmaller;

// One rasterised glyph: coverage bytes and placement relative to the pen position on the baseline.
struct Glyph {
    int width = 0, height = 0;
    int offsetX = 0, offsetY = 0;
    float advance = 0;
    std::unique_ptr<unsigned char[]> coverage;
};

// Glyph source for one face at one pixel size; glyphs are cached after their first use.
class FontRenderer {
  public:
    // The renderer for a font description (shared, lives as long as the process).
    static FontRenderer& get(const CFontDesc& font);

    const Glyph& glyph(unsigned codepoint);
    float kerning(unsigned left, unsigned right) const;
    float ascent() const { return ascent_; }
    float descent() const { return descent_; }
    float stringWidth(const std::string& utf8);

    struct Impl;
    explicit FontRenderer(std::unique_ptr<Impl> impl);
    ~FontRenderer();

  private:
    std::unique_ptr<Impl> impl_;
    float ascent_ = 0, descent_ = 0;
};

// Decodes UTF-8 into code points (invalid bytes become U+FFFD).
std::u32string decodeUtf8(const std::string& s);

} // namespace dgui
