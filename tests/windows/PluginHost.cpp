// A small host of its own that loads the plug-in module the way hosts do (LoadLibrary on Windows,
// dlopen elsewhere) and talks to it only through its exports and interfaces.
//
//   plugin_host check MODULE
//       the exports, the factory and class information, the VST2 entry, and a state round trip
//       (saved state restored into a second instance, which then sounds the same)
//   plugin_host reference MODULE DIR SLOT...      (build machine)
//       writes the built-in DI phrase to DIR/di.wav and its render through each factory preset
//       SLOT to DIR/slot-N.wav
//   plugin_host compare MODULE DIR SLOT...
//       renders DIR/di.wav through each preset and compares with DIR/slot-N.wav sample by sample
//
// Exit status: 0 when every check passed, 1 otherwise, 2 for bad usage.
#include "vst3/IAudioProcessor.h"
#include "vst3/IComponent.h"
#include "vst3/IEditController.h"
#include "vst3/IPluginBase.h"
#include "vst3/Vst2Abi.h"
#include "vstbase/HostObjects.h"
#include "vstbase/StreamIO.h"

#include "common/ProcessBlock.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#if defined(DOZIZA_HAVE_PHRASE)
#include "doziza/GuitarPhrase.h"
#endif

using namespace vst3;

namespace {

// Counts failed checks for the whole run; `runCheck`, `runRenders` and `main` turn a nonzero count
// into exit status 1, so a failure early on still shows even when later steps go on.
int failures = 0;

// Only prints and counts, never stops the run, so a caller that cannot go on after a failed
// condition has to test that condition or `failures` itself.
void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok)
        ++failures;
}

// The module and its exports.
class Module {
  public:
    // Loads at construction; on Windows each byte of the path becomes one wide character. RTLD_NOW
    // resolves every symbol at load time, so a module with unresolved references fails here rather
    // than at its first call, and RTLD_LOCAL keeps its symbols out of the global namespace.
    explicit Module(const std::string& path) {
#if defined(_WIN32)
        std::wstring wide(path.begin(), path.end());
        handle_ = LoadLibraryW(wide.c_str());
#else
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    }
    // Unloads only a handle that actually loaded. The factory and every instance are released
    // inside `runCheck` or `runRenders`, which return before `main` ends, so no module code is
    // called after this runs.
    ~Module() {
#if defined(_WIN32)
        if (handle_)
            FreeLibrary(static_cast<HMODULE>(handle_));
#else
        if (handle_)
            dlclose(handle_);
#endif
    }
    bool loaded() const { return handle_ != nullptr; }
    // Answers null both for a module that did not load and for a missing export, so callers test a
    // single pointer.
    void* symbol(const char* name) const {
        if (!handle_)
            return nullptr;
#if defined(_WIN32)
        return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
        return dlsym(handle_, name);
#endif
    }

  private:
    // Holds either an HMODULE or a dlopen handle, depending on the platform.
    void* handle_ = nullptr;
};

using GetFactoryProc = IPluginFactory* (*)();
using BoolProc = bool (*)();
using Vst2MainProc = vst2::AEffect* (*)(vst2::audioMasterCallback);

// A float WAV file (format 3), interleaved.
struct Audio {
    int rate = 0;
    int channels = 0;
    // Interleaved: channel c of frame n sits at index n * channels + c.
    std::vector<float> samples;
    // A zero channel count gives zero frames instead of a division by zero; a partial last frame
    // is dropped, so 5 samples in 2 channels give 2 frames.
    size_t frames() const { return channels ? samples.size() / size_t(channels) : 0; }
};

// Little-endian, low byte first, as RIFF requires: 0x12345678 is written as 78 56 34 12.
void put32(std::vector<char>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}
void put16(std::vector<char>& out, uint16_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char(v >> 8));
}
// Each char goes through uint8_t before widening, so a byte above 0x7F is not sign-extended into
// the upper bits.
uint32_t get32(const char* p) {
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}

// Writes the 44-byte canonical header and then the samples. The RIFF size counts everything after
// its own 8 bytes: one second of 48000 Hz stereo is 96000 samples, 384000 data bytes and a RIFF
// size of 384036.
bool writeWav(const std::string& path, const Audio& a) {
    const uint32_t bytes = uint32_t(a.samples.size() * 4);
    std::vector<char> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put32(out, 36 + bytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 3);
    put16(out, uint16_t(a.channels));
    put32(out, uint32_t(a.rate));
    // Byte rate is rate * channels * 4, so 48000 * 2 * 4 = 384000; the block align on the next
    // line is 8 for stereo.
    put32(out, uint32_t(a.rate * a.channels * 4));
    put16(out, uint16_t(a.channels * 4));
    put16(out, 32);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, bytes);
    const size_t header = out.size();
    out.resize(header + bytes);
    // The floats are copied as raw bytes in the machine's own byte order.
    std::memcpy(out.data() + header, a.samples.data(), bytes);
    std::ofstream f(path, std::ios::binary);
    f.write(out.data(), std::streamsize(out.size()));
    // False when the file could not be opened or the write failed.
    return bool(f);
}

// Walks the chunks after the 12-byte RIFF/WAVE header. It accepts only format 3 at 32 bits, and a
// "fmt " chunk must come before "data"; other chunks, such as LIST, are skipped.
bool readWav(const std::string& path, Audio& a) {
    std::ifstream f(path, std::ios::binary);
    const std::vector<char> in{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    if (in.size() < 12 || std::memcmp(in.data(), "RIFF", 4) != 0 || std::memcmp(in.data() + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    // The condition makes sure a whole 8-byte chunk header fits before its id and size are read.
    for (size_t pos = 12; pos + 8 <= in.size();) {
        const uint32_t size = get32(in.data() + pos + 4);
        const char* body = in.data() + pos + 8;
        // A chunk claiming more bytes than the file holds rejects the whole file.
        if (pos + 8 + size > in.size())
            return false;
        // Inside the fmt body, the format tag is at offset 0, the channel count at 2, the rate at
        // 4 and the bits per sample at 14.
        if (std::memcmp(in.data() + pos, "fmt ", 4) == 0 && size >= 16) {
            if ((uint8_t(body[0]) | uint8_t(body[1]) << 8) != 3 || (uint8_t(body[14]) | uint8_t(body[15]) << 8) != 32)
                return false;
            a.channels = uint8_t(body[2]) | uint8_t(body[3]) << 8;
            a.rate = int(get32(body + 4));
            haveFormat = true;
        } else if (std::memcmp(in.data() + pos, "data", 4) == 0 && haveFormat) {
            // Takes size / 4 samples and ignores any leftover bytes; the read succeeds only if the
            // fmt chunk gave a positive channel count.
            a.samples.resize(size / 4);
            std::memcpy(a.samples.data(), body, a.samples.size() * 4);
            return a.channels > 0;
        }
        // RIFF pads chunks to an even length: a 7-byte chunk advances pos by 8 + 7 + 1 = 16.
        pos += 8 + size + (size & 1);
    }
    // Reached when there is no data chunk, or when it comes before fmt.
    return false;
}

// The fixed-size char fields of the factory structs may fill all n bytes without a terminator;
// strnlen stops at n either way.
std::string text(const char* s, size_t n) {
    return std::string(s, strnlen(s, n));
}

// One plug-in instance, set up for stereo 32-bit processing.
class Instance {
  public:
    // On any failure the pointers stay null and `valid()` answers false. If initialize fails,
    // component_ is already set, so the destructor still terminates and releases it.
    Instance(IPluginFactory* factory, const TUID cid) {
        void* obj = nullptr;
        if (factory->createInstance(cid, IComponent::iid, &obj) != kResultOk || !obj)
            return;
        component_ = static_cast<IComponent*>(obj);
        if (component_->initialize(nullptr) != kResultOk)
            return;
        // Either query leaves its pointer null when the component lacks that interface.
        component_->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&processor_));
        component_->queryInterface(IEditController::iid, reinterpret_cast<void**>(&controller_));
    }
    // Undoes `start` in reverse order (processing off, then deactivate) before releasing, and
    // terminates the component before its last release.
    ~Instance() {
        if (active_) {
            processor_->setProcessing(false);
            component_->setActive(false);
        }
        if (controller_)
            controller_->release();
        if (processor_)
            processor_->release();
        if (component_) {
            component_->terminate();
            component_->release();
        }
    }
    bool valid() const { return component_ && processor_ && controller_; }
    IComponent* component() const { return component_; }
    IEditController* controller() const { return controller_; }

    // The order is bus arrangements, then setupProcessing, then setActive, then setProcessing.
    // ProcessSetup is realtime, 32-bit samples, a maximum block of 512 frames, and the rate.
    // active_ is set before setProcessing so the destructor always undoes an activation.
    bool start(int rate) {
        SpeakerArrangement stereo = SpeakerArr::kStereo;
        SpeakerArrangement out = SpeakerArr::kStereo;
        if (processor_->setBusArrangements(&stereo, 1, &out, 1) != kResultOk)
            return false;
        ProcessSetup setup{kRealtime, kSample32, kBlock, double(rate)};
        if (processor_->setupProcessing(setup) != kResultOk || component_->setActive(true) != kResultOk)
            return false;
        active_ = true;
        processor_->setProcessing(true);
        return true;
    }

    // Selects a factory preset the way a host's program menu does.
    bool selectPreset(int slot) {
        // The parameter ID this host looks for in the controller's parameter list.
        const ParamID kPresetList = 0x70727374;
        ParameterInfo info{};
        int32 steps = -1;
        // Scans every parameter; steps stays -1 when none has this ID, and the last match wins.
        for (int32 i = 0; i < controller_->getParameterCount(); ++i)
            if (controller_->getParameterInfo(i, info) == kResultOk && info.id == kPresetList)
                steps = info.stepCount;
        // The normalized value is slot / steps, so with 10 steps slot 7 becomes 0.7 and slot 0
        // becomes 0.0; a slot above the step count is refused.
        if (steps <= 0 || slot > steps)
            return false;
        return controller_->setParamNormalized(kPresetList, double(slot) / steps) == kResultOk;
    }

    // Runs the input through the plug-in in blocks; the output keeps the chain's delay. `edit`
    // (parameter ID, normalized value) is delivered in the first block when given.
    Audio render(const Audio& in, const std::pair<ParamID, double>* edit = nullptr) {
        Audio out;
        out.rate = in.rate;
        out.channels = 2;
        // The output is always stereo and has exactly as many frames as the input, zero-filled, so
        // a block that is never written stays silent.
        out.samples.assign(in.frames() * 2, 0.f);
        testcommon::ProcessBlock block(kBlock);
        // The last block is shorter: 48000 frames give 93 full blocks (47616 frames) and one block
        // of 384.
        for (size_t start = 0; start < in.frames(); start += kBlock) {
            const size_t n = std::min<size_t>(kBlock, in.frames() - start);
            for (size_t i = 0; i < n; ++i) {
                block.in[0][i] = in.samples[(start + i) * size_t(in.channels)];
                // For mono input the offset is 0, so the same sample feeds both plug-in inputs;
                // channels beyond the second are ignored.
                block.in[1][i] = in.samples[(start + i) * size_t(in.channels) + (in.channels > 1 ? 1 : 0)];
            }
            // Cleared on every block before the edit is added, so the parameter change reaches the
            // plug-in in the first block only.
            block.reset();
            if (edit && start == 0)
                block.set(edit->first, edit->second);
            block.data.numSamples = int32(n);
            // On a process failure the samples are emptied; `sameAudio` then reports this as a
            // length mismatch.
            if (processor_->process(block.data) != kResultOk) {
                out.samples.clear();
                return out;
            }
            for (size_t i = 0; i < n; ++i) {
                out.samples[(start + i) * 2] = block.out[0][i];
                out.samples[(start + i) * 2 + 1] = block.out[1][i];
            }
        }
        return out;
    }

    // Used both as the maximum block size in the processing setup and as the capacity of the
    // ProcessBlock.
    static constexpr int32 kBlock = 512;

  private:
    IComponent* component_ = nullptr;
    IAudioProcessor* processor_ = nullptr;
    IEditController* controller_ = nullptr;
    // Tells the destructor whether deactivation is needed.
    bool active_ = false;
};

constexpr int kRate = 48000;

// For example, slot 7 in DIR gives DIR/slot-7.wav.
std::string slotFile(const std::string& dir, int slot) {
    return dir + "/slot-" + std::to_string(slot) + ".wav";
}

// Sample-by-sample comparison; prints the largest difference.
bool sameAudio(const Audio& a, const Audio& b, const std::string& what) {
    // An empty pair also fails, so two failed renders never count as equal.
    if (a.samples.size() != b.samples.size() || a.samples.empty()) {
        check(false, what + ": lengths " + std::to_string(a.samples.size()) + " and " +
                         std::to_string(b.samples.size()));
        return false;
    }
    size_t differing = 0;
    double largest = 0, peak = 0;
    for (size_t i = 0; i < a.samples.size(); ++i) {
        // Compares bit patterns, so the match is exact: 0.0 and -0.0 count as different, and a NaN
        // matches only the same NaN bits.
        if (std::memcmp(&a.samples[i], &b.samples[i], sizeof(float)) != 0)
            ++differing;
        largest = std::max(largest, std::fabs(double(a.samples[i]) - double(b.samples[i])));
        // The peak is taken from b, which callers pass as the original or reference render.
        peak = std::max(peak, std::fabs(double(b.samples[i])));
    }
    char line[256];
    std::snprintf(line, sizeof line, "%s: %zu samples, %zu differ, largest difference %.3g (peak %.3g)",
                  what.c_str(), a.samples.size(), differing, largest, peak);
    // The printed check also needs a reference peak above 0.01, so two silent renders fail it; the
    // return value reports only whether every sample matched.
    check(differing == 0 && peak > 0.01, line);
    return differing == 0;
}

// Checks the four exports, calls InitDll, checks the factory and class 0, and copies class 0's cid
// out for creating instances.
void checkExportsAndFactory(const Module& module, IPluginFactory*& factory, TUID cid) {
    auto getFactory = reinterpret_cast<GetFactoryProc>(module.symbol("GetPluginFactory"));
    auto initDll = reinterpret_cast<BoolProc>(module.symbol("InitDll"));
    auto exitDll = reinterpret_cast<BoolProc>(module.symbol("ExitDll"));
    check(getFactory && initDll && exitDll && module.symbol("VSTPluginMain"),
          "exports GetPluginFactory, InitDll, ExitDll, VSTPluginMain");
    if (initDll)
        check(initDll(), "InitDll answers true");
    factory = getFactory ? getFactory() : nullptr;
    check(factory != nullptr, "GetPluginFactory answers a factory");
    if (!factory)
        return;
    PFactoryInfo fi{};
    // The fields are compared exactly, after being cut at their terminators, and the flags must be
    // exactly kUnicode.
    check(factory->getFactoryInfo(&fi) == kResultOk && text(fi.vendor, sizeof fi.vendor) == "Zuvuveruded" &&
              text(fi.email, sizeof fi.email) == "Doziza 0.0.3.0" && fi.flags == PFactoryInfo::kUnicode,
          "factory information");
    check(factory->countClasses() == 1, "one class");
    IPluginFactory2* f2 = nullptr;
    PClassInfo2 ci{};
    const bool info2 = factory->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&f2)) == kResultOk &&
                       f2 && f2->getClassInfo2(0, &ci) == kResultOk;
    // Released after reading, since a successful queryInterface added a reference.
    if (f2)
        f2->release();
    check(info2 && text(ci.category, sizeof ci.category) == "Audio Module Class" &&
              text(ci.name, sizeof ci.name) == "DoziruV0030" &&
              text(ci.subCategories, sizeof ci.subCategories) == "FX|Distortion" &&
              text(ci.version, sizeof ci.version) == "0.0.3.0" &&
              text(ci.sdkVersion, sizeof ci.sdkVersion) == "VST 3.6.6" &&
              ci.cardinality == PClassInfo::kManyInstances,
          "class information");
    std::memcpy(cid, ci.cid, sizeof(TUID));
}

// A VST2 host callback that answers the version request with 2400 and every other opcode with 0.
intptr_t vst2Host(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}
// Answers 0 to every opcode, including the version request, and for such a host the plug-in is
// expected to return no effect.
intptr_t silentHost(vst2::AEffect*, int32_t, int32_t, intptr_t, void*, float) {
    return 0;
}

int runCheck(const Module& module) {
    IPluginFactory* factory = nullptr;
    TUID cid{};
    checkExportsAndFactory(module, factory, cid);
    if (!factory)
        return 1;

    // VST2 entry: an effect record for a host that answers the version request, none otherwise.
    auto vst2Main = reinterpret_cast<Vst2MainProc>(module.symbol("VSTPluginMain"));
    if (vst2Main) {
        vst2::AEffect* effect = vst2Main(vst2Host);
        check(effect && effect->magic == vst2::kEffectMagic && effect->numInputs == 2 && effect->numOutputs == 2,
              "VSTPluginMain answers a stereo effect record");
        // Closed through its dispatcher so the effect record is not left behind.
        if (effect)
            effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0.f);
        check(vst2Main(silentHost) == nullptr, "VSTPluginMain answers null to a host without a version");
    }

    // State round trip: a second instance restored from the first one's state holds the same state
    // and sounds the same.
    Audio input;
    input.rate = kRate;
    input.channels = 2;
    // One second of stereo: a 110 Hz sine at 0.3 amplitude that decays to 1/e by the end, the same
    // on both channels.
    input.samples.resize(size_t(kRate) * 2);
    for (size_t n = 0; n < input.frames(); ++n)
        input.samples[2 * n] = input.samples[2 * n + 1] =
            float(0.3 * std::sin(2 * M_PI * 110.0 * double(n) / kRate) * std::exp(-double(n) / kRate));
    // Declared outside both scopes so the state written by instance a is still there for instance
    // b.
    MemoryStream saved;
    Audio first;
    {
        Instance a(factory, cid);
        check(a.valid(), "the class creates a component with processor and controller");
        if (!a.valid())
            return 1;
        // The preset is chosen before activation, as in `runRenders`.
        check(a.selectPreset(7), "preset 7 selected");
        check(a.start(kRate), "set up and activated at 48000 Hz, stereo");
        // "Gain" moved off the preset's value, as a host's automation would.
        const std::pair<ParamID, double> gain{0, 0.8};
        // Set on the controller and also delivered in the first block, so both controller and
        // processor hold 0.8 before the state is saved.
        a.controller()->setParamNormalized(gain.first, gain.second);
        first = a.render(input, &gain);
        check(a.component()->getState(&saved) == kResultOk, "getState");
        check(saved.data().size() == 222, "state is 222 bytes (" + std::to_string(saved.data().size()) + ")");
    }
    {
        Instance b(factory, cid);
        // Rewound before each reader, because the previous call left the read position at the end.
        saved.rewind();
        check(b.valid() && b.component()->setState(&saved) == kResultOk, "setState on a fresh instance");
        saved.rewind();
        check(b.controller()->setComponentState(&saved) == kResultOk, "setComponentState on its controller");
        // Checks that the controller took Gain's 0.8 from the component state, within 1e-6.
        check(std::fabs(b.controller()->getParamNormalized(0) - 0.8) < 1e-6, "the controller shows the restored Gain");
        MemoryStream again;
        check(b.component()->getState(&again) == kResultOk && again.data() == saved.data(),
              "the restored instance saves the same bytes");
        check(b.start(kRate), "restored instance activated");
        // Instance b gets no edit, so its 0.8 can come only from the restored state; otherwise its
        // render would differ from the first.
        sameAudio(b.render(input), first, "restored instance against the original");
    }
    // The factory is released before ExitDll is called.
    factory->release();
    auto exitDll = reinterpret_cast<BoolProc>(module.symbol("ExitDll"));
    check(exitDll && exitDll(), "ExitDll answers true");
    return failures ? 1 : 0;
}

int runRenders(const Module& module, const std::string& dir, const std::vector<int>& slots, bool reference) {
    IPluginFactory* factory = nullptr;
    TUID cid{};
    checkExportsAndFactory(module, factory, cid);
    if (!factory)
        return 1;
    Audio input;
    if (reference) {
#if defined(DOZIZA_HAVE_PHRASE)
        input.rate = kRate;
        input.channels = 2;
        // The mono phrase is copied to both channels.
        const std::vector<float> mono = synthesizeGuitarPhrase(kRate);
        input.samples.resize(mono.size() * 2);
        for (size_t n = 0; n < mono.size(); ++n)
            input.samples[2 * n] = input.samples[2 * n + 1] = mono[n];
        check(writeWav(dir + "/di.wav", input), "wrote " + dir + "/di.wav");
#else
        check(false, "this build has no DI phrase");
#endif
    } else {
        check(readWav(dir + "/di.wav", input) && input.rate == kRate, "read " + dir + "/di.wav");
    }
    for (int slot : slots) {
        // A fresh instance for each slot, so no state carries over from one preset to the next.
        Instance inst(factory, cid);
        if (!inst.valid() || !inst.selectPreset(slot) || !inst.start(kRate)) {
            check(false, "preset " + std::to_string(slot) + " set up");
            continue;
        }
        const Audio out = inst.render(input);
        if (reference) {
            check(writeWav(slotFile(dir, slot), out), "wrote " + slotFile(dir, slot));
        } else {
            Audio ref;
            // If the read fails, ref stays empty and `sameAudio` reports a length mismatch.
            check(readWav(slotFile(dir, slot), ref), "read " + slotFile(dir, slot));
            sameAudio(out, ref, "preset " + std::to_string(slot) + " against the reference render");
        }
    }
    factory->release();
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: plugin_host check MODULE | reference|compare MODULE DIR SLOT...\n");
        return 2;
    }
    const std::string command = argv[1];
    // Stays loaded until main returns, after every interface taken from it has been released.
    Module module(argv[2]);
    check(module.loaded(), std::string("loaded ") + argv[2]);
    if (!module.loaded())
        return 1;
    if (command == "check")
        return runCheck(module);
    // These commands need DIR and at least one SLOT.
    if ((command == "reference" || command == "compare") && argc >= 5) {
        std::vector<int> slots;
        for (int i = 4; i < argc; ++i)
            slots.push_back(std::atoi(argv[i]));
        return runRenders(module, argv[3], slots, command == "reference");
    }
    std::fprintf(stderr, "plugin_host: bad arguments\n");
    return 2;
}
