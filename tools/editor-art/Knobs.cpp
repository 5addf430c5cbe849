#include "editor-art/Art.h"

namespace art {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kCx = 21.0f, kCy = 21.0f;

struct Frame {
    float c, s; // cosine and sine of the pointer angle
    // Knob-local coordinates: u along the pointer, v across it.
    void local(float x, float y, float& u, float& v) const {
        float dx = x - kCx, dy = y - kCy;
        u = dx * c + dy * s;
        v = -dx * s + dy * c;
    }
    float phi(float x, float y) const {
        float u, v;
        local(x, y, u, v);
        return std::atan2(v, u);
    }
};

// A ring of fine ridges on a round edge: radius modulated by the knob's own angle, so the
// ridges turn with the knob.
float knurled(const Frame& f, float x, float y, float r, int ridges, float depth) {
    float phi = f.phi(x, y);
    return sdCircle(x, y, kCx, kCy, r + depth * std::cos(ridges * phi));
}

void chickenHead(Canvas& k, const Frame& f, bool cream) {
    // Round bakelite skirt under the pointer.
    auto skirt = [&](float x, float y) { return knurled(f, x, y, 13.2f, 48, 0.2f); };
    k.shadow(skirt, 0.7f, 1.7f, 2.2f, 0.65f);
    k.fill(skirt, [&](float x, float y) {
        float d, s;
        domeLight(x, y, kCx, kCy, 15.0f, d, s, 30.0f);
        float rim = bevelLight(skirt, x, y, 2.0f, 0.18f);
        // Matte and a shade lighter than a black head, so the head stands off it.
        return lit(cream ? rgb(0x1c1b1a) : rgb(0x34302B), d + rim * 2.0f, s, cream ? 0.35f : 0.12f);
    });

    // The head: a broad rounded back narrowing to the pointer tip.
    auto head = [&](float x, float y) {
        float u, v;
        f.local(x, y, u, v);
        return sdTaperedCapsule(u, v, -6.0f, 0.0f, 7.2f, 13.6f, 0.0f, 2.7f);
    };
    k.shadow(head, 0.6f, 1.4f, 1.6f, cream ? 0.55f : 0.7f);
    Rgba base = cream ? rgb(0xE6DBBE) : rgb(0x141414);
    k.fill(head, [&](float x, float y) {
        float d, s;
        domeLight(x, y, kCx, kCy, 22.0f, d, s, 18.0f);
        float bevel = bevelLight(head, x, y, 2.4f, cream ? 0.35f : 0.9f);
        float shade = cream ? 0.85f + 0.2f * (d - 0.7f) + bevel : 1.0f + bevel;
        Rgba c = scaled(base, shade);
        if (!cream)
            c = lit(c, 1.0f, 0.2f * s + 0.45f * std::max(0.0f, bevel),
                    1.0f); // glossy edge catching the light
        else
            c = lit(c, 1.0f, s, 0.25f);
        return c;
    });

    // Index line along the pointer.
    auto line = [&](float x, float y) {
        float u, v;
        f.local(x, y, u, v);
        return sdSegment(u, v, 2.0f, 0.0f, 13.2f, 0.0f, 0.95f);
    };
    Rgba ink = cream ? rgb(0x24201C) : rgb(0xF6F2E6);
    k.fill(line, [&](float, float) { return ink; });
    // Tiny dark core at the back of the head where the shaft screw sits.
    if (!cream)
        k.fill([&](float x, float y) { return sdCircle(x, y, kCx, kCy, 1.3f); },
               [&](float, float) { return rgb(0x0c0c0c, 0.6f); });
}

void blackPlastic(Canvas& k, const Frame& f) {
    auto skirt = [&](float x, float y) { return sdCircle(x, y, kCx, kCy, 16.2f); };
    k.shadow(skirt, 0.7f, 1.8f, 2.2f, 0.65f);
    k.fill(skirt, [&](float x, float y) {
        float d, s;
        domeLight(x, y, kCx, kCy, 26.0f, d, s, 12.0f);
        float rim = bevelLight(skirt, x, y, 1.6f, 0.25f);
        return lit(rgb(0x2A2A2A), d + rim, s, 0.12f);
    });
    // Index line on the skirt.
    k.fill(
        [&](float x, float y) {
            float u, v;
            f.local(x, y, u, v);
            return sdSegment(u, v, 13.0f, 0.0f, 15.4f, 0.0f, 0.8f);
        },
        [&](float, float) { return rgb(0xF2F0EA); });
    // Knurled cap.
    auto cap = [&](float x, float y) { return knurled(f, x, y, 12.4f, 28, 0.45f); };
    k.shadow(cap, 0.4f, 1.0f, 1.4f, 0.6f);
    k.fill(cap, [&](float x, float y) {
        float d, s;
        domeLight(x, y, kCx, kCy, 14.0f, d, s, 20.0f);
        float ridge = 0.5f + 0.5f * std::cos(28 * f.phi(x, y));
        float edge = smoothstep(-3.0f, 0.0f, cap(x, y));
        return lit(rgb(0x1A1A1A), d * (1.0f - 0.25f * edge * ridge), s, 0.3f);
    });
    // Slightly concave top face.
    auto top = [&](float x, float y) { return sdCircle(x, y, kCx, kCy, 9.3f); };
    k.fill(top, [&](float x, float y) {
        float t = clamp01(((x - kCx) * 0.6f + (y - kCy) * 0.8f) / 9.3f * 0.5f + 0.5f);
        return mix(rgb(0x141414), rgb(0x3A3A3A), t);
    });
    // White dot.
    k.fill(
        [&](float x, float y) {
            float u, v;
            f.local(x, y, u, v);
            return sdCircle(u, v, 6.6f, 0.0f, 1.55f);
        },
        [&](float, float) { return rgb(0xF6F4EE); });
}

void fxKnob(Canvas& k, const Frame& f) {
    auto skirt = [&](float x, float y) { return sdCircle(x, y, kCx, kCy, 16.0f); };
    k.shadow(skirt, 0.7f, 1.8f, 2.2f, 0.65f);
    k.fill(skirt, [&](float x, float y) {
        float d, s;
        domeLight(x, y, kCx, kCy, 24.0f, d, s, 10.0f);
        // Brushed-metal ring: light varies with the angle round the centre.
        float a = std::atan2(y - kCy, x - kCx);
        float sheen = 0.5f + 0.5f * std::cos(2 * (a + 2.2f));
        return lit(mix(rgb(0x55575A), rgb(0xB8BBBF), sheen), d * 0.9f, s, 0.2f);
    });
    auto cap = [&](float x, float y) { return sdCircle(x, y, kCx, kCy, 12.6f); };
    k.shadow(cap, 0.4f, 1.0f, 1.5f, 0.55f);
    k.fill(cap, [&](float x, float y) {
        float d, s;
        domeLight(x, y, kCx, kCy, 13.5f, d, s, 28.0f);
        return lit(rgb(0xC4311F), d, s, 0.75f);
    });
    k.fill(
        [&](float x, float y) {
            float u, v;
            f.local(x, y, u, v);
            return sdSegment(u, v, 3.0f, 0.0f, 11.6f, 0.0f, 1.0f);
        },
        [&](float, float) { return rgb(0xFBF8F2); });
}

} // namespace

Canvas drawKnobStrip(KnobStyle style, int scale) {
    Canvas strip(kKnobSize, kKnobSize * kKnobFrames, scale);
    for (int i = 0; i < kKnobFrames; ++i) {
        float a = static_cast<float>(knobAngleDegrees(i)) * kPi / 180.0f;
        Frame f{std::cos(a), std::sin(a)};
        Canvas k(kKnobSize, kKnobSize, scale);
        switch (style) {
        case KnobStyle::BlackChickenHead:
            chickenHead(k, f, false);
            break;
        case KnobStyle::CreamChickenHead:
            chickenHead(k, f, true);
            break;
        case KnobStyle::BlackPlastic:
            blackPlastic(k, f);
            break;
        case KnobStyle::Fx:
            fxKnob(k, f);
            break;
        }
        strip.draw(k, 0, i * kKnobSize, 0, 0, kKnobSize, kKnobSize);
    }
    return strip;
}

} // namespace art
