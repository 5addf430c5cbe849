// The editor's other custom controls: a momentary button with three reporting modes, the XY pad
// (free trackpad or diamond-bounded joystick), its pad sub-controller, and text views that append
// the control's units.
// Thread contract: [controller thread] for every class and member here.
#pragma once

#include "gui/CControls.h"
#include "gui/CXYPad.h"

#include <string>

namespace Doziza {

class CKickButtonTk : public dgui::CKickButton {
  public:
    enum Mode : int32_t { kReportPressAndRelease = 0, kReportRelease = 1, kReportPress = 2 };

    CKickButtonTk(const dgui::CRect& size, dgui::IControlListener* listener, int32_t tag,
                  dgui::SharedBitmap background, const dgui::CPoint& offset);

    // [controller thread] Press: value 1, edit opens, listener told in modes 0 and 2.
    dgui::CMouseEventResult onMouseDown(dgui::CPoint& where, const dgui::CButtonState& buttons) override;
    // [controller thread] Release (wherever the pointer is): value minimum, listener told in modes 0 and 1.
    dgui::CMouseEventResult onMouseUp(dgui::CPoint& where, const dgui::CButtonState& buttons) override;

    int32_t mode = kReportPressAndRelease;
};

class CXYPadTk : public dgui::CXYPad {
  public:
    explicit CXYPadTk(const dgui::CRect& size);

    void draw(dgui::CDrawContext* context) override;
    dgui::CMouseEventResult onMouseDown(dgui::CPoint& where, const dgui::CButtonState& buttons) override;
    dgui::CMouseEventResult onMouseUp(dgui::CPoint& where, const dgui::CButtonState& buttons) override;
    dgui::CMouseEventResult onMouseMoved(dgui::CPoint& where, const dgui::CButtonState& buttons) override;
    // While tracking the value is taken as is; otherwise it holds y upwards, is flipped to screen
    // coordinates and, on the joystick, ignored outside the diamond.
    void setValue(float v) override;

    // Even-odd crossing test against the boundary polygon (strict comparisons).
    bool insidePolygon(float x, float y) const;

    bool tracking = false;
    bool isJoystick = false;
    float polygonX[4] = {0.f, 0.5f, 1.f, 0.5f};
    float polygonY[4] = {0.5f, 0.f, 0.5f, 1.f};
    float lastX = 0, lastY = 0;
};

class CPadControllerTk : public dgui::PadController {
  public:
    using dgui::PadController::PadController;
    ~CPadControllerTk() override = default;
};

// Strips trailing blanks and tabs.
std::string trimUnits(const char* units);

class CTextEditTk : public dgui::CTextEdit {
  public:
    CTextEditTk(const dgui::CRect& size, dgui::IControlListener* listener, int32_t tag,
                const std::string& text, dgui::SharedBitmap background, int32_t style);
    ~CTextEditTk() override = default;
    dgui::CView* newCopy() const override;
    // The text, followed by a blank and the units when there are units.
    void setText(const std::string& text) override;
    void setUnits(const char* units) { this->units = trimUnits(units); }

    std::string units;
};

class CTextLabelTk : public dgui::CTextLabel {
  public:
    CTextLabelTk(const dgui::CRect& size, const std::string& text, dgui::SharedBitmap background,
                 int32_t style);
    ~CTextLabelTk() override = default;
    dgui::CView* newCopy() const override { return new CTextLabelTk(*this); }
    void setText(const std::string& text) override;
    std::string getText() const override { return dgui::CTextLabel::getText(); }
    void setUnits(const char* units) { this->units = trimUnits(units); }

    std::string units;
};

} // namespace Doziza
