/*
 * Decodes PNG resources with stb_image into 32-bit 0xAARRGGBB pixels and keeps a chain of sharper
 * representations of the same bitmap. loadBitmap loads a named resource and, when a "_2x" variant
 * exists, decodes it, marks it scale 2 and attaches it. representationFor walks that chain to pick
 * the first bitmap whose scale reaches the drawing scale.
 */
#include "gui/CBitmap.h"

#include "gui/Resources.h"

#include <cmath>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace dgui {

CBitmap::CBitmap(CCoord width, CCoord height)
    : width_(static_cast<int>(width)), height_(static_cast<int>(height)),
      pixels_(static_cast<size_t>(width_) * height_, 0) {}

// A missing resource or a failed decode leaves the bitmap not loaded; loadBitmap checks isLoaded
// before using it.
CBitmap::CBitmap(const CResourceDescription& desc) : desc_(desc) {
    if (const NamedResource* res = findResource(desc.name().c_str()))
        decode(res->data, res->size);
}

std::shared_ptr<CBitmap> CBitmap::fromPng(const unsigned char* data, unsigned long size) {
    std::shared_ptr<CBitmap> bmp(new CBitmap());
    // A failed decode gives null instead of an empty bitmap.
    if (!bmp->decode(data, size))
        return nullptr;
    return bmp;
}

bool CBitmap::decode(const unsigned char* data, unsigned long size) {
    int w = 0, h = 0, n = 0;
    // stb_image takes the length as an int, so larger sizes are refused before the cast.
    if (!data || size == 0 || size > 0x7fffffffUL)
        return false;
    // Asking for 4 channels makes every pixel 4 bytes whatever the file's own channel count n is.
    unsigned char* rgba = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &n, 4);
    if (!rgba)
        return false;
    width_ = w;
    height_ = h;
    pixels_.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < pixels_.size(); ++i) {
        const unsigned char* p = rgba + i * 4;
        // Repacks stb's R, G, B, A bytes so alpha is the top byte and blue the bottom.
        pixels_[i] = (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
    stbi_image_free(rgba);
    return true;
}

bool CBitmap::addRepresentation(std::shared_ptr<CBitmap> sharper) {
    // Only a loaded bitmap with a strictly higher scale and the same reported width and height is
    // accepted.
    if (!sharper || !sharper->isLoaded() || sharper->scale_ <= scale_ ||
        std::abs(sharper->getWidth() - getWidth()) > 1e-9 || std::abs(sharper->getHeight() - getHeight()) > 1e-9)
        return false;
    sharper_ = std::move(sharper);
    return true;
}

const CBitmap& CBitmap::representationFor(double scale) const {
    const CBitmap* best = this;
    // Example: a base at scale 1 with a scale 2 representation gives the base for 1 and the 2x for
    // 1.5; with nothing sharp enough, the last in the chain is used.
    while (best->scale_ < scale - 1e-9 && best->sharper_)
        best = best->sharper_.get();
    return *best;
}

std::string doubleResolutionName(const std::string& name) {
    // Example: "knob.png" becomes "knob_2x.png"; a name without a dot becomes "knob_2x".
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return name + "_2x";
    return name.substr(0, dot) + "_2x" + name.substr(dot);
}

SharedBitmap loadBitmap(const char* name) {
    auto bmp = std::make_shared<CBitmap>(CResourceDescription(name));
    if (!bmp->isLoaded())
        return nullptr;
    const std::string hiName = doubleResolutionName(name);
    // A missing or undecodable 2x resource leaves the bitmap at its single resolution.
    if (findResource(hiName.c_str())) {
        auto hi = std::make_shared<CBitmap>(CResourceDescription(hiName.c_str()));
        if (hi->isLoaded()) {
            hi->setScaleFactor(2);
            bmp->addRepresentation(std::move(hi));
        }
    }
    return bmp;
}

} // namespace dgui
