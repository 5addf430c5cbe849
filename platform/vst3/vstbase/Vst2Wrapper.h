// Presents one VST3 class of a factory to a VST2 host: the VST2 effect record, its dispatcher,
// parameters, state chunks and processReplacing, all driving the same VST3 object.
#pragma once

#include "vst3/IPlugView.h"
#include "vst3/Interfaces.h"
#include "vst3/Vst2Abi.h"
#include "vstbase/FObject.h"
#include "vstbase/HostObjects.h"
#include "vstbase/StreamIO.h"
#include "vstbase/TripleBuffer.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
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
    // [any thread] On the controller thread (unless it is also the one that processes) the value
    // sets the controller's value and is handed to the processing; on any other thread, which a
    // VST2 host calls from its processing thread, it joins the next block's parameter changes and
    // the controller takes it up at the host's next idle call.
    void setParameter(int32 index, float value);
    // [any thread] The value the parameter holds as stored (rounded as the controller keeps it).
    float getParameter(int32 index);
    // [audio thread]
    void processReplacing(float** inputs, float** outputs, int32 frames);
    // [controller thread] Sets the controller's values the processing thread received, and
    // reports every controller value as getParameter's answer.
    void takeAudioThreadValues();
    // [controller thread] A host value as the controller stores it: a list's value on its item,
    // as a state holding it gives it back.
    double storedValue(ParamID id, double value);
    // [controller thread] getParameter's answers from the controller's values.
    void showControllerValues();
    bool onAudioThread() const {
        return audioThread_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }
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
    std::vector<ParamID> paramIds_; // VST2 index -> VST3 ID (host-visible parameters)
    // Host values handed between the controller thread and the processing thread: every value
    // the host set on one side, with a count per index that changes with each setting; the
    // other side applies the indices whose count moved since it last looked.
    struct HostValues {
        std::vector<float> value;
        std::vector<uint32> serial;
        void resize(size_t n) {
            value.assign(n, 0.f);
            serial.assign(n, 0);
        }
    };
    HostValues sentToAudio_;             // [controller thread] the newest of what it set
    TripleBuffer<HostValues> toAudio_;   // controller -> processing
    std::vector<uint32> takenByAudio_;   // [audio thread] serials applied
    HostValues sentToController_;        // [audio thread] the newest of what it set
    TripleBuffer<HostValues> toController_; // processing -> controller
    std::vector<uint32> takenByController_; // [controller thread] serials applied
    std::unique_ptr<std::atomic<float>[]> shown_; // getParameter's answer, per index
    std::atomic<std::thread::id> audioThread_{}; // the thread that processed last
    std::thread::id controllerThread_;           // the thread that created the wrapper
    ParamID programId_ = 0;
    bool hasPrograms_ = false;
    int32 program_ = 0;
    double sampleRate_ = 44100.;
    int32 blockSize_ = 1024;
    bool active_ = false;
    ParameterChanges inChanges_{256};
    ParameterChanges audioChanges_{256}; // [audio thread] set on the processing thread, for the next block
    ParameterChanges outChanges_{64};
    std::vector<uint8> chunk_;
    std::vector<float> scratch_[2]; // the accumulating call's block
    IPtr<IPlugView> view_;          // the editor view, made once; attached between open and close
    bool viewOpen_ = false;
    vst2::ERect rect_{};
    EditorFrame editorFrame_{*this};
};

} // namespace vst3
