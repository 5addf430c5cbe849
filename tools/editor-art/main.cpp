// Paints the editor's bitmaps into a folder as PNG files, each at 1x ("name.png") and at 2x for
// high-resolution screens ("name_2x.png", twice the size).
// Usage: doziza_editor_art <layout.uidesc> <font folder> <output folder>
#include "editor-art/Art.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <layout.uidesc> <font folder> <output folder>\n", argv[0]);
        return 2;
    }
    // The whole layout file is read into memory. A file that does not open leaves `in` failed, so
    // the same message is printed, with an empty reason.
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    art::Layout layout;
    std::string error;
    if (!in || !art::readLayout(text.str(), "Editor", layout, error)) {
        std::fprintf(stderr, "%s: cannot read layout %s: %s\n", argv[0], argv[1], error.c_str());
        return 1;
    }
    std::string fonts = argv[2];
    // Only the panel takes this font; the other bitmaps are drawn without it.
    art::Font logoFont(fonts + "/DejaVuSerif-Bold.ttf");
    if (!logoFont.ok()) {
        std::fprintf(stderr, "%s: cannot load DejaVuSerif-Bold.ttf from %s\n", argv[0], argv[2]);
        return 1;
    }
    std::string out = argv[3];
    // The full set is painted once at each scale, and the 2x pass reuses the names with a "_2x"
    // suffix.
    for (int scale : {1, 2}) {
        struct Item {
            const char* name;
            art::Canvas image;
        };
        // All ten images of a scale are drawn before any of them is written.
        const Item items[] = {
            {"container", art::drawPanel(layout, logoFont, scale)},
            {"chickenhead2", art::drawKnobStrip(art::KnobStyle::BlackChickenHead, scale)},
            {"chickenhead3", art::drawKnobStrip(art::KnobStyle::CreamChickenHead, scale)},
            {"blackplastic", art::drawKnobStrip(art::KnobStyle::BlackPlastic, scale)},
            {"fxknob", art::drawKnobStrip(art::KnobStyle::Fx, scale)},
            {"vsbackshort56", art::drawSliderBack(scale)},
            {"vshandsmall56", art::drawSliderHandle(scale)},
            {"medtoggleswitch", art::drawToggle(scale)},
            {"vuledon", art::drawLedStrip(true, scale)},
            {"vuledoff", art::drawLedStrip(false, scale)},
        };
        for (const Item& it : items) {
            const std::string file = out + "/" + it.name + (scale == 1 ? ".png" : "_2x.png");
            // The first failed write ends the program; files already written stay in the folder.
            if (!it.image.writePng(file)) {
                std::fprintf(stderr, "%s: cannot write %s\n", argv[0], file.c_str());
                return 1;
            }
        }
    }
    return 0;
}
