// XY pad: one float value packs two coordinates with three decimals each, and a pad controller
// that binds a pad to two host parameters.
// Thread contract: [controller thread] for every class and member here.
#pragma once

#include "gui/CControl.h"
#include "gui/IController.h"

namespace dgui {

class CXYPad : public CParamDisplay {
  public:
    explicit CXYPad(const CRect& size);
    CView* newCopy() const override { return new CXYPad(*this); }

    // value = floor(x·1000 + 0.5)·0.001 + floor(y·1000 + 0.5)·0.0000001
    static float calculateValue(float x, float y);
    // x = floor(v·1000 + 0.5)·0.001, y = floor((v − x)·10000000 + 0.5)·0.001
    static void calculateXY(float value, float& x, float& y);
    static void boundValues(float& x, float& y);

    void setStopTrackingOnMouseExit(bool b) { stopTrackingOnMouseExit_ = b; }
    bool getStopTrackingOnMouseExit() const { return stopTrackingOnMouseExit_; }

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;

  protected:
    CXYPad(const CXYPad&) = default;
    void drawHandle(CDrawContext* context);
    bool stopTrackingOnMouseExit_ = false;
    CPoint mouseStartValue_, lastMouseValue_;
};

class EditControllerAccess;

// Binds an XY pad to two parameters: a pad move performs both edits (x then y, y measured upwards);
// a change of either parameter moves the pad. Other controls' values go to the parent controller.
class PadController : public IController, public IControlListener {
  public:
    PadController(IController* parent, EditControllerAccess* controller, uint32_t xParam, uint32_t yParam);
    ~PadController() override;

    // IController: everything but the pad is delegated to the parent controller.
    IControlListener* getControlListener(const char* name) override {
        return parent_ ? parent_->getControlListener(name) : nullptr;
    }
    CView* createView(const UIAttributes& attributes, const UIDescription* description) override {
        return parent_ ? parent_->createView(attributes, description) : nullptr;
    }
    IController* createSubController(const char* name, const UIDescription* description) override {
        return parent_ ? parent_->createSubController(name, description) : nullptr;
    }
    CView* verifyView(CView* view, const UIAttributes& attributes, const UIDescription* description) override;
    // IControlListener
    void valueChanged(CControl* control) override;
    void controlBeginEdit(CControl* control) override;
    void controlEndEdit(CControl* control) override;

    // Called by the editor when a parameter changed elsewhere.
    void parameterChanged(uint32_t id);
    // Called on every idle tick: moves the pad when either parameter differs from what the pad
    // last showed or sent.
    void poll();
    CXYPad* getPad() const { return pad_; }
    uint32_t xParam() const { return xParam_; }
    uint32_t yParam() const { return yParam_; }

  private:
    IController* parent_;
    double shownX_ = -1, shownY_ = -1; // parameter values the pad reflects
    EditControllerAccess* controller_;
    uint32_t xParam_, yParam_;
    CXYPad* pad_ = nullptr;
};

} // namespace dgui
