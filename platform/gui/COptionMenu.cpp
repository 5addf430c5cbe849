/*
 * Provides an option menu, a parameter display whose value is the index of the selected entry, and
 * the pop-up list that the frame shows as its modal view. A left click on the menu opens the
 * pop-up, sized to its entries and kept inside the frame. The pop-up tracks a hovered row through
 * the mouse and the arrow keys. choose asks the frame to close the list and then calls
 * selectEntry, which reports the change to the listener inside edit brackets. The pop-up keeps a
 * raw pointer to its menu; through getOwnerView, the frame closes the list when the menu leaves
 * the tree.
 */
#include "gui/COptionMenu.h"

#include <algorithm>
#include <cmath>

namespace dgui {

// The base constructor takes no listener or tag, so they are set here.
COptionMenu::COptionMenu(const CRect& size, IControlListener* listener, int32_t tag, SharedBitmap background,
                         int32_t style)
    : CParamDisplay(size, std::move(background), style) {
    listener_ = listener;
    tag_ = tag;
}

// The value rounds to the nearest index: 2.4 selects entry 2, and 2.6 selects entry 3. A value
// outside the entries gives -1, and the menu then shows its title.
int32_t COptionMenu::getCurrentIndex() const {
    if (entries_.empty())
        return -1;
    const int32_t i = static_cast<int32_t>(std::lround(value_));
    return (i >= 0 && i < getNbEntries()) ? i : -1;
}

std::string COptionMenu::displayText() const {
    const int32_t i = getCurrentIndex();
    return i >= 0 ? entries_[static_cast<size_t>(i)] : title_;
}

void COptionMenu::draw(CDrawContext* context) {
    CParamDisplay::draw(context);
}

// An index outside the entries is ignored, with no edit brackets and no notification.
void COptionMenu::selectEntry(int32_t i) {
    if (i < 0 || i >= getNbEntries())
        return;
    beginEdit();
    setValue(static_cast<float>(i));
    valueChanged();
    endEdit();
    invalid();
}

// A throwaway 1x1 framebuffer gives a draw context to measure text with the menu's font. Each
// entry adds 16 px for the check-mark indent and a margin. Five entries make the list 5 * 18 + 2 =
// 92 high. If the bottom edge would pass the frame, the list moves above the menu: a menu top at y
// = 300 puts the list at 208. That y and the left edge are both clamped at 0.
bool COptionMenu::popup() {
    CFrame* frame = getFrame();
    if (!frame || entries_.empty())
        return false;
    // The list opens below the menu, or above it when it would leave the frame, at least as wide as
    // the menu and as wide as the longest entry.
    FrameBuffer dummy(1, 1);
    CDrawContext measure(dummy);
    measure.setFont(font_);
    CCoord width = getWidth();
    for (const auto& e : entries_)
        width = std::max(width, measure.getStringWidth(e) + 16);
    const CCoord height = kRowHeight * getNbEntries() + 2;
    CPoint origin = localToFrame(CPoint(size_.left, size_.bottom));
    if (origin.y + height > frame->getHeight())
        origin.y = std::max(0.0, localToFrame(size_.getTopLeft()).y - height);
    if (origin.x + width > frame->getWidth())
        origin.x = std::max(0.0, frame->getWidth() - width);
    // The frame owns the pop-up from here on, and any earlier modal view is ended first.
    frame->setModalView(new COptionMenuPopup(this, CRect(origin, CPoint(width, height))));
    return true;
}

// The result asks for no moved or up events, so the frame does not track the menu. The pop-up only
// receives moves and the release after a mouse-down on it returns handled.
CMouseEventResult COptionMenu::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    if (isResetClick(buttons, false)) {
        resetToDefault();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    popup();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// ---------------------------------------------------------------------------------------------

COptionMenuPopup::COptionMenuPopup(COptionMenu* menu, const CRect& size)
    : CView(size), menu_(menu), hover_(menu->getCurrentIndex()) {}

// The pop-up's parent is the frame, so size_ and these rows are in frame coordinates, inset 1 px
// inside the border.
CRect COptionMenuPopup::rowRect(int32_t i) const {
    return CRect(size_.left + 1, size_.top + 1 + i * COptionMenu::kRowHeight, size_.right - 1,
                 size_.top + 1 + (i + 1) * COptionMenu::kRowHeight);
}

int32_t COptionMenuPopup::rowAt(const CPoint& where) const {
    if (!size_.pointInside(where))
        return -1;
    // A point at top + 40 gives floor(39 / 18) = 2. The border row and any space below the last
    // entry give -1.
    const int32_t i = static_cast<int32_t>(std::floor((where.y - size_.top - 1) / COptionMenu::kRowHeight));
    return (i >= 0 && i < menu_->getNbEntries()) ? i : -1;
}

void COptionMenuPopup::draw(CDrawContext* context) {
    context->setFillColor(CColor(245, 243, 238));
    context->setFrameColor(CColor(60, 60, 60));
    context->setLineWidth(1);
    context->drawRect(size_, kDrawFilledAndStroked);
    context->setFont(menu_->getFont());
    const int32_t current = menu_->getCurrentIndex();
    for (int32_t i = 0; i < menu_->getNbEntries(); ++i) {
        CRect r = rowRect(i);
        if (i == hover_) {
            context->setFillColor(CColor(52, 101, 164));
            context->drawRect(r, kDrawFilled);
        }
        context->setFontColor(i == hover_ ? kWhiteCColor : kBlackCColor);
        CRect tr = r;
        tr.left += 14;
        context->drawString(menu_->getEntry(i), tr, kLeftText);
        if (i == current) {
            // Check mark in front of the selected entry.
            context->setFillColor(i == hover_ ? kWhiteCColor : kBlackCColor);
            const CPoint c = r.getCenter();
            context->drawEllipse(CRect(r.left + 4, c.y - 3, r.left + 10, c.y + 3), kDrawFilled);
        }
    }
}

// menu_ is copied first, because endModal deletes this pop-up at once when no modal event is
// running. From then on only the local is used. A negative index closes the list without a change.
void COptionMenuPopup::choose(int32_t i) {
    COptionMenu* menu = menu_;
    CFrame* frame = getFrame();
    if (frame)
        frame->endModal(); // deferred until this event returns
    if (i >= 0)
        menu->selectEntry(i);
}

CMouseEventResult COptionMenuPopup::onMouseDown(CPoint& where, const CButtonState& buttons) {
    const int32_t row = rowAt(where);
    if (row < 0) {
        // A click outside the list closes it without a change.
        choose(-1);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // A press on a row only highlights it and returns handled, so the frame tracks the pop-up; the
    // choice is made on release.
    hover_ = row;
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult COptionMenuPopup::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    const int32_t row = rowAt(where);
    if (row != hover_) {
        hover_ = row;
        invalid();
    }
    return kMouseEventHandled;
}

// A release outside any row leaves the list open.
CMouseEventResult COptionMenuPopup::onMouseUp(CPoint& where, const CButtonState& buttons) {
    const int32_t row = rowAt(where);
    if (row >= 0)
        choose(row);
    return kMouseEventHandled;
}

// hover_ may be -1. Up then goes to 0, and Down goes to 0 as well, clamped at n - 1. Return with
// no hovered row closes the list without a change. Any other key answers -1, meaning it was not
// used.
int COptionMenuPopup::onKeyDown(const VstKeyCode& key) {
    const int32_t n = menu_->getNbEntries();
    switch (key.virt) {
    case kVKeyUp:
        hover_ = hover_ <= 0 ? 0 : hover_ - 1;
        break;
    case kVKeyDown:
        hover_ = std::min(n - 1, hover_ + 1);
        break;
    case kVKeyReturn:
        choose(hover_);
        return 1;
    case kVKeyEscape:
        choose(-1);
        return 1;
    default:
        return -1;
    }
    invalid();
    return 1;
}

} // namespace dgui
