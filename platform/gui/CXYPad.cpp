/*
 * An XY pad control that stores two coordinates in its one float value, and a controller that
 * keeps that value in step with two host parameters in both directions. A mouse drag turns the
 * pointer position into x and y in 0..1 and packs them with calculateValue. It then notifies the
 * listener, and PadController, as that listener, unpacks them with calculateXY and performs edits
 * on both parameters. Changes the other way arrive through parameterChanged, or are found by poll
 * on idle ticks by comparing the parameters with shownX_/shownY_. Either path repacks the
 * parameters into the pad. Both paths do nothing until verifyView has given the controller its
 * pad.
 */
#include "gui/CXYPad.h"

#include "gui/EditControllerAccess.h"
#include "gui/VST3Editor.h"

#include <algorithm>
#include <cmath>

namespace dgui {

CXYPad::CXYPad(const CRect& size) : CParamDisplay(size) {}

float CXYPad::calculateValue(float x, float y) {
    x = std::floor(x * 1000.f + 0.5f) * 0.001f;
    y = std::floor(y * 1000.f + 0.5f) * 0.0000001f;
    return x + y;
}

// Unpacks calculateValue's result: from 0.25005, x = floor(250.05 + 0.5)·0.001 = 0.25, and the
// remainder 0.00005·10000000 = 500 gives y = 0.5. Rounding x first works because y adds at most
// 0.0001 to the value, under half a thousandth.
void CXYPad::calculateXY(float value, float& x, float& y) {
    x = std::floor(value * 1000.f + 0.5f) * 0.001f;
    y = std::floor((value - x) * 10000000.f + 0.5f) * 0.001f;
}

void CXYPad::boundValues(float& x, float& y) {
    x = std::clamp(x, 0.f, 1.f);
    y = std::clamp(y, 0.f, 1.f);
}

void CXYPad::drawHandle(CDrawContext* context) {
    float x, y;
    calculateXY(value_, x, y);
    const CCoord r = roundRectRadius_;
    // The handle is an r-by-r circle whose top-left corner moves over width − r and height − r, so
    // at 1 it still ends inside the pad; y grows downwards.
    const CRect h(size_.left + x * (getWidth() - r), size_.top + y * (getHeight() - r), 0, 0);
    context->setFillColor(fontColor_);
    context->drawEllipse(CRect(h.left, h.top, h.left + r, h.top + r), kDrawFilled);
}

void CXYPad::draw(CDrawContext* context) {
    drawBack(context);
    drawHandle(context);
    setDirty(false);
}

CMouseEventResult CXYPad::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    const CCoord r = roundRectRadius_ / 2;
    mouseStartValue_ = CPoint(where.x - (size_.left + r), where.y - (size_.top + r));
    // The edit opens before the first move so the click itself sets a value inside a begin/end
    // pair; onMouseMoved ignores events while not editing.
    beginEdit();
    return onMouseMoved(where, buttons);
}

CMouseEventResult CXYPad::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton) || !isEditing())
        return kMouseEventNotHandled;
    // With this option, leaving the pad ends the edit at its edge and asks for no more move
    // events.
    if (stopTrackingOnMouseExit_ && !size_.pointInside(where)) {
        endEdit();
        return kMouseMoveEventHandledButDontNeedMoreEvents;
    }
    const CCoord r = roundRectRadius_;
    // Inverse of drawHandle: the pointer is taken as the handle's centre, so a point r/2 inside
    // the left edge maps to 0 and one r/2 inside the right edge maps to 1.
    float x = static_cast<float>((where.x - size_.left - r / 2) / (getWidth() - r));
    float y = static_cast<float>((where.y - size_.top - r / 2) / (getHeight() - r));
    boundValues(x, y);
    setValue(calculateValue(x, y));
    valueChanged();
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult CXYPad::onMouseUp(CPoint& where, const CButtonState& buttons) {
    if (isEditing())
        endEdit();
    return kMouseEventHandled;
}

// ---------------------------------------------------------------------------------------------

PadController::PadController(IController* parent, EditControllerAccess* controller, uint32_t xParam,
                             uint32_t yParam)
    : parent_(parent), controller_(controller), xParam_(xParam), yParam_(yParam) {}

PadController::~PadController() {
    if (auto* editor = dynamic_cast<VST3Editor*>(parent_))
        editor->removePadController(this);
}

CView* PadController::verifyView(CView* view, const UIAttributes& attributes,
                                 const UIDescription* description) {
    // The controller listens to the pad, gives it the parameters' current position, and registers
    // with the editor so parameter changes reach parameterChanged; any other view goes to the
    // parent.
    if (auto* pad = dynamic_cast<CXYPad*>(view)) {
        // The last pad under this controller is the one it drives.
        pad_ = pad;
        pad->setListener(this);
        parameterChanged(xParam_);
        if (auto* editor = dynamic_cast<VST3Editor*>(parent_))
            editor->addPadController(this);
        return view;
    }
    return parent_ ? parent_->verifyView(view, attributes, description) : view;
}

void PadController::valueChanged(CControl* control) {
    if (control != pad_) {
        if (auto* l = dynamic_cast<IControlListener*>(parent_))
            l->valueChanged(control);
        return;
    }
    float x, y;
    CXYPad::calculateXY(control->getValue(), x, y);
    if (!controller_)
        return;
    controller_->performEdit(xParam_, x);
    // Each value is also set on the controller so that getParamNormalized reads it back below.
    controller_->setParamNormalized(xParam_, x);
    controller_->performEdit(yParam_, y);
    controller_->setParamNormalized(yParam_, y);
    // The pad already shows this position; the next tick must not send it back mid-drag.
    shownX_ = controller_->getParamNormalized(xParam_);
    shownY_ = controller_->getParamNormalized(yParam_);
}

void PadController::controlBeginEdit(CControl* control) {
    if (control != pad_) {
        if (auto* l = dynamic_cast<IControlListener*>(parent_))
            l->controlBeginEdit(control);
        return;
    }
    if (controller_) {
        controller_->beginEdit(xParam_);
        controller_->beginEdit(yParam_);
    }
}

void PadController::controlEndEdit(CControl* control) {
    if (control != pad_) {
        if (auto* l = dynamic_cast<IControlListener*>(parent_))
            l->controlEndEdit(control);
        return;
    }
    if (controller_) {
        // Gestures end in reverse order of controlBeginEdit, y before x.
        controller_->endEdit(yParam_);
        controller_->endEdit(xParam_);
    }
}

void PadController::parameterChanged(uint32_t id) {
    // Either parameter refreshes both coordinates, since one pad value holds both.
    if (!pad_ || !controller_ || (id != xParam_ && id != yParam_))
        return;
    shownX_ = controller_->getParamNormalized(xParam_);
    shownY_ = controller_->getParamNormalized(yParam_);
    pad_->setValue(CXYPad::calculateValue(static_cast<float>(shownX_), static_cast<float>(shownY_)));
    pad_->invalid();
}

void PadController::poll() {
    if (!pad_ || !controller_)
        return;
    // An exact comparison against the values read back at the last sync or edit, so a change made
    // by anything else moves the pad on the next tick.
    if (controller_->getParamNormalized(xParam_) != shownX_ ||
        controller_->getParamNormalized(yParam_) != shownY_)
        parameterChanged(xParam_);
}

} // namespace dgui
