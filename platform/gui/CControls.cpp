/*
 * Implements the filmstrip knob, the bitmap slider, a two-state button, a momentary button and a
 * level meter on top of CControl. Knob and slider run a drag gesture: onMouseDown records a start
 * point and value and calls beginEdit, onMouseMoved turns pointer movement into a normalized value
 * and reports each change, and onMouseUp closes the bracket with endEdit; because moves check
 * isEditing, those arriving outside a gesture go unhandled. The buttons and the knob choose their
 * frame as a vertical offset into the background bitmap. Ctrl-click restores the default on all
 * three; a double-click does so only on knob and slider.
 */
#include "gui/CControls.h"

#include <algorithm>
#include <cmath>

namespace dgui {
namespace {
constexpr double kPi = 3.14159265358979323846;
}

// ---------------------------------------------------------------- CAnimKnob

CAnimKnob::CAnimKnob(const CRect& size, IControlListener* listener, int32_t tag, SharedBitmap background)
    : CControl(size, listener, tag, std::move(background)) {
    if (background_) {
        // Frames are stacked vertically, each as tall as the view: a 3100-unit bitmap on a 50-unit
        // view gives 62 frames, the division truncating.
        heightOfOneImage_ = size.getHeight();
        subPixmaps_ =
            heightOfOneImage_ > 0 ? static_cast<int>(background_->getHeight() / heightOfOneImage_) : 0;
    }
}

int CAnimKnob::currentFrame() const {
    if (subPixmaps_ <= 1)
        return 0;
    // Rounds to the nearest frame: with 62 frames, value 0.5 gives 0.5*61+0.5, frame 31.
    const int frame = static_cast<int>(getValueNormalized() * static_cast<float>(subPixmaps_ - 1) + 0.5f);
    return std::clamp(frame, 0, subPixmaps_ - 1);
}

void CAnimKnob::draw(CDrawContext* context) {
    if (background_) {
        // With no frame height set, the view height is used as the frame step.
        const CCoord h = heightOfOneImage_ > 0 ? heightOfOneImage_ : getHeight();
        context->drawBitmap(*background_, size_, CPoint(0, currentFrame() * h));
    }
    setDirty(false);
}

// The value under `where` in circular mode: the angle measured clockwise from 3 o'clock (screen y
// downwards), taken relative to the start angle and clamped into the knob's range.
float CAnimKnob::angleToValue(const CPoint& where) const {
    const CPoint c = size_.getCenter();
    double a = std::atan2(where.y - c.y, where.x - c.x) * 180.0 / kPi;
    // Adding 720 keeps the fmod argument positive, so rel lies in [0, 360).
    double rel = std::fmod(a - startAngle_ + 720.0, 360.0);
    // The dead zone outside the arc is split in half: with start 135 and range 270, a pointer at
    // 80 degrees lies nearer the arc's end and gives 1, one at 100 degrees gives 0.
    if (rel > rangeAngle_)
        rel = (rel - rangeAngle_ < (360.0 - rangeAngle_) / 2) ? rangeAngle_ : 0.0;
    // The result is a fraction of the arc from 0 to 1, not a value in min..max.
    return static_cast<float>(rel / rangeAngle_);
}

CMouseEventResult CAnimKnob::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    if (isResetClick(buttons, true)) {
        resetToDefault();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (VSTGUIEditorInterface* e = getEditor())
        mode_ = e->getKnobMode();
    fine_ = buttons & kShift;
    firstPoint_ = where;
    startValue_ = getValueNormalized();
    startAngleValue_ = angleToValue(where);
    beginEdit();
    // Plain circular mode jumps to the pointer's angle at once by running the move handler.
    if (mode_ == kCircularMode && !fine_)
        return onMouseMoved(where, buttons);
    return kMouseEventHandled;
}

CMouseEventResult CAnimKnob::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!isEditing())
        return kMouseEventNotHandled;
    // Pressing or releasing Shift starts the rest of the gesture afresh from here, so the value
    // never jumps. With Shift the drag is linear whatever the knob mode, zoom-factor times finer.
    const bool fine = buttons & kShift;
    if (fine != fine_) {
        fine_ = fine;
        firstPoint_ = where;
        startValue_ = getValueNormalized();
        startAngleValue_ = angleToValue(where);
    }
    float norm;
    if (!fine_ && mode_ == kCircularMode) {
        norm = angleToValue(where);
    } else if (!fine_ && mode_ == kRelativCircularMode) {
        // Relative circular mode adds only the angle turned since the press, so the knob never
        // jumps on the press.
        norm = startValue_ + (angleToValue(where) - startAngleValue_);
    } else {
        // Linear drag: up and right both raise the value, so 20 units up and 10 right give delta
        // 30; kLinearRange units span the whole range, zoomFactor_ times more with Shift.
        float delta = static_cast<float>((firstPoint_.y - where.y) + (where.x - firstPoint_.x));
        float range = kLinearRange;
        if (fine_)
            range *= zoomFactor_;
        norm = startValue_ + delta / range;
    }
    const float old = value_;
    setValueNormalized(std::clamp(norm, 0.f, 1.f));
    // The listener hears only moves that change the value.
    if (value_ != old) {
        valueChanged();
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult CAnimKnob::onMouseUp(CPoint& where, const CButtonState& buttons) {
    if (isEditing())
        endEdit();
    return kMouseEventHandled;
}

// ---------------------------------------------------------------- CSlider

CSlider::CSlider(const CRect& size, IControlListener* listener, int32_t tag, SharedBitmap handle,
                 SharedBitmap background, int32_t style)
    : CControl(size, listener, tag, std::move(background)), handle_(std::move(handle)), style_(style) {}

CCoord CSlider::handleExtent() const {
    if (!handle_)
        return 0;
    // The handle's length along the slider's axis.
    return (style_ & kHorizontal) ? handle_->getWidth() : handle_->getHeight();
}

CRect CSlider::handleRect() const {
    const bool horizontal = style_ & kHorizontal;
    const CCoord hw = handle_ ? handle_->getWidth() : 0, hh = handle_ ? handle_->getHeight() : 0;
    // Travel is the view length minus the handle, so the handle stays inside the view.
    const CCoord range = (horizontal ? getWidth() : getHeight()) - handleExtent();
    float norm = getValueNormalized();
    // Vertical sliders grow upwards (minimum at the bottom); horizontal ones to the right.
    if (!horizontal)
        norm = 1.f - norm;
    if (reverse_)
        norm = 1.f - norm;
    // Rounded to whole units: vertical, height 200, handle 20 gives travel 180; value 0.25 inverts
    // to 0.75, so the handle sits 135 below the top.
    const CCoord pos = std::floor(norm * range + 0.5);
    CRect r(size_.left + offsetHandle_.x, size_.top + offsetHandle_.y, 0, 0);
    if (horizontal)
        r.left += pos;
    else
        r.top += pos;
    r.right = r.left + hw;
    r.bottom = r.top + hh;
    return r;
}

void CSlider::draw(CDrawContext* context) {
    if (background_)
        context->drawBitmap(*background_, size_, backOffset_);
    if (handle_)
        context->drawBitmap(*handle_, handleRect());
    setDirty(false);
}

float CSlider::valueAt(const CPoint& where) const {
    const bool horizontal = style_ & kHorizontal;
    const CCoord range = (horizontal ? getWidth() : getHeight()) - handleExtent();
    // With no travel the current value is kept.
    if (range <= 0)
        return getValueNormalized();
    const CCoord p = horizontal ? where.x - size_.left : where.y - size_.top;
    // Centres the handle on the pointer: vertical, height 200, handle 20, pointer 100 below the
    // top gives (100-10)/180 = 0.5.
    float norm = static_cast<float>((p - handleExtent() / 2) / range);
    if (!horizontal)
        norm = 1.f - norm;
    if (reverse_)
        norm = 1.f - norm;
    return std::clamp(norm, 0.f, 1.f);
}

// "Free click": the handle jumps to the pointer on the press and follows it while dragging. With
// Shift the handle stays where it is and the drag moves it zoom-factor times more slowly than the
// pointer; from the first Shift on, the rest of the gesture moves the handle relative to the
// pointer, so pressing or releasing Shift never makes it jump.
CMouseEventResult CSlider::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    if (isResetClick(buttons, true)) {
        resetToDefault();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    fine_ = buttons & kShift;
    // Shift at the press makes the drag relative from the start, so the handle does not jump.
    relative_ = fine_;
    anchor_ = where;
    anchorValue_ = getValueNormalized();
    beginEdit();
    if (relative_)
        return kMouseEventHandled;
    return onMouseMoved(where, buttons);
}

CMouseEventResult CSlider::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!isEditing())
        return kMouseEventNotHandled;
    const bool fine = buttons & kShift;
    if (fine != fine_) {
        fine_ = fine;
        // Once Shift changes, the rest of the gesture stays relative.
        relative_ = true;
        anchor_ = where;
        anchorValue_ = getValueNormalized();
    }
    float norm = valueAt(where);
    if (relative_) {
        const bool horizontal = style_ & kHorizontal;
        const CCoord range = (horizontal ? getWidth() : getHeight()) - handleExtent();
        // Pixels towards the maximum: up for vertical sliders, right for horizontal ones.
        CCoord delta = horizontal ? where.x - anchor_.x : anchor_.y - where.y;
        if (reverse_)
            delta = -delta;
        // One full travel of pointer movement spans the range; with Shift and zoomFactor_ 10, 18
        // units over a travel of 180 move the value by 0.01.
        const double scale = range > 0 ? range * (fine_ ? zoomFactor_ : 1.f) : 1.0;
        norm = std::clamp(anchorValue_ + static_cast<float>(delta / scale), 0.f, 1.f);
    }
    const float old = value_;
    setValueNormalized(norm);
    if (value_ != old) {
        valueChanged();
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult CSlider::onMouseUp(CPoint& where, const CButtonState& buttons) {
    if (isEditing())
        endEdit();
    return kMouseEventHandled;
}

// ---------------------------------------------------------------- COnOffButton

COnOffButton::COnOffButton(const CRect& size, IControlListener* listener, int32_t tag,
                           SharedBitmap background)
    : CControl(size, listener, tag, std::move(background)) {
    // Off is the default state.
    default_ = 0;
}

CCoord COnOffButton::frameOffset() const {
    const CCoord h = heightOfOneImage_ > 0 ? heightOfOneImage_ : getHeight();
    // The second frame shows only when the value equals max exactly.
    return value_ == vmax_ ? h : 0;
}

void COnOffButton::draw(CDrawContext* context) {
    if (background_)
        context->drawBitmap(*background_, size_, CPoint(0, frameOffset()));
    setDirty(false);
}

CMouseEventResult COnOffButton::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    // A double-click is not a reset here; each click toggles.
    if (isResetClick(buttons, false)) {
        resetToDefault();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    beginEdit();
    // Writes value_ directly, bypassing setValue, then redraws before reporting.
    value_ = (value_ == vmax_) ? vmin_ : vmax_;
    invalid();
    valueChanged();
    endEdit();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// ---------------------------------------------------------------- CKickButton

CKickButton::CKickButton(const CRect& size, IControlListener* listener, int32_t tag, SharedBitmap background,
                         const CPoint& offset)
    : CControl(size, listener, tag, std::move(background)), offset_(offset) {
    // The pressed frame lies one view height below offset_ in the bitmap.
    heightOfOneImage_ = size.getHeight();
}

void CKickButton::draw(CDrawContext* context) {
    if (background_) {
        const CPoint src(offset_.x, offset_.y + (value_ == vmax_ ? heightOfOneImage_ : 0));
        context->drawBitmap(*background_, size_, src);
    }
    setDirty(false);
}

CMouseEventResult CKickButton::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    // The press reports max at once; the move handler then matches the pressed look to the
    // pointer.
    value_ = vmax_;
    beginEdit();
    valueChanged();
    invalid();
    return onMouseMoved(where, buttons);
}

CMouseEventResult CKickButton::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!isEditing())
        return kMouseEventNotHandled;
    // A point exactly on the right or bottom edge coordinate also counts as pressed.
    const float v =
        size_.pointInside(where) || (where.x == size_.right || where.y == size_.bottom) ? vmax_ : vmin_;
    if (v != value_) {
        // Leaving or re-entering the button only redraws; the listener is not told.
        value_ = v;
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseUp(CPoint& where, const CButtonState& buttons) {
    // Release always reports min, wherever the pointer is.
    value_ = vmin_;
    valueChanged();
    invalid();
    endEdit();
    return kMouseEventHandled;
}

// ---------------------------------------------------------------- CVuMeter

CVuMeter::CVuMeter(const CRect& size, SharedBitmap onBitmap, SharedBitmap offBitmap, int32_t numLed,
                   int32_t style)
    : CControl(size, nullptr, -1, std::move(onBitmap)), offBitmap_(std::move(offBitmap)), numLed_(numLed),
      style_(style), rectOn_(size), rectOff_(size) {
    // The meter starts empty and ignores the mouse.
    oldValue_ = 0;
    setMouseEnabled(false);
}

void CVuMeter::setViewSize(const CRect& r) {
    CControl::setViewSize(r);
    // The lit and unlit rectangles follow each resize.
    rectOn_ = rectOff_ = r;
}

// The plain meter: the lit strip covers the part of the view that matches the falling value.
void CVuMeter::draw(CDrawContext* context) {
    if (!background_)
        return;
    float v = std::clamp(value_, vmin_, vmax_);
    // Rises show at once, but each draw lowers the shown level by at most decreaseValue_: old 0.8,
    // decrease 0.1, new 0.3 shows 0.7.
    v = std::max(v, oldValue_ - decreaseValue_);
    // oldValue_ holds the level shown, between draws.
    oldValue_ = v;
    const float norm = getRange() ? (v - vmin_) / getRange() : 0;
    CRect on = rectOn_, off = rectOff_;
    CPoint pOn, pOff;
    // Horizontal meters light from the left, vertical ones from the bottom; t is measured in the
    // on-bitmap's size, and the off strip's source offset keeps both bitmaps aligned.
    if (style_ & kHorizontal) {
        const CCoord t = std::floor(norm * background_->getWidth() + 0.5);
        off.left += t;
        pOff.x = t;
        on.right = on.left + t;
    } else {
        const CCoord t = std::floor((1 - norm) * background_->getHeight() + 0.5);
        off.bottom = off.top + t;
        on.top += t;
        pOn.y = t;
    }
    if (offBitmap_)
        context->drawBitmap(*offBitmap_, off, pOff);
    context->drawBitmap(*background_, on, pOn);
    setDirty(false);
}

} // namespace dgui
