// The editor's bitmaps, painted from code. Sizes and frame layouts are what the layout and the
// views expect: knob filmstrips of 80 frames of 42 x 42, a two-frame toggle, a slider slot and
// handle, lit and unlit 20-LED strips and the 818 x 298 panel.
#pragma once

#include "editor-art/Canvas.h"
#include "editor-art/LayoutReader.h"
#include "editor-art/Text.h"

namespace art {

constexpr int kKnobSize = 42;
constexpr int kKnobFrames = 80;
constexpr int kLedCount = 20;

// Pointer angle of knob frame k in degrees, clockwise from 3 o'clock (screen y down):
// 135 (7:30) at frame 0 to 405 (4:30) at the last frame.
inline double knobAngleDegrees(int frame) {
    return 135.0 + 270.0 * frame / (kKnobFrames - 1);
}

enum class KnobStyle {
    BlackChickenHead, // black pointer with a white line, for the light faceplate
    CreamChickenHead, // cream pointer with a dark line, for the dark panel
    BlackPlastic,     // round black knob with a skirt and a white dot
    Fx,               // red knob with a white line
};

// Every bitmap at `scale` pixels per unit (1, or 2 for high-resolution screens).
Canvas drawKnobStrip(KnobStyle style, int scale = 1);
Canvas drawToggle(int scale = 1);       // 42 x 84: lever up (off) on top, lever down (on) below
Canvas drawSliderBack(int scale = 1);   // 12 x 43
Canvas drawSliderHandle(int scale = 1); // 12 x 12
Canvas drawLedStrip(bool lit, int scale = 1);

// Panel zones in panel coordinates (the panel is drawn at 20, 15 in the window).
struct PanelZones {
    static constexpr int kOriginX = 20, kOriginY = 15;
    static constexpr int kVisibleW = 815, kVisibleH = 295; // the container clips the bitmap
    static constexpr float kFaceTop = 40.0f, kFaceBottom = 155.0f;
    static constexpr float kInsetX0 = 259.0f, kInsetX1 = 335.0f, kInsetY0 = 131.0f, kInsetY1 = 285.0f;
    static constexpr float kPlateX0 = 416.0f, kPlateX1 = 736.0f, kPlateY0 = 250.0f, kPlateY1 = 283.0f;
};

// The panel, using the layout's knob, meter and slider positions for scales and bezels.
Canvas drawPanel(const Layout& layout, const Font& logoFont, int scale = 1);

} // namespace art
