#include "editor-art/Art.h"

namespace art {

namespace {

// Chrome: bright, with a hard horizon between a light upper and a darker lower reflection.
Rgba chrome(float t) {
    // t in 0..1 across the surface, 0 facing up-left.
    if (t < 0.45f)
        return mix(rgb(0xF4F6F8), rgb(0xB9BEC4), t / 0.45f);
    if (t < 0.55f)
        return mix(rgb(0x6C7178), rgb(0x8D9299), (t - 0.45f) / 0.1f);
    return mix(rgb(0x9CA1A8), rgb(0xD5D9DE), (t - 0.55f) / 0.45f);
}

void toggleFrame(Canvas& c, float cy0, bool leverDown) {
    const float cx = 21.0f, cy = cy0 + 21.0f;
    // Mounting washer and round nut.
    auto washer = [&](float x, float y) { return sdCircle(x, y, cx, cy, 11.0f); };
    c.shadow(washer, 0.6f, 1.5f, 2.0f, 0.6f);
    c.fill(washer, [&](float x, float y) {
        // Dark steel with a lit rim, so that it reads on light and dark panels alike.
        float d, sp;
        domeLight(x, y, cx, cy, 16.0f, d, sp, 10.0f);
        float rim = bevelLight(washer, x, y, 1.6f, 0.8f);
        return lit(rgb(0x4A4C50), d + rim, sp, 0.35f);
    });
    c.fill([&](float x, float y) { return std::fabs(sdCircle(x, y, cx, cy, 9.6f)) - 0.5f; },
           [](float, float) { return rgb(0x1A1B1D, 0.8f); });
    auto nut = [&](float x, float y) { return sdCircle(x, y, cx, cy, 8.6f); };
    c.shadow(nut, 0.3f, 0.8f, 1.2f, 0.5f);
    c.fill(nut, [&](float x, float y) {
        float a = std::atan2(y - cy, x - cx);
        float t = 0.5f + 0.5f * std::cos(a + 2.3f); // bright towards the upper left
        float r = std::hypot(x - cx, y - cy) / 8.6f;
        Rgba m = chrome(1.0f - t);
        return scaled(m, 0.92f + 0.08f * r);
    });
    // Bushing bore the lever comes out of.
    c.fill([&](float x, float y) { return sdCircle(x, y, cx, cy, 4.4f); },
           [&](float x, float y) {
               float t = clamp01(((x - cx) * 0.6f + (y - cy) * 0.8f) / 4.4f * 0.5f + 0.5f);
               return mix(rgb(0x101112), rgb(0x4A4D52), t);
           });
    // Bat lever: narrow at the pivot, widening to a rounded end.
    float dir = leverDown ? 1.0f : -1.0f;
    float tipY = cy + dir * 11.0f;
    auto lever = [&](float x, float y) { return sdTaperedCapsule(x, y, cx, cy, 2.3f, cx, tipY, 3.6f); };
    c.shadow(lever, 1.6f, 2.2f, 1.6f, 0.55f);
    c.fill(lever, [&](float x, float y) {
        // Cylinder across x; the rounded end catches a highlight.
        float t = clamp01((x - (cx - 3.6f)) / 7.2f);
        Rgba m = chrome(t);
        float along = clamp01((y - cy) * dir / 11.0f);
        float d, s;
        domeLight(x, y, cx, tipY, 3.8f, d, s, 16.0f);
        return lit(scaled(m, 0.85f + 0.15f * along), 1.0f, s * along);
    });
}

} // namespace

Canvas drawToggle(int scale) {
    Canvas c(42, 84, scale);
    toggleFrame(c, 0.0f, false);
    toggleFrame(c, 42.0f, true);
    return c;
}

Canvas drawSliderBack(int scale) {
    Canvas c(12, 43, scale);
    auto body = [](float x, float y) { return sdRoundRect(x, y, 0.5f, 0.5f, 11.5f, 42.5f, 2.5f); };
    // A recessed plate: dark upper edge, light lower edge.
    c.fill(body, [&](float x, float y) {
        float t = y / 43.0f;
        Rgba m = mix(rgb(0x3B3A38), rgb(0x252423), t);
        float bevel = bevelLight(body, x, y, 1.2f, 0.5f);
        return scaled(m, 1.0f - bevel);
    });
    // Fine scale marks beside the slot.
    for (int i = 0; i <= 4; ++i) {
        float y = 7.0f + i * 7.25f;
        auto mark = [&](float x, float yy) {
            return std::min(sdSegment(x, yy, 1.8f, y, 3.0f, y, 0.35f),
                            sdSegment(x, yy, 9.0f, y, 10.2f, y, 0.35f));
        };
        c.fill(mark, [](float, float) { return rgb(0xB9B2A0); });
    }
    auto slot = [](float x, float y) { return sdRoundRect(x, y, 4.6f, 3.5f, 7.4f, 39.5f, 1.4f); };
    c.fill(slot, [&](float x, float y) {
        float bevel = bevelLight(slot, x, y, 1.0f, 0.8f);
        return mix(rgb(0x050505), rgb(0x4A4846), clamp01(-bevel));
    });
    return c;
}

Canvas drawSliderHandle(int scale) {
    Canvas c(12, 12, scale);
    auto cap = [](float x, float y) { return sdRoundRect(x, y, 0.8f, 1.2f, 11.2f, 10.4f, 2.2f); };
    c.shadow(cap, 0.3f, 0.9f, 1.0f, 0.6f);
    c.fill(cap, [&](float x, float y) {
        float t = (y - 1.2f) / 9.2f;
        Rgba m = mix(rgb(0x4A4A4A), rgb(0x151515), t);
        float bevel = bevelLight(cap, x, y, 1.3f, 0.6f);
        return lit(m, 1.0f + bevel, 0.0f);
    });
    // Grip ridges and the white index line through the middle.
    for (float y : {3.6f, 8.0f})
        c.fill([&](float x, float yy) { return sdSegment(x, yy, 2.6f, y, 9.4f, y, 0.3f); },
               [](float, float) { return rgb(0x6A6A6A); });
    c.fill([](float x, float y) { return sdSegment(x, y, 1.9f, 5.8f, 10.1f, 5.8f, 0.65f); },
           [](float, float) { return rgb(0xF5F3EC); });
    return c;
}

Canvas drawLedStrip(bool on, int scale) {
    const int w = 17, h = 85;
    const float pitch = static_cast<float>(h) / kLedCount; // 4.25
    Canvas c(w, h, scale);
    c.fill([&](float x, float y) { return sdRoundRect(x, y, -1.0f, -1.0f, w + 1.0f, h + 1.0f, 0.0f); },
           [](float, float) { return rgb(0x0B0B0C); });
    for (int i = 0; i < kLedCount; ++i) {
        // Row 0 is the top LED: two red, four yellow, fourteen green.
        Rgba colour = i < 2 ? rgb(0xFF3A24) : (i < 6 ? rgb(0xFFD024) : rgb(0x3BEA4E));
        float y0 = i * pitch, y1 = y0 + pitch;
        auto led = [&](float x, float y) {
            return sdRoundRect(x, y, 2.5f, y0 + 0.75f, 14.5f, y1 - 0.75f, 1.0f);
        };
        if (on) {
            // Glow on the strip's background, kept inside the LED's own row.
            c.fill([&](float x, float y) { return sdRoundRect(x, y, 0.0f, y0, 17.0f, y1, 0.0f); },
                   [&](float x, float y) {
                       float d = led(x, y);
                       return withAlpha(colour, 0.45f * (1.0f - smoothstep(0.0f, 2.6f, d)));
                   });
            c.fill(led, [&](float, float y) {
                float t = clamp01((y - y0) / pitch);
                Rgba hot = mix(colour, rgb(0xFFFFFF), 0.55f);
                return t < 0.4f ? mix(hot, colour, t / 0.4f) : scaled(colour, 1.0f - 0.15f * (t - 0.4f));
            });
        } else {
            c.fill(led, [&](float, float y) {
                Rgba dim = mix(scaled(colour, 0.22f), rgb(0x1A1A1A), 0.35f);
                float t = clamp01((y - y0) / pitch);
                return t < 0.35f ? mix(scaled(dim, 1.5f), dim, t / 0.35f) : dim;
            });
        }
    }
    return c;
}

} // namespace art
