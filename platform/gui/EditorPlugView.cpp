/*
 * Implements the VST3 IPlugView over a PlugViewEditor, with zoom handling and the Linux host run
 * loop. Zoom comes from three sources in priority order. First is a percentage kept in the plug-in
 * state, written only for zooms the user chose; then the host's content scale; then the parent
 * window's screen scale at attach time. applyZoom resizes the editor and asks the host frame to
 * follow. attached opens the editor, starts an event watch and an idle timer on the run loop, and
 * hands the controller's idle ticks to the editor; removed and the destructor undo this through
 * unregisterFromRunLoop.
 */
#include "gui/EditorPlugView.h"

#include "gui/CView.h"
#include "gui/PlatformWindow.h"
#include "gui/VST3Editor.h"

#include <cmath>

namespace dgui {

using namespace vst3;

EditorPlugView::EditorPlugView(std::unique_ptr<PlugViewEditor> editor,
                               std::unique_ptr<EditControllerAccess> access)
    : access_(std::move(access)), editor_(std::move(editor)) {
    if (editor_) {
        // The kept zoom is set before size_ is read, so the first size the host asks for already
        // includes it.
        if (const double kept = keptZoom(); kept > 0 && editor_->canZoom())
            editor_->setZoom(kept);
        size_ = editor_->viewSize();
    }
}

double EditorPlugView::keptZoom() const {
    const int percent = access_ ? access_->editorZoomPercent() : 0;
    // A kept 150 becomes nearestZoomStep(1.5); 0 means no choice is kept.
    return percent > 0 ? nearestZoomStep(percent / 100.0) : 0;
}

CPoint EditorPlugView::logicalSize() const {
    const CPoint s = editor_->viewSize();
    const double z = editor_->getZoom();
    // The unzoomed size: 1200×800 at zoom 1.5 gives 800×533.
    return CPoint(std::lround(s.x / z), std::lround(s.y / z));
}

void EditorPlugView::applyZoom(double zoom, bool chosen) {
    if (!editor_ || !editor_->canZoom() || !(zoom > 0))
        return;
    // Only a user's choice is stored, even when it equals the current zoom; host or screen scales
    // are never kept, so they cannot override later choices.
    if (chosen && access_)
        access_->setEditorZoomPercent(static_cast<int>(std::lround(zoom * 100)));
    if (zoom == editor_->getZoom())
        return;
    editor_->setZoom(zoom);
    size_ = editor_->viewSize();
    // The host hears of the new size only while the editor is open and a frame was set.
    if (plugFrame_ && editor_->isOpen()) {
        ViewRect r{0, 0, static_cast<int32>(size_.x), static_cast<int32>(size_.y)};
        plugFrame_->resizeView(this, &r);
    }
}

tresult VST3_API EditorPlugView::setContentScaleFactor(ScaleFactor factor) {
    if (!(factor > 0))
        return kInvalidArgument;
    // Remembered even when the editor cannot zoom, so that attached knows the host supplied a
    // scale and skips the screen's scale.
    hostScale_ = factor;
    if (!editor_ || !editor_->canZoom())
        return kResultFalse;
    // The user's own choice stays; otherwise the editor follows the host's scale.
    if (keptZoom() == 0)
        applyZoom(nearestZoomStep(factor), false);
    return kResultTrue;
}

EditorPlugView::~EditorPlugView() {
    // The run-loop callbacks capture this and reach editor_, so they are stopped before the editor
    // is destroyed.
    unregisterFromRunLoop();
    editor_.reset();
    access_.reset();
}

tresult VST3_API EditorPlugView::queryInterface(const TUID iid, void** obj) {
    if (queryAs<IPlugView>(this, iid, obj) || queryAs<IPlugViewContentScaleSupport>(this, iid, obj))
        return kResultOk;
    if (uidEqual(iid, FUnknown::iid)) {
        *obj = static_cast<FUnknown*>(static_cast<IPlugView*>(this));
        addRef();
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult VST3_API EditorPlugView::isPlatformTypeSupported(FIDString type) {
    return dgui::isPlatformTypeSupported(type) ? kResultTrue : kResultFalse;
}

tresult VST3_API EditorPlugView::attached(void* parent, FIDString type) {
    // A second attach while open is refused.
    if (!editor_ || editor_->isOpen())
        return kResultFalse;
    if (!editor_->open(parent, type))
        return kResultFalse;
    // Without a kept zoom or the host's scale, the screen's scale of the parent window decides.
    if (editor_->canZoom() && keptZoom() == 0 && hostScale_ == 0) {
        if (PlatformWindow* w = editor_->getPlatformWindow(); w && w->scaleFactor() != 1.0)
            editor_->setZoom(nearestZoomStep(w->scaleFactor()));
    }
    // An editor whose size is known only once open asks the host for it.
    const CPoint opened = editor_->viewSize();
    if (opened != size_) {
        size_ = opened;
        if (plugFrame_) {
            ViewRect r{0, 0, static_cast<int32>(size_.x), static_cast<int32>(size_.y)};
            plugFrame_->resizeView(this, &r);
        }
    }
    if (plugFrame_) {
        // The host frame offers the run loop only on Linux; without it no watch or timer starts.
        runLoop_ = IPtr<linux_ui::IRunLoop>::query(plugFrame_);
        if (runLoop_) {
            if (PlatformWindow* w = editor_->getPlatformWindow(); w && w->eventFileDescriptor() >= 0)
                eventWatch_ =
                    RunLoopWatch::start(runLoop_, w->eventFileDescriptor(), [this] { onWindowEvents(); });
            timer_ =
                RunLoopTimer::start(runLoop_, static_cast<linux_ui::TimerInterval>(editor_->getIdleRate()),
                                    [this] { onTimer(); });
        }
    }
    // With a timer of its own running, the editor's tick is the controller's idle tick.
    PlatformWindow* window = editor_->getPlatformWindow();
    // The handover is recorded so that unregisterFromRunLoop sends the matching false exactly
    // once.
    if (access_ && (timer_ || (window && window->runsOwnTimer()))) {
        idleHandedOver_ = true;
        access_->editorTimerRunning(true);
    }
    // Show the first picture at once rather than on the first tick.
    if (PlatformWindow* w = editor_->getPlatformWindow())
        w->present();
    return kResultOk;
}

void EditorPlugView::unregisterFromRunLoop() {
    if (idleHandedOver_) {
        idleHandedOver_ = false;
        if (access_)
            access_->editorTimerRunning(false);
    }
    if (eventWatch_) {
        eventWatch_->stop();
        eventWatch_ = nullptr;
    }
    if (timer_) {
        timer_->stop();
        timer_ = nullptr;
    }
    runLoop_.reset(nullptr);
}

void EditorPlugView::onWindowEvents() {
    if (editor_ && editor_->getPlatformWindow())
        editor_->getPlatformWindow()->processEvents();
}

void EditorPlugView::onTimer() {
    // Pending window events are handled before the editor's tick, and a zoom request the tick
    // raised is applied in the same pass.
    if (editor_ && editor_->isOpen()) {
        if (PlatformWindow* w = editor_->getPlatformWindow())
            w->processEvents();
        editor_->onTimer();
        bool chosen = false;
        const double z = editor_->takeZoomRequest(chosen);
        // A new screen scale does not override the zoom the user chose.
        if (z > 0 && (chosen || keptZoom() == 0))
            applyZoom(z, chosen);
    }
}

tresult VST3_API EditorPlugView::removed() {
    unregisterFromRunLoop();
    if (editor_)
        editor_->close();
    return kResultOk;
}

tresult VST3_API EditorPlugView::onWheel(float distance) {
    CFrame* frame = editor_ ? editor_->getFrame() : nullptr;
    if (!frame)
        return kResultFalse;
    return frame->onWheel(frame->getLastMousePosition(), distance, 0) ? kResultTrue : kResultFalse;
}

tresult VST3_API EditorPlugView::onKeyDown(char16 key, int16 keyCode, int16 modifiers) {
    CFrame* frame = editor_ ? editor_->getFrame() : nullptr;
    if (!frame)
        return kResultFalse;
    VstKeyCode k;
    // Virtual key codes of the plug-in interface: 1 back, 2 tab, 4 return, 6 escape, 11..14 arrows.
    switch (keyCode) {
    case 1:
        k.virt = kVKeyBack;
        break;
    case 2:
        k.virt = kVKeyTab;
        break;
    case 4:
    // The interface's code 19 (enter) is treated like return.
    case 19:
        k.virt = kVKeyReturn;
        break;
    case 6:
        k.virt = kVKeyEscape;
        break;
    case 11:
        k.virt = kVKeyLeft;
        break;
    case 12:
        k.virt = kVKeyUp;
        break;
    case 13:
        k.virt = kVKeyRight;
        break;
    case 14:
        k.virt = kVKeyDown;
        break;
    // The interface's code 22 is delete.
    case 22:
        k.virt = kVKeyDelete;
        break;
    default:
        k.character = key;
    }
    // The interface's modifier bits: 1 Shift, 2 Alt, 4 Command, 8 Control.
    if (modifiers & 1)
        k.modifier |= kShift;
    if (modifiers & 2)
        k.modifier |= kAlt;
    // Command and Control both map to kControl.
    if (modifiers & (4 | 8))
        k.modifier |= kControl;
    // Only a result of 1 from the frame counts as handled.
    return frame->onKeyDown(k) == 1 ? kResultTrue : kResultFalse;
}

tresult VST3_API EditorPlugView::onKeyUp(char16, int16, int16) {
    // Key-up events are never handled.
    return kResultFalse;
}

tresult VST3_API EditorPlugView::getSize(ViewRect* size) {
    if (!size)
        return kInvalidArgument;
    *size = ViewRect{0, 0, static_cast<int32>(size_.x), static_cast<int32>(size_.y)};
    return kResultOk;
}

tresult VST3_API EditorPlugView::onSize(ViewRect* newSize) {
    if (!newSize)
        return kInvalidArgument;
    if (!editor_ || !editor_->canZoom())
        return (newSize->getWidth() == size_.x && newSize->getHeight() == size_.y) ? kResultOk : kResultFalse;
    // The host resized the window: the largest zoom step that fits (the size the host gets from
    // checkSizeConstraint, so normally exactly this one).
    const CPoint logical = logicalSize();
    const double z = fittingZoomStep(newSize->getWidth(), newSize->getHeight(), logical.x, logical.y);
    // Host resizes count as the user's choice and are kept.
    if (z != editor_->getZoom())
        applyZoom(z, true);
    return kResultOk;
}

tresult VST3_API EditorPlugView::onFocus(TBool) {
    return kResultOk;
}

tresult VST3_API EditorPlugView::setFrame(IPlugFrame* frame) {
    plugFrame_ = frame;
    return kResultOk;
}

tresult VST3_API EditorPlugView::canResize() {
    // Resizing is offered only when the editor can zoom, since sizes follow zoom steps.
    return editor_ && editor_->canZoom() ? kResultTrue : kResultFalse;
}

// The editor's aspect at the largest zoom step that fits into the rectangle.
tresult VST3_API EditorPlugView::checkSizeConstraint(ViewRect* rect) {
    if (!rect)
        return kInvalidArgument;
    if (!editor_ || !editor_->canZoom()) {
        // A non-zoomable editor keeps its own size whatever the host proposes.
        rect->right = rect->left + static_cast<int32>(size_.x);
        rect->bottom = rect->top + static_cast<int32>(size_.y);
        return kResultOk;
    }
    const CPoint logical = logicalSize();
    const double z = fittingZoomStep(rect->getWidth(), rect->getHeight(), logical.x, logical.y);
    // With logical 800×533 and a fitting step of 1.25, the rectangle becomes 1000×666.
    rect->right = rect->left + static_cast<int32>(std::lround(logical.x * z));
    rect->bottom = rect->top + static_cast<int32>(std::lround(logical.y * z));
    return kResultOk;
}

} // namespace dgui
