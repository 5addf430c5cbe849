/*
 * Describes fonts by name, size and style, and rasterises their glyphs with stb_truetype from
 * embedded font data. FontRenderer::get picks one of four embedded faces from the bold and italic
 * bits and rounds the size to whole pixels. It keeps one renderer per face and size in a
 * process-wide cache, and each renderer caches glyphs by code point on first request. stringWidth
 * decodes UTF-8 with decodeUtf8 and sums glyph advances plus pair kerning. The caches take no
 * lock, so every call must come from one thread.
 */
#include "gui/CFontDesc.h"

#include "gui/EmbeddedFonts.h"

#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_truetype.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace dgui {

// Built-in sizes follow the usual desktop toolkit defaults.
const CFontRef kNormalFont = std::make_shared<CFontDesc>("~ NormalFont", 12);
const CFontRef kNormalFontSmall = std::make_shared<CFontDesc>("~ NormalFontSmall", 11);
const CFontRef kNormalFontSmaller = std::make_shared<CFontDesc>("~ NormalFontSmaller", 10);

// Answers nullptr for any name not spelled exactly as a key. The map is built on the first call,
// and its three NormalFont entries hold the exported constants themselves, so both ways of
// reaching them give the same pointer.
CFontRef builtinFont(const std::string& name) {
    static const std::map<std::string, CFontRef> fonts = {
        {"~ SystemFont", std::make_shared<CFontDesc>("~ SystemFont", 12)},
        {"~ NormalFontVeryBig", std::make_shared<CFontDesc>("~ NormalFontVeryBig", 18)},
        {"~ NormalFontBig", std::make_shared<CFontDesc>("~ NormalFontBig", 14)},
        {"~ NormalFont", kNormalFont},
        {"~ NormalFontSmall", kNormalFontSmall},
        {"~ NormalFontSmaller", kNormalFontSmaller},
        {"~ NormalFontVerySmall", std::make_shared<CFontDesc>("~ NormalFontVerySmall", 9)},
        {"~ SymbolFont", std::make_shared<CFontDesc>("~ SymbolFont", 12)},
    };
    auto it = fonts.find(name);
    return it == fonts.end() ? nullptr : it->second;
}

// The glyph cache is an unordered_map, so references returned by glyph() stay valid while the
// renderer lives, even when later insertions rehash.
struct FontRenderer::Impl {
    stbtt_fontinfo info{};
    float scale = 1;
    std::unordered_map<unsigned, Glyph> glyphs;
};

// Expects an Impl already initialised and scaled, as get() builds it. stb reports descent as a
// negative value below the baseline, so negating it stores a positive distance: a descent of -200
// units at scale 0.01 gives 2 px. The line gap is read but not kept.
FontRenderer::FontRenderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(&impl_->info, &asc, &desc, &gap);
    ascent_ = asc * impl_->scale;
    descent_ = -desc * impl_->scale;
}

FontRenderer::~FontRenderer() = default;

// The font name plays no part; only the face and the rounded size form the key. Renderers are
// never erased, so the returned reference lasts for the process.
FontRenderer& FontRenderer::get(const CFontDesc& font) {
    static std::map<std::pair<int, int>, std::unique_ptr<FontRenderer>> cache;
    const bool bold = font.getStyle() & kBoldFace;
    const bool italic = font.getStyle() & kItalicFace;
    const EmbeddedFontFace face =
        bold ? (italic ? kFaceBoldOblique : kFaceBold) : (italic ? kFaceOblique : kFaceRegular);
    // Sizes round to the nearest pixel and never drop below 1: 11.5 becomes 12, and 0.3 becomes 1.
    const int pixelSize = std::max(1, static_cast<int>(std::lround(font.getSize())));
    auto key = std::make_pair(static_cast<int>(face), pixelSize);
    auto it = cache.find(key);
    if (it != cache.end())
        return *it->second;

    auto impl = std::make_unique<Impl>();
    const unsigned char* data = embeddedFontData(face);
    stbtt_InitFont(&impl->info, data, stbtt_GetFontOffsetForIndex(data, 0));
    // The size names the em square in pixels, as point sizes do at 72 dpi.
    impl->scale = stbtt_ScaleForMappingEmToPixels(&impl->info, static_cast<float>(pixelSize));
    // The reference is taken before the unique_ptr moves into the map; only the pointer moves, so
    // the object and the reference stay put.
    auto renderer = std::make_unique<FontRenderer>(std::move(impl));
    FontRenderer& ref = *renderer;
    cache.emplace(key, std::move(renderer));
    return ref;
}

// The bitmap box is in pixels with y growing downwards, so y0 is negative for ink above the
// baseline, and offsetY places the bitmap's top row relative to the pen. Coverage holds one byte
// per pixel, with a row stride equal to the width.
const Glyph& FontRenderer::glyph(unsigned codepoint) {
    auto it = impl_->glyphs.find(codepoint);
    if (it != impl_->glyphs.end())
        return it->second;
    Glyph g;
    int adv = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&impl_->info, static_cast<int>(codepoint), &adv, &lsb);
    g.advance = adv * impl_->scale;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBitmapBox(&impl_->info, static_cast<int>(codepoint), impl_->scale, impl_->scale, &x0,
                                &y0, &x1, &y1);
    g.width = x1 - x0;
    g.height = y1 - y0;
    g.offsetX = x0;
    g.offsetY = y0;
    // Glyphs without ink, such as a space, keep a null coverage and only advance the pen.
    if (g.width > 0 && g.height > 0) {
        g.coverage.reset(new unsigned char[static_cast<size_t>(g.width) * g.height]);
        stbtt_MakeCodepointBitmap(&impl_->info, g.coverage.get(), g.width, g.height, g.width, impl_->scale,
                                  impl_->scale, static_cast<int>(codepoint));
    }
    return impl_->glyphs.emplace(codepoint, std::move(g)).first->second;
}

float FontRenderer::kerning(unsigned left, unsigned right) const {
    return stbtt_GetCodepointKernAdvance(&impl_->info, static_cast<int>(left), static_cast<int>(right)) *
           impl_->scale;
}

// For "AV" the width is advance(A) + kerning(A, V) + advance(V). prev starts at 0, so the first
// character gets no kerning.
float FontRenderer::stringWidth(const std::string& utf8) {
    float w = 0;
    unsigned prev = 0;
    for (char32_t c : decodeUtf8(utf8)) {
        if (prev)
            w += kerning(prev, c);
        w += glyph(c).advance;
        prev = c;
    }
    return w;
}

std::u32string decodeUtf8(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three,
        // 11110xxx four. Any other lead byte, and a sequence cut off by the end of the string,
        // yields U+FFFD and moves on by one byte.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The mask 0x7F >> len keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F
        // for three, 0x07 for four. For C3 A9 this gives 3, then (3 << 6) | 0x29 = 0xE9.
        char32_t cp = len == 1 ? c : c & (0x7F >> len);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        out.push_back(ok ? cp : 0xFFFD);
        // On a bad continuation byte only one byte is consumed, so the next byte is read again as
        // a possible lead byte.
        i += ok ? len : 1;
    }
    return out;
}

} // namespace dgui
