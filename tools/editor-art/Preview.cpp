// Composes a still of the editor from the layout and the generated bitmaps, the way the view
// framework stacks them: grey window, the panel bitmap in its container, knob and toggle
// frames for given values, slider handles, LED meters and the labels' text, so that the
// alignment of art, controls and labels can be checked by eye.
// Usage: doziza_editor_preview <layout.uidesc> <bitmap folder> <font folder> <out.png> [value]
#include "Art.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
// The decoder is third-party code; its own warnings are not ours to fix.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

using art::Canvas;
using art::Rgba;

bool loadPng(const std::string& path, Canvas& out) {
    int w, h, n;
    unsigned char* p = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!p)
        return false;
    out = Canvas(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* q = p + (static_cast<size_t>(y) * w + x) * 4;
            out.blendPixel(x, y, {q[0] / 255.0f, q[1] / 255.0f, q[2] / 255.0f, q[3] / 255.0f}, 1.0f);
        }
    stbi_image_free(p);
    return true;
}

Rgba namedColour(const std::string& name) {
    static const std::map<std::string, Rgba> colours = {
        {"~ BlackCColor", art::rgb(0x000000)},    {"~ WhiteCColor", art::rgb(0xFFFFFF)},
        {"~ GreyCColor", art::rgb(0x7F7F7F)},     {"~ YellowCColor", art::rgb(0xFFFF00)},
        {"~ RedCColor", art::rgb(0xFF0000)},      {"Brown", art::rgb(0x8E601C)},
        {"kLightGreyCColor", art::rgb(0xC8C8C8)}, {"kDarkGreyCColor", art::rgb(0x646464)},
    };
    auto it = colours.find(name);
    return it == colours.end() ? art::rgb(0xFF00FF) : it->second;
}

struct Fonts {
    art::Font regular, bold;
    Fonts(const std::string& dir) : regular(dir + "/DejaVuSans.ttf"), bold(dir + "/DejaVuSans-Bold.ttf") {}
};

// Text centred in the rectangle, as the labels and menus draw it.
void text(Canvas& c, const Fonts& fonts, const std::string& s, const std::string& font, const Rgba& colour,
          int x, int y, int w, int h) {
    const art::Font* f = &fonts.regular;
    float size = 12, skew = 0;
    if (font == "~ NormalFontSmall")
        size = 11;
    else if (font == "~ NormalFontSmaller")
        size = 10;
    else if (font == "Verdana 14 bold ital") {
        f = &fonts.bold;
        size = 14;
        skew = 0.2f;
    }
    float tw = f->measure(s, size);
    float base = y + h * 0.5f + f->capHeight(size) * 0.5f;
    f->draw(
        c, s, std::floor(x + (w - tw) * 0.5f), std::round(base), size, [&](float, float) { return colour; },
        0.0f, skew);
}

// Height in pixels of the unlit part of a vertical LED meter at level L (cut on LED boundaries).
int ledCut(float fraction, int extent, int leds) {
    float n = static_cast<float>(leds);
    int t = static_cast<int>(extent * (static_cast<float>(static_cast<int>(n * fraction + 0.5f)) / n) + 0.5);
    return t < 1 ? 0 : t;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <layout.uidesc> <bitmap folder> <font folder> <out.png> [value]\n",
                     argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream xml;
    xml << in.rdbuf();
    art::Layout layout;
    std::string error;
    if (!in || !art::readLayout(xml.str(), "Editor", layout, error)) {
        std::fprintf(stderr, "cannot read layout: %s\n", error.c_str());
        return 1;
    }
    std::string dir = argv[2];
    Fonts fonts(argv[3]);
    float value = argc > 5 ? static_cast<float>(std::atof(argv[5])) : 0.5f;

    std::map<std::string, Canvas> bitmaps;
    auto bitmap = [&](const std::string& name) -> const Canvas* {
        if (name.empty())
            return nullptr;
        auto it = bitmaps.find(name);
        if (it == bitmaps.end()) {
            Canvas c(1, 1);
            if (!loadPng(dir + "/" + name + ".png", c)) {
                std::fprintf(stderr, "missing bitmap %s\n", name.c_str());
                return nullptr;
            }
            it = bitmaps.emplace(name, c).first;
        }
        return &it->second;
    };

    Canvas out(layout.width, layout.height);
    out.fill([&](float, float) { return -1.0f; }, [](float, float) { return art::rgb(0x7F7F7F); });
    int index = 0;
    for (const art::PlacedView& v : layout.views) {
        ++index;
        // Vary the values a little from view to view so that several frames show at once.
        float val = art::clamp01(value + 0.15f * ((index % 5) - 2));
        if (v.cls == "CViewContainer") {
            if (const Canvas* b = bitmap(v.attr("bitmap")))
                out.draw(*b, v.x, v.y, 0, 0, v.w, v.h);
        } else if (v.cls == "CAnimKnob") {
            if (const Canvas* b = bitmap(v.attr("bitmap"))) {
                int frames = b->height() / 42;
                int f = static_cast<int>(val * (frames - 1) + 0.5f);
                out.draw(*b, v.x, v.y, 0, f * 42, v.w, v.h);
            }
        } else if (v.cls == "COnOffButton") {
            if (const Canvas* b = bitmap(v.attr("bitmap"))) {
                int frame = index % 2;
                out.draw(*b, v.x, v.y, 0, frame * 42, v.w, std::min(v.h, 42));
            }
        } else if (v.cls == "CSlider") {
            const Canvas* back = bitmap(v.attr("bitmap"));
            const Canvas* handle = bitmap(v.attr("handle-bitmap"));
            if (back)
                out.draw(*back, v.x, v.y, 0, 0, v.w, v.h);
            if (handle) {
                int hx = 0, hy = 0;
                art::parsePoint(v.attr("handle-offset"), hx, hy);
                int top = v.y + hy + static_cast<int>((1.0f - val) * (v.h - handle->height() - hy) + 0.5f);
                // The view clips the handle to its own rectangle.
                int sx = hx < 0 ? -hx : 0;
                out.draw(*handle, v.x + hx + sx, top, sx, 0, std::min(handle->width() - sx, v.w),
                         handle->height());
            }
        } else if (v.cls == "CVuMeter") {
            const Canvas* on = bitmap(v.attr("bitmap"));
            const Canvas* off = bitmap(v.attr("off-bitmap"));
            if (on && off) {
                int t = ledCut(1.0f - val, on->height(), std::atoi(v.attr("num-led").c_str()));
                out.draw(*off, v.x, v.y, 0, 0, v.w, t);
                out.draw(*on, v.x, v.y + t, 0, t, v.w, v.h - t);
            }
        } else if (v.cls == "COptionMenu") {
            Rgba back = namedColour(v.attr("back-color"));
            float r = static_cast<float>(std::atof(v.attr("round-rect-radius").c_str()));
            out.fill(
                [&](float x, float y) { return art::sdRoundRect(x, y, v.x, v.y, v.x + v.w, v.y + v.h, r); },
                [&](float, float) { return back; });
            text(out, fonts, v.attr("title"), v.attr("font"), namedColour(v.attr("font-color")), v.x, v.y,
                 v.w, v.h);
        } else if (v.cls == "CTextLabel") {
            text(out, fonts, v.attr("title"), v.attr("font"), namedColour(v.attr("font-color")), v.x, v.y,
                 v.w, v.h);
        }
    }
    if (!out.writePng(argv[4])) {
        std::fprintf(stderr, "cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}
