#include "gui/CBitmap.h"

#include "gui/Resources.h"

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

CBitmap::CBitmap(const CResourceDescription& desc) : desc_(desc) {
    if (const NamedResource* res = findResource(desc.name().c_str()))
        decode(res->data, res->size);
}

std::shared_ptr<CBitmap> CBitmap::fromPng(const unsigned char* data, unsigned long size) {
    std::shared_ptr<CBitmap> bmp(new CBitmap());
    if (!bmp->decode(data, size))
        return nullptr;
    return bmp;
}

bool CBitmap::decode(const unsigned char* data, unsigned long size) {
    int w = 0, h = 0, n = 0;
    if (!data || size == 0 || size > 0x7fffffffUL)
        return false;
    unsigned char* rgba = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &n, 4);
    if (!rgba)
        return false;
    width_ = w;
    height_ = h;
    pixels_.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < pixels_.size(); ++i) {
        const unsigned char* p = rgba + i * 4;
        pixels_[i] = (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
    stbi_image_free(rgba);
    return true;
}

SharedBitmap loadBitmap(const char* name) {
    auto bmp = std::make_shared<CBitmap>(CResourceDescription(name));
    return bmp->isLoaded() ? bmp : nullptr;
}

} // namespace dgui
