/*
 * Stores painted pixels as premultiplied floats through blendPixel and draw, and turns them back
 * into straight 8-bit RGBA for PNG files written with stb_image_write. Colours are passed in
 * straight, and get and toRgba8 both divide alpha back out, so the premultiplied form stays inside
 * the canvas. The noise, distance and lighting helpers here are pure functions of their arguments
 * that drawing code samples at each pixel centre.
 */
#include "editor-art/Canvas.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

namespace art {

// Hashes the four integer corners of the cell holding the point and blends them with smoothstep
// weights 3t² - 2t³, which have zero slope at cell edges; e.g. tx = 0.25 weighs the right corners
// by 0.15625.
float valueNoise(float x, float y, float cell, uint32_t seed) {
    float fx = x / cell, fy = y / cell;
    int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    float tx = fx - ix, ty = fy - iy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    float a = hashNoise(ix, iy, seed), b = hashNoise(ix + 1, iy, seed);
    float c = hashNoise(ix, iy + 1, seed), d = hashNoise(ix + 1, iy + 1, seed);
    // Interpolates along x on the top and bottom rows, then between those two results along y.
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Shrinks the half-extents by the radius, measures from that inner box and subtracts the radius;
// e.g. box 0..10 with radius 2 at (5, 5) gives hx = 3, q = (-3, -3), so 0 - 3 - 2 = -5, the
// distance to the nearest edge.
float sdRoundRect(float x, float y, float x0, float y0, float x1, float y1, float radius) {
    float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    float hx = (x1 - x0) * 0.5f - radius, hy = (y1 - y0) * 0.5f - radius;
    float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
    float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

// Projects the point onto the segment with t clamped to 0..1; a zero-length segment measures from
// a alone.
float sdSegment(float x, float y, float ax, float ay, float bx, float by, float radius) {
    float px = x - ax, py = y - ay, vx = bx - ax, vy = by - ay;
    float len2 = vx * vx + vy * vy;
    float t = len2 > 0 ? clamp01((px * vx + py * vy) / len2) : 0.0f;
    return std::hypot(px - vx * t, py - vy * t) - radius;
}

float sdTaperedCapsule(float x, float y, float ax, float ay, float ra, float bx, float by, float rb) {
    // Work in the frame where a is the origin and b lies on the +u axis.
    float vx = bx - ax, vy = by - ay;
    float h = std::hypot(vx, vy);
    // Coincident ends degenerate to a circle of the larger radius.
    if (h < 1e-6f)
        return std::hypot(x - ax, y - ay) - std::max(ra, rb);
    float ux = vx / h, uy = vy / h;
    float px = x - ax, py = y - ay;
    float u = px * ux + py * uy;
    float v = std::fabs(-px * uy + py * ux);
    // Uneven capsule: the common tangent of the two end circles splits the plane into the
    // region nearest the a-cap, the b-cap and the slanted side.
    float b = (ra - rb) / h;
    float a = std::sqrt(std::max(0.0f, 1 - b * b));
    float k = a * u - b * v;
    if (k < 0)
        return std::hypot(u, v) - ra;
    if (k > a * h)
        return std::hypot(u - h, v) - rb;
    return a * v + b * u - ra;
}

Canvas::Canvas(int width, int height, int scale)
    : w_(width * scale), h_(height * scale), s_(scale), px_(static_cast<size_t>(w_) * h_) {}

// A fully transparent pixel reads as all zeros, avoiding a division by zero alpha.
Rgba Canvas::get(int x, int y) const {
    const Rgba& p = px_[static_cast<size_t>(y) * w_ + x];
    if (p.a <= 0)
        return {0, 0, 0, 0};
    return {p.r / p.a, p.g / p.a, p.b / p.a, p.a};
}

// Out-of-bounds pixels are ignored. The colour's alpha times coverage is clamped to 0..1, and the
// straight colour is multiplied by it into premultiplied storage.
void Canvas::blendPixel(int x, int y, const Rgba& c, float coverage) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_)
        return;
    float a = clamp01(c.a * coverage);
    Rgba& d = px_[static_cast<size_t>(y) * w_ + x];
    d.r = c.r * a + d.r * (1 - a);
    d.g = c.g * a + d.g * (1 - a);
    d.b = c.b * a + d.b * (1 - a);
    d.a = a + d.a * (1 - a);
}

// All arguments are in units and are scaled by this canvas's pixels per unit, so the source must
// share that scale. The source is already premultiplied, so its colour is used as stored; pixels
// outside either canvas are skipped.
void Canvas::draw(const Canvas& src, int dx, int dy, int sx, int sy, int sw, int sh, float opacity) {
    dx *= s_;
    dy *= s_;
    sx *= s_;
    sy *= s_;
    sw *= s_;
    sh *= s_;
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            int tx = dx + x, ty = dy + y, ux = sx + x, uy = sy + y;
            if (tx < 0 || ty < 0 || tx >= w_ || ty >= h_ || ux < 0 || uy < 0 || ux >= src.w_ || uy >= src.h_)
                continue;
            const Rgba& s = src.px_[static_cast<size_t>(uy) * src.w_ + ux];
            Rgba& d = px_[static_cast<size_t>(ty) * w_ + tx];
            float k = 1 - s.a * opacity;
            d.r = s.r * opacity + d.r * k;
            d.g = s.g * opacity + d.g * k;
            d.b = s.b * opacity + d.b * k;
            d.a = s.a * opacity + d.a * k;
        }
}

// Alpha is quantised first, and pixels that round to 0 are written as all zero so no colour is
// divided by a tiny alpha; e.g. stored r 0.25 with a 0.5 gives r 0.5, written as 128.
std::vector<unsigned char> Canvas::toRgba8() const {
    std::vector<unsigned char> out(px_.size() * 4);
    auto q = [](float v) { return static_cast<unsigned char>(std::lround(clamp01(v) * 255.0f)); };
    for (size_t i = 0; i < px_.size(); ++i) {
        const Rgba& p = px_[i];
        unsigned char a = q(p.a);
        if (a == 0) {
            out[i * 4 + 0] = out[i * 4 + 1] = out[i * 4 + 2] = out[i * 4 + 3] = 0;
            continue;
        }
        out[i * 4 + 0] = q(p.r / p.a);
        out[i * 4 + 1] = q(p.g / p.a);
        out[i * 4 + 2] = q(p.b / p.a);
        out[i * 4 + 3] = a;
    }
    return out;
}

bool Canvas::writePng(const std::string& path) const {
    std::vector<unsigned char> rgba = toRgba8();
    // Rows are w_ * 4 bytes apart; the result is true when stbi_write_png reports success.
    return stbi_write_png(path.c_str(), w_, h_, 4, rgba.data(), w_ * 4) != 0;
}

// Treats the point as lying on a hemisphere of radius r; points beyond the rim are clamped to it,
// where nz is 0.
void domeLight(float x, float y, float cx, float cy, float r, float& diffuse, float& specular,
               float shininess) {
    float nx = (x - cx) / r, ny = (y - cy) / r;
    float n2 = nx * nx + ny * ny;
    if (n2 > 1) {
        float n = std::sqrt(n2);
        nx /= n;
        ny /= n;
        n2 = 1;
    }
    float nz = std::sqrt(1 - n2);
    // Light from the upper left and in front; viewer straight on.
    const float lx = -0.45f, ly = -0.6f, lz = 0.66f;
    float ndotl = nx * lx + ny * ly + nz * lz;
    // Ambient 0.35 plus 0.75 times Lambert; at the centre, normal (0, 0, 1) gives ndotl = 0.66 and
    // diffuse ≈ 0.845.
    diffuse = 0.35f + 0.75f * std::max(0.0f, ndotl);
    // Reflection of the light about the normal, compared with the view direction (0, 0, 1).
    float rz = 2 * ndotl * nz - lz;
    // rz is the z component of the reflected light; at the centre it is 0.66, and 0.66^24 is well
    // below 0.01, so the highlight stays small and sits toward the light.
    specular = std::pow(std::max(0.0f, rz), shininess);
}

} // namespace art
