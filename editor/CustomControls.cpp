/*
 * Customizes toolkit controls for the editor: a kick button whose press and release report to the
 * listener according to its mode, an XY pad that maps pointer positions to a value either freely
 * or inside a diamond, and text views that append a units suffix. The kick button opens an edit on
 * press and closes it on release. The pad's mouse-down records the start point, applies the first
 * position through onMouseMoved and then opens the edit. The pad's tracking flag decides how
 * setValue reads a value: taken as is during a drag, flipped to screen coordinates and bounded
 * otherwise.
 */
#include "editor/CustomControls.h"

#include <algorithm>

namespace Doziza {

using namespace dgui;

// ---------------------------------------------------------------- CKickButtonTk

CKickButtonTk::CKickButtonTk(const CRect& size, IControlListener* listener, int32_t tag,
                             SharedBitmap background, const CPoint& offset)
    : CKickButton(size, listener, tag, std::move(background), offset) {}

// Only a left-button press is taken. value_ is set to 1 before beginEdit, so modes 0 and 2 report
// the pressed value before the inside test runs.
CMouseEventResult CKickButtonTk::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    value_ = 1.0f;
    beginEdit();
    if (mode == kReportPressAndRelease || mode == kReportPress) {
        valueChanged();
        if (isDirty())
            invalid();
    }
    // The picture follows the pointer: pressed inside the view (edges included), released outside.
    const bool inside =
        where.x >= size_.left && where.x <= size_.right && where.y >= size_.top && where.y <= size_.bottom;
    // Example: with vmin_ 0 and vmax_ 1, a press on the right edge counts as inside, so v is 1 and
    // the value stays as set. A press outside drops it to vmin_ and marks the view dirty.
    const float v = inside ? vmax_ : vmin_;
    if (v != value_) {
        value_ = v;
        setDirty();
    }
    if (isDirty())
        invalid();
    return kMouseEventHandled;
}

// Release sets the minimum wherever the pointer is, always redraws, and closes the edit opened on
// press. Mode 2 sends nothing here.
CMouseEventResult CKickButtonTk::onMouseUp(CPoint& where, const CButtonState& buttons) {
    value_ = vmin_;
    setDirty();
    if (mode == kReportPressAndRelease || mode == kReportRelease)
        valueChanged();
    invalid();
    endEdit();
    return kMouseEventHandled;
}

// ---------------------------------------------------------------- CXYPadTk

CXYPadTk::CXYPadTk(const CRect& size) : CXYPad(size) {}

// Walks the four edges, with j as the previous vertex starting from vertex 3, and flips on each
// edge that straddles y and crosses right of x. Example: the centre (0.5, 0.5) straddles the two
// edges that meet at (0.5, 1). Only the edge from (0.5, 1) to (1, 0.5) crosses right of it, at x =
// 1, so it flips once and counts as inside.
bool CXYPadTk::insidePolygon(float x, float y) const {
    bool inside = false;
    for (int i = 0, j = 3; i < 4; j = i++) {
        const float xi = polygonX[i], yi = polygonY[i], xj = polygonX[j], yj = polygonY[j];
        if ((y < yi) != (y < yj) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

namespace {
// True only when the left button is down with no middle or right button and neither Shift nor
// Control; other modifier bits are ignored.
bool onlyLeftButton(const CButtonState& b) {
    return (b & (kLButton | kMButton | kRButton | kShift | kControl)) == kLButton;
}
} // namespace

CMouseEventResult CXYPadTk::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!onlyLeftButton(buttons))
        return kMouseEventNotHandled;
    const CCoord r = roundRectRadius_;
    // Pointer position relative to the pad's inset origin, which lies half the corner radius in
    // from the top-left.
    mouseStartValue_ = CPoint(where.x - (size_.left + r / 2), where.y - (size_.top + r / 2));
    tracking = true;
    // tracking is already true at this point, so this first position is passed to the listener.
    onMouseMoved(where, buttons);
    // The first position is applied before the edit opens.
    if (getEditCount() == 0)
        beginEdit();
    return kMouseEventHandled;
}

CMouseEventResult CXYPadTk::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    // Any extra button or Shift/Control ends tracking; the edit stays open.
    if (!onlyLeftButton(buttons)) {
        tracking = false;
        return kMouseEventNotHandled;
    }
    // With stop-on-exit set, leaving the view closes the edit and asks for no more move events.
    if (stopTrackingOnMouseExit_ && !size_.pointInside(where)) {
        endEdit();
        return kMouseMoveEventHandledButDontNeedMoreEvents;
    }
    const CCoord r = roundRectRadius_;
    where.offset(-(size_.left + r / 2), -(size_.top + r / 2));
    // Maps the inset position to 0..1 over the size less the radius. Example: left 0, width 100,
    // radius 10 and pointer x 50 give (50 − 5) / 90 = 0.5.
    float x = static_cast<float>(where.x / (getWidth() - r));
    float y = static_cast<float>(where.y / (getHeight() - r));
    // Trackpad: clamp. Joystick: a position inside the diamond is clamped and remembered; outside
    // it the last inside position is reused, so the handle stays where it last was inside.
    if (!isJoystick) {
        boundValues(x, y);
    } else if (insidePolygon(x, y)) {
        boundValues(x, y);
        lastX = x;
        lastY = y;
    } else {
        x = lastX;
        y = lastY;
    }
    if (tracking) {
        const float before = value_;
        // The listener gets y flipped so that it grows upwards, and is notified only when the
        // value actually changed.
        setValue(calculateValue(x, 1.f - y));
        if (listener_ && value_ != before)
            listener_->valueChanged(this);
        // The listener may have echoed the parameters back; restore the screen coordinates.
        setValue(calculateValue(x, y));
    }
    invalid();
    // A move that arrives while not tracking only redraws, then switches tracking on so that the
    // next move reports.
    tracking = true;
    lastMouseValue_ = where;
    return kMouseEventHandled;
}

CMouseEventResult CXYPadTk::onMouseUp(CPoint& where, const CButtonState& buttons) {
    tracking = false;
    return CXYPad::onMouseUp(where, buttons);
}

void CXYPadTk::setValue(float v) {
    if (tracking) {
        CXYPad::setValue(v);
        return;
    }
    float x, y;
    calculateXY(v, x, y);
    y = 1.f - y;
    if (isJoystick) {
        // A joystick value whose point lies outside the diamond is dropped, and the previous value
        // stays.
        if (!insidePolygon(x, y))
            return;
        CXYPad::setValue(calculateValue(x, y));
    } else {
        boundValues(x, y);
        CXYPad::setValue(calculateValue(x, y));
    }
}

// The trackpad uses the base back and handle drawing. The joystick draws a filled diamond through
// the midpoints of the view's edges, with crosshair lines through the centre, then the handle on
// top.
void CXYPadTk::draw(CDrawContext* context) {
    if (!isJoystick) {
        drawBack(context);
        drawHandle(context);
        setDirty(false);
        return;
    }
    const CPoint mid = size_.getCenter();
    const std::vector<CPoint> diamond = {
        {size_.left, mid.y}, {mid.x, size_.top}, {size_.right, mid.y}, {mid.x, size_.bottom}};
    context->setLineWidth(2);
    context->setFillColor(backColor_);
    context->setFrameColor(frameColor_);
    context->drawPolygon(diamond, kDrawFilledAndStroked);
    context->setLineWidth(1);
    context->drawLine(CPoint(mid.x, size_.top), CPoint(mid.x, size_.bottom));
    context->drawLine(CPoint(size_.left, mid.y), CPoint(size_.right, mid.y));
    drawHandle(context);
    setDirty(false);
}

// ---------------------------------------------------------------- units text

std::string trimUnits(const char* units) {
    // Null gives an empty string. Only trailing blanks and tabs are removed; leading ones stay.
    std::string s = units ? units : "";
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}

CTextEditTk::CTextEditTk(const CRect& size, IControlListener* listener, int32_t tag, const std::string& text,
                         SharedBitmap background, int32_t style)
    : CTextEdit(size, listener, tag, text, std::move(background), style) {}

CView* CTextEditTk::newCopy() const {
    auto* copy = new CTextEditTk(*this);
    copy->units.clear(); // a copied edit starts without units
    return copy;
}

// Sets the base text first, then appends to what the base holds. Example: "3.5" with units "dB"
// becomes "3.5 dB"; with empty units the text is left as set.
void CTextEditTk::setText(const std::string& text) {
    CTextEdit::setText(text);
    if (!units.empty())
        CTextEdit::setText(CTextEdit::getText() + " " + units);
}

CTextLabelTk::CTextLabelTk(const CRect& size, const std::string& text, SharedBitmap background, int32_t style)
    : CTextLabel(size, text, std::move(background), style) {}

// Same suffixing as the text edit's setText.
void CTextLabelTk::setText(const std::string& text) {
    CTextLabel::setText(text);
    if (!units.empty())
        CTextLabel::setText(CTextLabel::getText() + " " + units);
}

} // namespace Doziza
