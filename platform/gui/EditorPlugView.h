// The editor as the host sees it: an IPlugView that opens the editor's frame in the host's parent
// window and drives it from the host's run loop (the window's events and the idle timer).
#pragma once

#include "gui/EditControllerAccess.h"
#include "gui/PlugViewEditor.h"

#include "vst3/IPlugView.h"
#include "vstbase/FObject.h"
#include "vstbase/RunLoop.h"

#include <memory>

namespace dgui {

// The view's zoom comes, in this order, from the zoom the plug-in keeps (the user's last choice),
// the host's content scale factor, or the window's screen scale (Windows DPI). It snaps to the
// editor's zoom steps: a host's resizing gets the largest step that fits, at the fixed aspect.
class EditorPlugView : public vst3::FObject, public vst3::IPlugView, public vst3::IPlugViewContentScaleSupport {
  public:
    // Owns the editor and, when given, the controller access it uses (destroyed after the editor).
    EditorPlugView(std::unique_ptr<PlugViewEditor> editor,
                   std::unique_ptr<EditControllerAccess> access = nullptr);
    ~EditorPlugView() override;

    PlugViewEditor* editor() const { return editor_.get(); }

    // FUnknown
    vst3::tresult VST3_API queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 VST3_API addRef() override { return addReference(); }
    vst3::uint32 VST3_API release() override { return releaseReference(); }
    // IPlugView [controller thread]
    vst3::tresult VST3_API isPlatformTypeSupported(vst3::FIDString type) override;
    vst3::tresult VST3_API attached(void* parent, vst3::FIDString type) override;
    vst3::tresult VST3_API removed() override;
    vst3::tresult VST3_API onWheel(float distance) override;
    vst3::tresult VST3_API onKeyDown(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override;
    vst3::tresult VST3_API onKeyUp(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override;
    vst3::tresult VST3_API getSize(vst3::ViewRect* size) override;
    vst3::tresult VST3_API onSize(vst3::ViewRect* newSize) override;
    vst3::tresult VST3_API onFocus(vst3::TBool state) override;
    vst3::tresult VST3_API setFrame(vst3::IPlugFrame* frame) override;
    vst3::tresult VST3_API canResize() override;
    vst3::tresult VST3_API checkSizeConstraint(vst3::ViewRect* rect) override;
    // IPlugViewContentScaleSupport [controller thread]
    vst3::tresult VST3_API setContentScaleFactor(ScaleFactor factor) override;

  private:
    void unregisterFromRunLoop();
    // [controller thread] The run loop's calls: the window has events; the editor's tick.
    void onWindowEvents();
    void onTimer();
    // The zoom the plug-in keeps, as a step; 0 when it keeps none.
    double keptZoom() const;
    // Sets the editor's zoom and tells the host the new size; a zoom the user chose is kept.
    void applyZoom(double zoom, bool chosen);
    // The editor's size in its own units.
    CPoint logicalSize() const;

    std::unique_ptr<EditControllerAccess> access_;
    std::unique_ptr<PlugViewEditor> editor_;
    vst3::IPlugFrame* plugFrame_ = nullptr;
    vst3::IPtr<vst3::linux_ui::IRunLoop> runLoop_;
    vst3::RunLoopWatch* eventWatch_ = nullptr; // owned registrations with the host's run loop
    vst3::RunLoopTimer* timer_ = nullptr;
    CPoint size_;
    bool idleHandedOver_ = false; // the editor's timer drives the controller's idle tick
    double hostScale_ = 0;        // the host's content scale factor; 0 until it gives one
};

} // namespace dgui
