/*
 * Implements the value logic shared by all controls and the drawing and keyboard editing of the
 * parameter-display family. A control keeps its value between vmin_ and vmax_; stepBy and
 * resetToDefault wrap each change in beginEdit, setValue, valueChanged and endEdit, so the
 * listener sees one bracketed gesture, and editCount_ lets nested brackets reach it only once.
 * CParamDisplay paints a fill, an optional frame, a bitmap and the string from displayText(),
 * which CTextLabel and CTextEdit override. CTextEdit keeps a UTF-8 buffer while focused and
 * commits it with Return.
 */
#include "gui/CControl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace dgui {

CControl::CControl(const CRect& size, IControlListener* listener, int32_t tag, SharedBitmap background)
    : CView(size), listener_(listener), tag_(tag) {
    background_ = std::move(background);
}

void CControl::setValueNormalized(float v) {
    v = std::clamp(v, 0.f, 1.f);
    // Maps the clamped fraction linearly onto the range: with min 10 and max 20, 0.25 gives
    // setValue(12.5).
    setValue(vmin_ + v * (vmax_ - vmin_));
}

float CControl::getValueNormalized() const {
    const float range = vmax_ - vmin_;
    // A zero range answers 0 instead of dividing by zero.
    if (range == 0)
        return 0;
    return std::clamp((value_ - vmin_) / range, 0.f, 1.f);
}

void CControl::bounceValue() {
    // Writes value_ directly, bypassing setValue, so the view is not marked dirty.
    if (value_ > vmax_)
        value_ = vmax_;
    else if (value_ < vmin_)
        value_ = vmin_;
}

void CControl::valueChanged() {
    if (listener_)
        listener_->valueChanged(this);
}

void CControl::beginEdit() {
    // Only the step from 0 to 1 notifies the listener.
    if (++editCount_ == 1 && listener_)
        listener_->controlBeginEdit(this);
}

void CControl::endEdit() {
    // An unmatched endEdit is ignored, so the count never goes below zero.
    if (editCount_ <= 0)
        return;
    if (--editCount_ == 0 && listener_)
        listener_->controlEndEdit(this);
}

bool CControl::stepBy(float steps, bool fine) {
    if (!mouseEnabled_ || getRange() == 0)
        return false;
    const float item = stepSize();
    float target;
    // A positive step size means a list or switch, which moves on a grid of items.
    if (item > 0) {
        // Whole items only: a wheel notch or key press is at least one item, never a fraction.
        float n = std::round(steps);
        if (n == 0)
            n = steps > 0 ? 1.f : -1.f;
        // Snaps to the nearest item first: range 0..1 with 4 steps gives item 0.25; value 0.3 is
        // index 1, and steps 0.4 rounds to 0, becomes 1, so the target is 0.5.
        const float index = std::round((value_ - vmin_) / item);
        target = vmin_ + (index + n) * item;
    } else {
        // Continuous: with range 0..1, value 0.5, wheelInc 0.1 and one fine step the target is 0.5
        // + 0.01 = 0.51.
        target = vmin_ + (getValueNormalized() + wheelInc_ * steps * (fine ? 0.1f : 1.f)) * getRange();
    }
    // Ordering the bounds keeps the clamp valid when max is below min.
    target = std::clamp(target, std::min(vmin_, vmax_), std::max(vmin_, vmax_));
    if (target == value_)
        return true;
    beginEdit();
    setValue(target);
    valueChanged();
    endEdit();
    // Redraw is requested only after the listener bracket is closed.
    invalid();
    return true;
}

void CControl::resetToDefault() {
    beginEdit();
    setValue(std::clamp(default_, std::min(vmin_, vmax_), std::max(vmin_, vmax_)));
    valueChanged();
    endEdit();
    invalid();
}

bool CControl::onWheel(const CPoint& where, float distance, const CButtonState& buttons) {
    if (distance == 0)
        return false;
    // Shift turns the notch into a fine step.
    return stepBy(distance, buttons & kShift);
}

int CControl::onKeyDown(const VstKeyCode& key) {
    float dir = 0;
    if (key.virt == kVKeyUp || key.virt == kVKeyRight)
        dir = 1;
    else if (key.virt == kVKeyDown || key.virt == kVKeyLeft)
        dir = -1;
    // -1 leaves other keys, and steps on a disabled or zero-range control, to other handlers.
    if (dir == 0 || !stepBy(dir, key.modifier & kShift))
        return -1;
    return 1;
}

// ---------------------------------------------------------------------------------------------

CParamDisplay::CParamDisplay(const CRect& size, SharedBitmap background, int32_t style)
    : CControl(size, nullptr, -1, std::move(background)), font_(kNormalFont), style_(style) {}

std::string CParamDisplay::displayText() const {
    if (toString_)
        return toString_(value_);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", value_);
    return buf;
}

void CParamDisplay::drawBack(CDrawContext* context) {
    const CRect r = size_;
    if (!transparent_) {
        context->setFillColor(backColor_);
        context->setFrameColor(frameColor_);
        context->setLineWidth(frameWidth_);
        // A frame is stroked only when not suppressed by kNoFrame and its width is positive.
        const bool frame = !(style_ & kNoFrame) && frameWidth_ > 0;
        const CDrawStyle ds = frame ? kDrawFilledAndStroked : kDrawFilled;
        if (style_ & kRoundRectStyle)
            context->drawRoundRect(r, roundRectRadius_, ds);
        else
            context->drawRect(r, ds);
    }
    // The bitmap is drawn even when transparent_ skips the fill.
    if (background_)
        context->drawBitmap(*background_, r, backOffset_);
}

void CParamDisplay::drawPlatformText(CDrawContext* context, const std::string& text) {
    if (text.empty() || (style_ & kNoTextStyle))
        return;
    CRect tr = size_;
    tr.inset(textInset_.x, textInset_.y);
    context->setFont(font_);
    // The shadow is drawn one unit down and right before the main text, so the text covers it.
    if (style_ & kShadowText) {
        CRect sr = tr;
        sr.offset(1, 1);
        context->setFontColor(shadowColor_);
        context->drawString(text, sr, horiAlign_);
    }
    context->setFontColor(fontColor_);
    context->drawString(text, tr, horiAlign_);
}

void CParamDisplay::draw(CDrawContext* context) {
    if (!(style_ & kNoDrawStyle)) {
        drawBack(context);
        drawPlatformText(context, displayText());
    }
    // The dirty flag is cleared even when kNoDrawStyle skips all drawing.
    setDirty(false);
}

// ---------------------------------------------------------------------------------------------

CTextLabel::CTextLabel(const CRect& size, const std::string& text, SharedBitmap background, int32_t style)
    : CParamDisplay(size, std::move(background), style), text_(text) {}

void CTextLabel::setText(const std::string& text) {
    // Equal text changes nothing and leaves the view clean.
    if (text_ == text)
        return;
    text_ = text;
    setDirty();
}

// ---------------------------------------------------------------------------------------------

CTextEdit::CTextEdit(const CRect& size, IControlListener* listener, int32_t tag, const std::string& text,
                     SharedBitmap background, int32_t style)
    : CTextLabel(size, text, std::move(background), style) {
    // The base constructors set a null listener and tag -1, so both are assigned here.
    listener_ = listener;
    tag_ = tag;
}

CMouseEventResult CTextEdit::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    if (CFrame* f = getFrame())
        f->setFocusView(this);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CTextEdit::takeFocus() {
    editing_ = true;
    // The buffer starts as the current text, so typing appends to it.
    buffer_ = text_;
    invalid();
}

void CTextEdit::looseFocus() {
    // While Return is committing, a focus change caused by the listener returns here early and
    // leaves the buffer alone.
    if (committing_)
        return;
    editing_ = false;
    buffer_.clear();
    invalid();
}

int CTextEdit::onKeyDown(const VstKeyCode& key) {
    if (!editing_)
        return -1;
    switch (key.virt) {
    case kVKeyBack:
        if (!buffer_.empty()) {
            // Remove one UTF-8 sequence.
            size_t i = buffer_.size() - 1;
            // Walks back over continuation bytes (10xxxxxx) to the lead byte: for é, stored as C3
            // A9, both bytes are erased.
            while (i > 0 && (static_cast<unsigned char>(buffer_[i]) & 0xC0) == 0x80)
                --i;
            buffer_.erase(i);
        }
        invalid();
        return 1;
    case kVKeyReturn: {
        // Copied first and editing_ cleared before setText, so displayText already shows text_
        // while the listener is told.
        const std::string entered = buffer_;
        committing_ = true;
        editing_ = false;
        beginEdit();
        setText(entered);
        valueChanged();
        endEdit();
        committing_ = false;
        if (CFrame* f = getFrame())
            f->setFocusView(nullptr);
        invalid();
        return 1;
    }
    case kVKeyEscape:
        // Drops focus without calling setText, so the label keeps its earlier text.
        if (CFrame* f = getFrame())
            f->setFocusView(nullptr);
        return 1;
    default:
        break;
    }
    // Control characters and DEL are not inserted. U+00E9 becomes two bytes: 0xC0|3 = C3 and
    // 0x80|0x29 = A9.
    if (key.character >= 0x20 && key.character != 0x7F) {
        char32_t c = key.character;
        if (c < 0x80)
            buffer_.push_back(static_cast<char>(c));
        else if (c < 0x800) {
            buffer_.push_back(static_cast<char>(0xC0 | (c >> 6)));
            buffer_.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            buffer_.push_back(static_cast<char>(0xE0 | (c >> 12)));
            buffer_.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            buffer_.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        invalid();
        return 1;
    }
    // Keys with no printable character, such as arrows, are left unhandled.
    return -1;
}

void CTextEdit::draw(CDrawContext* context) {
    CTextLabel::draw(context);
    if (editing_) {
        // Caret after the text and a highlight frame while keyboard entry is active.
        context->setFont(font_);
        // Caret x: left-aligned, after the text; centred, the view's middle plus half the text
        // width (width 100, text 40 gives left+70); right-aligned, the inner right edge.
        const CCoord w = context->getStringWidth(buffer_);
        CCoord x = size_.left + textInset_.x;
        if (horiAlign_ == kCenterText)
            x = size_.left + (getWidth() + w) / 2;
        else if (horiAlign_ == kRightText)
            x = size_.right - textInset_.x;
        else
            x += w;
        context->setFrameColor(fontColor_);
        context->setLineWidth(1);
        context->drawLine(CPoint(x, size_.top + 2), CPoint(x, size_.bottom - 3));
        context->drawRect(size_, kDrawStroked);
    }
}

} // namespace dgui
