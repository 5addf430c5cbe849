// Controls: views with a value, a tag and a listener, and the parameter-display family
// (CParamDisplay, CTextLabel, CTextEdit).
// Thread contract: [controller thread] for every class and member here.
#pragma once

#include "gui/CView.h"

#include <functional>
#include <string>

namespace dgui {

class CControl;

class IControlListener {
  public:
    virtual ~IControlListener() = default;
    virtual void valueChanged(CControl* control) = 0;
    virtual void controlBeginEdit(CControl* control) {}
    virtual void controlEndEdit(CControl* control) {}
};

// Frame layout of filmstrip bitmaps (knobs, buttons).
class IMultiBitmapControl {
  public:
    virtual ~IMultiBitmapControl() = default;
    void setHeightOfOneImage(CCoord h) { heightOfOneImage_ = h; }
    CCoord getHeightOfOneImage() const { return heightOfOneImage_; }
    void setNumSubPixmaps(int n) { subPixmaps_ = n; }
    int getNumSubPixmaps() const { return subPixmaps_; }

  protected:
    CCoord heightOfOneImage_ = 0;
    int subPixmaps_ = 0;
};

class CControl : public CView {
  public:
    CControl(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
             SharedBitmap background = nullptr);

    virtual void setValue(float v) {
        if (v != value_) {
            value_ = v;
            setDirty();
        }
    }
    float getValue() const { return value_; }
    virtual void setMin(float v) { vmin_ = v; }
    float getMin() const { return vmin_; }
    virtual void setMax(float v) { vmax_ = v; }
    float getMax() const { return vmax_; }
    float getRange() const { return vmax_ - vmin_; }
    void setValueNormalized(float v);
    float getValueNormalized() const;
    void setDefaultValue(float v) { default_ = v; }
    float getDefaultValue() const { return default_; }
    void setOldValue(float v) { oldValue_ = v; }
    float getOldValue() const { return oldValue_; }
    void setWheelInc(float v) { wheelInc_ = v; }
    float getWheelInc() const { return wheelInc_; }
    // Clamps the value into [min, max].
    void bounceValue();
    // Number of steps of a list or switch (items - 1); 0 for a continuous value.
    void setStepCount(int32_t n) { stepCount_ = n > 0 ? n : 0; }
    int32_t getStepCount() const { return stepCount_; }
    // Value distance of one item of a list or switch; 0 for a continuous value.
    virtual float stepSize() const { return stepCount_ > 0 ? getRange() / static_cast<float>(stepCount_) : 0.f; }

    // Moves the value by `steps` items (lists, switches) or wheel increments (continuous values; a
    // tenth of one when `fine`), clamped into the range, as one gesture. Answers false when the
    // control is disabled; a move that changes nothing reports nothing.
    bool stepBy(float steps, bool fine);
    // Puts the default value back as one gesture.
    void resetToDefault();
    // The mouse-down asks for the default value back: Ctrl-click, and a double-click when
    // `doubleClickResets` (knobs and sliders; a second click on a switch or a list is its own).
    static bool isResetClick(const CButtonState& buttons, bool doubleClickResets) {
        return (buttons & kLButton) && ((buttons & kControl) || (doubleClickResets && (buttons & kDoubleClick)));
    }

    void setTag(int32_t t) { tag_ = t; }
    int32_t getTag() const { return tag_; }
    void setListener(IControlListener* l) { listener_ = l; }
    IControlListener* getListener() const { return listener_; }

    // Reports the current value to the listener.
    virtual void valueChanged();
    // Gesture brackets; nested calls are counted and only the outermost reaches the listener.
    virtual void beginEdit();
    virtual void endEdit();
    bool isEditing() const { return editCount_ > 0; }
    int getEditCount() const { return editCount_; }

    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;
    // Arrow keys: up and right one step more, down and left one step less (Shift: finer).
    int onKeyDown(const VstKeyCode& key) override;
    bool wantsFocus() const override { return mouseEnabled_ && listener_; }

  protected:
    CControl(const CControl&) = default;

    IControlListener* listener_;
    int32_t tag_;
    float value_ = 0, vmin_ = 0, vmax_ = 1, default_ = 0.5f, oldValue_ = 1.f, wheelInc_ = 0.1f;
    int32_t stepCount_ = 0;
    int editCount_ = 0;
};

// Style bits of the parameter-display family.
enum CParamDisplayStyle {
    kShadowText = 1 << 2,
    k3DIn = 1 << 3,
    k3DOut = 1 << 4,
    kNoTextStyle = 1 << 11,
    kNoDrawStyle = 1 << 12,
    kRoundRectStyle = 1 << 13,
    kNoFrame = 1 << 14,
};

class CParamDisplay : public CControl {
  public:
    CParamDisplay(const CRect& size, SharedBitmap background = nullptr, int32_t style = 0);

    void draw(CDrawContext* context) override;
    CView* newCopy() const override { return new CParamDisplay(*this); }

    void setFont(CFontRef f) { font_ = std::move(f); }
    const CFontRef& getFont() const { return font_; }
    void setFontColor(const CColor& c) { fontColor_ = c; }
    const CColor& getFontColor() const { return fontColor_; }
    void setBackColor(const CColor& c) { backColor_ = c; }
    const CColor& getBackColor() const { return backColor_; }
    void setFrameColor(const CColor& c) { frameColor_ = c; }
    const CColor& getFrameColor() const { return frameColor_; }
    void setShadowColor(const CColor& c) { shadowColor_ = c; }
    void setHoriAlign(CHoriTxtAlign a) { horiAlign_ = a; }
    CHoriTxtAlign getHoriAlign() const { return horiAlign_; }
    void setStyle(int32_t s) { style_ = s; }
    int32_t getStyle() const { return style_; }
    void setRoundRectRadius(CCoord r) { roundRectRadius_ = r; }
    CCoord getRoundRectRadius() const { return roundRectRadius_; }
    void setFrameWidth(CCoord w) { frameWidth_ = w; }
    CCoord getFrameWidth() const { return frameWidth_; }
    void setTextInset(const CPoint& p) { textInset_ = p; }
    void setAntialias(bool b) { antialias_ = b; }
    // Formats the value for display (two decimals unless replaced).
    void setValueToStringFunction(std::function<std::string(float)> f) { toString_ = std::move(f); }

  protected:
    CParamDisplay(const CParamDisplay&) = default;
    void drawBack(CDrawContext* context);
    void drawPlatformText(CDrawContext* context, const std::string& text);
    virtual std::string displayText() const;

    CFontRef font_;
    CColor fontColor_ = kWhiteCColor, backColor_ = kBlackCColor, frameColor_ = kBlackCColor,
           shadowColor_ = kRedCColor;
    CHoriTxtAlign horiAlign_ = kCenterText;
    int32_t style_;
    CCoord roundRectRadius_ = 6, frameWidth_ = 1;
    CPoint textInset_;
    bool antialias_ = true;
    std::function<std::string(float)> toString_;
};

class CTextLabel : public CParamDisplay {
  public:
    CTextLabel(const CRect& size, const std::string& text = "", SharedBitmap background = nullptr,
               int32_t style = 0);
    virtual void setText(const std::string& text);
    virtual std::string getText() const { return text_; }
    CView* newCopy() const override { return new CTextLabel(*this); }
    // A label shows a value; neither the wheel nor the arrow keys change it.
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override { return false; }
    int onKeyDown(const VstKeyCode& key) override { return -1; }
    bool wantsFocus() const override { return false; }

  protected:
    CTextLabel(const CTextLabel&) = default;
    std::string displayText() const override { return text_; }
    std::string text_;
};

// A label that takes keyboard entry after a click: printable keys edit the text, Return commits it
// (the listener hears valueChanged), Escape or a click elsewhere cancels.
class CTextEdit : public CTextLabel {
  public:
    CTextEdit(const CRect& size, IControlListener* listener, int32_t tag, const std::string& text = "",
              SharedBitmap background = nullptr, int32_t style = 0);
    CView* newCopy() const override { return new CTextEdit(*this); }

    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    int onKeyDown(const VstKeyCode& key) override;
    void takeFocus() override;
    void looseFocus() override;
    void draw(CDrawContext* context) override;
    bool isEditingText() const { return editing_; }
    const std::string& getEditBuffer() const { return buffer_; }

  protected:
    CTextEdit(const CTextEdit&) = default;
    std::string displayText() const override { return editing_ ? buffer_ : text_; }
    bool editing_ = false;
    bool committing_ = false;
    std::string buffer_;
};

} // namespace dgui
