#include "vstbase/Vst2Wrapper.h"

#include "vstbase/String16.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace vst3 {

using namespace vst2;

namespace {
// Recovers the wrapper that init stored in the record's object field; a null record gives null, so
// each static entry point does nothing or answers 0.
Vst2Wrapper* self(AEffect* e) {
    return e ? static_cast<Vst2Wrapper*>(e->object) : nullptr;
}

// Copies at most capacity - 1 bytes and always terminates. For example, a 40-character text in 32
// bytes keeps 31 characters plus the zero.
void copyOut(const std::string& text, void* ptr, size_t capacity) {
    if (!ptr || capacity == 0)
        return;
    char* out = static_cast<char*>(ptr);
    std::strncpy(out, text.c_str(), capacity - 1);
    out[capacity - 1] = 0;
}
} // namespace

// The allocation uses nothrow, so a failed allocation answers null instead of throwing. A failed
// init deletes the half-built wrapper, and its destructor undoes what init had set up.
AEffect* Vst2Wrapper::create(IPluginFactory* factory, const char* cid, int32 uniqueId,
                             audioMasterCallback host) {
    if (!factory || !cid || !host)
        return nullptr;
    Vst2Wrapper* w = new (std::nothrow) Vst2Wrapper();
    if (!w)
        return nullptr;
    if (!w->init(factory, cid, uniqueId, host)) {
        delete w;
        return nullptr;
    }
    return &w->effect_;
}

bool Vst2Wrapper::init(IPluginFactory* factory, const char* cid, int32 uniqueId, audioMasterCallback host) {
    host_ = host;
    // setParameter compares the calling thread with this one to choose between the controller path
    // and the processing path.
    controllerThread_ = std::this_thread::get_id();
    void* obj = nullptr;
    if (factory->createInstance(cid, IComponent::iid, &obj) != kResultOk || !obj)
        return false;
    component_ = IPtr<IComponent>(static_cast<IComponent*>(obj), false);
    if (component_->initialize(nullptr) != kResultOk)
        return false;
    processor_ = IPtr<IAudioProcessor>::query(component_.get());
    controller_ = IPtr<IEditController>::query(component_.get());
    if (!processor_ || !controller_)
        return false;
    // The controller's and editor's edits arrive at beginEdit, performEdit and endEdit. addRef and
    // release are no-ops, so the wrapper's lifetime stays with effClose.
    controller_->setComponentHandler(this);

    // One stereo bus each way, matching numInputs and numOutputs of 2 below and the two channels
    // processReplacing passes.
    SpeakerArrangement stereo[1] = {SpeakerArr::kStereo};
    SpeakerArrangement stereoOut[1] = {SpeakerArr::kStereo};
    processor_->setBusArrangements(stereo, 1, stereoOut, 1);

    const int32 count = controller_->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info{};
        if (controller_->getParameterInfo(i, info) != kResultOk)
            continue;
        // The program-change parameter gets no VST2 index; it becomes the program list, with
        // stepCount + 1 programs (stepCount 7 gives 8). If there are several, the last one wins.
        if (info.flags & ParameterInfo::kIsProgramChange) {
            programId_ = info.id;
            hasPrograms_ = true;
            effect_.numPrograms = info.stepCount + 1;
            continue;
        }
        // A parameter whose info cannot be read is skipped, so VST2 indices stay dense and follow
        // the controller's order.
        paramIds_.push_back(info.id);
    }
    // Every per-index array is sized here, once. The copies into the triple buffers then move
    // equal-sized vectors, and the serial arrays start equal at 0, so nothing counts as pending
    // yet.
    const size_t n = paramIds_.size();
    sentToAudio_.resize(n);
    sentToController_.resize(n);
    toAudio_.forEach([n](HostValues& v) { v.resize(n); });
    toController_.forEach([n](HostValues& v) { v.resize(n); });
    takenByAudio_.assign(n, 0);
    takenByController_.assign(n, 0);
    shown_.reset(new std::atomic<float>[n + 1]);
    // getParameter's first answers are the controller's initial values.
    showControllerValues();

    effect_.magic = kEffectMagic;
    effect_.dispatcher = &dispatcherProc;
    effect_.process = &processProc;
    effect_.setParameter = &setParameterProc;
    effect_.getParameter = &getParameterProc;
    effect_.numParams = int32(paramIds_.size());
    effect_.numInputs = 2;
    effect_.numOutputs = 2;
    // Edits from the editor reach the host through performEdit. The editor flag is added only when
    // the controller makes an "editor" view.
    effect_.flags = effFlagsCanReplacing | effFlagsProgramChunks;
    // The class's editor view, when it has one, is the VST2 editor too.
    if (IPlugView* view = controller_->createView("editor")) {
        view_ = IPtr<IPlugView>(view, false);
        effect_.flags |= effFlagsHasEditor;
    }
    // The delay seen at creation; restartComponent and idle keep it current later.
    effect_.initialDelay = int32(processor_->getLatencySamples());
    effect_.ioRatio = 1.f;
    effect_.object = this;
    effect_.uniqueID = uniqueId;
    effect_.version = 1;
    effect_.processReplacing = &processReplacingProc;
    effect_.processDoubleReplacing = nullptr;
    return true;
}

// Closes the editor while the view still exists and stops processing before terminate. It also
// detaches the handler so the controller cannot call back into the freed wrapper.
Vst2Wrapper::~Vst2Wrapper() {
    editClose();
    view_.reset(nullptr);
    if (active_)
        setupAndActivate(false);
    if (controller_)
        controller_->setComponentHandler(nullptr);
    if (component_)
        component_->terminate();
}

// Only IComponentHandler and FUnknown are answered; any other id gets null and kNoInterface.
tresult VST3_API Vst2Wrapper::queryInterface(const TUID iid, void** obj) {
    if (queryAs<IComponentHandler>(this, iid, obj) || queryAs<FUnknown>(this, iid, obj))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

// A linear search over the host-visible IDs. The program parameter and unknown IDs give -1, so
// their edits never reach the host.
int32 Vst2Wrapper::indexOf(ParamID id) const {
    for (size_t i = 0; i < paramIds_.size(); ++i)
        if (paramIds_[i] == id)
            return int32(i);
    return -1;
}

// An unknown ID still answers kResultOk; only the host notification is skipped.
tresult VST3_API Vst2Wrapper::beginEdit(ParamID id) {
    const int32 i = indexOf(id);
    if (i >= 0)
        host_(&effect_, audioMasterBeginEdit, i, 0, nullptr, 0.f);
    return kResultOk;
}

tresult VST3_API Vst2Wrapper::performEdit(ParamID id, ParamValue v) {
    const int32 i = indexOf(id);
    if (i < 0)
        return kResultFalse;
    // The editor's edit has set the controller's value; the processing hears it as a host value.
    sentToAudio_.value[size_t(i)] = float(v);
    // The serial moves so the processing applies this index once; the other indices keep their
    // serials and are skipped there.
    ++sentToAudio_.serial[size_t(i)];
    toAudio_.writeBuffer() = sentToAudio_; // same sizes: no allocation
    toAudio_.publish();
    // getParameter reports the value as the controller keeps it, while the host's automation gets
    // the raw edit value.
    shown_[size_t(i)].store(float(controller_->getParamNormalized(id)), std::memory_order_relaxed);
    host_(&effect_, audioMasterAutomate, i, 0, nullptr, float(v));
    return kResultOk;
}

tresult VST3_API Vst2Wrapper::endEdit(ParamID id) {
    const int32 i = indexOf(id);
    if (i >= 0)
        host_(&effect_, audioMasterEndEdit, i, 0, nullptr, 0.f);
    return kResultOk;
}

// Only kLatencyChanged is acted on; other flags answer kResultOk with nothing done.
tresult VST3_API Vst2Wrapper::restartComponent(int32 flags) {
    if (flags & kLatencyChanged) {
        effect_.initialDelay = int32(processor_->getLatencySamples());
        host_(&effect_, audioMasterIOChanged, 0, 0, nullptr, 0.f);
    }
    return kResultOk;
}

// Repeated calls with the same state do nothing. Activation sizes the scratch blocks for
// processProc to blockSize_ (0 if negative), then runs setup, setActive and setProcessing in that
// order; deactivation runs the last two in reverse.
void Vst2Wrapper::setupAndActivate(bool on) {
    if (on == active_)
        return;
    if (on) {
        for (auto& s : scratch_)
            s.assign(size_t(blockSize_ > 0 ? blockSize_ : 0), 0.f);
        ProcessSetup setup{kRealtime, kSample32, blockSize_, sampleRate_};
        processor_->setupProcessing(setup);
        component_->setActive(true);
        processor_->setProcessing(true);
    } else {
        processor_->setProcessing(false);
        component_->setActive(false);
    }
    active_ = on;
}

void Vst2Wrapper::idle() {
    // Applies the processing thread's values first, so the controller and getParameter's answers
    // are current before the host is told anything.
    takeAudioThreadValues();
    // The processor's delay follows what it processes; the host hears of a change here, from its
    // own idle call, rather than from inside a parameter or processing call.
    const int32 latency = int32(processor_->getLatencySamples());
    if (latency != effect_.initialDelay) {
        effect_.initialDelay = latency;
        host_(&effect_, audioMasterIOChanged, 0, 0, nullptr, 0.f);
    }
}

void Vst2Wrapper::setParameter(int32 index, float value) {
    // A NaN or an out-of-range index is ignored; other values are clamped, so 1.3 becomes 1 and
    // -0.2 becomes 0.
    if (index < 0 || index >= int32(paramIds_.size()) || std::isnan(value))
        return;
    value = value < 0.f ? 0.f : value > 1.f ? 1.f : value;
    const size_t i = size_t(index);
    // onAudioThread is true on the thread that processed last. A host that processes on its
    // creating thread therefore takes this path.
    if (onAudioThread() || std::this_thread::get_id() != controllerThread_) {
        // As a VST3 host's parameter change: the next block applies it; the controller takes it
        // up at the host's next idle call.
        int32 q = 0, p = 0;
        // audioChanges_ is read at the start of the next processReplacing, and toController_
        // carries the same value to the controller at the next idle.
        if (IParamValueQueue* queue = audioChanges_.addParameterData(paramIds_[i], q))
            queue->addPoint(0, double(value), p);
        sentToController_.value[i] = value;
        ++sentToController_.serial[i];
        toController_.writeBuffer() = sentToController_; // same sizes: no allocation
        toController_.publish();
        shown_[i].store(value, std::memory_order_relaxed);
        return;
    }
    // The controller gets the value rounded by storedValue, and getParameter answers what the
    // controller kept. The processing receives the clamped host value itself.
    controller_->setParamNormalized(paramIds_[i], storedValue(paramIds_[i], double(value)));
    const float stored = float(controller_->getParamNormalized(paramIds_[i]));
    shown_[i].store(stored, std::memory_order_relaxed);
    sentToAudio_.value[i] = value;
    ++sentToAudio_.serial[i];
    toAudio_.writeBuffer() = sentToAudio_;
    toAudio_.publish();
}

// Reads only the atomic copy, never the controller, so any thread may call it.
float Vst2Wrapper::getParameter(int32 index) {
    if (index < 0 || index >= int32(paramIds_.size()))
        return 0.f;
    return shown_[size_t(index)].load(std::memory_order_relaxed);
}

void Vst2Wrapper::takeAudioThreadValues() {
    // Only indices whose serial moved since the last take are set. take answers null when nothing
    // new was published, and then only the refresh below runs.
    if (const HostValues* v = toController_.take()) {
        for (size_t i = 0; i < paramIds_.size(); ++i) {
            if (v->serial[i] == takenByController_[i])
                continue;
            takenByController_[i] = v->serial[i];
            controller_->setParamNormalized(paramIds_[i], storedValue(paramIds_[i], double(v->value[i])));
        }
    }
    showControllerValues();
}

double Vst2Wrapper::storedValue(ParamID id, double value) {
    // A round trip through the plain value. For example, if the controller maps 0.4 on a four-item
    // list to item 1, the answer is item 1's own normalized value, such as 1/3.
    return controller_->plainParamToNormalized(id, controller_->normalizedParamToPlain(id, value));
}

void Vst2Wrapper::showControllerValues() {
    for (size_t i = 0; i < paramIds_.size(); ++i)
        shown_[i].store(float(controller_->getParamNormalized(paramIds_[i])), std::memory_order_relaxed);
}

void Vst2Wrapper::processReplacing(float** inputs, float** outputs, int32 frames) {
    // Records the processing thread for setParameter's choice of path. Both change lists are
    // emptied so each block carries only its own changes.
    audioThread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    inChanges_.clear();
    outChanges_.clear();
    // The controller thread's values first, then what the host set on this thread since the
    // last block, which is newer.
    if (const HostValues* v = toAudio_.take()) {
        // Each index whose serial moved becomes one point at offset 0, that is, at the block's
        // start.
        for (size_t i = 0; i < paramIds_.size(); ++i) {
            if (v->serial[i] == takenByAudio_[i])
                continue;
            takenByAudio_[i] = v->serial[i];
            int32 q = 0, p = 0;
            if (IParamValueQueue* queue = inChanges_.addParameterData(paramIds_[i], q))
                queue->addPoint(0, double(v->value[i]), p);
        }
    }
    // From each queue the host filled on this thread, only its last point is passed on, again at
    // offset 0.
    for (int32 k = 0; k < audioChanges_.getParameterCount(); ++k) {
        IParamValueQueue* from = audioChanges_.getParameterData(k);
        int32 offset = 0, q = 0, p = 0;
        double value = 0;
        // An entry whose last point cannot be read is skipped.
        if (from->getPoint(from->getPointCount() - 1, offset, value) != kResultOk)
            continue;
        if (IParamValueQueue* queue = inChanges_.addParameterData(from->getParameterId(), q))
            queue->addPoint(0, value, p);
    }
    // Emptied after copying, so each value set on this thread reaches exactly one block.
    audioChanges_.clear();
    // The host's channel pointers go straight to the processor as one stereo bus each way; no
    // samples are copied.
    AudioBusBuffers in{}, out{};
    in.numChannels = 2;
    in.channelBuffers32 = inputs;
    out.numChannels = 2;
    out.channelBuffers32 = outputs;
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &in;
    data.outputs = &out;
    data.inputParameterChanges = &inChanges_;
    data.outputParameterChanges = &outChanges_;
    processor_->process(data);
}

intptr_t Vst2Wrapper::dispatch(int32 opcode, int32 index, intptr_t value, void* ptr, float opt) {
    switch (opcode) {
    case effOpen:
        return 0;
    case effClose:
        // The wrapper is gone after this line; the return reads no member.
        delete this;
        return 1;
    case effSetProgram:
        // Valid programs run from 0 to numPrograms - 1; for example, 8 programs accept 0 to 7.
        if (!hasPrograms_ || value < 0 || value >= effect_.numPrograms)
            return 0;
        program_ = int32(value);
        takeAudioThreadValues(); // older than the program
        // The program number is taken as the parameter's plain value and converted to the
        // controller's normalized value.
        controller_->setParamNormalized(programId_,
                                        controller_->plainParamToNormalized(programId_, double(value)));
        showControllerValues();
        return 1;
    case effGetProgram:
        return program_;
    case effGetProgramName:
    case effGetProgramNameIndexed: {
        // effGetProgramName names the current program, while the indexed form names the program
        // given by index.
        const int32 p = opcode == effGetProgramName ? program_ : index;
        if (!hasPrograms_ || p < 0 || p >= effect_.numPrograms)
            return 0;
        String128 text{};
        controller_->getParamStringByValue(programId_, controller_->plainParamToNormalized(programId_, p),
                                           text);
        copyOut(utf16ToUtf8(text), ptr, kVstMaxProgNameLen + 1);
        return 1;
    }
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName: {
        if (index < 0 || index >= int32(paramIds_.size()))
            return 0;
        const ParamID id = paramIds_[size_t(index)];
        String128 text{};
        if (opcode == effGetParamDisplay) {
            // Pending values are applied first, so the display matches the newest host value.
            takeAudioThreadValues();
            controller_->getParamStringByValue(id, controller_->getParamNormalized(id), text);
        } else {
            ParameterInfo info{};
            // Label and name come from the ParameterInfo whose ID matches the index's parameter.
            for (int32 i = 0; i < controller_->getParameterCount(); ++i)
                if (controller_->getParameterInfo(i, info) == kResultOk && info.id == id)
                    break;
            copyUtf16(opcode == effGetParamName ? info.title : info.units, text, 128);
        }
        // Hosts reserve more than the nominal 8 characters; 32 is what they commonly allow.
        copyOut(utf16ToUtf8(text), ptr, 32);
        return 1;
    }
    case effSetSampleRate:
        // The sample rate and block size are only stored; the processor gets them at the next
        // activation through setupAndActivate.
        sampleRate_ = double(opt);
        return 1;
    case effSetBlockSize:
        blockSize_ = int32(value);
        return 1;
    case effMainsChanged:
        setupAndActivate(value != 0);
        return 1;
    case effGetChunk: {
        MemoryStream stream;
        if (component_->getState(&stream) != kResultOk || !ptr)
            return 0;
        // chunk_ keeps the bytes the host reads through the returned pointer, valid until the next
        // effGetChunk; the byte count is the return value.
        chunk_ = stream.data();
        *static_cast<void**>(ptr) = chunk_.data();
        return intptr_t(chunk_.size());
    }
    case effSetChunk: {
        // value is the chunk's byte count.
        if (!ptr || value <= 0)
            return 0;
        MemoryStream stream(ptr, size_t(value));
        takeAudioThreadValues(); // older than the chunk
        if (component_->setState(&stream) != kResultOk)
            return 0;
        // The controller reads the same bytes from the start, after the component has read them;
        // the controller's result is not checked.
        stream.rewind();
        controller_->setComponentState(&stream);
        showControllerValues(); // the values as stored, as a new instance loading it shows them
        return 1;
    }
    case effProcessEvents:
        // No events are consumed.
        return 0;
    case effCanBeAutomated:
        return index >= 0 && index < int32(paramIds_.size()) ? 1 : 0;
    case effString2Parameter: {
        if (index < 0 || index >= int32(paramIds_.size()) || !ptr)
            return 0;
        String128 text{};
        // The host's text is converted to at most 127 UTF-16 units before the controller parses
        // it.
        copyUtf8ToUtf16(static_cast<const char*>(ptr), text, 128);
        ParamValue v = 0;
        if (controller_->getParamValueByString(paramIds_[size_t(index)], text, v) != kResultOk)
            return 0;
        // The parsed value goes through setParameter, so the same thread rules and clamping apply.
        setParameter(index, float(v));
        return 1;
    }
    case effGetPlugCategory:
        return kPlugCategEffect;
    case effGetEffectName:
    case effGetProductString:
        // The name field's size includes one byte for the terminator; the vendor field uses
        // kVstMaxVendorStrLen as its whole capacity.
        copyOut("Doziza", ptr, kVstMaxEffectNameLen + 1);
        return 1;
    case effGetVendorString:
        copyOut("Zuvuveruded", ptr, kVstMaxVendorStrLen);
        return 1;
    case effGetVendorVersion:
        return 3000;
    case effCanDo: {
        const char* what = static_cast<const char*>(ptr);
        if (!what)
            return 0;
        // Only these two capabilities answer 1; any other query, or a null one, answers 0.
        return std::strcmp(what, "plugAsChannelInsert") == 0 || std::strcmp(what, "plugAsSend") == 0 ? 1 : 0;
    }
    case effGetTailSize:
        return intptr_t(processor_->getTailSamples());
    case effGetVstVersion:
        return 2400;
    case effSetProcessPrecision:
        // Only 32-bit processing is accepted, matching the null double-precision entry.
        return value == kVstProcessPrecision32 ? 1 : 0;
    case effStartProcess:
    case effStopProcess:
        return 0;
    case effEditGetRect:
        return editGetRect(ptr);
    case effEditOpen:
        return editOpen(ptr);
    case effEditClose:
        editClose();
        return 1;
    case effEditIdle:
        // The host's editor tick also serves as an idle call.
        editIdle();
        idle();
        return 0;
    case effIdle:
        idle();
        return 0;
    default:
        return 0;
    }
}

intptr_t Vst2Wrapper::editGetRect(void* ptr) {
    if (!view_ || !ptr)
        return 0;
    ViewRect r{};
    if (view_->getSize(&r) != kResultOk)
        return 0;
    // ERect holds top, left, bottom and right; the view's height and width become bottom and
    // right, cut to 16 bits. rect_ stays valid for the host after the call.
    rect_ = ERect{0, 0, int16_t(r.getHeight()), int16_t(r.getWidth())};
    *static_cast<ERect**>(ptr) = &rect_;
    return 1;
}

intptr_t Vst2Wrapper::editOpen(void* parent) {
    if (!view_ || !parent)
        return 0;
    // Opening again first detaches the view from the earlier window.
    if (viewOpen_)
        editClose();
#if defined(_WIN32)
    const FIDString type = kPlatformTypeHWND;
#else
    const FIDString type = kPlatformTypeX11EmbedWindowID;
#endif
    if (view_->isPlatformTypeSupported(type) != kResultTrue)
        return 0;
    // The frame is set before attaching, so the view can ask for a size or a run loop while it
    // attaches; it is cleared again if attaching fails.
    view_->setFrame(&editorFrame_);
    if (view_->attached(parent, type) != kResultOk) {
        view_->setFrame(nullptr);
        return 0;
    }
    viewOpen_ = true;
    return 1;
}

void Vst2Wrapper::editClose() {
    if (!viewOpen_)
        return;
    // The flag is cleared first, so a call back into editClose during removed() returns at once.
    viewOpen_ = false;
    view_->removed();
    view_->setFrame(nullptr);
}

void Vst2Wrapper::editIdle() {
    if (viewOpen_)
        editorFrame_.pump();
}

tresult VST3_API Vst2Wrapper::EditorFrame::queryInterface(const TUID iid, void** obj) {
    if (queryAs<IPlugFrame>(this, iid, obj) || queryAs<linux_ui::IRunLoop>(this, iid, obj))
        return kResultOk;
    // FUnknown is answered through IPlugFrame, which picks one of the class's two interface bases.
    if (uidEqual(iid, FUnknown::iid)) {
        *obj = static_cast<FUnknown*>(static_cast<IPlugFrame*>(this));
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult VST3_API Vst2Wrapper::EditorFrame::resizeView(IPlugView* view, ViewRect* newSize) {
    if (!newSize)
        return kInvalidArgument;
    // Asks the host for width and height. The view is resized even when the host refuses; the
    // answer tells which happened.
    const intptr_t done =
        w_.host_(&w_.effect_, audioMasterSizeWindow, newSize->getWidth(), newSize->getHeight(), nullptr, 0.f);
    // The host has no onSize to call back: the view is told here.
    if (view)
        view->onSize(newSize);
    return done ? kResultTrue : kResultFalse;
}

tresult VST3_API Vst2Wrapper::EditorFrame::registerEventHandler(linux_ui::IEventHandler* handler,
                                                                linux_ui::FileDescriptor fd) {
    if (!handler)
        return kInvalidArgument;
    // The handler keeps this reference until it is unregistered. A handler registered twice needs
    // two unregister calls, since each removes only the first match.
    handler->addRef();
    watches_.push_back({handler, fd});
    return kResultOk;
}

tresult VST3_API Vst2Wrapper::EditorFrame::unregisterEventHandler(linux_ui::IEventHandler* handler) {
    for (auto it = watches_.begin(); it != watches_.end(); ++it)
        if (it->handler == handler) {
            watches_.erase(it);
            handler->release();
            return kResultOk;
        }
    return kResultFalse;
}

tresult VST3_API Vst2Wrapper::EditorFrame::registerTimer(linux_ui::ITimerHandler* handler,
                                                         linux_ui::TimerInterval ms) {
    if (!handler)
        return kInvalidArgument;
    handler->addRef();
    const auto interval = std::chrono::milliseconds(ms);
    // A timer first fires one interval after registration.
    timers_.push_back({handler, interval, std::chrono::steady_clock::now() + interval});
    return kResultOk;
}

tresult VST3_API Vst2Wrapper::EditorFrame::unregisterTimer(linux_ui::ITimerHandler* handler) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->handler == handler) {
            timers_.erase(it);
            handler->release();
            return kResultOk;
        }
    return kResultFalse;
}

// The handlers may unregister themselves or others while being called: each is looked up again
// by position and the lists are walked on copies.
void Vst2Wrapper::EditorFrame::pump() {
    const std::vector<Watch> watches = watches_;
    // Each handler still registered is called on every pump; the descriptor itself is not polled
    // here.
    for (const Watch& w : watches)
        if (std::find_if(watches_.begin(), watches_.end(), [&](const Watch& x) { return x.handler == w.handler; }) !=
            watches_.end())
            w.handler->onFDIsSet(w.fd);
    const auto now = std::chrono::steady_clock::now();
    std::vector<linux_ui::ITimerHandler*> due;
    for (Timer& t : timers_)
        if (now >= t.due) {
            // The next due time counts from now, not from the missed one. With 16 ms timers and a
            // pump 50 ms late, each fires once and again 16 ms later, without a burst.
            t.due = now + t.interval;
            due.push_back(t.handler);
        }
    // The due handlers are collected before any is called, since onTimer may change timers_.
    for (linux_ui::ITimerHandler* h : due)
        if (std::find_if(timers_.begin(), timers_.end(), [&](const Timer& x) { return x.handler == h; }) !=
            timers_.end())
            h->onTimer();
}

intptr_t Vst2Wrapper::dispatcherProc(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                     float opt) {
    Vst2Wrapper* w = self(e);
    return w ? w->dispatch(opcode, index, value, ptr, opt) : 0;
}
void Vst2Wrapper::setParameterProc(AEffect* e, int32_t index, float value) {
    if (Vst2Wrapper* w = self(e))
        w->setParameter(index, value);
}
float Vst2Wrapper::getParameterProc(AEffect* e, int32_t index) {
    Vst2Wrapper* w = self(e);
    return w ? w->getParameter(index) : 0.f;
}
void Vst2Wrapper::processReplacingProc(AEffect* e, float** inputs, float** outputs, int32_t frames) {
    if (Vst2Wrapper* w = self(e))
        w->processReplacing(inputs, outputs, frames);
}
// The old accumulating call: the block is rendered aside and added to the outputs.
void Vst2Wrapper::processProc(AEffect* e, float** inputs, float** outputs, int32_t frames) {
    Vst2Wrapper* w = self(e);
    // A block longer than the scratch blocks sized at activation is not processed and adds
    // nothing. Before the first activation the scratch is empty, so every call returns here.
    if (!w || frames <= 0 || size_t(frames) > w->scratch_[0].size())
        return;
    float* aside[2] = {w->scratch_[0].data(), w->scratch_[1].data()};
    w->processReplacing(inputs, aside, frames);
    // The outputs keep what they held, and the block is added to them sample by sample.
    for (int c = 0; c < 2; ++c)
        for (int32_t i = 0; i < frames; ++i)
            outputs[c][i] += aside[c][i];
}

} // namespace vst3
