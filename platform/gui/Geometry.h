// Basic value types of the view toolkit: coordinates, points, rectangles and colours.
#pragma once

#include <algorithm>
#include <cstdint>

namespace dgui {

using CCoord = double;

// A plain value pair; the toolkit uses it both for positions and for sizes (width in x, height in
// y).
struct CPoint {
    CCoord x = 0, y = 0;
    CPoint() = default;
    CPoint(CCoord x_, CCoord y_) : x(x_), y(y_) {}
    CPoint& offset(CCoord dx, CCoord dy) {
        x += dx;
        y += dy;
        return *this;
    }
    bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const CPoint& o) const { return !(*this == o); }
};

struct CRect {
    CCoord left = 0, top = 0, right = 0, bottom = 0;
    CRect() = default;
    CRect(CCoord l, CCoord t, CCoord r, CCoord b) : left(l), top(t), right(r), bottom(b) {}
    // Builds the rectangle from a corner and a size, e.g. origin (10,20) with size (30,5) gives
    // left 10, top 20, right 40, bottom 25.
    CRect(const CPoint& origin, const CPoint& size)
        : left(origin.x), top(origin.y), right(origin.x + size.x), bottom(origin.y + size.y) {}
    CCoord getWidth() const { return right - left; }
    CCoord getHeight() const { return bottom - top; }
    CPoint getTopLeft() const { return {left, top}; }
    CPoint getCenter() const { return {(left + right) / 2, (top + bottom) / 2}; }
    CRect& offset(CCoord dx, CCoord dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    // Keeps the size and moves the top-left corner to (x, y); (0,0,10,10).moveTo(5,5) gives
    // (5,5,15,15).
    CRect& moveTo(CCoord x, CCoord y) { return offset(x - left, y - top); }
    // Only the right edge moves, so the left edge stays fixed; setHeight likewise keeps the top
    // edge.
    CRect& setWidth(CCoord w) {
        right = left + w;
        return *this;
    }
    CRect& setHeight(CCoord h) {
        bottom = top + h;
        return *this;
    }
    // Shrinks by dx on the left and right and by dy on the top and bottom; (0,0,10,10).inset(2,3)
    // gives (2,3,8,7), and negative values grow the rectangle.
    CRect& inset(CCoord dx, CCoord dy) {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
        return *this;
    }
    // Inside test with the left/top edges included and right/bottom excluded.
    bool pointInside(const CPoint& p) const {
        // Half-open, so for (0,0,10,10) the point (0,0) is inside but (10,5) is not, and adjacent
        // rectangles never share a point.
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    // Zero width or height counts as empty, as does a rectangle whose edges are reversed.
    bool isEmpty() const { return right <= left || bottom <= top; }
    // Grows to the bounding box of both rectangles (an empty one adds nothing).
    CRect& unite(const CRect& o) {
        if (o.isEmpty())
            return *this;
        if (isEmpty())
            return *this = o;
        // Takes the outer edge on each side: (0,0,10,10) united with (5,5,20,8) gives (0,0,20,10).
        left = left < o.left ? left : o.left;
        top = top < o.top ? top : o.top;
        right = right > o.right ? right : o.right;
        bottom = bottom > o.bottom ? bottom : o.bottom;
        return *this;
    }
    // Intersects with o; the clamps below turn disjoint rectangles into an empty one instead of a
    // reversed one, e.g. (0,0,10,10) bound to (20,0,30,10) gives left 20, right 20, so a
    // zero-width rectangle.
    CRect& bound(const CRect& o) {
        left = std::max(left, o.left);
        top = std::max(top, o.top);
        right = std::min(right, o.right);
        bottom = std::min(bottom, o.bottom);
        if (right < left)
            right = left;
        if (bottom < top)
            bottom = top;
        return *this;
    }
    bool operator==(const CRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// 8-bit-per-channel colour, not premultiplied.
struct CColor {
    // A default CColor is opaque black, since alpha starts at 255.
    uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    CColor() = default;
    constexpr CColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
        : red(r), green(g), blue(b), alpha(a) {}
    bool operator==(const CColor& o) const {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    bool operator!=(const CColor& o) const { return !(*this == o); }
};

constexpr CColor kBlackCColor{0, 0, 0};
constexpr CColor kWhiteCColor{255, 255, 255};
constexpr CColor kGreyCColor{127, 127, 127};
constexpr CColor kRedCColor{255, 0, 0};
constexpr CColor kGreenCColor{0, 255, 0};
constexpr CColor kBlueCColor{0, 0, 255};
constexpr CColor kYellowCColor{255, 255, 0};
constexpr CColor kCyanCColor{0, 255, 255};
constexpr CColor kMagentaCColor{255, 0, 255};
// White with zero alpha; with colours not premultiplied, only the alpha makes it invisible.
constexpr CColor kTransparentCColor{255, 255, 255, 0};

} // namespace dgui
