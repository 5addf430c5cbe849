// The editor for an effect that draws its own views: an empty frame the effect fills while it is
// opened (code 6), the parameter connector its views use, and the close notice (code 7).
// Thread contract: [controller thread] for every member.
#pragma once

#include "gui/CView.h"
#include "gui/EditControllerAccess.h"
#include "gui/PlatformWindow.h"
#include "gui/PlugViewEditor.h"

#include <memory>

namespace doziza_effect {
class CPlugIn;
}

namespace Doziza {

// What an effect-drawn editor's views use to reach the host's parameters.
class CVSTParameterConnector {
  public:
    virtual ~CVSTParameterConnector() = default;
    // The controller's beginEdit: the host starts a gesture.
    virtual void beginEdit(uint32_t id) = 0;
    virtual void endEdit(uint32_t id) = 0;
    // The controller's setParamNormalized (value widened to double), then its performEdit.
    virtual void setParameter(uint32_t id, float value) = 0;
};

class RUzovAvudorAviv : public dgui::PlugViewEditor,
                        public dgui::VSTGUIEditorInterface,
                        public dgui::IPlatformWindowListener,
                        public CVSTParameterConnector {
  public:
    RUzovAvudorAviv(dgui::EditControllerAccess* controller, const dgui::CRect& initialSize);
    ~RUzovAvudorAviv() override;

    // Empty transparent frame; code 6 to the effect (which builds its views into getFrame() and
    // answers non-null with the size); code 13 for every parameter; then the window of that size.
    bool open(void* parent, const char* platformType) override;
    // Code 7 to the effect, then the frame goes.
    void close() override;
    bool isOpen() const override { return frame_ != nullptr; }
    dgui::CFrame* getFrame() const override { return frame_.get(); }
    dgui::PlatformWindow* getPlatformWindow() const override { return window_.get(); }
    dgui::CPoint viewSize() const override;
    int getIdleRate() const override { return 50; }
    void onTimer() override;

    void beginEdit(uint32_t id) override;
    void endEdit(uint32_t id) override;
    void setParameter(uint32_t id, float value) override;

    void platformTimer() override { onTimer(); }
    void platformRedraw(dgui::FrameBuffer& fb) override;
    dgui::CFrame* platformFrame() override { return frame_.get(); }

    doziza_effect::CPlugIn* effect = nullptr;

  private:
    dgui::EditControllerAccess* controller_;
    dgui::CRect initialSize_;
    std::unique_ptr<dgui::CFrame> frame_;
    std::unique_ptr<dgui::PlatformWindow> window_;
    void* parent_ = nullptr;
};

} // namespace Doziza
