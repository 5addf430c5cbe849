// Paints the editor's bitmaps into a folder as PNG files.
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
    art::Font logoFont(fonts + "/DejaVuSerif-Bold.ttf");
    if (!logoFont.ok()) {
        std::fprintf(stderr, "%s: cannot load DejaVuSerif-Bold.ttf from %s\n", argv[0], argv[2]);
        return 1;
    }
    std::string out = argv[3];
    struct Item {
        const char* file;
        art::Canvas image;
    };
    const Item items[] = {
        {"container.png", art::drawPanel(layout, logoFont)},
        {"chickenhead2.png", art::drawKnobStrip(art::KnobStyle::BlackChickenHead)},
        {"chickenhead3.png", art::drawKnobStrip(art::KnobStyle::CreamChickenHead)},
        {"blackplastic.png", art::drawKnobStrip(art::KnobStyle::BlackPlastic)},
        {"fxknob.png", art::drawKnobStrip(art::KnobStyle::Fx)},
        {"vsbackshort56.png", art::drawSliderBack()},
        {"vshandsmall56.png", art::drawSliderHandle()},
        {"medtoggleswitch.png", art::drawToggle()},
        {"vuledon.png", art::drawLedStrip(true)},
        {"vuledoff.png", art::drawLedStrip(false)},
    };
    for (const Item& it : items)
        if (!it.image.writePng(out + "/" + it.file)) {
            std::fprintf(stderr, "%s: cannot write %s/%s\n", argv[0], out.c_str(), it.file);
            return 1;
        }
    return 0;
}
