/*
 * Implements the view tree: plain views, containers that own their children and shift coordinates
 * for them, and the root frame. Views mark themselves dirty or call invalid(), which adds their
 * frame rectangle to the frame's dirty region. render then draws the tree and any modal view once
 * per dirty rectangle, clipped to it. The frame hit-tests input with getViewAt and offers it from
 * the deepest view outward. It remembers the view that accepted a mouse-down, and its offset, so
 * moves and the release reach that same view. A modal view takes all input, and modalEvent
 * postpones its deletion until its handler returns. onViewRemoved clears every pointer into a
 * subtree that leaves the tree.
 */
#include "gui/CView.h"

#include "gui/IController.h"

#include <algorithm>
#include <cmath>

namespace dgui {

CView::CView(const CRect& size) : size_(size) {}

// Copies geometry, background and flags, but not the parent or the controller, so a copy starts
// detached and dirty and never deletes the original's controller.
CView::CView(const CView& other)
    : CBaseObject(), size_(other.size_), background_(other.background_), backOffset_(other.backOffset_),
      mouseEnabled_(other.mouseEnabled_), visible_(other.visible_), transparent_(other.transparent_) {}

CView::~CView() {
    delete controller_;
}

// Climbs to the root; when that root is not a CFrame, as for a detached view, the answer is
// nullptr.
CFrame* CView::getFrame() const {
    const CView* v = this;
    while (v->parent_)
        v = v->parent_;
    return const_cast<CFrame*>(dynamic_cast<const CFrame*>(v));
}

VSTGUIEditorInterface* CView::getEditor() const {
    CFrame* f = getFrame();
    return f ? f->getEditor() : nullptr;
}

// Adds the origin of each ancestor container except the root, because the frame's origin is the
// window's corner. For a container at (10, 20) directly in the frame, the point (5, 5) becomes
// (15, 25).
CPoint CView::localToFrame(const CPoint& p) const {
    CPoint out = p;
    for (const CViewContainer* c = parent_; c && c->parent_; c = c->parent_) {
        out.offset(c->getViewSize().left, c->getViewSize().top);
    }
    return out;
}

// The dirty mark is set even when the view is not attached to a frame.
void CView::invalid() {
    setDirty();
    if (CFrame* f = getFrame()) {
        if (f == this)
            f->invalid();
        else
            f->invalidRect(frameRect());
    }
}

CRect CView::frameRect() const {
    const CPoint o = localToFrame(size_.getTopLeft());
    return CRect(o.x, o.y, o.x + size_.getWidth(), o.y + size_.getHeight());
}

// Takes ownership: a different controller replaces and deletes the old one, while attaching the
// same pointer again keeps it.
void CView::attachController(IController* c) {
    if (controller_ != c)
        delete controller_;
    controller_ = c;
}

// ---------------------------------------------------------------------------------------------

CViewContainer::CViewContainer(const CRect& size) : CView(size) {}

CViewContainer::~CViewContainer() {
    removeAll();
}

void CViewContainer::addView(CView* child) {
    if (!child)
        return;
    child->parent_ = this;
    children_.push_back(child);
    invalid();
}

// The frame hears of the removal before the child leaves, so it can drop its focus, tracking or
// modal links into that subtree. With destroy false, ownership passes back to the caller.
bool CViewContainer::removeView(CView* child, bool destroy) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end())
        return false;
    if (CFrame* f = getFrame())
        f->onViewRemoved(child);
    children_.erase(it);
    child->parent_ = nullptr;
    if (destroy)
        delete child;
    return true;
}

// children_ is swapped out first, so the container already has no children while each one is
// notified and deleted.
void CViewContainer::removeAll() {
    CFrame* f = getFrame();
    std::vector<CView*> old;
    old.swap(children_);
    for (CView* v : old) {
        if (f)
            f->onViewRemoved(v);
        v->parent_ = nullptr;
        delete v;
    }
}

// The context offset already sits at the container's origin, so the background is drawn at (0, 0).
// A colour with alpha 0, or a transparent container, skips the fill, but the bitmap is drawn
// either way.
void CViewContainer::drawBackground(CDrawContext* context) {
    const CRect local(0, 0, getWidth(), getHeight());
    if (!transparent_ && backColor_.alpha) {
        context->setFillColor(backColor_);
        context->drawRect(local, kDrawFilled);
    }
    if (background_)
        context->drawBitmap(*background_, local, backOffset_);
}

// With a context offset of (0, 0) and a container at (10, 10, 110, 60), the clip becomes that
// rectangle bounded by the incoming clip, and the offset becomes (10, 10). A child at (5, 5, 25,
// 25) then covers (15, 15, 35, 35). Leaf children are clipped to their own rectangle; child
// containers set their own clip. Offset and clip are restored at the end.
void CViewContainer::draw(CDrawContext* context) {
    const CPoint savedOffset = context->getOffset();
    const CRect savedClip = context->getClipRect();
    // Children are drawn in this container's coordinates, clipped to it.
    CRect clip = size_;
    clip.offset(savedOffset.x, savedOffset.y);
    context->setClipRect(clip.bound(savedClip));
    context->setOffset(CPoint(savedOffset.x + size_.left, savedOffset.y + size_.top));
    if (!context->getClipRect().isEmpty()) {
        drawBackground(context);
        const CPoint inner = context->getOffset();
        for (CView* v : children_) {
            if (!v->isVisible())
                continue;
            CRect vc = v->getViewSize();
            vc.offset(inner.x, inner.y);
            const CRect parentClip = context->getClipRect();
            vc.bound(parentClip);
            if (vc.isEmpty())
                continue;
            if (dynamic_cast<CViewContainer*>(v)) {
                v->draw(context);
            } else {
                context->setClipRect(vc);
                v->draw(context);
                context->setClipRect(parentClip);
            }
        }
    }
    context->setOffset(savedOffset);
    context->setClipRect(savedClip);
    setDirty(false);
}

// Later children are drawn on top, so the search runs from the last child. With deep set, a
// container under the point with nothing hit inside it is passed over, so a sibling beneath can
// still match.
CView* CViewContainer::getViewAt(const CPoint& where, bool deep) const {
    CPoint local(where.x - size_.left, where.y - size_.top);
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        CView* v = *it;
        if (!v->isVisible() || !v->getViewSize().pointInside(local))
            continue;
        if (deep) {
            if (auto* c = dynamic_cast<CViewContainer*>(v)) {
                if (CView* inner = c->getViewAt(local, true))
                    return inner;
                continue;
            }
        }
        return v;
    }
    return nullptr;
}

// A child answering kMouseEventHandled is recorded so that moves and the release go to it. The
// first answer other than not-handled or not-implemented ends the search.
CMouseEventResult CViewContainer::onMouseDown(CPoint& where, const CButtonState& buttons) {
    CPoint local(where.x - size_.left, where.y - size_.top);
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        CView* v = *it;
        if (!v->isVisible() || !v->getMouseEnabled() || !v->getViewSize().pointInside(local))
            continue;
        CPoint p = local;
        CMouseEventResult r = v->onMouseDown(p, buttons);
        if (r == kMouseEventHandled)
            mouseDownView_ = v;
        if (r != kMouseEventNotHandled && r != kMouseEventNotImplemented)
            return r;
    }
    return kMouseEventNotHandled;
}

CMouseEventResult CViewContainer::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!mouseDownView_)
        return kMouseEventNotHandled;
    CPoint p(where.x - size_.left, where.y - size_.top);
    CMouseEventResult r = mouseDownView_->onMouseMoved(p, buttons);
    if (r == kMouseMoveEventHandledButDontNeedMoreEvents)
        mouseDownView_ = nullptr;
    return r;
}

CMouseEventResult CViewContainer::onMouseUp(CPoint& where, const CButtonState& buttons) {
    if (!mouseDownView_)
        return kMouseEventNotHandled;
    CPoint p(where.x - size_.left, where.y - size_.top);
    CView* v = mouseDownView_;
    mouseDownView_ = nullptr;
    return v->onMouseUp(p, buttons);
}

bool CViewContainer::onWheel(const CPoint& where, float distance, const CButtonState& buttons) {
    CPoint local(where.x - size_.left, where.y - size_.top);
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        CView* v = *it;
        if (v->isVisible() && v->getMouseEnabled() && v->getViewSize().pointInside(local) &&
            v->onWheel(local, distance, buttons))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------

CFrame::CFrame(const CRect& size, VSTGUIEditorInterface* editor) : CViewContainer(size), editor_(editor) {}

// The modal view is deleted and the frame's pointers cleared before the children go, so
// onViewRemoved calls made during removeAll find nothing to end.
CFrame::~CFrame() {
    delete modal_;
    modal_ = nullptr;
    focus_ = nullptr;
    trackingView_ = nullptr;
    removeAll();
}

void CFrame::invalid() {
    invalidRect(CRect(0, 0, getWidth(), getHeight()));
}

// Rounds outwards to whole pixels: (2.3, 4.7, 10.1, 12) becomes (2, 4, 11, 12). Touching
// rectangles merge too, because the comparisons use <=. After each merge the scan restarts, since
// the grown rectangle may now reach others. The platform is told only when the region goes from
// empty to non-empty, so a batch of invalidations costs one request until render clears it.
void CFrame::invalidRect(const CRect& rect) {
    setDirty();
    // Whole pixels inside the frame.
    CRect r(std::floor(rect.left), std::floor(rect.top), std::ceil(rect.right), std::ceil(rect.bottom));
    r.bound(CRect(0, 0, getWidth(), getHeight()));
    if (r.isEmpty())
        return;
    const bool was = !dirtyRegion_.empty();
    // Rectangles that touch or overlap merge, until none does; past a handful the region is
    // their bounding box (drawing a little more beats tracking many small pieces).
    constexpr size_t kMaxRects = 16;
    for (bool merged = true; merged;) {
        merged = false;
        for (auto it = dirtyRegion_.begin(); it != dirtyRegion_.end(); ++it) {
            if (it->left <= r.right && r.left <= it->right && it->top <= r.bottom && r.top <= it->bottom) {
                r.unite(*it);
                dirtyRegion_.erase(it);
                merged = true;
                break;
            }
        }
    }
    dirtyRegion_.push_back(r);
    if (dirtyRegion_.size() > kMaxRects) {
        CRect all = dirtyRegion_.front();
        for (const CRect& d : dirtyRegion_)
            all.unite(d);
        dirtyRegion_.assign(1, all);
    }
    if (!was && platform_)
        platform_->frameInvalidated();
}

// Views start out dirty, so the first call after building the tree adds every visible view. A view
// with a hidden ancestor below the frame has its mark cleared but adds nothing.
void CFrame::invalidDirtyViews() {
    forEachDescendant([this](CView* v) {
        if (!v->isDirty())
            return;
        v->setDirty(false);
        for (const CView* p = v; p && p != this; p = p->getParentView())
            if (!p->isVisible())
                return;
        invalidRect(v->frameRect());
    });
}

// !(zoom > 0) rejects zero, negative values and NaN.
void CFrame::setZoom(double zoom) {
    if (!(zoom > 0) || zoom == zoom_)
        return;
    zoom_ = zoom;
    invalid();
}

// 300 units at zoom 1.5 give 450 px; 301 units at 1.25 give 376.25, which rounds to 376.
int CFrame::pixelWidth() const {
    return static_cast<int>(std::lround(getWidth() * zoom_));
}

int CFrame::pixelHeight() const {
    return static_cast<int>(std::lround(getHeight() * zoom_));
}

// A framebuffer of the wrong size is resized, and the dirty region then becomes the whole frame.
// size_ moves to (0, 0) for the draw, because CViewContainer::draw offsets by it, and is restored
// afterwards. Each rectangle is drawn from a fresh offset, with the modal view painted over the
// part it overlaps.
const std::vector<CRect>& CFrame::render(FrameBuffer& fb) {
    const int w = pixelWidth(), h = pixelHeight();
    if (fb.width() != w || fb.height() != h) {
        fb.resize(w, h);
        dirtyRegion_.assign(1, CRect(0, 0, getWidth(), getHeight()));
    }
    drawnRegion_.clear();
    drawnPixels_ = 0;
    CDrawContext ctx(fb, zoom_);
    // The frame is the root: its own origin is the window's top-left corner.
    const CRect saved = size_;
    size_.moveTo(0, 0);
    for (const CRect& r : dirtyRegion_) {
        ctx.setOffset(CPoint());
        ctx.setClipRect(r);
        const CRect device = ctx.getDeviceClipRect();
        if (device.isEmpty())
            continue;
        drawnRegion_.push_back(device);
        drawnPixels_ += static_cast<size_t>(device.getWidth() * device.getHeight());
        CViewContainer::draw(&ctx);
        if (modal_ && modal_->isVisible()) {
            CRect m = modal_->getViewSize();
            m.bound(r);
            if (!m.isEmpty()) {
                ctx.setClipRect(m);
                modal_->draw(&ctx);
            }
        }
    }
    dirtyRegion_.clear();
    size_ = saved;
    setDirty(false);
    return drawnRegion_;
}

// The editor may refuse the new size; the top-left corner stays put.
bool CFrame::setSize(CCoord width, CCoord height) {
    CRect ns(size_.left, size_.top, size_.left + width, size_.top + height);
    if (editor_ && !editor_->beforeSizeChange(ns, size_))
        return false;
    size_ = ns;
    invalid();
    return true;
}

// With a modal view up, it gets the click; if it accepts and stays open, it tracks the gesture
// with a zero offset, since its coordinates are frame coordinates. Otherwise each view from the
// deepest one outward gets the point in its parent's coordinates. viewRemoved_ is reset here so
// that a handler which removes views keeps the clicked view from taking focus. A right-click no
// view took goes to the editor's background menu.
CMouseEventResult CFrame::onMouseDown(CPoint& where, const CButtonState& buttons) {
    lastMouse_ = where;
    trackingView_ = nullptr;
    if (modal_) {
        CPoint p = where;
        CMouseEventResult r = modalEvent([&] { return modal_->onMouseDown(p, buttons); });
        if (r == kMouseEventHandled && modal_) {
            trackingView_ = modal_;
            trackingOffset_ = CPoint();
        }
        return r;
    }
    if (focus_) {
        // A click anywhere else ends keyboard entry.
        CView* hit = getViewAt(CPoint(where.x - size_.left, where.y - size_.top));
        if (hit != focus_)
            setFocusView(nullptr);
    }
    const CPoint rootPoint(where.x, where.y);
    viewRemoved_ = false;
    for (CView* v = getViewAt(rootPoint); v && v != this; v = v->getParentView()) {
        if (!v->getMouseEnabled())
            continue;
        const CPoint origin = v->localToFrame(CPoint(0, 0));
        CPoint p(where.x - origin.x, where.y - origin.y);
        CMouseEventResult r = v->onMouseDown(p, buttons);
        if (r == kMouseEventNotHandled || r == kMouseEventNotImplemented)
            continue;
        if (r == kMouseEventHandled) {
            trackingView_ = v;
            trackingOffset_ = origin;
        }
        // A clicked control answers the arrow keys from now on (unless the click opened a pop-up,
        // which takes the keys while it is open, or removed the view).
        if (!modal_ && !viewRemoved_ && focus_ != v && v->wantsFocus())
            setFocusView(v);
        return r;
    }
    if ((buttons & kRButton) && editor_ && editor_->onBackgroundMenu(where))
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    return kMouseEventNotHandled;
}

CMouseEventResult CFrame::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    lastMouse_ = where;
    if (!trackingView_)
        return kMouseEventNotHandled;
    CPoint p(where.x - trackingOffset_.x, where.y - trackingOffset_.y);
    CView* v = trackingView_;
    CMouseEventResult r =
        v == modal_ ? modalEvent([&] { return v->onMouseMoved(p, buttons); }) : v->onMouseMoved(p, buttons);
    // Tracking ends only if the handler did not already hand it to another view.
    if (r == kMouseMoveEventHandledButDontNeedMoreEvents && trackingView_ == v)
        trackingView_ = nullptr;
    return r;
}

CMouseEventResult CFrame::onMouseUp(CPoint& where, const CButtonState& buttons) {
    lastMouse_ = where;
    if (!trackingView_)
        return kMouseEventNotHandled;
    CView* v = trackingView_;
    // Tracking is cleared before the handler runs, so the gesture is over whatever the handler
    // does.
    trackingView_ = nullptr;
    CPoint p(where.x - trackingOffset_.x, where.y - trackingOffset_.y);
    if (v == modal_)
        return modalEvent([&] { return v->onMouseUp(p, buttons); });
    return v->onMouseUp(p, buttons);
}

bool CFrame::onWheel(const CPoint& where, float distance, const CButtonState& buttons) {
    if (modal_)
        return modalEvent([&] { return modal_->onWheel(where, distance, buttons); });
    for (CView* v = getViewAt(where); v && v != this; v = v->getParentView()) {
        if (!v->getMouseEnabled())
            continue;
        const CPoint origin = v->localToFrame(CPoint(0, 0));
        if (v->onWheel(CPoint(where.x - origin.x, where.y - origin.y), distance, buttons))
            return true;
    }
    return false;
}

bool CFrame::onDropFile(const CPoint& where, const std::string& path) {
    if (modal_)
        return false;
    for (CView* v = getViewAt(where); v && v != this; v = v->getParentView()) {
        const CPoint origin = v->localToFrame(CPoint(0, 0));
        if (v->onDropFile(CPoint(where.x - origin.x, where.y - origin.y), path))
            return true;
    }
    return false;
}

// Keys go to the modal view, then to the focus view, then outwards from the view under the last
// pointer position. That walk stops on reaching the focus view, which has already declined the
// key.
int CFrame::onKeyDown(const VstKeyCode& key) {
    if (modal_)
        return modalEvent([&] { return modal_->onKeyDown(key); });
    if (focus_ && focus_->onKeyDown(key) == 1)
        return 1;
    // Keys the focused view does not use go to the view under the pointer and its parents.
    for (CView* v = getViewAt(lastMouse_); v && v != this && v != focus_; v = v->getParentView())
        if (v->getMouseEnabled() && v->onKeyDown(key) == 1)
            return 1;
    return -1;
}

// The old view loses focus before the new one takes it, and focus_ already names the new view
// during both calls.
void CFrame::setFocusView(CView* v) {
    if (focus_ == v)
        return;
    CView* old = focus_;
    focus_ = v;
    if (old)
        old->looseFocus();
    if (v)
        v->takeFocus();
}

// Any earlier modal view is deleted first. The frame becomes the parent, so getFrame works from
// the modal view, but it stays out of children_ and so out of the tree's drawing and hit-testing.
void CFrame::setModalView(CView* v) {
    endModal();
    modal_ = v;
    if (v)
        v->parent_ = this;
    invalid();
}

// While the modal view's handler is on the stack, deletion is only flagged; modalEvent finishes it
// after the handler returns.
void CFrame::endModal() {
    if (!modal_)
        return;
    if (inModalEvent_) {
        closeModal_ = true; // the modal view is still on the call stack; delete it afterwards
        return;
    }
    CView* m = modal_;
    modal_ = nullptr;
    if (trackingView_ == m)
        trackingView_ = nullptr;
    delete m;
    invalid();
}

// inside() is true for v itself and for any view below it. Tracking and focus inside the removed
// subtree are cleared, and a modal view whose owner lies in it is ended.
void CFrame::onViewRemoved(CView* v) {
    viewRemoved_ = true;
    auto inside = [v](CView* x) {
        for (; x; x = x->getParentView())
            if (x == v)
                return true;
        return false;
    };
    if (inside(trackingView_))
        trackingView_ = nullptr;
    if (inside(focus_))
        focus_ = nullptr;
    if (modal_ && inside(modal_->getOwnerView()))
        endModal();
}

} // namespace dgui
