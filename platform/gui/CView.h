// View tree: CView, CViewContainer and the root CFrame. A view's rectangle is in its parent's
// coordinates; containers translate drawing and mouse points for their children.
// Thread contract: [controller thread] for every class and member here.
#pragma once

#include "gui/CBitmap.h"
#include "gui/CDrawContext.h"
#include "gui/Geometry.h"

#include <memory>
#include <string>
#include <vector>

namespace dgui {

class CFrame;
class CViewContainer;
class IController;
class VSTGUIEditorInterface;

using CMessageResult = int;
constexpr CMessageResult kMessageUnknown = 0, kMessageNotified = 1;

// Root of objects that receive named notifications (timer ticks and the like).
class CBaseObject {
  public:
    virtual ~CBaseObject() = default;
    virtual CMessageResult notify(CBaseObject* sender, const char* message) { return kMessageUnknown; }
};

enum CButton {
    kLButton = 1 << 1,
    kMButton = 1 << 2,
    kRButton = 1 << 3,
    kShift = 1 << 4,
    kControl = 1 << 5,
    kAlt = 1 << 6,
    kDoubleClick = 1 << 10,
};
using CButtonState = int;

enum CMouseEventResult {
    kMouseEventNotImplemented = 0,
    kMouseEventHandled,
    kMouseEventNotHandled,
    kMouseDownEventHandledButDontNeedMovedOrUpEvents,
    kMouseMoveEventHandledButDontNeedMoreEvents,
};

// Keys beyond printable characters.
enum VirtualKey {
    kVKeyNone = 0,
    kVKeyBack,
    kVKeyReturn,
    kVKeyEscape,
    kVKeyLeft,
    kVKeyRight,
    kVKeyUp,
    kVKeyDown,
    kVKeyDelete,
    kVKeyHome,
    kVKeyEnd,
    kVKeyTab
};
struct VstKeyCode {
    char32_t character = 0; // printable character, or 0
    VirtualKey virt = kVKeyNone;
    int modifier = 0; // kShift, kControl, kAlt as in CButtonState
};

class CView : public CBaseObject {
  public:
    explicit CView(const CRect& size);
    ~CView() override;

    virtual void draw(CDrawContext* context) {}
    virtual CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) {
        return kMouseEventNotImplemented;
    }
    virtual CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) {
        return kMouseEventNotImplemented;
    }
    virtual CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) {
        return kMouseEventNotImplemented;
    }
    virtual bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) { return false; }
    // A file dropped on the view (its path, UTF-8), `where` as for the mouse; true if taken.
    virtual bool onDropFile(const CPoint& where, const std::string& path) { return false; }
    // Answers 1 when the key was used, -1 otherwise.
    virtual int onKeyDown(const VstKeyCode& key) { return -1; }
    virtual void looseFocus() {}
    virtual void takeFocus() {}
    // True for views that take the keyboard focus when clicked (controls that answer arrow keys).
    virtual bool wantsFocus() const { return false; }
    virtual CView* newCopy() const { return nullptr; }
    // The view a transient view (a pop-up list) serves; it closes when that view goes away.
    virtual CView* getOwnerView() const { return nullptr; }

    const CRect& getViewSize() const { return size_; }
    virtual void setViewSize(const CRect& r) {
        size_ = r;
        setDirty();
    }
    CCoord getWidth() const { return size_.getWidth(); }
    CCoord getHeight() const { return size_.getHeight(); }

    void setMouseEnabled(bool b) { mouseEnabled_ = b; }
    bool getMouseEnabled() const { return mouseEnabled_; }
    void setVisible(bool b) { visible_ = b; }
    bool isVisible() const { return visible_; }
    void setTransparency(bool b) { transparent_ = b; }
    bool getTransparency() const { return transparent_; }
    void setDirty(bool b = true) { dirty_ = b; }
    bool isDirty() const { return dirty_; }
    // Marks the view's rectangle for redrawing.
    void invalid();
    // The view's rectangle in frame (window) coordinates.
    CRect frameRect() const;
    void setBackground(SharedBitmap bmp) { background_ = std::move(bmp); }
    CBitmap* getBackground() const { return background_.get(); }
    const SharedBitmap& getBackgroundRef() const { return background_; }
    void setBackOffset(const CPoint& p) { backOffset_ = p; }
    const CPoint& getBackOffset() const { return backOffset_; }

    CViewContainer* getParentView() const { return parent_; }
    CFrame* getFrame() const;
    // Point in this view's parent coordinates to frame (window) coordinates.
    CPoint localToFrame(const CPoint& p) const;
    // The frame's editor, if any.
    VSTGUIEditorInterface* getEditor() const;

    // A controller owned by the view (sub-controllers of the layout engine).
    void attachController(IController* c);
    IController* getAttachedController() const { return controller_; }

  protected:
    CView(const CView& other);
    friend class CViewContainer;
    friend class CFrame;

    CRect size_;
    CViewContainer* parent_ = nullptr;
    SharedBitmap background_;
    CPoint backOffset_;
    bool mouseEnabled_ = true, visible_ = true, transparent_ = false, dirty_ = true;
    IController* controller_ = nullptr;
};

class CViewContainer : public CView {
  public:
    explicit CViewContainer(const CRect& size);
    ~CViewContainer() override;

    void addView(CView* child); // takes ownership
    bool removeView(CView* child, bool destroy = true);
    void removeAll();
    size_t getNbViews() const { return children_.size(); }
    CView* getView(size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
    const std::vector<CView*>& children() const { return children_; }

    void setBackgroundColor(const CColor& c) { backColor_ = c; }
    const CColor& getBackgroundColor() const { return backColor_; }

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;

    // The deepest visible, mouse-enabled view under `where` (in this container's parent coordinates).
    CView* getViewAt(const CPoint& where, bool deep = true) const;
    // Calls f on every descendant, depth first in child order.
    template <class F> void forEachDescendant(F&& f) const {
        for (CView* v : children_) {
            f(v);
            if (auto* c = dynamic_cast<CViewContainer*>(v))
                c->forEachDescendant(f);
        }
    }

  protected:
    void drawBackground(CDrawContext* context);

    std::vector<CView*> children_;
    CColor backColor_ = kTransparentCColor;
    CView* mouseDownView_ = nullptr;
};

// Interface the frame uses to reach its editor (knob gesture, size requests).
class VSTGUIEditorInterface {
  public:
    virtual ~VSTGUIEditorInterface() = default;
    virtual int getKnobMode() const { return 2; }
    virtual bool beforeSizeChange(const CRect& newSize, const CRect& oldSize) { return true; }
    // A right-click no view took, at `where` (frame coordinates); true when a menu opened.
    virtual bool onBackgroundMenu(const CPoint& where) { return false; }
};

// What the frame needs from the window system it lives in.
class IPlatformFrameCallback {
  public:
    virtual ~IPlatformFrameCallback() = default;
    virtual void frameInvalidated() = 0;
};

// Knob gesture modes reported by VSTGUIEditorInterface::getKnobMode.
enum { kCircularMode = 0, kRelativCircularMode = 1, kLinearMode = 2 };

// Root of the view tree. Routes mouse and keyboard input, tracks the view that owns the current
// mouse gesture, the keyboard focus and a modal overlay (pop-up lists), and renders into a framebuffer.
class CFrame : public CViewContainer {
  public:
    CFrame(const CRect& size, VSTGUIEditorInterface* editor);
    ~CFrame() override;

    VSTGUIEditorInterface* getEditor() const { return editor_; }
    void setPlatformCallback(IPlatformFrameCallback* cb) { platform_ = cb; }

    // Whole-frame invalidation: the next render redraws everything.
    void invalid();
    // Adds a rectangle (frame coordinates) to the region the next render redraws.
    void invalidRect(const CRect& r);
    // Adds every visible view marked dirty (a value or text set without invalid()) to the region
    // and clears the marks.
    void invalidDirtyViews();
    bool needsRedraw() const { return !dirtyRegion_.empty(); }
    // The rectangles the next render will draw (frame coordinates, disjoint or overlapping).
    const std::vector<CRect>& dirtyRegion() const { return dirtyRegion_; }
    // Zoom: framebuffer (screen) pixels per unit of the frame's coordinates. The view tree, its
    // input and its dirty region stay in frame coordinates; the picture is drawn at the zoom.
    void setZoom(double zoom);
    double getZoom() const { return zoom_; }
    // The picture's size in pixels at the current zoom.
    int pixelWidth() const;
    int pixelHeight() const;
    // Draws into `fb`: the whole frame when fb is not the picture's size (it is resized),
    // otherwise only the dirty region; then clears the redraw request. Answers the rectangles
    // drawn (in framebuffer pixels), valid until the next render.
    const std::vector<CRect>& render(FrameBuffer& fb);
    // Framebuffer pixels drawn by the last render (the area of the rectangles it answered).
    size_t lastDrawnPixels() const { return drawnPixels_; }
    const std::vector<CRect>& lastDrawnRegion() const { return drawnRegion_; }

    bool setSize(CCoord width, CCoord height);

    // Input in frame coordinates.
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;
    int onKeyDown(const VstKeyCode& key) override;
    // A file dropped at `where`: offered to the views under it, innermost first (none while a
    // modal view is up).
    bool onDropFile(const CPoint& where, const std::string& path) override;
    // The pointer position of the last mouse event (hosts deliver wheel turns without one).
    const CPoint& getLastMousePosition() const { return lastMouse_; }

    void setFocusView(CView* v);
    CView* getFocusView() const { return focus_; }
    // Shows `v` above everything and sends it all input until endModal. Owned by the frame.
    void setModalView(CView* v);
    CView* getModalView() const { return modal_; }
    void endModal();
    // Called by views before they are destroyed so the frame forgets them.
    void onViewRemoved(CView* v);

  private:
    template <class F> auto modalEvent(F&& f) {
        inModalEvent_ = true;
        auto r = f();
        inModalEvent_ = false;
        if (closeModal_) {
            closeModal_ = false;
            endModal();
        }
        return r;
    }

    VSTGUIEditorInterface* editor_;
    IPlatformFrameCallback* platform_ = nullptr;
    std::vector<CRect> dirtyRegion_;   // frame coordinates, whole pixels
    std::vector<CRect> drawnRegion_;   // what the last render drew, in framebuffer pixels
    double zoom_ = 1;
    size_t drawnPixels_ = 0;
    CView* focus_ = nullptr;
    CView* modal_ = nullptr;
    bool inModalEvent_ = false;     // the modal view is handling an event
    bool closeModal_ = false;       // endModal was asked for during that event
    CView* trackingView_ = nullptr; // the view that accepted the current mouse-down
    CPoint trackingOffset_;         // frame-to-parent offset of trackingView_
    CPoint lastMouse_;              // where the pointer was last seen, in frame coordinates
    bool viewRemoved_ = false;      // a view left the tree since the current mouse-down began
};

} // namespace dgui
