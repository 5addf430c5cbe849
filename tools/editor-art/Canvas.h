// Floating-point RGBA canvas with signed-distance-field drawing, used to paint the editor's
// bitmaps at build time. Every shape is a signed distance function d(x, y) in pixels (negative
// inside); its coverage of a pixel is clamp(0.5 - d, 0, 1) evaluated at the pixel centre, which
// gives one-pixel anti-aliased edges without supersampling. Colours are straight (not
// premultiplied) RGBA in 0..1; the canvas stores premultiplied values so that "over" compositing
// is a single multiply-add.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace art {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

inline Rgba rgb(unsigned hex, float alpha = 1.0f) {
    return {((hex >> 16) & 255) / 255.0f, ((hex >> 8) & 255) / 255.0f, (hex & 255) / 255.0f, alpha};
}
inline Rgba mix(const Rgba& p, const Rgba& q, float t) {
    return {p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t, p.a + (q.a - p.a) * t};
}
inline Rgba scaled(const Rgba& c, float k) {
    return {c.r * k, c.g * k, c.b * k, c.a};
}
inline Rgba withAlpha(const Rgba& c, float a) {
    return {c.r, c.g, c.b, a};
}
inline float clamp01(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}
inline float smoothstep(float e0, float e1, float x) {
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
// A base colour scaled by a diffuse factor, plus a white specular term.
inline Rgba lit(const Rgba& base, float diffuse, float specular, float specK = 1.0f) {
    return {clamp01(base.r * diffuse + specular * specK), clamp01(base.g * diffuse + specular * specK),
            clamp01(base.b * diffuse + specular * specK), base.a};
}
inline float luminance(const Rgba& c) {
    return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
}

// Deterministic integer hash noise in 0..1 (no global random state, so every build paints the
// same bytes).
inline float hashNoise(int x, int y, uint32_t seed) {
    uint32_t h =
        static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xffffff) / 16777215.0f;
}
// Bilinear value noise of the given cell size.
float valueNoise(float x, float y, float cell, uint32_t seed);

// Signed distance primitives (pixels; negative inside).
inline float sdCircle(float x, float y, float cx, float cy, float r) {
    return std::hypot(x - cx, y - cy) - r;
}
float sdRoundRect(float x, float y, float x0, float y0, float x1, float y1, float radius);
float sdSegment(float x, float y, float ax, float ay, float bx, float by, float radius);
// Capsule whose radius goes from ra at a to rb at b (a cone with round ends).
float sdTaperedCapsule(float x, float y, float ax, float ay, float ra, float bx, float by, float rb);

// A canvas is `width` x `height` units of `scale` pixels each: every shape is given in units and
// evaluated at each pixel's centre, so the same drawing code paints the 1x bitmaps and sharp 2x
// ones for high-resolution screens.
class Canvas {
  public:
    Canvas(int width, int height, int scale = 1);

    // Size in units.
    int width() const { return w_ / s_; }
    int height() const { return h_ / s_; }
    // Size in pixels and pixels per unit.
    int pixelWidth() const { return w_; }
    int pixelHeight() const { return h_; }
    int scale() const { return s_; }

    // Straight-alpha colour of a pixel (premultiplied storage undone); pixel coordinates.
    Rgba get(int x, int y) const;
    void blendPixel(int x, int y, const Rgba& c, float coverage);

    // Paints paint(x, y) wherever sdf(x, y) covers a pixel inside the clip box (units).
    template <class Sdf, class Paint>
    void fill(Sdf sdf, Paint paint, float x0, float y0, float x1, float y1) {
        const float s = static_cast<float>(s_);
        int ix0 = std::max(0, static_cast<int>(std::floor(x0 * s)));
        int iy0 = std::max(0, static_cast<int>(std::floor(y0 * s)));
        int ix1 = std::min(w_, static_cast<int>(std::ceil(x1 * s)));
        int iy1 = std::min(h_, static_cast<int>(std::ceil(y1 * s)));
        for (int y = iy0; y < iy1; ++y)
            for (int x = ix0; x < ix1; ++x) {
                float px = (x + 0.5f) / s, py = (y + 0.5f) / s;
                // The distance in pixels decides the coverage: one-pixel edges at every scale.
                float cov = clamp01(0.5f - sdf(px, py) * s);
                if (cov > 0.0f)
                    blendPixel(x, y, paint(px, py), cov);
            }
    }
    template <class Sdf, class Paint> void fill(Sdf sdf, Paint paint) {
        fill(sdf, paint, 0.0f, 0.0f, static_cast<float>(width()), static_cast<float>(height()));
    }

    // Soft shadow of a shape: opacity ramps over +-blur around the shape's edge, offset by dx, dy
    // (units).
    template <class Sdf>
    void shadow(Sdf sdf, float dx, float dy, float blur, float opacity, const Rgba& colour = {0, 0, 0, 1}) {
        const float s = static_cast<float>(s_);
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                float d = sdf((x + 0.5f) / s - dx, (y + 0.5f) / s - dy);
                float a = opacity * (1.0f - smoothstep(-blur, blur, d));
                if (a > 0.0f)
                    blendPixel(x, y, colour, a);
            }
    }

    // Draws another canvas of the same scale over this one with its top-left corner at (dx, dy),
    // taking the source rectangle sx, sy, sw, sh (units).
    void draw(const Canvas& src, int dx, int dy, int sx, int sy, int sw, int sh, float opacity = 1.0f);

    // Encodes as 8-bit RGBA PNG (deterministic).
    std::vector<unsigned char> toRgba8() const;
    bool writePng(const std::string& path) const;

  private:
    int w_, h_, s_; // pixels, pixels, pixels per unit
    std::vector<Rgba> px_; // premultiplied
};

// Outward unit normal of a shape's SDF at (x, y), by central differences.
template <class Sdf> inline void sdfGradient(Sdf sdf, float x, float y, float& gx, float& gy) {
    const float e = 0.35f;
    gx = sdf(x + e, y) - sdf(x - e, y);
    gy = sdf(x, y + e) - sdf(x, y - e);
    float n = std::hypot(gx, gy);
    if (n > 1e-6f) {
        gx /= n;
        gy /= n;
    } else {
        gx = gy = 0;
    }
}

// Brightness factor of a bevelled edge lit from the upper left: 0 on the flat top, up to +k on
// edges facing the light and -k on edges facing away, inside a band of `bevel` pixels.
template <class Sdf> inline float bevelLight(Sdf sdf, float x, float y, float bevel, float k) {
    float d = sdf(x, y);
    if (d < -bevel)
        return 0.0f;
    float gx, gy;
    sdfGradient(sdf, x, y, gx, gy);
    float facing = gx * -0.6f + gy * -0.8f; // light from the upper left, screen y down
    float edge = 1.0f - clamp01(-d / bevel);
    return facing * edge * k;
}

// Lambert + Phong shading of a spherical cap of radius r centred at cx, cy, as a factor around 1
// and a specular term.
void domeLight(float x, float y, float cx, float cy, float r, float& diffuse, float& specular,
               float shininess = 24.0f);

} // namespace art
