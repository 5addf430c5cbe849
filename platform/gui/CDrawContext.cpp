/*
 * Turns each drawing call into pixels in the target framebuffer. Shapes become polygons in logical
 * units: strokes are rebuilt as one rectangle per segment, and rounded rectangles and ellipses are
 * rebuilt as point rings. fillPath applies the offset and scale, and rasterize then scan-converts
 * the result with fractional coverage. Bitmaps are either copied pixel for pixel or
 * area-resampled, and text is blended from per-glyph coverage masks. The clip rectangle, offset
 * and colours set beforehand govern every call, and the scratch vectors are reused from call to
 * call.
 */
#include "gui/CDrawContext.h"

#include <algorithm>
#include <cmath>

namespace dgui {
namespace {

// Each pixel row is sampled at this many sub-rows, so every sub-row span adds a quarter of its
// covered width to a pixel's coverage.
constexpr int kSubScanlines = 4;
constexpr double kPi = 3.14159265358979323846;

// Source-over compositing of colour c, weighted by coverage a, onto a non-premultiplied ARGB
// pixel. Example: opaque white at a = 0.5 over opaque black gives sa = 0.5, da = 1, oa = 1, and
// each channel 127.5 rounds to 128.
inline uint32_t blend(uint32_t dst, const CColor& c, float a) {
    if (a <= 0)
        return dst;
    // Fully covered opaque colour simply replaces the pixel.
    if (a >= 1 && c.alpha == 255)
        return 0xFF000000u | (uint32_t(c.red) << 16) | (uint32_t(c.green) << 8) | c.blue;
    const float sa = a * (c.alpha / 255.f);
    const float da = ((dst >> 24) & 0xFF) / 255.f;
    const float oa = sa + da * (1 - sa);
    // Both source and destination are transparent, so the result is a zero pixel and the division
    // by oa below is avoided.
    if (oa <= 0)
        return 0;
    auto ch = [&](uint32_t d, uint8_t s) {
        float v = (s * sa + d * da * (1 - sa)) / oa;
        return uint32_t(std::min(255.f, v + 0.5f));
    };
    return (uint32_t(oa * 255.f + 0.5f) << 24) | (ch((dst >> 16) & 0xFF, c.red) << 16) |
           (ch((dst >> 8) & 0xFF, c.green) << 8) | ch(dst & 0xFF, c.blue);
}

} // namespace

// A non-positive scale falls back to 1, so the divisions by scale_ stay valid; the clip starts as
// the whole framebuffer.
CDrawContext::CDrawContext(FrameBuffer& target, double scale)
    : target_(target), font_(kNormalFont), scale_(scale > 0 ? scale : 1.0) {
    clip_ = CRect(0, 0, target.width(), target.height());
    clipLogical_ = CRect(0, 0, target.width() / scale_, target.height() / scale_);
}

void CDrawContext::setClipRect(const CRect& r) {
    clipLogical_ = r;
    clipLogical_.bound(CRect(0, 0, target_.width() / scale_, target_.height() / scale_));
    // Every pixel the rectangle overlaps (a hair of tolerance for logical edges on pixel edges).
    constexpr double eps = 1e-6;
    // Example: at scale 1.5, left 1 and right 3 map to 1.5 and 4.5, giving pixels 1 through 4. The
    // eps keeps a product such as 2.9999999 for an exact edge from reaching one pixel too far out.
    clip_ = CRect(std::floor(r.left * scale_ + eps), std::floor(r.top * scale_ + eps),
                  std::ceil(r.right * scale_ - eps), std::ceil(r.bottom * scale_ - eps));
    clip_.bound(CRect(0, 0, target_.width(), target_.height()));
}

const CFontDesc& CDrawContext::screenFont() {
    // The cached font is rebuilt when a different font object is set or when the scaled size no
    // longer matches, for example after a zoom change.
    if (screenFontOf_ != font_.get() || screenFont_.getSize() != font_->getSize() * scale_) {
        screenFont_ = CFontDesc(font_->getName(), font_->getSize() * scale_, font_->getStyle());
        screenFontOf_ = font_.get();
    }
    return screenFont_;
}

// No bounds check is made here: callers keep x and y inside the device clip, which is bounded by
// the framebuffer.
void CDrawContext::blendPixel(int x, int y, const CColor& c, float coverage) {
    uint32_t& d = target_.data()[static_cast<size_t>(y) * target_.width() + x];
    d = blend(d, c, coverage * globalAlpha_);
}

// Scanline fill with the non-zero winding rule over all contours in `pts` (contours separated by a
// point with NaN x). Each pixel row is sampled on kSubScanlines sub-rows; along a sub-row the span
// ends carry their exact fractional coverage, so edges come out anti-aliased in both directions.
void CDrawContext::fillPath(const std::vector<CPoint>& pts, const CColor& color) {
    // Fewer than three points enclose no area, and a fully transparent colour would change
    // nothing.
    if (pts.size() < 3 || color.alpha == 0)
        return;
    device_.resize(pts.size());
    // NaN separators are copied unchanged so rasterize still sees where each contour ends.
    for (size_t i = 0; i < pts.size(); ++i)
        device_[i] = std::isnan(pts[i].x) ? pts[i]
                                          : CPoint((pts[i].x + offset_.x) * scale_, (pts[i].y + offset_.y) * scale_);
    rasterize(device_, color);
}

void CDrawContext::rasterize(const std::vector<CPoint>& pts, const CColor& color) {
    double minX = 1e30, minY = 1e30, maxX = -1e30, maxY = -1e30;
    for (const CPoint& p : pts) {
        if (std::isnan(p.x))
            continue;
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const int x0 =
        std::max(static_cast<int>(std::floor(minX)), static_cast<int>(std::ceil(clip_.left - 0.5)));
    const int x1 = std::min(static_cast<int>(std::ceil(maxX)), static_cast<int>(clip_.right));
    const int y0 = std::max(static_cast<int>(std::floor(minY)), static_cast<int>(clip_.top));
    const int y1 = std::min(static_cast<int>(std::ceil(maxY)), static_cast<int>(clip_.bottom));
    const int cx0 = static_cast<int>(clip_.left), cx1 = static_cast<int>(clip_.right);
    if (x1 <= x0 || y1 <= y0)
        return;
    // Coverage is indexed by x − x0, with room for every column from x0 through x1 + 1.
    coverage_.resize(static_cast<size_t>(x1 - x0) + 2);

    for (int y = y0; y < y1; ++y) {
        std::fill(coverage_.begin(), coverage_.end(), 0.f);
        bool any = false;
        for (int s = 0; s < kSubScanlines; ++s) {
            // Sub-rows are sampled at their centres: for row 10 these are 10.125, 10.375, 10.625
            // and 10.875.
            const double sy = y + (s + 0.5) / kSubScanlines;
            crossings_.clear();
            size_t start = 0;
            // The loop runs one past the end so that the last contour, which has no trailing NaN,
            // is also processed.
            for (size_t i = 0; i <= pts.size(); ++i) {
                if (i < pts.size() && !std::isnan(pts[i].x))
                    continue;
                // Contour [start, i)
                for (size_t k = start; k < i; ++k) {
                    const CPoint& a = pts[k];
                    // The last point of a contour pairs with its first, so each contour is closed
                    // implicitly.
                    const CPoint& b = pts[k + 1 < i ? k + 1 : start];
                    // An edge counts only when its ends lie on opposite sides of the sample line.
                    // Horizontal edges never count, and a shared vertex is counted once. A
                    // downward edge (increasing y) adds +1.
                    if ((a.y <= sy) == (b.y <= sy))
                        continue;
                    const double x = a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y);
                    crossings_.emplace_back(x, b.y > a.y ? 1 : -1);
                }
                start = i + 1;
            }
            if (crossings_.size() < 2)
                continue;
            // Crossings are sorted by x. The span from crossing k to crossing k+1 is inside when
            // the running winding after crossing k is non-zero.
            std::sort(crossings_.begin(), crossings_.end());
            int winding = 0;
            for (size_t k = 0; k + 1 < crossings_.size(); ++k) {
                winding += crossings_[k].second;
                if (winding == 0)
                    continue;
                double xa = std::max(crossings_[k].first, double(x0));
                double xb = std::min(crossings_[k + 1].first, double(x1));
                if (xb <= xa)
                    continue;
                any = true;
                const float w = 1.f / kSubScanlines;
                // Example: a span from 2.5 to 5.25 adds 0.5 × 0.25 to column 2, 0.25 each to
                // columns 3 and 4, and 0.25 × 0.25 to column 5.
                const int ia = static_cast<int>(std::floor(xa)), ib = static_cast<int>(std::floor(xb));
                if (ia == ib) {
                    coverage_[ia - x0] += float(xb - xa) * w;
                } else {
                    coverage_[ia - x0] += float(ia + 1 - xa) * w;
                    for (int i = ia + 1; i < ib; ++i)
                        coverage_[i - x0] += w;
                    // ib equals x1 only when xb sits exactly on x1, so there is no fraction to add
                    // and that column lies outside the range.
                    if (ib < x1)
                        coverage_[ib - x0] += float(xb - ib) * w;
                }
            }
        }
        if (!any)
            continue;
        // Only columns inside the device clip are written. Coverage is capped at 1, and values
        // below 0.002 (about half of one 8-bit step) are skipped.
        for (int x = std::max(x0, cx0); x < std::min(x1, cx1); ++x) {
            float c = std::min(1.f, coverage_[x - x0]);
            if (c > 0.002f)
                blendPixel(x, y, color, c);
        }
    }
}

// Strokes a poly-line as the union of one rectangle per segment (all wound the same way, so the
// non-zero rule merges the overlaps at the joints) and a square cap at every joint.
void CDrawContext::strokePath(const std::vector<CPoint>& pts, bool closed, const CColor& color) {
    if (pts.size() < 2)
        return;
    // Widths below 1 are stroked 1 unit wide.
    const double hw = std::max(0.5, lineWidth_ / 2);
    std::vector<CPoint> quads;
    quads.reserve(pts.size() * 5 + 5);
    const size_t n = pts.size();
    // A closed path adds the segment from the last point back to the first.
    const size_t segs = closed ? n : n - 1;
    for (size_t i = 0; i < segs; ++i) {
        const CPoint& a = pts[i];
        const CPoint& b = pts[(i + 1) % n];
        double dx = b.x - a.x, dy = b.y - a.y;
        double len = std::sqrt(dx * dx + dy * dy);
        // Zero-length segments have no direction and would divide by zero, so they are skipped.
        if (len < 1e-9)
            continue;
        dx /= len;
        dy /= len;
        // Extend each segment by half the width at both ends to fill the joints.
        const double ex = dx * hw, ey = dy * hw;
        const double nx = -dy * hw, ny = dx * hw;
        CPoint p[4] = {{a.x - ex + nx, a.y - ey + ny},
                       {b.x + ex + nx, b.y + ey + ny},
                       {b.x + ex - nx, b.y + ey - ny},
                       {a.x - ex - nx, a.y - ey - ny}};
        // Twice the signed area (shoelace formula). Example: the segment (0,0)→(10,0) with hw 0.5
        // gives corners (−0.5,0.5), (10.5,0.5), (10.5,−0.5), (−0.5,−0.5), which sum to −22.
        // Swapping p[1] and p[3] reverses that order, so every quad winds the same way and
        // overlaps cannot cancel to winding zero.
        double area = 0;
        for (int k = 0; k < 4; ++k)
            area += p[k].x * p[(k + 1) % 4].y - p[(k + 1) % 4].x * p[k].y;
        if (area < 0)
            std::swap(p[1], p[3]);
        for (auto& q : p)
            quads.push_back(q);
        // A NaN x separates this quad from the next; the trailing separator is removed below. If
        // every segment was skipped, quads is empty and fillPath draws nothing.
        quads.emplace_back(std::nan(""), 0);
    }
    if (!quads.empty())
        quads.pop_back();
    fillPath(quads, color);
}

void CDrawContext::drawLine(const CPoint& a, const CPoint& b) {
    // Lines are centred on pixel centres for odd widths, as integer coordinates name pixel corners.
    const double shift = std::fmod(std::max(1.0, lineWidth_), 2.0) == 1.0 ? 0.5 : 0.0;
    CPoint pa(a.x + shift, a.y + shift), pb(b.x + shift, b.y + shift);
    const double hw = std::max(0.5, lineWidth_ / 2);
    double dx = pb.x - pa.x, dy = pb.y - pa.y;
    double len = std::sqrt(dx * dx + dy * dy);
    if (len < 1e-9)
        return;
    dx /= len;
    dy /= len;
    const double nx = -dy * hw, ny = dx * hw;
    // scratch_ can be reused here because fillPath writes its transformed copy into device_, not
    // scratch_.
    std::vector<CPoint>& q = scratch_;
    q.assign(
        {{pa.x + nx, pa.y + ny}, {pb.x + nx, pb.y + ny}, {pb.x - nx, pb.y - ny}, {pa.x - nx, pa.y - ny}});
    fillPath(q, frameColor_);
}

void CDrawContext::drawRect(const CRect& r, CDrawStyle style) {
    if (style != kDrawStroked) {
        if (scale_ != 1) {
            // Zoomed, a filled rectangle covers whole framebuffer pixels, as bitmaps do: edges that
            // meet leave no half-covered seam, and a background fills the picture to its last pixel.
            std::vector<CPoint>& d = device_;
            // Each edge is rounded independently. Example at scale 1.5: rectangles 0–3 and 3–5
            // become pixels 0–5 and 5–8, sharing an edge with neither gap nor overlap. The points
            // are already in framebuffer pixels, so rasterize is called directly.
            const double l = std::round((r.left + offset_.x) * scale_), t = std::round((r.top + offset_.y) * scale_);
            const double rr = std::round((r.right + offset_.x) * scale_), b = std::round((r.bottom + offset_.y) * scale_);
            d.assign({{l, t}, {rr, t}, {rr, b}, {l, b}});
            rasterize(d, fillColor_);
        } else {
            // At scale 1, fractional edges are still anti-aliased through the fill path.
            std::vector<CPoint>& q = scratch_;
            q.assign({{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}});
            fillPath(q, fillColor_);
        }
    }
    if (style != kDrawFilled) {
        // The stroke lies inside the rectangle.
        const double h = lineWidth_ / 2;
        std::vector<CPoint> q = {{r.left + h, r.top + h},
                                 {r.right - h, r.top + h},
                                 {r.right - h, r.bottom - h},
                                 {r.left + h, r.bottom - h}};
        strokePath(q, true, frameColor_);
    }
}

void CDrawContext::addRoundRectPoints(std::vector<CPoint>& out, const CRect& r, CCoord radius, double scale) {
    // The radius is clamped to between 0 and half the shorter side. Each quarter arc has at least
    // 2 steps, and otherwise about one step per framebuffer pixel of radius.
    radius = std::max(0.0, std::min(radius, std::min(r.getWidth(), r.getHeight()) / 2));
    const int steps = std::max(2, static_cast<int>(radius * scale));
    const CPoint centres[4] = {{r.right - radius, r.top + radius},
                               {r.right - radius, r.bottom - radius},
                               {r.left + radius, r.bottom - radius},
                               {r.left + radius, r.top + radius}};
    for (int c = 0; c < 4; ++c) {
        // With y pointing down, the corners run top-right, bottom-right, bottom-left, top-left.
        // Each arc emits steps + 1 points, and consecutive arcs join with straight edges.
        const double a0 = -kPi / 2 + c * kPi / 2;
        for (int i = 0; i <= steps; ++i) {
            const double a = a0 + (kPi / 2) * i / steps;
            out.emplace_back(centres[c].x + radius * std::cos(a), centres[c].y + radius * std::sin(a));
        }
    }
}

void CDrawContext::drawRoundRect(const CRect& r, CCoord radius, CDrawStyle style) {
    if (style != kDrawStroked) {
        std::vector<CPoint> pts;
        addRoundRectPoints(pts, r, radius, scale_);
        fillPath(pts, fillColor_);
    }
    if (style != kDrawFilled) {
        const double h = lineWidth_ / 2;
        CRect inner = r;
        inner.inset(h, h);
        std::vector<CPoint> pts;
        // The stroke's radius shrinks by the same half width as its rectangle, so the stroke stays
        // concentric with the fill's outer curve.
        addRoundRectPoints(pts, inner, std::max(0.0, radius - h), scale_);
        strokePath(pts, true, frameColor_);
    }
}

void CDrawContext::drawEllipse(const CRect& r, CDrawStyle style) {
    const double scale = scale_;
    auto ellipse = [scale](const CRect& e) {
        const double rx = e.getWidth() / 2, ry = e.getHeight() / 2;
        const CPoint c = e.getCenter();
        // About one vertex per 1.5 framebuffer pixels of circumference, never fewer than 16.
        // Example: radius 10 at scale 2 gives 2π·10·2/1.5 ≈ 83.8, so 83 vertices.
        const int steps = std::max(16, static_cast<int>(2 * kPi * std::max(rx, ry) * scale / 1.5));
        std::vector<CPoint> pts;
        pts.reserve(steps);
        for (int i = 0; i < steps; ++i) {
            const double a = 2 * kPi * i / steps;
            pts.emplace_back(c.x + rx * std::cos(a), c.y + ry * std::sin(a));
        }
        return pts;
    };
    if (style != kDrawStroked)
        fillPath(ellipse(r), fillColor_);
    if (style != kDrawFilled) {
        CRect inner = r;
        inner.inset(lineWidth_ / 2, lineWidth_ / 2);
        strokePath(ellipse(inner), true, frameColor_);
    }
}

void CDrawContext::drawPolygon(const std::vector<CPoint>& points, CDrawStyle style) {
    if (style != kDrawStroked)
        fillPath(points, fillColor_);
    if (style != kDrawFilled) {
        // Only the outline is shifted, and always by half a unit, whereas drawLine shifts only odd
        // widths.
        std::vector<CPoint> shifted(points);
        for (auto& p : shifted)
            p.offset(0.5, 0.5);
        strokePath(shifted, true, frameColor_);
    }
}

namespace {
// Area-filter taps along one axis: framebuffer pixel i (from 0) covers source pixels
// [start + i * ratio, start + (i + 1) * ratio); each tap weighs its overlap, and source pixels
// outside [0, size) count as transparent.
template <class Taps>
void makeTaps(std::vector<Taps>& out, int n, double start, double ratio, int size) {
    out.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        Taps& t = out[static_cast<size_t>(i)];
        // Example: with ratio 0.5, pixel 1 spans source 0.5–1.0, so the single tap on source pixel
        // 0 has overlap 0.5 and weight 1. With ratio 2, pixel 1 spans 2–4, giving weights 0.5 and
        // 0.5. In-range weights therefore sum to 1.
        const double u0 = start + i * ratio, u1 = u0 + ratio;
        int first = static_cast<int>(std::floor(u0));
        t.count = 0;
        t.first = first;
        for (int k = 0; k < 4; ++k) {
            const int px = first + k;
            if (px >= u1)
                break;
            const double w = std::min<double>(u1, px + 1) - std::max<double>(u0, px);
            // Out-of-range taps keep a zero weight, and the drawing loop skips zero weights, so it
            // never reads them.
            t.w[k] = (px >= 0 && px < size && w > 0) ? static_cast<float>(w / ratio) : 0.f;
            t.count = k + 1;
        }
    }
}
} // namespace

void CDrawContext::drawBitmap(const CBitmap& image, const CRect& dest, const CPoint& srcOffset, float alpha) {
    if (!image.isLoaded())
        return;
    // bs is the chosen representation's pixels per logical unit.
    const CBitmap& bitmap = image.representationFor(scale_);
    const double bs = bitmap.getScaleFactor();
    const int bw = bitmap.pixelWidth(), bh = bitmap.pixelHeight();
    // Destination edges are rounded to framebuffer pixels and then bounded by the device clip.
    const int dl = static_cast<int>(std::lround((dest.left + offset_.x) * scale_));
    const int dt = static_cast<int>(std::lround((dest.top + offset_.y) * scale_));
    const int dr = static_cast<int>(std::lround((dest.right + offset_.x) * scale_));
    const int db = static_cast<int>(std::lround((dest.bottom + offset_.y) * scale_));
    const int cl = std::max(dl, static_cast<int>(clip_.left)), ct = std::max(dt, static_cast<int>(clip_.top));
    const int cr = std::min(dr, static_cast<int>(clip_.right)), cb = std::min(db, static_cast<int>(clip_.bottom));
    if (cr <= cl || cb <= ct)
        return;
    const float a = alpha * globalAlpha_;
    const double sx = srcOffset.x * bs, sy = srcOffset.y * bs;
    const double ratio = bs / scale_; // source pixels per framebuffer pixel
    // When densities match and the source offset is whole, each framebuffer pixel maps to exactly
    // one source pixel.
    if (std::abs(ratio - 1) < 1e-9 && std::abs(sx - std::round(sx)) < 1e-9 && std::abs(sy - std::round(sy)) < 1e-9) {
        // One to one: copy.
        const int sx0 = static_cast<int>(std::lround(sx)), sy0 = static_cast<int>(std::lround(sy));
        for (int y = ct; y < cb; ++y) {
            // Source coordinates are measured from the unclipped destination corner, so clipping
            // does not shift the image.
            const int srcY = sy0 + (y - dt);
            if (srcY < 0 || srcY >= bh)
                continue;
            uint32_t* row = target_.data() + static_cast<size_t>(y) * target_.width();
            for (int x = cl; x < cr; ++x) {
                const int srcX = sx0 + (x - dl);
                if (srcX < 0 || srcX >= bw)
                    continue;
                const uint32_t p = bitmap.pixel(srcX, srcY);
                const uint8_t pa = p >> 24;
                if (pa == 0)
                    continue;
                row[x] = blend(row[x], CColor(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), pa), a);
            }
        }
        return;
    }
    // Resampled: each framebuffer pixel averages the source pixels under it (premultiplied).
    makeTaps(colTaps_, cr - cl, sx + (cl - dl) * ratio, ratio, bw);
    makeTaps(rowTaps_, cb - ct, sy + (ct - dt) * ratio, ratio, bh);
    for (int y = ct; y < cb; ++y) {
        const Taps& ty = rowTaps_[static_cast<size_t>(y - ct)];
        uint32_t* row = target_.data() + static_cast<size_t>(y) * target_.width();
        for (int x = cl; x < cr; ++x) {
            const Taps& tx = colTaps_[static_cast<size_t>(x - cl)];
            float r = 0, g = 0, b = 0, al = 0;
            for (int j = 0; j < ty.count; ++j) {
                if (ty.w[j] == 0)
                    continue;
                const uint32_t* src = bitmap.pixels() + static_cast<size_t>(ty.first + j) * bw;
                for (int i = 0; i < tx.count; ++i) {
                    const float w = tx.w[i] * ty.w[j];
                    if (w == 0)
                        continue;
                    const uint32_t p = src[tx.first + i];
                    // Colours are weighted by alpha as well as overlap, so transparent source
                    // pixels add no colour; dividing by al below removes that weighting again.
                    const float pa = (p >> 24) * w;
                    r += ((p >> 16) & 0xFF) * pa;
                    g += ((p >> 8) & 0xFF) * pa;
                    b += (p & 0xFF) * pa;
                    al += pa;
                }
            }
            // An accumulated alpha below 0.5 would round to zero; skipping it also avoids dividing
            // by a tiny al.
            if (al < 0.5f)
                continue;
            const CColor c(uint8_t(std::min(255.f, r / al + 0.5f)), uint8_t(std::min(255.f, g / al + 0.5f)),
                           uint8_t(std::min(255.f, b / al + 0.5f)), uint8_t(std::min(255.f, al + 0.5f)));
            if (c.alpha)
                row[x] = blend(row[x], c, a);
        }
    }
}

CCoord CDrawContext::getStringWidth(const std::string& utf8) {
    // The width is measured with the unscaled font, in logical units; with no font it is 0.
    return font_ ? FontRenderer::get(*font_).stringWidth(utf8) : 0;
}

// Laid out and rasterised at the framebuffer's resolution: the font at the zoomed size, the
// rectangle in framebuffer pixels.
void CDrawContext::drawString(const std::string& utf8, const CRect& logicalRect, CHoriTxtAlign align) {
    if (!font_ || utf8.empty())
        return;
    // When zoomed, glyphs come from the font rescaled to framebuffer pixels.
    FontRenderer& fr = FontRenderer::get(scale_ == 1 ? *font_ : screenFont());
    const CRect rect((logicalRect.left + offset_.x) * scale_, (logicalRect.top + offset_.y) * scale_,
                     (logicalRect.right + offset_.x) * scale_, (logicalRect.bottom + offset_.y) * scale_);
    const float width = fr.stringWidth(utf8);
    double penX = rect.left;
    if (align == kCenterText)
        penX = rect.left + (rect.getWidth() - width) / 2;
    else if (align == kRightText)
        penX = rect.right - width;
    // The ascent-plus-descent box is centred vertically. Example: height 20, ascent 12 and descent
    // 4 put the baseline at top + 2 + 12.
    const double baseline = rect.top + (rect.getHeight() - (fr.ascent() + fr.descent())) / 2 + fr.ascent();
    // Glyph pixels are limited to both the text rectangle and the clip.
    CRect box = rect;
    box.bound(clip_);
    const int bl = static_cast<int>(std::floor(box.left)), bt = static_cast<int>(std::floor(box.top));
    const int br = static_cast<int>(std::ceil(box.right)), bb = static_cast<int>(std::ceil(box.bottom));
    unsigned prev = 0;
    for (char32_t c : decodeUtf8(utf8)) {
        // Kerning for the pair of previous and current code points moves the pen before the glyph
        // is placed; there is none before the first glyph.
        if (prev)
            penX += fr.kerning(prev, c);
        const Glyph& g = fr.glyph(c);
        // Each glyph lands on the rounded pen position, while the pen itself keeps its fractional
        // advance.
        const int gx = static_cast<int>(std::lround(penX)) + g.offsetX;
        const int gy = static_cast<int>(std::lround(baseline)) + g.offsetY;
        for (int y = 0; y < g.height; ++y) {
            const int py = gy + y;
            if (py < bt || py >= bb)
                continue;
            for (int x = 0; x < g.width; ++x) {
                const int px = gx + x;
                if (px < bl || px >= br)
                    continue;
                const unsigned char cov = g.coverage[static_cast<size_t>(y) * g.width + x];
                if (cov)
                    blendPixel(px, py, fontColor_, cov / 255.f);
            }
        }
        penX += g.advance;
        prev = c;
    }
}

} // namespace dgui
