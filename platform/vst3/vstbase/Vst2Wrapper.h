// Presents one VST3 class of a factory to a VST2 host: the VST2 effect record, its dispatcher,
// parameters, state chunks and processReplacing, all driving the same VST3 object.
#pragma once

#include "vst3/IPlugView.h"
#include "vst3/Interfaces.h"
#include "vst3/Vst2Abi.h"
#include "vstbase/FObject.h"
#include "vstbase/HostObjects.h"
#include "vstbase/StreamIO.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace vst3 {

class Vst2Wrapper final : public IComponentHandler {
  public:
    // [controller thread] The record of a new wrapper, or null when the class cannot be created.
    // The wrapper deletes itself on effClose.
    static vst2::AEffect* create(IPluginFactory* factory, const char* cid, int32 uniqueId,
                                 vst2::audioMasterCallback host);
    ~Vst2Wrapper();

    // IComponentHandler: edits go to the host's automation, latency changes to its I/O update.
    tresult VST3_API queryInterface(const TUID iid, void** obj) override;
    uint32 VST3_API addRef() override { return 1; }
    uint32 VST3_API release() override { return 1; }
    tresult VST3_API beginEdit(ParamID id) override;
    tresult VST3_API performEdit(ParamID id, ParamValue valueNormalized) override;
    tresult VST3_API endEdit(ParamID id) override;
    tresult VST3_API restartComponent(int32 flags) override;

  private:
    Vst2Wrapper() = default;
    bool init(IPluginFactory* factory, const char* cid, int32 uniqueId, vst2::audioMasterCallback host);
    intptr_t dispatch(int32 opcode, int32 index, intptr_t value, void* ptr, float opt);
    // [controller thread] The host's idle call: announces a delay the processing changed.
    void idle();
    void setParameter(int32 index, float value);
    float getParameter(int32 index);
    void processReplacing(float** inputs, float** outputs, int32 frames);
    void setupAndActivate(bool on);
    int32 indexOf(ParamID id) const;
    // [controller thread] The editor: the VST3 view of the class in the host's window, its size
    // in pixels, and its tick from the host's idle calls.
    intptr_t editGetRect(void* ptr);
    intptr_t editOpen(void* parent);
    void editClose();
    void editIdle();

    // The view's frame for a VST2 host: size requests become audioMasterSizeWindow, and the run
    // loop the view asks for (Linux) is served from the host's effEditIdle calls.
    class EditorFrame final : public IPlugFrame, public linux_ui::IRunLoop {
      public:
        explicit EditorFrame(Vst2Wrapper& w) : w_(w) {}
        tresult VST3_API queryInterface(const TUID iid, void** obj) override;
        uint32 VST3_API addRef() override { return 1; }
        uint32 VST3_API release() override { return 1; }
        tresult VST3_API resizeView(IPlugView* view, ViewRect* newSize) override;
        tresult VST3_API registerEventHandler(linux_ui::IEventHandler* handler,
                                              linux_ui::FileDescriptor fd) override;
        tresult VST3_API unregisterEventHandler(linux_ui::IEventHandler* handler) override;
        tresult VST3_API registerTimer(linux_ui::ITimerHandler* handler, linux_ui::TimerInterval ms) override;
        tresult VST3_API unregisterTimer(linux_ui::ITimerHandler* handler) override;
        // Events first, then every timer whose interval has passed.
        void pump();

      private:
        struct Timer {
            linux_ui::ITimerHandler* handler;
            std::chrono::milliseconds interval;
            std::chrono::steady_clock::time_point due;
        };
        struct Watch {
            linux_ui::IEventHandler* handler;
            linux_ui::FileDescriptor fd;
        };
        Vst2Wrapper& w_;
        std::vector<Timer> timers_;
        std::vector<Watch> watches_;
    };

    static intptr_t dispatcherProc(vst2::AEffect*, int32_t, int32_t, intptr_t, void*, float);
    static void setParameterProc(vst2::AEffect*, int32_t, float);
    static float getParameterProc(vst2::AEffect*, int32_t);
    static void processReplacingProc(vst2::AEffect*, float**, float**, int32_t);
    static void processProc(vst2::AEffect*, float**, float**, int32_t);

    vst2::AEffect effect_{};
    vst2::audioMasterCallback host_ = nullptr;
    IPtr<IComponent> component_;
    IPtr<IAudioProcessor> processor_;
    IPtr<IEditController> controller_;
    std::vector<ParamID> paramIds_;                 // VST2 index -> VST3 ID (host-visible parameters)
    std::unique_ptr<std::atomic<float>[]> pending_; // values set by the host, per index
    std::unique_ptr<std::atomic<bool>[]> dirty_;
    ParamID programId_ = 0;
    bool hasPrograms_ = false;
    int32 program_ = 0;
    double sampleRate_ = 44100.;
    int32 blockSize_ = 1024;
    bool active_ = false;
    ParameterChanges inChanges_{256};
    ParameterChanges outChanges_{64};
    std::vector<uint8> chunk_;
    std::vector<float> scratch_[2]; // the accumulating call's block
    IPtr<IPlugView> view_;          // the editor view, made once; attached between open and close
    bool viewOpen_ = false;
    vst2::ERect rect_{};
    EditorFrame editorFrame_{*this};
};

} // namespace vst3
