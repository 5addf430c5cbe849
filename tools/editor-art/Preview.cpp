// A still of the plug-in's editor exactly as users see it: the plug-in is created, every control
// set to one normalized value (or left at its default), its editor view attached to the toolkit's
// headless back end, and the frame the view draws written to a PNG. Nothing here draws the editor
// itself, so a preview can never disagree with the plug-in.
// Usage: doziza_editor_preview <out.png> [normalized value 0..1, or -1 for the defaults [zoom in %]]
#include "host/Processor.h"

#include "gui/CDrawContext.h"
#include "gui/CView.h"
#include "gui/EditorPlugView.h"
#include "gui/PlatformWindow.h"
#include "gui/PlugViewEditor.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace doziza_effect;

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s OUT.png [VALUE [ZOOM %%]]\n", argv[0]);
        return 2;
    }
    auto* plugin = new Vidi2DIZ3::Processor();
    if (plugin->initialize(nullptr) != vst3::kResultOk) {
        std::fprintf(stderr, "the plug-in did not initialize\n");
        return 1;
    }
    if (argc >= 3 && std::atof(argv[2]) >= 0) {
        const double value = std::atof(argv[2]);
        CPlugIn* effect = plugin->effect();
        for (uint32_t i = 0; i < effect->controlCount; ++i) {
            const CControlDesc* d = effect->controls.at(int32_t(i));
            if (d && d->controlType != kControlMeter)
                plugin->setParamNormalized(i, value);
        }
    }
    int status = 1;
    vst3::IPlugView* view = plugin->createView("editor");
    int parent = 0;
    if (view && view->attached(&parent, dgui::kPlatformTypeHeadless) == vst3::kResultOk) {
        dgui::PlugViewEditor* editor = static_cast<dgui::EditorPlugView*>(view)->editor();
        if (argc == 4)
            editor->setZoom(std::atof(argv[3]) / 100.0);
        dgui::FrameBuffer fb;
        editor->getFrame()->render(fb);
        std::vector<unsigned char> rgb(static_cast<size_t>(fb.width()) * fb.height() * 3);
        for (int y = 0; y < fb.height(); ++y)
            for (int x = 0; x < fb.width(); ++x) {
                const uint32_t p = fb.pixel(x, y); // 0xAARRGGBB
                unsigned char* o = &rgb[(static_cast<size_t>(y) * fb.width() + x) * 3];
                o[0] = static_cast<unsigned char>(p >> 16);
                o[1] = static_cast<unsigned char>(p >> 8);
                o[2] = static_cast<unsigned char>(p);
            }
        if (stbi_write_png(argv[1], fb.width(), fb.height(), 3, rgb.data(), fb.width() * 3))
            status = 0;
        else
            std::fprintf(stderr, "cannot write %s\n", argv[1]);
        view->removed();
    } else {
        std::fprintf(stderr, "the editor did not open\n");
    }
    if (view)
        view->release();
    plugin->terminate();
    plugin->release();
    return status;
}
