// Processor set-up: construction, initialize (buses, parameters, units, presets), terminate,
// processing set-up and activation, bus arrangements, latency and tail, MIDI mapping, units.
#include "host/Processor.h"

#include "amp/MultiTubeFilCode.h"
#include "host/HostParameters.h"
#include "vstbase/String16.h"

#include <cstring>
#include <new>

using namespace vst3;
using namespace doziza_amp;
using namespace doziza_effect;

namespace Vidi2DIZ3 {

namespace {
// Converts through a 128-unit host string buffer, so the text is bounded by that buffer.
std::u16string toU16(const char* utf8) {
    String128 buffer;
    copyUtf8ToUtf16(utf8, buffer, 128);
    return std::u16string(buffer);
}

// Only these control types become host parameters; the rest still get an automation queue in
// registerParameters.
bool hasHostParameter(const CControlDesc& d) {
    return d.controlType == kControlRegular || d.controlType == kControlRegularB ||
           d.controlType == kControlMeter || d.controlType == kControlRegularC ||
           d.controlType == kControlRegularD;
}
} // namespace

const FUID Processor::cid(0x5A7E3D21, 0x9C4B4F08, 0xA1D3E6B7, 0x44C2910F);

// Hands the object out as its IAudioProcessor interface; any exception from construction yields
// null.
FUnknown* Processor::createInstance(void*) {
    try {
        auto* p = new Processor();
        return static_cast<IAudioProcessor*>(p);
    } catch (...) {
        return nullptr; // allocation failure: the factory reports it to the host
    }
}

Processor::Processor() : Processor(std::make_unique<CMultiTubeFilCode>()) {}

// A null effect is accepted. adoptEffect then leaves effect_ empty, and a later initialize,
// setupProcessing or setActive builds the default effect through createEffectIfMissing.
Processor::Processor(std::unique_ptr<CPlugIn> effect) {
    adoptEffect(std::move(effect));
}

bool Processor::isTypeOf(const char* name) const {
    return std::strcmp(name, "Processor") == 0 || SingleComponentEffect::isTypeOf(name);
}

void Processor::adoptEffect(std::unique_ptr<CPlugIn> effect) {
    effect_ = std::move(effect);
    if (!effect_)
        return;
    // afterCreate runs first, because the side-input, sample-accurate and granularity settings and
    // the control values are read from the effect afterwards.
    effect_->afterCreate();
    sideInputOn_ = effect_->hasSideInput;
    sampleAccurateOn_ = effect_->sampleAccurate;
    granularity_ = effect_->queueGranularity;
    const uint32 count = effect_->controlCount;
    defaults_.assign(count, 0.f);
    for (uint32 i = 0; i < count; ++i)
        defaults_[i] = effect_->readControlValue(i);
    // The reported latency and the change count are set equal to the current ones, so no latency
    // change is pending right after construction.
    updateLatencyFromEffect();
    reportedLatency_.store(latency_.load());
    announcedChanges_ = latencyChanges_.load();
    // Every per-control buffer is sized here on the controller side, so later handovers need no
    // allocation.
    mailbox_.resize(count);
    announcements_.resize(count);
    mirror_.resize(count);
    scratch_.resize(count);
}

void Processor::createEffectIfMissing() {
    if (effect_)
        return;
    // Only allocation failure is caught; effect_ then stays null, and every caller checks for
    // that.
    try {
        adoptEffect(std::make_unique<CMultiTubeFilCode>());
    } catch (const std::bad_alloc&) {
        return;
    }
}

tresult VST3_API Processor::initialize(FUnknown* context) {
    // Buses and parameters are added only while none exist yet, so a repeated initialize on an
    // object that kept them adds nothing twice.
    const bool first = getParameterCount() == 0 && buses(kAudio, kOutput).count() == 0;
    const tresult r = SingleComponentEffect::initialize(context);
    if (r != kResultOk || !first)
        return r;
    createEffectIfMissing();
    if (!effect_)
        return kResultFalse;

    buses(kAudio, kOutput).addAudio(u"Audio Output", SpeakerArr::kStereo, kMain);
    // Instruments get no audio input; the aux input exists only when the effect asks for a side
    // input.
    if (!effect_->isInstrument) {
        buses(kAudio, kInput).addAudio(u"AudioInput", SpeakerArr::kStereo, kMain);
        if (sideInputOn_)
            buses(kAudio, kInput).addAudio(u"AuxInput", SpeakerArr::kStereo, kAux);
    }
    buses(kEvent, kInput).addEvent(u"Event Input", 16, kMain);

    // The Processor owns the event list, and the effect receives only a pointer to it; terminate
    // releases the list.
    midiList_ = std::make_unique<CVSTMidiEventList>(effect_.get());
    HostMessage message;
    message.midiEvents = midiList_.get();
    effect_->hostMessage(kHostMessageMidiList, &message);

    registerParameters();
    addSpecialParameters();
    addUnitsAndPresets();
    return r;
}

void Processor::registerParameters() {
    const uint32 count = effect_->controlCount;
    if (sampleAccurateOn_)
        updateQueues_.resize(count);
    // Host parameter IDs are the control positions, so position i has ID i. With sample-accurate
    // processing every position gets a queue, even types without a host parameter, while null
    // descriptors leave their slot empty. Each queue reads granularity_ through a pointer, so that
    // member must keep its address.
    for (uint32 i = 0; i < count; ++i) {
        CControlDesc* d = effect_->controls.at(int32(i));
        if (!d)
            continue;
        const float current = effect_->readControlValue(i);
        if (sampleAccurateOn_)
            updateQueues_[i] =
                std::make_unique<CVSTParamUpdateQueue>(d->lowLimit, d->highLimit, &granularity_);
        if (!hasHostParameter(*d))
            continue;
        const std::u16string title = toU16(d->name);
        const std::u16string units = toU16(d->units);
        if (d->controlType == kControlMeter) {
            auto p = std::make_unique<PeakParameter>(ParameterInfo::kIsReadOnly, i, title.c_str());
            // Overrides the meter's initial full level so it starts silent.
            p->setNormalized(0.);
            parameters().addParameter(std::move(p));
            meterIds_.push_back(int32(i));
            continue;
        }
        // Integer controls show no decimals, whatever their decimals field says.
        const int32 precision = d->dataType == kDataInt ? 0 : d->decimals;
        std::unique_ptr<Parameter> p;
        if (d->dataType == kDataEnum) {
            auto list = std::make_unique<StringListParameter>(
                title.c_str(), i, nullptr, ParameterInfo::kCanAutomate | ParameterInfo::kIsList);
            // Items are appended until enumItem returns null, so the list length follows the
            // effect's strings.
            for (int32 k = 0;; ++k) {
                std::unique_ptr<char[]> item = enumItem(d->enumStrings, k);
                if (!item)
                    break;
                list->appendString(toU16(item.get()));
            }
            // Declare the item the effect really starts with, so hosts show the true default.
            const double initial = list->toNormalized(double(current));
            list->getInfo().defaultNormalizedValue = initial;
            list->setNormalized(initial);
            p = std::move(list);
        } else if (d->logScale) {
            p = std::make_unique<LogParameter>(title.c_str(), i, units.c_str(), d->lowLimit, d->highLimit,
                                               current);
        } else if (d->voltOctave) {
            p = std::make_unique<VoltOctaveParameter>(title.c_str(), i, units.c_str(), d->lowLimit,
                                                      d->highLimit, current);
        } else {
            p = std::make_unique<RangeParameter>(title.c_str(), i, units.c_str(), d->lowLimit, d->highLimit,
                                                 current);
        }
        p->setPrecision(precision);
        parameters().addParameter(std::move(p));
    }
}

void Processor::addSpecialParameters() {
    // A precision below 0 keeps the parameter's own default precision, as Bypass does.
    auto add = [&](const char16_t* title, ParamID id, double def, int32 flags, int32 precision) {
        auto p = std::make_unique<RangeParameter>(title, id, nullptr, 0., 1., def, 0, flags);
        if (precision >= 0)
            p->setPrecision(precision);
        parameters().addParameter(std::move(p));
    };
    const int32 automate = ParameterInfo::kCanAutomate;
    add(u"VectorJoystick X", kVectorXId, 0.5, automate, 2);
    add(u"VectorJoystick Y", kVectorYId, 0.5, automate, 2);
    // Only named buttons get a parameter, and each keeps its own ID, so an unnamed middle button
    // leaves a gap in the IDs.
    for (int32 b = 0; b < 3; ++b)
        if (!effect_->buttonNames[size_t(b)].empty())
            add(toU16(effect_->buttonNames[size_t(b)].c_str()).c_str(), kButton1Id + ParamID(b), 0., automate,
                0);
    add(u"Bypass", kBypassId, 0., automate | ParameterInfo::kIsBypass, -1);
    add(u"PitchBend", kPitchBendId, 0., automate, 1);
    add(u"MIDI Vol", kMidiVolId, 0., automate, 1);
    add(u"MIDI Pan", kMidiPanId, 0., automate, 1);
    add(u"MIDI Mod Wheel", kModWheelId, 0., automate, 1);
    add(u"MIDI Expression", kExpressionId, 0., automate, 1);
    add(u"MIDI Channel Pressure", kChannelPressureId, 0., automate, 1);
    add(u"MIDI Sustain Pedal", kSustainId, 0., automate, 1);
    add(u"All Notes Off", kAllNotesOffId, 0., automate, 1);
    // The effect's controls beyond its list: a menu of items, or a continuous value.
    for (const ExtensionControl& e : effect_->extensionControls()) {
        // Controls without a host ID and blob controls get no parameter.
        if (e.hostId == 0 || e.blob)
            continue;
        const std::u16string title = toU16(e.title.c_str());
        const std::u16string units = toU16(e.units.c_str());
        if (e.isList()) {
            auto list = std::make_unique<StringListParameter>(title.c_str(), e.hostId, nullptr,
                                                              automate | ParameterInfo::kIsList);
            for (const std::string& item : e.items)
                list->appendString(toU16(item.c_str()));
            list->getInfo().defaultNormalizedValue = e.toNormalized(e.defaultValue);
            list->setNormalized(e.toNormalized(e.defaultValue));
            parameters().addParameter(std::move(list));
        } else {
            auto range = std::make_unique<RangeParameter>(title.c_str(), e.hostId, units.c_str(), e.minValue,
                                                          e.maxValue, e.defaultValue, 0, automate);
            // Continuous extension controls always show one decimal.
            range->setPrecision(1);
            parameters().addParameter(std::move(range));
        }
    }
}

void Processor::addUnitsAndPresets() {
    addUnit(Unit(1, u"RootUnit", 0, kNoProgramListId));
    // Empty preset names are skipped both in this count and in the list, so program indices count
    // only named presets.
    int32 offered = 0;
    for (const std::string& name : effect_->presetNames)
        if (!name.empty())
            ++offered;
    // Without a named preset there is no presets unit and no program list, and getProgramListCount
    // reports 0.
    if (offered == 0)
        return;
    addUnit(Unit(kRootUnitId, u"PresetsUnit", kNoParentUnitId, ProgramListID(kPresetListId)));
    auto list = std::make_unique<StringListParameter>(
        u"Factory Presets", kPresetListId, nullptr, ParameterInfo::kIsList | ParameterInfo::kIsProgramChange,
        kRootUnitId);
    for (const std::string& name : effect_->presetNames)
        if (!name.empty())
            list->appendString(toU16(name.c_str()));
    parameters().addParameter(std::move(list));
}

tresult VST3_API Processor::terminate() {
    stopWatchingRunLoop();
    const tresult r = SingleComponentEffect::terminate();
    if (getParameterCount() == 0) { // the last terminate of this object
        meterIds_.clear();
        updateQueues_.clear();
        midiList_.reset();
    }
    return r;
}

tresult VST3_API Processor::setupProcessing(ProcessSetup& setup) {
    // The chain's filters and its 5 Hz DC blocker are designed for audio rates only (the blocker
    // runs away below 16 Hz); a rate outside the served range is refused and the previous
    // set-up stays.
    if (!(setup.sampleRate >= kMinSampleRate && setup.sampleRate <= kMaxSampleRate))
        return kResultFalse;
    // The effect is created here if earlier creation failed; the rate check comes first, so a
    // refused rate changes nothing.
    createEffectIfMissing();
    const tresult r = SingleComponentEffect::setupProcessing(setup);
    if (r != kResultOk || !effect_)
        return r;
    // A non-positive maximum block size gives empty silent input buffers.
    const size_t block = size_t(setup.maxSamplesPerBlock > 0 ? setup.maxSamplesPerBlock : 0);
    for (auto& s : silentInput_)
        s.assign(block, 0.f);
    bypassFade_.prepare(setup.sampleRate, int32(block));
    // The rate is truncated to whole hertz before the effect prepares its stream, so 88200.5
    // becomes 88200.
    effect_->sampleRate = int32_t(setup.sampleRate);
    effect_->prepareStream();
    return r;
}

tresult VST3_API Processor::setActive(TBool state) {
    createEffectIfMissing();
    // Without an effect, both activation and deactivation report success and change nothing.
    if (!effect_)
        return kResultOk;
    if (state) {
        // Pending control sets are applied before prepareStream, so the stream is prepared with
        // them. The mirror is published at once, so state reads have values before the first
        // block.
        applyPendingDirectly();
        effect_->sampleRate = int32_t(processSetup().sampleRate);
        effect_->prepareStream();
        mirror_.publish(*effect_, bypassed());
        // The bypass fade starts at the current bypass state, but never starts bypassed for an
        // instrument.
        bypassFade_.restart(bypassed() && !effect_->isInstrument);
        silentFrames_ = nextQuietCheck_ = 0;
        asleep_ = false;
        mirrorStale_ = true;
        // active_ is raised last with release ordering, so an acquire load that sees it also sees
        // the preparation above.
        active_.store(true, std::memory_order_release);
    } else {
        // Lowered before the pending sets are applied directly, the reverse of the order used on
        // activation.
        active_.store(false, std::memory_order_release);
        applyPendingDirectly(); // a set queued after the last block
    }
    return kResultOk;
}

tresult VST3_API Processor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                               SpeakerArrangement* outputs, int32 numOuts) {
    // Null arrays with nonzero counts are refused.
    if (!effect_ || (numIns && !inputs) || (numOuts && !outputs))
        return kResultFalse;
    // Processing handles one or two channels; other layouts would leave outputs unwritten.
    auto supported = [](SpeakerArrangement a) { return a == SpeakerArr::kMono || a == SpeakerArr::kStereo; };
    // An instrument takes no inputs and exactly one stereo output. An effect takes one input and
    // one output with the same mono or stereo layout, so mono in with stereo out is refused.
    if (effect_->isInstrument) {
        if (numIns != 0 || numOuts != 1 || outputs[0] != SpeakerArr::kStereo)
            return kResultFalse;
    } else if (numIns != 1 || numOuts != 1 || inputs[0] != outputs[0] || !supported(outputs[0])) {
        return kResultFalse;
    }
    return SingleComponentEffect::setBusArrangements(inputs, numIns, outputs, numOuts);
}

uint32 VST3_API Processor::getTailSamples() {
    if (!effect_)
        return 0;
    if (effect_->infiniteTail == 1)
        return kInfiniteTail;
    // Milliseconds become samples by truncation: 250 ms at 48000 Hz gives 12000.
    return uint32(double(effect_->tailMilliseconds) / 1000. * processSetup().sampleRate);
}

// Asks the host for tempo and time signature in the process context.
uint32 VST3_API Processor::getProcessContextRequirements() {
    return IProcessContextRequirements::kNeedTempo | IProcessContextRequirements::kNeedTimeSignature;
}

void Processor::updateLatencyFromEffect() {
    const int32 delay = effect_->chainLatency();
    // A zero or negative delay reports 0. The change count rises only when the stored value
    // actually changes, so reporting 64 twice in a row counts only the first.
    const uint32 l = delay > 0 ? uint32(delay) : 0u;
    if (latency_.exchange(l, std::memory_order_relaxed) != l)
        latencyChanges_.fetch_add(1, std::memory_order_release);
}

tresult VST3_API Processor::getMidiControllerAssignment(int32 busIndex, int16, CtrlNumber number,
                                                        ParamID& id) {
    // Only the first event bus is mapped.
    if (!effect_ || busIndex != 0)
        return kResultFalse;
    // The fixed controllers are checked first, so a control learnt on one of them is never
    // returned.
    switch (number) {
    case kCtrlModWheel:
        id = kModWheelId;
        return kResultOk;
    case kCtrlVolume:
        id = kMidiVolId;
        return kResultOk;
    case kCtrlPan:
        id = kMidiPanId;
        return kResultOk;
    case kCtrlExpression:
        id = kExpressionId;
        return kResultOk;
    case kCtrlSustainOnOff:
        id = kSustainId;
        return kResultOk;
    case kCtrlAllNotesOff:
        id = kAllNotesOffId;
        return kResultOk;
    case kAfterTouch:
        id = kChannelPressureId;
        return kResultOk;
    case kPitchBend:
        id = kPitchBendId;
        return kResultOk;
    default:
        break;
    }
    bool found = false;
    // The scan does not stop at a match, so the last control position learnt on the controller
    // wins.
    for (uint32 i = 0; i < effect_->controlCount; ++i) {
        const CControlDesc* d = effect_->controls.at(int32(i));
        if (d && d->midiLearn && d->midiController == number) {
            id = i;
            found = true;
        }
    }
    if (found)
        return kResultOk;
    // With no match, the ID is reset to 0 along with the failure result.
    id = 0;
    return kResultFalse;
}

int32 VST3_API Processor::getProgramListCount() {
    // A program list exists only when the presets list parameter was registered.
    return parameters().getParameter(kPresetListId) ? 1 : 0;
}

tresult VST3_API Processor::getProgramListInfo(int32 listIndex, ProgramListInfo& info) {
    const Parameter* p = parameters().getParameter(kPresetListId);
    if (listIndex != 0 || !p)
        return kResultFalse;
    std::memset(&info, 0, sizeof(info));
    info.id = ProgramListID(kPresetListId);
    copyUtf8ToUtf16("Presets", info.name, 128);
    // A list of n items has n - 1 steps, so the program count is stepCount + 1.
    info.programCount = p->getInfo().stepCount + 1;
    return kResultOk;
}

tresult VST3_API Processor::getProgramName(ProgramListID listId, int32 programIndex, String128 name) {
    const Parameter* p = parameters().getParameter(kPresetListId);
    if (ProgramListID(kPresetListId) != listId || !p || !name)
        return kResultFalse;
    // Valid indices run from 0 to stepCount; the name is the list parameter's own text for that
    // item.
    if (programIndex < 0 || programIndex > p->getInfo().stepCount)
        return kResultFalse;
    p->toString(p->toNormalized(programIndex), name);
    return kResultOk;
}

// A linear scan that returns the first position with the ID, or -1 when no position has it.
int32 Processor::findPositionByControlId(int32 controlId) const {
    for (uint32 i = 0; i < effect_->controlCount; ++i) {
        const CControlDesc* d = effect_->controls.at(int32(i));
        if (d && d->controlId == controlId)
            return int32(i);
    }
    return -1;
}

} // namespace Vidi2DIZ3
