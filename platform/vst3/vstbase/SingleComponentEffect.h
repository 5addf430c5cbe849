// One object that is component, audio processor and edit controller at once, with the
// COM plumbing, buses, process set-up, parameter container, units and host handler.
// A plug-in derives from it and overrides the plain virtual hooks; it never implements
// queryInterface, addRef or release.
#pragma once

#include "vst3/Interfaces.h"
#include "vstbase/Bus.h"
#include "vstbase/FObject.h"
#include "vstbase/Parameter.h"

#include <memory>
#include <vector>

namespace vst3 {

// Routes IComponent's state slots to component-side hooks (the controller has its own).
class ComponentStateSlots : public IComponent {
  public:
    tresult VST3_API setState(IBStream* state) final { return setComponentStateData(state); }
    tresult VST3_API getState(IBStream* state) final { return getComponentStateData(state); }

  protected:
    // [controller thread] The component state stream.
    virtual tresult setComponentStateData(IBStream* state) = 0;
    virtual tresult getComponentStateData(IBStream* state) = 0;
};

// Routes IEditController's own state slots to controller-side hooks.
class ControllerStateSlots : public IEditController {
  public:
    tresult VST3_API setState(IBStream* state) final { return setControllerStateData(state); }
    tresult VST3_API getState(IBStream* state) final { return getControllerStateData(state); }

  protected:
    // [controller thread] The controller's own state; none by default.
    virtual tresult setControllerStateData(IBStream*) { return kNotImplemented; }
    virtual tresult getControllerStateData(IBStream*) { return kNotImplemented; }
};

class SingleComponentEffect : public FObject,
                              public ComponentStateSlots,
                              public IAudioProcessor,
                              public ControllerStateSlots,
                              public IEditController2,
                              public IMidiMapping,
                              public IUnitInfo,
                              public IConnectionPoint,
                              public IProcessContextRequirements {
  public:
    SingleComponentEffect();
    ~SingleComponentEffect() override;

    const char* isA() const override { return "SingleComponentEffect"; }
    bool isTypeOf(const char* name) const override;

    // --- FUnknown ---
    tresult VST3_API queryInterface(const TUID iid, void** obj) override;
    uint32 VST3_API addRef() override { return addReference(); }
    uint32 VST3_API release() override { return releaseReference(); }

    // --- IPluginBase --- [controller thread]
    tresult VST3_API initialize(FUnknown* context) override;
    tresult VST3_API terminate() override;

    // --- IComponent --- [controller thread]
    tresult VST3_API getControllerClassId(TUID classId) override;
    tresult VST3_API setIoMode(IoMode mode) override;
    int32 VST3_API getBusCount(MediaType type, BusDirection dir) override;
    tresult VST3_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
    tresult VST3_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
    tresult VST3_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
    tresult VST3_API setActive(TBool state) override;

    // --- IAudioProcessor --- [controller thread, inactive] except process
    tresult VST3_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                        int32 numOuts) override;
    tresult VST3_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override;
    tresult VST3_API canProcessSampleSize(int32 symbolicSampleSize) override;
    uint32 VST3_API getLatencySamples() override { return 0; }
    tresult VST3_API setupProcessing(ProcessSetup& setup) override;
    tresult VST3_API setProcessing(TBool state) override;
    uint32 VST3_API getTailSamples() override { return kNoTail; }

    // --- IEditController --- [controller thread]
    tresult VST3_API setComponentState(IBStream* state) override;
    int32 VST3_API getParameterCount() override;
    tresult VST3_API getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
    tresult VST3_API getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) override;
    tresult VST3_API getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) override;
    ParamValue VST3_API normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
    ParamValue VST3_API plainParamToNormalized(ParamID id, ParamValue plainValue) override;
    ParamValue VST3_API getParamNormalized(ParamID id) override;
    tresult VST3_API setParamNormalized(ParamID id, ParamValue value) override;
    tresult VST3_API setComponentHandler(IComponentHandler* handler) override;
    IPlugView* VST3_API createView(FIDString name) override;

    // --- IEditController2 --- [controller thread]
    tresult VST3_API setKnobMode(KnobMode mode) override;
    tresult VST3_API openHelp(TBool onlyCheck) override;
    tresult VST3_API openAboutBox(TBool onlyCheck) override;

    // --- IMidiMapping --- [controller thread] no assignments by default
    tresult VST3_API getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber number,
                                                 ParamID& id) override;

    // --- IUnitInfo --- [controller thread] the unit list; no program-list objects by default
    int32 VST3_API getUnitCount() override;
    tresult VST3_API getUnitInfo(int32 unitIndex, UnitInfo& info) override;
    int32 VST3_API getProgramListCount() override { return 0; }
    tresult VST3_API getProgramListInfo(int32, ProgramListInfo&) override { return kResultFalse; }
    tresult VST3_API getProgramName(ProgramListID, int32, String128) override { return kResultFalse; }
    tresult VST3_API getProgramInfo(ProgramListID, int32, CString, String128) override {
        return kResultFalse;
    }
    tresult VST3_API hasProgramPitchNames(ProgramListID, int32) override { return kResultFalse; }
    tresult VST3_API getProgramPitchName(ProgramListID, int32, int16, String128) override {
        return kResultFalse;
    }
    UnitID VST3_API getSelectedUnit() override { return selectedUnit_; }
    tresult VST3_API selectUnit(UnitID unitId) override;
    tresult VST3_API getUnitByBus(MediaType, BusDirection, int32, int32, UnitID&) override {
        return kResultFalse;
    }
    tresult VST3_API setUnitProgramData(int32, int32, IBStream*) override { return kResultFalse; }

    // --- IConnectionPoint --- [controller thread] kept for hosts that connect; no messages used
    tresult VST3_API connect(IConnectionPoint* other) override;
    tresult VST3_API disconnect(IConnectionPoint* other) override;
    tresult VST3_API notify(IMessage* message) override;

    // --- IProcessContextRequirements --- [controller thread]
    uint32 VST3_API getProcessContextRequirements() override { return 0; }

    // --- helpers for the derived plug-in ---
    const ProcessSetup& processSetup() const { return processSetup_; }
    ParameterContainer& parameters() { return parameters_; }
    BusList& buses(MediaType type, BusDirection dir);
    void addUnit(const Unit& unit) { units_.push_back(unit); }
    IComponentHandler* componentHandler() const { return componentHandler_.get(); }
    FUnknown* hostContext() const { return hostContext_.get(); }
    // [controller thread] The host's edit notifications (kResultFalse without a handler).
    tresult beginEdit(ParamID id);
    tresult performEdit(ParamID id, ParamValue valueNormalized);
    tresult endEdit(ParamID id);
    KnobMode knobMode() const { return knobMode_; }
    // [controller thread] A tick of the plug-in's own idle timer (the editor's, or one on the
    // host's run loop), outside any call of the host into the plug-in: the place for
    // notifications the plug-in deferred. Nothing by default.
    virtual void onIdle() {}
    // [controller thread] While true an open editor's timer calls onIdle, and the plug-in's own
    // idle timer, if it has one, rests: one timer ticks at a time. Nothing by default.
    virtual void setIdleDrivenByEditor(bool driven) {}
    // [controller thread] The editor's zoom in percent that the plug-in keeps for its views; 0
    // when none was set. Kept here for the lifetime of the object; a plug-in that stores it in
    // its state replaces both.
    virtual int editorZoomPercent() const { return editorZoomPercent_; }
    virtual void setEditorZoomPercent(int percent) { editorZoomPercent_ = percent; }

  protected:
    // Hook for further interfaces of the derived class; null when it has none for iid.
    virtual FUnknown* queryExtraInterface(const char* /*iid*/) { return nullptr; }

  private:
    int editorZoomPercent_ = 0;
    int32 initCount_ = 0;
    IPtr<FUnknown> hostContext_;
    IPtr<IComponentHandler> componentHandler_;
    IPtr<IConnectionPoint> peer_;
    ProcessSetup processSetup_;
    ParameterContainer parameters_;
    BusList audioIn_, audioOut_, eventIn_, eventOut_;
    std::vector<Unit> units_;
    UnitID selectedUnit_ = 0;
    KnobMode knobMode_ = kCircularMode;
};

} // namespace vst3
