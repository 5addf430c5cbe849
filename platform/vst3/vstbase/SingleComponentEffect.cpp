/*
 * Gives the combined component, processor and controller its default behaviour. Interface queries
 * are answered across all its faces. initialize() and terminate() are counted, and only the last
 * terminate() clears the buses, units, parameters and host references. Bus calls are routed to
 * four lists, and the process set-up is checked before it is stored. Parameter calls go to the
 * container, and the host's handler and connection peer are held as references. Most optional
 * calls answer kNotImplemented or kResultFalse, so a derived plug-in overrides only what it uses.
 */
#include "vstbase/SingleComponentEffect.h"

#include <cstring>

namespace vst3 {

// These defaults hold until the host calls setupProcessing: 32-bit samples, realtime mode, blocks
// of 1024 and 44100 Hz.
SingleComponentEffect::SingleComponentEffect() {
    processSetup_.processMode = kRealtime;
    processSetup_.symbolicSampleSize = kSample32;
    processSetup_.maxSamplesPerBlock = 1024;
    processSetup_.sampleRate = 44100.;
}

SingleComponentEffect::~SingleComponentEffect() = default;

bool SingleComponentEffect::isTypeOf(const char* name) const {
    // Matching is exact and case-sensitive, against the class's own name and the names listed with
    // it.
    static const char* const chain[] = {"SingleComponentEffect", "EditController", "ComponentBase",
                                        "FObject"};
    for (const char* c : chain)
        if (std::strcmp(name, c) == 0)
            return true;
    return false;
}

tresult VST3_API SingleComponentEffect::queryInterface(const TUID iid, void** obj) {
    if (!obj)
        return kInvalidArgument;
    // Several faces derive from FUnknown, so a direct conversion would be ambiguous. FUnknown and
    // IPluginBase are always answered through the component face, so repeated queries for them
    // give the same pointer.
    IComponent* component = this;
    IEditController* controller = this;
    if (uidEqual(iid, FUnknown::iid) || uidEqual(iid, IPluginBase::iid)) {
        *obj = static_cast<IPluginBase*>(component);
        addRef();
        return kResultOk;
    }
    if (queryAs<IComponent>(this, iid, obj) || queryAs<IAudioProcessor>(this, iid, obj) ||
        queryAs<IEditController2>(this, iid, obj) || queryAs<IMidiMapping>(this, iid, obj) ||
        queryAs<IUnitInfo>(this, iid, obj) || queryAs<IConnectionPoint>(this, iid, obj) ||
        queryAs<IProcessContextRequirements>(this, iid, obj))
        return kResultOk;
    // IEditController is answered with the pointer taken through the controller face,
    // ControllerStateSlots.
    if (uidEqual(iid, IEditController::iid)) {
        *obj = controller;
        addRef();
        return kResultOk;
    }
    // The reference for an extra interface is added here, so the hook returns its pointer without
    // adding one.
    if (FUnknown* extra = queryExtraInterface(iid)) {
        *obj = extra;
        addRef();
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult VST3_API SingleComponentEffect::initialize(FUnknown* context) {
    // A host may initialize the component and the controller face of this one object.
    if (initCount_++ > 0)
        return kResultOk;
    hostContext_.reset(context);
    return kResultOk;
}

tresult VST3_API SingleComponentEffect::terminate() {
    // A terminate with no initialize before it does nothing, so the count never drops below zero.
    if (initCount_ == 0)
        return kResultOk;
    if (--initCount_ > 0)
        return kResultOk;
    // Only the terminate that brings the count to zero clears everything. With a count of 2, the
    // first terminate just lowers it to 1.
    parameters_.removeAll();
    audioIn_.clear();
    audioOut_.clear();
    eventIn_.clear();
    eventOut_.clear();
    units_.clear();
    componentHandler_.reset(nullptr);
    peer_.reset(nullptr);
    hostContext_.reset(nullptr);
    return kResultOk;
}

// Any type other than kAudio selects the event lists, so callers check the type first.
BusList& SingleComponentEffect::buses(MediaType type, BusDirection dir) {
    if (type == kAudio)
        return dir == kInput ? audioIn_ : audioOut_;
    return dir == kInput ? eventIn_ : eventOut_;
}

tresult VST3_API SingleComponentEffect::getControllerClassId(TUID) {
    return kNotImplemented;
}

tresult VST3_API SingleComponentEffect::setIoMode(IoMode) {
    return kNotImplemented;
}

int32 VST3_API SingleComponentEffect::getBusCount(MediaType type, BusDirection dir) {
    // An invalid type or direction counts as no buses, instead of falling through to the event
    // lists.
    if ((type != kAudio && type != kEvent) || (dir != kInput && dir != kOutput))
        return 0;
    return buses(type, dir).count();
}

tresult VST3_API SingleComponentEffect::getBusInfo(MediaType type, BusDirection dir, int32 index,
                                                   BusInfo& bus) {
    if ((type != kAudio && type != kEvent) || (dir != kInput && dir != kOutput))
        return kInvalidArgument;
    const Bus* b = buses(type, dir).at(index);
    // There is no bus at that index in the chosen list.
    if (!b)
        return kInvalidArgument;
    b->fillInfo(dir, bus);
    return kResultOk;
}

tresult VST3_API SingleComponentEffect::getRoutingInfo(RoutingInfo&, RoutingInfo&) {
    return kNotImplemented;
}

tresult VST3_API SingleComponentEffect::activateBus(MediaType type, BusDirection dir, int32 index,
                                                    TBool state) {
    if ((type != kAudio && type != kEvent) || (dir != kInput && dir != kOutput))
        return kInvalidArgument;
    Bus* b = buses(type, dir).at(index);
    if (!b)
        return kInvalidArgument;
    // Any nonzero TBool counts as active.
    b->active = state != 0;
    return kResultOk;
}

tresult VST3_API SingleComponentEffect::setActive(TBool) {
    return kResultOk;
}

tresult VST3_API SingleComponentEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                           SpeakerArrangement* outputs, int32 numOuts) {
    // With two audio inputs, numIns 3 is refused. numIns 1 sets only the first bus and leaves the
    // second unchanged.
    if (numIns < 0 || numOuts < 0 || numIns > audioIn_.count() || numOuts > audioOut_.count())
        return kResultFalse;
    // Null arrays are accepted when their count is zero.
    if ((numIns && !inputs) || (numOuts && !outputs))
        return kInvalidArgument;
    for (int32 i = 0; i < numIns; ++i) {
        Bus* b = audioIn_.at(i);
        b->arrangement = inputs[i];
        // The channel count is derived from the arrangement, so the two always agree.
        b->channelCount = speakerCount(inputs[i]);
    }
    for (int32 i = 0; i < numOuts; ++i) {
        Bus* b = audioOut_.at(i);
        b->arrangement = outputs[i];
        b->channelCount = speakerCount(outputs[i]);
    }
    return kResultOk;
}

tresult VST3_API SingleComponentEffect::getBusArrangement(BusDirection dir, int32 index,
                                                          SpeakerArrangement& arr) {
    if (dir != kInput && dir != kOutput)
        return kInvalidArgument;
    // Only audio buses carry arrangements, so the event lists are never consulted.
    const Bus* b = buses(kAudio, dir).at(index);
    if (!b)
        return kInvalidArgument;
    arr = b->arrangement;
    return kResultOk;
}

tresult VST3_API SingleComponentEffect::canProcessSampleSize(int32 symbolicSampleSize) {
    // Only 32-bit samples are supported, so setupProcessing refuses a 64-bit set-up.
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

tresult VST3_API SingleComponentEffect::setupProcessing(ProcessSetup& setup) {
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue)
        return kResultFalse;
    // A rate the effect cannot run at (zero, negative, NaN, absurdly high) is refused.
    if (!(setup.sampleRate > 0. && setup.sampleRate <= 1e7) || setup.maxSamplesPerBlock < 0)
        return kInvalidArgument;
    // The set-up is copied whole, and only after every check passes; a maxSamplesPerBlock of zero
    // is accepted.
    processSetup_ = setup;
    return kResultOk;
}

tresult VST3_API SingleComponentEffect::setProcessing(TBool) {
    return kResultOk;
}

tresult VST3_API SingleComponentEffect::setComponentState(IBStream*) {
    return kResultOk;
}

int32 VST3_API SingleComponentEffect::getParameterCount() {
    return parameters_.getParameterCount();
}

tresult VST3_API SingleComponentEffect::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
    const Parameter* p = parameters_.getParameterByIndex(paramIndex);
    // An index with no parameter gives kResultFalse and leaves info untouched.
    if (!p)
        return kResultFalse;
    info = p->getInfo();
    return kResultOk;
}

tresult VST3_API SingleComponentEffect::getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                              String128 string) {
    const Parameter* p = parameters_.getParameter(id);
    if (!p || !string)
        return kResultFalse;
    p->toString(valueNormalized, string);
    return kResultOk;
}

tresult VST3_API SingleComponentEffect::getParamValueByString(ParamID id, TChar* string,
                                                              ParamValue& valueNormalized) {
    const Parameter* p = parameters_.getParameter(id);
    if (!p || !string)
        return kResultFalse;
    return p->fromString(string, valueNormalized) ? kResultOk : kResultFalse;
}

ParamValue VST3_API SingleComponentEffect::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) {
    const Parameter* p = parameters_.getParameter(id);
    // An unknown id passes the value through unchanged, so 0.25 stays 0.25.
    return p ? p->toPlain(valueNormalized) : valueNormalized;
}

ParamValue VST3_API SingleComponentEffect::plainParamToNormalized(ParamID id, ParamValue plainValue) {
    const Parameter* p = parameters_.getParameter(id);
    return p ? p->toNormalized(plainValue) : plainValue;
}

ParamValue VST3_API SingleComponentEffect::getParamNormalized(ParamID id) {
    const Parameter* p = parameters_.getParameter(id);
    // An unknown id reads as 0.
    return p ? p->getNormalized() : 0.;
}

tresult VST3_API SingleComponentEffect::setParamNormalized(ParamID id, ParamValue value) {
    Parameter* p = parameters_.getParameter(id);
    if (!p)
        return kResultFalse;
    p->setNormalized(value);
    return kResultOk;
}

tresult VST3_API SingleComponentEffect::setComponentHandler(IComponentHandler* handler) {
    // Passing null clears the handler, and then the edit helpers below return kResultFalse.
    componentHandler_.reset(handler);
    return kResultOk;
}

IPlugView* VST3_API SingleComponentEffect::createView(FIDString) {
    return nullptr;
}

tresult VST3_API SingleComponentEffect::setKnobMode(KnobMode mode) {
    // The range test relies on the knob modes being numbered from kCircularMode up to kLinearMode.
    if (mode < kCircularMode || mode > kLinearMode)
        return kResultFalse;
    knobMode_ = mode;
    return kResultOk;
}

tresult VST3_API SingleComponentEffect::openHelp(TBool) {
    return kResultFalse;
}
tresult VST3_API SingleComponentEffect::openAboutBox(TBool) {
    return kResultFalse;
}

tresult VST3_API SingleComponentEffect::getMidiControllerAssignment(int32, int16, CtrlNumber, ParamID&) {
    return kResultFalse;
}

int32 VST3_API SingleComponentEffect::getUnitCount() {
    return int32(units_.size());
}

tresult VST3_API SingleComponentEffect::getUnitInfo(int32 unitIndex, UnitInfo& info) {
    // Indices outside the unit list are refused before the vector is indexed.
    if (unitIndex < 0 || unitIndex >= int32(units_.size()))
        return kResultFalse;
    info = units_[size_t(unitIndex)].info;
    return kResultOk;
}

tresult VST3_API SingleComponentEffect::selectUnit(UnitID unitId) {
    // Any id is stored, without checking it against units_.
    selectedUnit_ = unitId;
    return kResultOk;
}

tresult VST3_API SingleComponentEffect::connect(IConnectionPoint* other) {
    if (!other)
        return kInvalidArgument;
    // A second connect replaces the earlier peer.
    peer_.reset(other);
    return kResultOk;
}

tresult VST3_API SingleComponentEffect::disconnect(IConnectionPoint* other) {
    // Only the peer currently held can be disconnected; any other pointer leaves it in place.
    if (peer_.get() != other)
        return kResultFalse;
    peer_.reset(nullptr);
    return kResultOk;
}

tresult VST3_API SingleComponentEffect::notify(IMessage*) {
    return kResultFalse;
}

tresult SingleComponentEffect::beginEdit(ParamID id) {
    // Forwards to the host's handler, so a derived plug-in reports edits through these helpers.
    return componentHandler_ ? componentHandler_->beginEdit(id) : kResultFalse;
}
tresult SingleComponentEffect::performEdit(ParamID id, ParamValue valueNormalized) {
    return componentHandler_ ? componentHandler_->performEdit(id, valueNormalized) : kResultFalse;
}
tresult SingleComponentEffect::endEdit(ParamID id) {
    return componentHandler_ ? componentHandler_->endEdit(id) : kResultFalse;
}

} // namespace vst3
