// The editor's level meter: an LED bar (lit strip over unlit strip, cut on LED boundaries) or a
// filmstrip needle, optionally inverted, driven through the envelope follower on every redraw.
#pragma once

#include "editor/MeterBallistics.h"

#include "gui/CControls.h"

namespace Doziza {

class CVuMeterTk : public dgui::CVuMeter {
  public:
    CVuMeterTk(const dgui::CRect& size, dgui::SharedBitmap onBitmap, dgui::SharedBitmap offBitmap,
               int32_t nbLed, bool inverted, bool analog, int32_t style = dgui::kVertical);
    ~CVuMeterTk() override = default;

    // [controller thread] Advances the follower by one step and draws.
    void draw(dgui::CDrawContext* context) override;
    void setValue(float v) override { dgui::CVuMeter::setValue(v); }

    void setFrameHeight(double h) { frameHeight = h; }
    void setFrameCount(double n) { frameCount = n; }
    void setZeroFrame(double f) { zeroFrame = f; }

    // cut(f, S) = (int)(S · ((float)(int)(n·f + 0.5) / n) + 0.5), 0 below 1: the pixel extent of
    // a fraction f of a strip of S pixels, rounded to whole LEDs.
    static int ledCut(float fraction, double extent, int32_t nbLed);

    bool inverted;
    bool analog;
    double zeroFrame = 52;
    double frameHeight = 65;
    double frameCount = 80;
    MeterBallistics ballistics;
    // Source offset of the last filmstrip frame drawn (diagnostics).
    dgui::CPoint lastFilmstripOffset;

  private:
    void drawLeds(dgui::CDrawContext* context);
    void drawFilmstrip(dgui::CDrawContext* context);
};

} // namespace Doziza
