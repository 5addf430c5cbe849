// Bitmap controls: filmstrip knob, slider, on/off and kick buttons, LED meter.
// Thread contract: [controller thread] for every class and member here.
#pragma once

#include "gui/CControl.h"

namespace dgui {

enum {
    kHorizontal = 1 << 0,
    kVertical = 1 << 1,
    kLeft = 1 << 2,
    kRight = 1 << 3,
    kTop = 1 << 4,
    kBottom = 1 << 5
};

// A knob that shows one frame of a vertical filmstrip: frame = round(normalized × (frames − 1)).
// The mouse gesture follows the editor's knob mode (circular, relative circular or linear).
class CAnimKnob : public CControl, public IMultiBitmapControl {
  public:
    CAnimKnob(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
              SharedBitmap background = nullptr);
    CView* newCopy() const override { return new CAnimKnob(*this); }

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;

    void setStartAngle(float deg) { startAngle_ = deg; }
    void setRangeAngle(float deg) { rangeAngle_ = deg; }
    void setZoomFactor(float z) { zoomFactor_ = z; }
    // Frame index shown for the current value.
    int currentFrame() const;
    // Pixels of mouse travel for the whole range in linear mode.
    static constexpr float kLinearRange = 200.f;

  private:
    float angleToValue(const CPoint& where) const;
    int mode_ = kLinearMode;
    CPoint firstPoint_;
    float startValue_ = 0, startAngleValue_ = 0;
    bool fine_ = false; // Shift held: the drag moves the value zoom-factor times more slowly
    float startAngle_ = 135, rangeAngle_ = 270, zoomFactor_ = 1.5f;
};

// Background bitmap plus a handle bitmap moved along the slider.
class CSlider : public CControl {
  public:
    CSlider(const CRect& size, IControlListener* listener, int32_t tag, SharedBitmap handle,
            SharedBitmap background, int32_t style = kVertical | kBottom);
    CView* newCopy() const override { return new CSlider(*this); }

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;

    void setHandle(SharedBitmap h) { handle_ = std::move(h); }
    void setOffsetHandle(const CPoint& p) { offsetHandle_ = p; }
    void setStyle(int32_t s) { style_ = s; }
    int32_t getStyle() const { return style_; }
    void setReverse(bool r) { reverse_ = r; }
    void setZoomFactor(float z) { zoomFactor_ = z; }
    // Handle rectangle in the slider's parent coordinates.
    CRect handleRect() const;

  private:
    float valueAt(const CPoint& where) const;
    CCoord handleExtent() const;
    CPoint anchor_;           // where the relative part of the gesture started
    float anchorValue_ = 0;   // normalized value there
    bool fine_ = false;       // Shift held: relative movement, zoom-factor times more slowly
    bool relative_ = false;   // the gesture has been relative since Shift was first pressed
    SharedBitmap handle_;
    CPoint offsetHandle_;
    int32_t style_;
    bool reverse_ = false;
    float zoomFactor_ = 10;
};

// Two-frame toggle: off frame on top, on frame below; a click flips the value between min and max.
class COnOffButton : public CControl, public IMultiBitmapControl {
  public:
    COnOffButton(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
                 SharedBitmap background = nullptr);
    CView* newCopy() const override { return new COnOffButton(*this); }
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    // Two states: one step is the whole range.
    float stepSize() const override { return getRange(); }
    // Source y offset of the frame for the current value.
    CCoord frameOffset() const;
};

// Momentary button: the value is the maximum while pressed inside the view, the minimum otherwise.
class CKickButton : public CControl, public IMultiBitmapControl {
  public:
    CKickButton(const CRect& size, IControlListener* listener, int32_t tag, SharedBitmap background,
                const CPoint& offset = CPoint());
    CView* newCopy() const override { return new CKickButton(*this); }
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;

  protected:
    CPoint offset_;
};

// LED meter from a lit and an unlit strip of the same size.
class CVuMeter : public CControl {
  public:
    CVuMeter(const CRect& size, SharedBitmap onBitmap, SharedBitmap offBitmap, int32_t numLed,
             int32_t style = kVertical);
    CView* newCopy() const override { return new CVuMeter(*this); }
    void draw(CDrawContext* context) override;

    void setOffBitmap(SharedBitmap b) { offBitmap_ = std::move(b); }
    CBitmap* getOffBitmap() const { return offBitmap_.get(); }
    CBitmap* getOnBitmap() const { return background_.get(); }
    void setNumLed(int32_t n) { numLed_ = n; }
    int32_t getNumLed() const { return numLed_; }
    void setStyle(int32_t s) { style_ = s; }
    int32_t getStyle() const { return style_; }
    void setDecreaseStepValue(float v) { decreaseValue_ = v; }
    float getDecreaseStepValue() const { return decreaseValue_; }
    const CRect& getOnRect() const { return rectOn_; }
    const CRect& getOffRect() const { return rectOff_; }
    void setViewSize(const CRect& r) override;

  protected:
    SharedBitmap offBitmap_;
    int32_t numLed_;
    int32_t style_;
    float decreaseValue_ = 0.1f;
    CRect rectOn_, rectOff_;
};

} // namespace dgui
