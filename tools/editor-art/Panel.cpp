#include "editor-art/Art.h"

namespace art {

namespace {

using Z = PanelZones;
constexpr float kPi = 3.14159265358979f;

bool inRect(float x, float y, float x0, float y0, float x1, float y1) {
    return x >= x0 && x < x1 && y >= y0 && y < y1;
}

// True where the panel is light (faceplate or nameplate), where markings must be dark.
bool lightSurface(float x, float y) {
    if (inRect(x, y, Z::kPlateX0, Z::kPlateY0, Z::kPlateX1, Z::kPlateY1))
        return true;
    if (inRect(x, y, Z::kInsetX0, Z::kInsetY0, Z::kInsetX1, Z::kInsetY1))
        return false;
    return y >= Z::kFaceTop && y < Z::kFaceBottom;
}

Rgba tolex(float x, float y) {
    // Black vinyl with a fine pebbled diamond grain.
    float grain =
        0.55f * valueNoise(x, y, 1.6f, 11) + 0.45f * hashNoise(static_cast<int>(x), static_cast<int>(y), 12);
    float diamond = std::cos(2 * kPi * (x + y) / 4.0f) * std::cos(2 * kPi * (x - y) / 4.0f);
    float k = 0.86f + 0.22f * grain + 0.06f * diamond;
    return scaled(rgb(0x1D1C1A), k);
}

Rgba brass(float t) {
    // t = 0 at the top edge of a brass strip, 1 at its bottom edge.
    if (t < 0.35f)
        return mix(rgb(0xF0D590), rgb(0xC49A48), t / 0.35f);
    return mix(rgb(0xB08A3E), rgb(0x5E4720), (t - 0.35f) / 0.65f);
}

void piping(Canvas& c, float y0, float y1) {
    c.fill([&](float x, float y) { return sdRoundRect(x, y, -2.0f, y0, Z::kVisibleW + 2.0f, y1, 0.0f); },
           [&](float, float y) { return brass(clamp01((y - y0) / (y1 - y0))); });
}

void screw(Canvas& c, float cx, float cy, float r, float slotAngle) {
    auto head = [&](float x, float y) { return sdCircle(x, y, cx, cy, r); };
    c.shadow(head, 0.4f, 0.8f, 1.0f, 0.6f);
    c.fill(head, [&](float x, float y) {
        float d, s;
        domeLight(x, y, cx, cy, r * 1.3f, d, s, 14.0f);
        return lit(rgb(0xA7A9AC), d, s, 0.5f);
    });
    float ca = std::cos(slotAngle), sa = std::sin(slotAngle);
    float l = r * 0.72f;
    auto cross = [&](float x, float y) {
        return std::min(sdSegment(x, y, cx - ca * l, cy - sa * l, cx + ca * l, cy + sa * l, r * 0.16f),
                        sdSegment(x, y, cx + sa * l, cy - ca * l, cx - sa * l, cy + ca * l, r * 0.16f));
    };
    c.fill(cross, [](float, float) { return rgb(0x2A2A2A); });
}

void knobScale(Canvas& c, float cx, float cy) {
    for (int i = 0; i <= 10; ++i) {
        float a = (135.0f + 27.0f * i) * kPi / 180.0f;
        bool major = i == 0 || i == 5 || i == 10;
        float r0 = 18.8f, r1 = major ? 22.0f : 21.0f;
        float w = major ? 0.62f : 0.48f;
        float ca = std::cos(a), sa = std::sin(a);
        c.fill(
            [&](float x, float y) {
                return sdSegment(x, y, cx + ca * r0, cy + sa * r0, cx + ca * r1, cy + sa * r1, w);
            },
            [](float x, float y) { return lightSurface(x, y) ? rgb(0x2B251E, 0.9f) : rgb(0xDCD3BC, 0.85f); },
            cx - 24, cy - 24, cx + 24, cy + 24);
    }
}

void meterBezel(Canvas& c, float x0, float y0, float x1, float y1) {
    auto outer = [&](float x, float y) { return sdRoundRect(x, y, x0 - 3, y0 - 3, x1 + 3, y1 + 3, 3.0f); };
    c.fill(outer, [&](float x, float y) {
        // Recessed: the edge facing the light is in shade, the far edge catches it.
        float bevel = bevelLight(outer, x, y, 1.6f, 0.9f);
        return mix(rgb(0x161514), bevel < 0 ? rgb(0x8A8478) : rgb(0x050505), std::fabs(bevel));
    });
}

void logo(Canvas& c, const Font& font) {
    const std::string text = "DOZIZA";
    const float size = 27.0f, tracking = 3.0f, skew = 0.16f;
    float w = font.measure(text, size, tracking);
    float x = (Z::kVisibleW - w) * 0.5f;
    float base = 20.0f + font.capHeight(size) * 0.5f;
    // In pixels: the mask at the canvas's resolution, the shadow and edge offsets scaled.
    const int s = c.scale();
    const int pw = c.pixelWidth(), ph = c.pixelHeight();
    std::vector<float> m = font.mask(pw, ph, text, x * s, base * s, size * s, tracking * s, skew);
    auto at = [&](int xx, int yy) {
        if (xx < 0 || yy < 0 || xx >= pw || yy >= ph)
            return 0.0f;
        return m[static_cast<size_t>(yy) * pw + xx];
    };
    float top = base - font.capHeight(size);
    for (int y = 0; y < 40 * s; ++y)
        for (int xx = 0; xx < pw; ++xx) {
            // Drop shadow, then the brass letters with a lit upper-left edge.
            float sh = at(xx - s, y - 2 * s);
            if (sh > 0)
                c.blendPixel(xx, y, rgb(0x000000), sh * 0.8f);
            float v = at(xx, y);
            if (v <= 0)
                continue;
            float t = clamp01(((y + 0.5f) / s - top) / (base - top));
            Rgba col = brass(0.15f + 0.75f * t);
            float edge = v - at(xx - s, y - s);
            if (edge > 0.3f)
                col = mix(col, rgb(0xFFF1C8), 0.5f);
            c.blendPixel(xx, y, col, v);
        }
}

} // namespace

Canvas drawPanel(const Layout& layout, const Font& logoFont, int scale) {
    Canvas c(818, 298, scale);
    const float W = Z::kVisibleW, H = Z::kVisibleH;
    auto body = [&](float x, float y) { return sdRoundRect(x, y, 0, 0, W, H, 7.0f); };
    c.fill(body, tolex);

    // Faceplate: cream, slightly lighter towards the top, with a faint paper grain.
    c.fill([&](float x, float y) { return sdRoundRect(x, y, 0.0f, Z::kFaceTop, W, Z::kFaceBottom, 0.0f); },
           [&](float x, float y) {
               float t = (y - Z::kFaceTop) / (Z::kFaceBottom - Z::kFaceTop);
               Rgba m = mix(rgb(0xEEE6D2), rgb(0xE1D6BC), t);
               float g = 0.985f + 0.03f * valueNoise(x, y, 2.5f, 21) + 0.012f * hashNoise((int)x, (int)y, 22);
               // Shade under the upper piping and towards both ends.
               float under = 1.0f - 0.12f * (1.0f - smoothstep(0.0f, 5.0f, y - Z::kFaceTop));
               float ends = 1.0f - 0.05f * (1.0f - smoothstep(0.0f, 40.0f, std::min(x, W - x)));
               return scaled(m, g * under * ends);
           });
    piping(c, Z::kFaceTop - 2.0f, Z::kFaceTop + 1.0f);
    piping(c, Z::kFaceBottom - 1.0f, Z::kFaceBottom + 2.0f);

    // Dark inset for the cabinet and microphone menus, framed in brass.
    auto inset = [&](float x, float y) {
        return sdRoundRect(x, y, Z::kInsetX0, Z::kInsetY0, Z::kInsetX1, Z::kInsetY1, 5.0f);
    };
    c.shadow(inset, 0.0f, 1.5f, 2.0f, 0.5f);
    c.fill(inset, [&](float x, float y) {
        float d = inset(x, y);
        if (d > -2.0f) {
            // Brass frame, bright where it faces the light (upper left), dark opposite.
            float gx, gy;
            sdfGradient(inset, x, y, gx, gy);
            float facing = gx * -0.6f + gy * -0.8f;
            return brass(clamp01(0.45f - 0.4f * facing + 0.15f * (d + 1.0f)));
        }
        float inner = 1.0f - 0.35f * (1.0f - smoothstep(-6.0f, -2.0f, d));
        float g = 0.94f + 0.1f * valueNoise(x, y, 1.5f, 31);
        return scaled(rgb(0x2A2522), g * inner);
    });

    // Nameplate for the two black captions.
    auto plate = [&](float x, float y) {
        return sdRoundRect(x, y, Z::kPlateX0, Z::kPlateY0, Z::kPlateX1, Z::kPlateY1, 3.0f);
    };
    c.shadow(plate, 0.5f, 1.5f, 2.0f, 0.7f);
    c.fill(plate, [&](float x, float y) {
        float d = plate(x, y);
        if (d > -1.2f)
            return rgb(0x3A342C);
        float t = (y - Z::kPlateY0) / (Z::kPlateY1 - Z::kPlateY0);
        Rgba m = mix(rgb(0xF6F2E8), rgb(0xE8E2D3), t);
        if (d > -3.2f && d < -2.6f)
            m = mix(m, rgb(0x8C8270), 0.6f); // engraved inner line
        return m;
    });
    screw(c, Z::kPlateX0 + 6.0f, (Z::kPlateY0 + Z::kPlateY1) * 0.5f, 2.6f, 0.4f);
    screw(c, Z::kPlateX1 - 6.0f, (Z::kPlateY0 + Z::kPlateY1) * 0.5f, 2.6f, 1.1f);

    // Corner screws in the vinyl.
    screw(c, 11.0f, 11.0f, 4.0f, 0.3f);
    screw(c, W - 11.0f, 11.0f, 4.0f, 0.9f);
    screw(c, 11.0f, H - 11.0f, 4.0f, 1.3f);
    screw(c, W - 11.0f, H - 11.0f, 4.0f, 0.6f);

    logo(c, logoFont);

    // Scales round the knobs and bezels round the meters, where the layout places them.
    for (const PlacedView& v : layout.views) {
        float x = static_cast<float>(v.x - Z::kOriginX), y = static_cast<float>(v.y - Z::kOriginY);
        if (v.cls == "CAnimKnob")
            knobScale(c, x + v.w * 0.5f, y + v.h * 0.5f);
        else if (v.cls == "CVuMeter")
            meterBezel(c, x, y, x + v.w, y + v.h);
    }
    return c;
}

} // namespace art
