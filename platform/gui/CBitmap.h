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

// An image held as 0xAARRGGBB pixels (straight alpha), row by row. Its size is in logical
// units (editor coordinates); a bitmap made for high-resolution screens holds `scale` pixels per
// unit. A bitmap may carry a sharper representation of itself, which drawing at a zoom above
// 100 % uses instead of stretching the pixels of this one.
class CBitmap {
  public:
    CBitmap(CCoord width, CCoord height);
    // Decodes the PNG resource named by `desc`; isLoaded() tells whether it worked.
    explicit CBitmap(const CResourceDescription& desc);
    // Decodes PNG bytes in memory.
    static std::shared_ptr<CBitmap> fromPng(const unsigned char* data, unsigned long size);

    bool isLoaded() const { return width_ > 0 && height_ > 0; }
    // Size in logical units.
    CCoord getWidth() const { return width_ / scale_; }
    CCoord getHeight() const { return height_ / scale_; }
    // Size in pixels and pixels per logical unit.
    int pixelWidth() const { return width_; }
    int pixelHeight() const { return height_; }
    double getScaleFactor() const { return scale_; }
    void setScaleFactor(double s) { scale_ = s > 0 ? s : 1; }
    // Attaches a representation of the same image with more pixels per unit; ignored when its
    // logical size differs from this one's.
    bool addRepresentation(std::shared_ptr<CBitmap> sharper);
    // The representation to draw with at `scale` screen pixels per unit: the sharpest one needed,
    // never one with fewer pixels than the screen when a sharper one exists.
    const CBitmap& representationFor(double scale) const;
    const CBitmap* sharperRepresentation() const { return sharper_.get(); }
    const CResourceDescription& getResourceDescription() const { return desc_; }

    uint32_t* pixels() { return pixels_.data(); }
    const uint32_t* pixels() const { return pixels_.data(); }
    uint32_t pixel(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

  private:
    CBitmap() = default;
    bool decode(const unsigned char* data, unsigned long size);

    CResourceDescription desc_;
    int width_ = 0, height_ = 0;
    double scale_ = 1;
    std::vector<uint32_t> pixels_;
    std::shared_ptr<CBitmap> sharper_;
};

using SharedBitmap = std::shared_ptr<CBitmap>;

// Loads the bitmap resource `name` ("chickenhead2.png"); null when it does not exist or fails to
// decode. A resource of the same name with "_2x" before the extension ("chickenhead2_2x.png"),
// twice the size, becomes its representation for high-resolution screens.
SharedBitmap loadBitmap(const char* name);
// The resource name of the double-resolution version of `name`.
std::string doubleResolutionName(const std::string& name);

} // namespace dgui
