// The plug-in's single VST3 object: component, audio processor and edit controller at once.
// It owns one effect (the amp) and exposes its controls as host parameters.
#pragma once

#include "effect/PlugIn.h"
#include "host/BypassFader.h"
#include "host/ControlSnapshot.h"
#include "host/MidiEventList.h"
#include "host/ParamUpdateQueue.h"
#include "vstbase/Fuid.h"
#include "vstbase/RunLoop.h"
#include "vstbase/SingleComponentEffect.h"

#include <atomic>
#include <memory>
#include <vector>

namespace Vidi2DIZ3 {

// Host parameter IDs of the special parameters.
enum SpecialParamIds : vst3::ParamID {
    kVectorXId = vst3::ParamID(doziza_effect::kVectorXControlId),
    kVectorYId = vst3::ParamID(doziza_effect::kVectorYControlId),
    kButton1Id = 32768, // 32768..32770: the assignable buttons
    kBypassId = 2056,
    kPitchBendId = 2048,
    kModWheelId = 2049,
    kMidiVolId = 2050,
    kMidiPanId = 2051,
    kExpressionId = 2052,
    kSustainId = 2053,
    kChannelPressureId = 2054,
    kAllNotesOffId = 2055,
    kPresetListId = 0x70727374, // the four characters "prst"
};

class Processor : public vst3::SingleComponentEffect {
  public:
    // [controller thread] Creates the amp.
    Processor();
    // [controller thread] Wraps any effect (tests use small ones).
    explicit Processor(std::unique_ptr<doziza_effect::CPlugIn> effect);
    ~Processor() override;

    static const vst3::FUID cid;
    // The factory's creation function: a new Processor as its FUnknown, or null.
    static vst3::FUnknown* createInstance(void*);

    const char* isA() const override { return "Processor"; }
    bool isTypeOf(const char* name) const override;

    // [controller thread]
    vst3::tresult VST3_API initialize(vst3::FUnknown* context) override;
    vst3::tresult VST3_API terminate() override;
    // [controller thread, inactive]
    vst3::tresult VST3_API setupProcessing(vst3::ProcessSetup& setup) override;
    vst3::tresult VST3_API setActive(vst3::TBool state) override;
    vst3::tresult VST3_API setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 numIns,
                                              vst3::SpeakerArrangement* outputs,
                                              vst3::int32 numOuts) override;
    // [any thread] The chain's true delay: it changes with "Cab Sw". What the host read last is
    // remembered, so that a later change is announced with a latency restart.
    vst3::uint32 VST3_API getLatencySamples() override {
        const vst3::uint32 l = latency_.load(std::memory_order_relaxed);
        reportedLatency_.store(l, std::memory_order_relaxed);
        return l;
    }
    // [controller thread]
    vst3::uint32 VST3_API getTailSamples() override;
    // [audio thread]
    vst3::tresult VST3_API process(vst3::ProcessData& data) override;
    vst3::uint32 VST3_API getProcessContextRequirements() override;

    // [controller thread] Also the program change of the "Factory Presets" list.
    vst3::tresult VST3_API setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::tresult VST3_API setComponentState(vst3::IBStream* state) override;
    vst3::tresult VST3_API getMidiControllerAssignment(vst3::int32 busIndex, vst3::int16 channel,
                                                       vst3::CtrlNumber number, vst3::ParamID& id) override;
    vst3::int32 VST3_API getProgramListCount() override;
    vst3::tresult VST3_API getProgramListInfo(vst3::int32 listIndex, vst3::ProgramListInfo& info) override;
    vst3::tresult VST3_API getProgramName(vst3::ProgramListID listId, vst3::int32 programIndex,
                                          vst3::String128 name) override;
    // [controller thread] The editor view (defined beside the editor glue).
    vst3::IPlugView* VST3_API createView(vst3::FIDString name) override;
    vst3::tresult VST3_API setComponentHandler(vst3::IComponentHandler* handler) override;
    // [controller thread] The plug-in's idle tick, outside any call of the host into it.
    void onIdle() override { flushHostNotifications(); }
    // [controller thread] The editor's timer takes over the idle tick while it runs.
    void setIdleDrivenByEditor(bool driven) override;
    // [controller thread, idle] Issues the restarts that program changes and
    // processing left pending: new parameter values, a latency the host has not read yet.
    void flushHostNotifications();

    doziza_effect::CPlugIn* effect() const { return effect_.get(); }
    // [any thread] The editor's zoom in percent as the state gave it or the editor set it; 0
    // when neither did (the editor then opens at the host's scale).
    int editorZoomPercent() const override { return editorZoom_.load(std::memory_order_relaxed); }
    // [controller thread] Remembers the editor's zoom for the state (0 forgets it).
    void setEditorZoomPercent(int percent) override { editorZoom_.store(percent > 0 ? percent : 0, std::memory_order_relaxed); }
    bool bypassed() const { return bypass_.load(std::memory_order_relaxed); }

    // The sample rates processing accepts, in Hz.
    static constexpr double kMinSampleRate = 8000.;
    static constexpr double kMaxSampleRate = 768000.;

  protected:
    // [controller thread] Reads the component state (222 bytes for the amp).
    vst3::tresult setComponentStateData(vst3::IBStream* state) override;
    // [controller thread] Writes the component state. While processing runs it may wait up to
    // 200 ms for the audio thread to apply a set it has not taken yet (a state load, a program
    // change), so that the stream holds what the host last asked for.
    vst3::tresult getComponentStateData(vst3::IBStream* state) override;

  private:
    void adoptEffect(std::unique_ptr<doziza_effect::CPlugIn> effect);
    // Re-creates the amp after a failed allocation; adopting it copies its settings again.
    void createEffectIfMissing();
    void registerParameters();
    void addSpecialParameters();
    void addUnitsAndPresets();
    // Hands a set of values to the effect: queued while processing runs, else applied now.
    void deliver(const ControlSnapshot& set);
    void applyPendingDirectly();
    void applyParameterChanges(vst3::IParameterChanges* changes, vst3::int32 sampleCount);
    void applySpecial(vst3::ParamID id, double v);
    void writeMeters(vst3::IParameterChanges* out, bool zero);
    void processFrames(vst3::ProcessData& data, float* const* in, vst3::int32 n, bool haveContext);
    // [audio thread] A block of exact silence while the effect sleeps: true when the effect
    // skipped it (the outputs are then zeros, flagged silent), false when it must be processed.
    bool sleepThrough(vst3::ProcessData& data, vst3::int32 n, bool haveContext);
    void selectProgram(vst3::int32 program);
    // Applies the effect's dependent changes to the controller's values (and to 'into', for the
    // processor), without calling the host.
    // True when anything changed.
    bool dependentChangePass(ControlSnapshot* into);
    // [audio thread] Reports a set's announced values to the host as output parameter changes,
    // after the block's own changes 'in' applied: a value they replaced is reported as it runs.
    void reportAppliedValues(const ControlSnapshot& set, vst3::IParameterChanges* in,
                             vst3::IParameterChanges* out);
    // [audio thread] The host-normalized value the block's changes applied to 'id' (a list's
    // value on its item); false when they leave it alone.
    bool appliedHostValue(vst3::IParameterChanges* changes, vst3::ParamID id, double& applied) const;
    // Sets the reported latency to the effect's own delay for the settings it holds now; called
    // wherever those settings change (a block's changes, a set applied directly).
    void updateLatencyFromEffect();
    void watchHostRunLoop(vst3::FUnknown* source);
    void stopWatchingRunLoop();
    // The state's extension: the optional fields after the values, one for each of the effect's
    // extension controls that differs from its default, and the editor's zoom.
    void writeExtensionFields(vst3::IBStream* state);
    // Reads the fields; the effect takes their values only when `applyToEffect` (the
    // controller's copy of the state sets the parameters alone). An absent field means its
    // default.
    void readExtensionFields(vst3::IBStream* state, bool applyToEffect);
    // The index in the effect's extension list of the control with host parameter `id`, or -1.
    vst3::int32 extensionIndex(vst3::ParamID id) const;
    void currentValues(std::vector<float>& values, bool& bypass, float& vx, float& vy);
    vst3::int32 findPositionByControlId(vst3::int32 controlId) const;

    std::unique_ptr<doziza_effect::CPlugIn> effect_;
    std::atomic<vst3::uint32> latency_{0};         // the effect's chainLatency(), as processing runs it
    std::atomic<vst3::uint32> reportedLatency_{0}; // what the host read last
    // Counts the changes of latency_; the idle tick announces each change once, even when the
    // host does not read the latency after the restart.
    std::atomic<vst3::uint32> latencyChanges_{0};
    vst3::uint32 announcedChanges_ = 0; // latencyChanges_ at the last tick [controller thread]
    std::atomic<vst3::int32> pendingRestart_{0};   // restart flags waiting for the idle tick
    vst3::RunLoopTimer* idleTimer_ = nullptr;      // owned; on the host's run loop where it offers one
    vst3::ThreadTimer threadTimer_;                // the controller thread's timer where there is one
    int editorsTicking_ = 0;                       // open editors whose timer drives onIdle
    double lastVectorX_ = 0.5, lastVectorY_ = 0.5;
    std::atomic<bool> bypass_{false};
    BypassFader bypassFade_; // the delayed dry path and the crossfades of bypass [audio thread]
    // Sleeping through silence [audio thread]: frames of exact silence in a row, the count at
    // which the effect is next asked whether it holds any audio, and whether it sleeps.
    // Whether the effect's values may differ from what the mirror last published [audio thread].
    bool mirrorStale_ = true;
    int64_t silentFrames_ = 0;
    int64_t nextQuietCheck_ = 0;
    bool asleep_ = false;
    // Silent frames between two questions to the effect (which scans its filters' memory).
    static constexpr int64_t kQuietCheckInterval = 4096;
    std::atomic<int> editorZoom_{0};
    std::vector<vst3::int32> meterIds_;
    bool sideInputOn_ = false;
    bool sampleAccurateOn_ = false;
    int32_t granularity_ = 1;
    std::vector<std::unique_ptr<CVSTParamUpdateQueue>> updateQueues_;
    std::unique_ptr<CVSTMidiEventList> midiList_;
    std::vector<float> silentInput_[2];
    // The input of a stretch of a run, read as the effect receives it (non-finite samples as
    // silence); a run is handed over in stretches of at most this many frames.
    static constexpr int32_t kRunStretch = 256;
    float runInput_[2][kRunStretch] = {};
    std::vector<float> defaults_; // plain value of each control at construction
    doziza_effect::HostInfo hostInfo_;

    std::atomic<bool> active_{false};
    SnapshotMailbox mailbox_;
    // Every delivered set, applied or not, for the audio thread to report its announced values
    // (a program change) to the host as output parameter changes of its next block.
    SnapshotMailbox announcements_;
    ValueMirror mirror_;
    ControlSnapshot scratch_; // controller-side working set
};

} // namespace Vidi2DIZ3
