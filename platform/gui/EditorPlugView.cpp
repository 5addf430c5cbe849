#include "gui/EditorPlugView.h"

#include "gui/CView.h"
#include "gui/PlatformWindow.h"

namespace dgui {

using namespace vst3;

EditorPlugView::EditorPlugView(std::unique_ptr<PlugViewEditor> editor,
                               std::unique_ptr<EditControllerAccess> access)
    : access_(std::move(access)), editor_(std::move(editor)) {
    if (editor_)
        size_ = editor_->viewSize();
}

EditorPlugView::~EditorPlugView() {
    unregisterFromRunLoop();
    editor_.reset();
    access_.reset();
}

tresult VST3_API EditorPlugView::queryInterface(const TUID iid, void** obj) {
    if (queryAs<IPlugView>(this, iid, obj) || queryAs<FUnknown>(this, iid, obj))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

tresult VST3_API EditorPlugView::isPlatformTypeSupported(FIDString type) {
    return dgui::isPlatformTypeSupported(type) ? kResultTrue : kResultFalse;
}

tresult VST3_API EditorPlugView::attached(void* parent, FIDString type) {
    if (!editor_ || editor_->isOpen())
        return kResultFalse;
    if (!editor_->open(parent, type))
        return kResultFalse;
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
    if (editor_ && editor_->isOpen()) {
        if (PlatformWindow* w = editor_->getPlatformWindow())
            w->processEvents();
        editor_->onTimer();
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
    if (modifiers & (4 | 8))
        k.modifier |= kControl;
    return frame->onKeyDown(k) == 1 ? kResultTrue : kResultFalse;
}

tresult VST3_API EditorPlugView::onKeyUp(char16, int16, int16) {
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
    // One fixed size: other sizes are refused.
    return (newSize->getWidth() == size_.x && newSize->getHeight() == size_.y) ? kResultOk : kResultFalse;
}

tresult VST3_API EditorPlugView::onFocus(TBool) {
    return kResultOk;
}

tresult VST3_API EditorPlugView::setFrame(IPlugFrame* frame) {
    plugFrame_ = frame;
    return kResultOk;
}

tresult VST3_API EditorPlugView::canResize() {
    return kResultFalse;
}

tresult VST3_API EditorPlugView::checkSizeConstraint(ViewRect* rect) {
    if (!rect)
        return kInvalidArgument;
    rect->right = rect->left + static_cast<int32>(size_.x);
    rect->bottom = rect->top + static_cast<int32>(size_.y);
    return kResultOk;
}

} // namespace dgui
