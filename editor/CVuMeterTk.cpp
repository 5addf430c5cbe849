/*
 * Draws the level meter either as an LED bar or as one frame of a filmstrip bitmap, chosen by
 * `analog`. Both paths clamp the value, limit its fall to decreaseValue_ per draw through
 * oldValue_, and pass it through the ballistics follower. So each redraw moves the meter by one
 * step, and the drawing rate sets how fast it falls.
 */
#include "editor/CVuMeterTk.h"

#include <algorithm>
#include <cmath>

namespace Doziza {

using namespace dgui;

CVuMeterTk::CVuMeterTk(const CRect& size, SharedBitmap onBitmap, SharedBitmap offBitmap, int32_t nbLed,
                       bool inverted_, bool analog_, int32_t style)
    : CVuMeter(size, std::move(onBitmap), std::move(offBitmap), nbLed, style), inverted(inverted_),
      analog(analog_) {
    ballistics.reset();
}

// Rounds to whole LEDs first, then scales to pixels. With 10 LEDs, fraction 0.34 and extent 200,
// 3.9 truncates to 3 LEDs, which gives 60 pixels. Any result below 1, including a negative one,
// gives 0.
int CVuMeterTk::ledCut(float fraction, double extent, int32_t nbLed) {
    const float n = static_cast<float>(nbLed);
    const float leds = static_cast<float>(static_cast<int>(n * fraction + 0.5f));
    const int t = static_cast<int>(extent * static_cast<double>(leds / n) + 0.5);
    return t < 1 ? 0 : t;
}

void CVuMeterTk::draw(CDrawContext* context) {
    if (analog)
        drawFilmstrip(context);
    else
        drawLeds(context);
}

void CVuMeterTk::drawLeds(CDrawContext* context) {
    CBitmap* on = getOnBitmap();
    if (!on)
        return;
    CRect onRect = rectOn_, offRect = rectOff_;
    CPoint pointOn, pointOff;
    const float value = std::clamp(value_, vmin_, vmax_);
    float level;
    // Two-LED meters skip the fall limit, so oldValue_ and the follower are left untouched.
    if (numLed_ == 2) {
        // A two-LED meter is a lamp: no fall-off, no follower.
        level = value < 0.5f ? 0.f : 1.f;
    } else {
        const float newValue = std::max(value, oldValue_ - decreaseValue_);
        oldValue_ = newValue;
        level = ballistics.detect(newValue);
    }
    if (style_ & kVertical) {
        // The unlit strip covers the top vmax_ - level of the bar, and the lit strip covers the
        // rest below it.
        if (!inverted) {
            const int t = ledCut(vmax_ - level, on->getHeight(), numLed_);
            pointOn = CPoint(0, t);
            offRect.bottom = offRect.top + t;
            onRect.top += t;
        } else {
            const int t = ledCut(level, on->getHeight(), numLed_);
            pointOff = CPoint(0, t);
            onRect.bottom = onRect.top + t;
            offRect.top += t;
        }
    } else {
        if (!inverted) {
            const int t = ledCut(vmin_ + level, on->getWidth(), numLed_);
            pointOff = CPoint(t, 0);
            offRect.left += t;
            onRect.right = onRect.left + t;
        } else {
            const int t = ledCut(vmax_ - level, on->getWidth(), numLed_);
            pointOn = CPoint(t, 0);
            onRect.left += t;
            offRect.right = offRect.left + t;
        }
    }
    // The off bitmap is drawn first, so the lit part lands on top of it.
    if (CBitmap* off = getOffBitmap())
        context->drawBitmap(*off, offRect, pointOff, 1.f);
    context->drawBitmap(*on, onRect, pointOn, 1.f);
    setDirty(false);
}

void CVuMeterTk::drawFilmstrip(CDrawContext* context) {
    CBitmap* on = getOnBitmap();
    if (!on)
        return;
    const float value = std::clamp(value_, vmin_, vmax_);
    const float newValue = std::max(value, oldValue_ - decreaseValue_);
    oldValue_ = newValue;
    const float level = ballistics.detect(newValue);
    CPoint offset;
    if (value_ >= 0 && frameHeight > 0) {
        double l = level;
        if (inverted)
            l = zeroFrame / frameCount - level * zeroFrame / frameCount;
        const double m = std::floor(l * (frameCount - 1) * frameHeight);
        const long long mi = static_cast<long long>(m), fh = static_cast<long long>(frameHeight);
        // Snaps down to a frame boundary. With level 0.5, 80 frames and a frame height of 65, m =
        // 2567, which gives an offset of 2535 (frame 39).
        offset.y = static_cast<double>(mi - (fh ? mi % fh : 0));
    }
    lastFilmstripOffset = offset;
    context->drawBitmap(*on, size_, offset, 1.f);
    setDirty(false);
}

} // namespace Doziza
