// Bitmaps: decoded RGBA pixel arrays, loaded from named PNG resources.
// Thread contract: [controller thread] (loading reads the resource registry).
#pragma once

#include "gui/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dgui {

// Names the resource a bitmap is loaded from.
class CResourceDescription {
  public:
    CResourceDescription() = default;
    CResourceDescription(const char* name) : name_(name ? name : "") {}
    const std::string& name() const { return name_; }

  private:
    std::string name_;
};

// An image held as 0xAARRGGBB pixels (straight alpha), row by row.
class CBitmap {
  public:
    CBitmap(CCoord width, CCoord height);
    // Decodes the PNG resource named by `desc`; isLoaded() tells whether it worked.
    explicit CBitmap(const CResourceDescription& desc);
    // Decodes PNG bytes in memory.
    static std::shared_ptr<CBitmap> fromPng(const unsigned char* data, unsigned long size);

    bool isLoaded() const { return width_ > 0 && height_ > 0; }
    CCoord getWidth() const { return width_; }
    CCoord getHeight() const { return height_; }
    const CResourceDescription& getResourceDescription() const { return desc_; }

    uint32_t* pixels() { return pixels_.data(); }
    const uint32_t* pixels() const { return pixels_.data(); }
    uint32_t pixel(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

  private:
    CBitmap() = default;
    bool decode(const unsigned char* data, unsigned long size);

    CResourceDescription desc_;
    int width_ = 0, height_ = 0;
    std::vector<uint32_t> pixels_;
};

using SharedBitmap = std::shared_ptr<CBitmap>;

// Loads the bitmap resource `name` ("chickenhead2.png"); null when it does not exist or fails to decode.
SharedBitmap loadBitmap(const char* name);

} // namespace dgui
