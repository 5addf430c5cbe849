// Cost of one stereo amp instance against a reference guitar-amp LV2 plug-in (the stereo amp
// of the guitarix-lv2 package, its built-in cabinet at its default level), both fed the same
// two seconds of stereo audio at 48 kHz in blocks of 64 frames. Reports medians of repeated
// runs and the ratio of the two.
//
// The reference runs inside a small host of ours on lilv, and what that host costs per block
// (port buffer copies, event buffer resets, the worker check, the call through lilv) would be
// charged to the reference. So the same host code also runs a stereo pass-through plug-in of
// ours (built into a bundle of the build tree) on the same input and blocks, and its cost is
// taken off the reference's. Our amp is called directly in the same block loop, with no host
// around it, so nothing is taken off its figure.
//
// The host is minimal: URID map, a synchronous worker (requests queued during run() are
// answered right after it), bounded block length, empty control sequences and every control
// port at its default.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "FloatModeGuard.h"
#include "MultiTubeFilCode.h"
#ifdef DOZIZA_HAVE_ALGORITHM_FLOOR
#include "AlgorithmFloor.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 48000, kBlock = 64, kFrames = kRate * 2, kWarmupFrames = kRate / 2;
constexpr const char* kReferenceUri = "http://guitarix.sourceforge.net/plugins/gx_amp_stereo#GUITARIX_ST";
constexpr uint32_t kAtomWords = 1024; // 8 KiB per event buffer
constexpr const char* kPassthroughUri = "https://doziza.invalid/lv2/passthrough-stereo";

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Median seconds of `repeats` passes of the host-like block loop over kFrames frames, calling
// `block(start)` for each block of kBlock frames. A warm-up over the first kWarmupFrames
// comes first (it also lets a plug-in's worker load what the plug-in asks for).
template <class Block> double medianBlockLoopSeconds(int repeats, Block&& block) {
    for (int start = 0; start + kBlock <= kWarmupFrames; start += kBlock)
        block(start);
    std::vector<double> runs;
    for (int r = 0; r < repeats; ++r) {
        const auto t0 = Clock::now();
        for (int start = 0; start + kBlock <= kFrames; start += kBlock)
            block(start);
        runs.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return median(runs);
}

// ---- host features ----

std::map<std::string, LV2_URID> uridTable;

LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri) {
    auto it = uridTable.find(uri);
    if (it != uridTable.end())
        return it->second;
    const LV2_URID id = static_cast<LV2_URID>(uridTable.size() + 1);
    uridTable.emplace(uri, id);
    return id;
}

struct Worker {
    const LV2_Worker_Interface* iface = nullptr;
    LV2_Handle instance = nullptr;
    std::vector<std::vector<char>> requests, responses;
};

LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data) {
    auto* w = static_cast<Worker*>(handle);
    const char* bytes = static_cast<const char*>(data);
    w->requests.emplace_back(bytes, bytes + size);
    return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
    auto* w = static_cast<Worker*>(handle);
    const char* bytes = static_cast<const char*>(data);
    w->responses.emplace_back(bytes, bytes + size);
    return LV2_WORKER_SUCCESS;
}

void runWorker(Worker& w) {
    if (w.iface == nullptr)
        return;
    while (!w.requests.empty()) {
        auto requests = std::move(w.requests);
        w.requests.clear();
        for (auto& r : requests)
            w.iface->work(w.instance, respond, &w, static_cast<uint32_t>(r.size()), r.data());
        for (auto& r : w.responses)
            w.iface->work_response(w.instance, static_cast<uint32_t>(r.size()), r.data());
        w.responses.clear();
        if (w.iface->end_run)
            w.iface->end_run(w.instance);
    }
}

struct Hosted {
    double seconds = -1; // median per pass; < 0 if the plug-in is missing or fails to instantiate
    bool silent = true;  // the block run after timing put out only zeros
    bool copies = false; // ... or put out exactly its input
};

// Runs kFrames stereo frames through the plug-in `pluginUri` of `world`, hosted in blocks of
// kBlock frames, then one more block to see what it puts out.
Hosted hostedRun(LilvWorld* world, const char* pluginUri, const std::vector<float>& left,
                 const std::vector<float>& right, int repeats) {
    LilvNode* uri = lilv_new_uri(world, pluginUri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    lilv_node_free(uri);
    if (plugin == nullptr)
        return {};

    LV2_URID_Map map{nullptr, mapUri};
    Worker worker;
    LV2_Worker_Schedule schedule{&worker, scheduleWork};
    const int32_t minBlock = kBlock, maxBlock = kBlock;
    const LV2_URID intType = mapUri(nullptr, LV2_ATOM__Int);
    LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, mapUri(nullptr, LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), intType,
         &minBlock},
        {LV2_OPTIONS_INSTANCE, 0, mapUri(nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType,
         &maxBlock},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    LV2_Feature mapFeature{LV2_URID__map, &map};
    LV2_Feature scheduleFeature{LV2_WORKER__schedule, &schedule};
    LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, options};
    const LV2_Feature* features[] = {&mapFeature, &scheduleFeature, &boundedFeature, &optionsFeature,
                                     nullptr};

    LilvInstance* instance = lilv_plugin_instantiate(plugin, kRate, features);
    if (instance == nullptr)
        return {};
    worker.instance = lilv_instance_get_handle(instance);
    worker.iface = static_cast<const LV2_Worker_Interface*>(
        lilv_instance_get_extension_data(instance, LV2_WORKER__interface));

    const uint32_t ports = lilv_plugin_get_num_ports(plugin);
    std::vector<float> defaults(ports, 0.0f), mins(ports), maxs(ports);
    lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxs.data(), defaults.data());
    std::vector<float> controls(ports, 0.0f);
    LilvNode* audioClass = lilv_new_uri(world, LILV_URI_AUDIO_PORT);
    LilvNode* controlClass = lilv_new_uri(world, LILV_URI_CONTROL_PORT);
    LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri(world, LILV_URI_INPUT_PORT);
    // Event buffers: an input is an empty sequence each block; an output is handed over as a
    // chunk of the whole capacity each block (the plug-in writes a sequence over it, so the
    // buffer's own type cannot tell the two apart on the next block).
    struct AtomBuffer {
        std::vector<uint64_t> data = std::vector<uint64_t>(kAtomWords, 0);
        bool input = false;
    };
    std::vector<AtomBuffer> atomBuffers;
    std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
    int audioIn = 0, audioOut = 0;
    for (uint32_t p = 0; p < ports; ++p) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
        const bool input = lilv_port_is_a(plugin, port, inputClass);
        if (lilv_port_is_a(plugin, port, audioClass)) {
            float* buffer = input ? (audioIn++ == 0 ? inL.data() : inR.data())
                                  : (audioOut++ == 0 ? outL.data() : outR.data());
            lilv_instance_connect_port(instance, p, buffer);
        } else if (lilv_port_is_a(plugin, port, controlClass)) {
            controls[p] = std::isnan(defaults[p]) ? 0.0f : defaults[p];
            lilv_instance_connect_port(instance, p, &controls[p]);
        } else if (lilv_port_is_a(plugin, port, atomClass)) {
            atomBuffers.emplace_back();
            atomBuffers.back().input = input;
            lilv_instance_connect_port(instance, p, atomBuffers.back().data.data());
        } else {
            lilv_instance_connect_port(instance, p, nullptr);
        }
    }
    lilv_instance_activate(instance);
    const LV2_URID sequenceType = mapUri(nullptr, LV2_ATOM__Sequence);
    const LV2_URID chunkType = mapUri(nullptr, LV2_ATOM__Chunk);
    auto runBlock = [&](int start) {
        std::memcpy(inL.data(), &left[static_cast<size_t>(start)], kBlock * sizeof(float));
        std::memcpy(inR.data(), &right[static_cast<size_t>(start)], kBlock * sizeof(float));
        for (auto& b : atomBuffers) {
            auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(b.data.data());
            seq->atom.type = b.input ? sequenceType : chunkType;
            seq->atom.size = b.input ? sizeof(LV2_Atom_Sequence_Body) : kAtomWords * 8 - sizeof(LV2_Atom);
        }
        lilv_instance_run(instance, kBlock);
        runWorker(worker);
    };
    Hosted result;
    result.seconds = medianBlockLoopSeconds(repeats, runBlock);
    runBlock(kBlock);
    result.silent = std::all_of(outL.begin(), outL.end(), [](float x) { return x == 0; }) &&
                    std::all_of(outR.begin(), outR.end(), [](float x) { return x == 0; });
    result.copies = outL == inL && outR == inR;
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    for (LilvNode* n : {audioClass, controlClass, atomClass, inputClass})
        lilv_node_free(n);
    return result;
}

// Median seconds to run kFrames stereo frames through our amp, called directly frame by frame
// inside the same block loop as the hosted plug-ins.
double dozizaSeconds(const std::vector<float>& left, const std::vector<float>& right, int repeats) {
    CMultiTubeFilCode amp;
    amp.afterCreate();
    amp.sampleRate = kRate;
    amp.prepareStream();
    std::vector<float> outL(kBlock), outR(kBlock);
    volatile float sink = 0;
    const double seconds = medianBlockLoopSeconds(repeats, [&](int start) {
        // The plug-in's processing call sets the floating-point mode once per block, as here.
        FloatModeGuard floatMode;
        for (int n = 0; n < kBlock; ++n) {
            const size_t i = static_cast<size_t>(start + n);
            const float in[2] = {left[i], right[i]};
            float out[2];
            amp.processFrame(in, out, 2, 2);
            outL[static_cast<size_t>(n)] = out[0];
            outR[static_cast<size_t>(n)] = out[1];
        }
        sink = sink + outL[kBlock - 1] + outR[kBlock - 1];
    });
    (void)sink;
    return seconds;
}

void printCost(const char* label, double seconds) {
    const double audio = static_cast<double>(kFrames) / kRate;
    std::printf("%-34s %8.3f ms per %.0f s of audio, %6.1f ns per stereo frame, realtime factor %.1f\n",
                label, seconds * 1e3, audio, seconds / kFrames * 1e9, audio / seconds);
}

} // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::vector<float> left(kFrames), right(kFrames);
    for (int n = 0; n < kFrames; ++n) {
        const double t = static_cast<double>(n) / kRate;
        left[static_cast<size_t>(n)] = static_cast<float>(0.3 * std::sin(2 * M_PI * 110 * t));
        right[static_cast<size_t>(n)] = static_cast<float>(0.3 * std::sin(2 * M_PI * 165 * t));
    }
    std::printf("medians of %d runs, blocks of %d frames at %d Hz\n", repeats, kBlock, kRate);
    const double ours = dozizaSeconds(left, right, repeats);
    printCost("doziza stereo amp (direct call):", ours);

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* bundle = lilv_new_file_uri(world, nullptr, DOZIZA_PASSTHROUGH_BUNDLE);
    lilv_world_load_bundle(world, bundle);
    lilv_node_free(bundle);
    std::fflush(stdout); // keep our lines in order with what the plug-ins print
    const Hosted reference = hostedRun(world, kReferenceUri, left, right, repeats);
    if (reference.seconds < 0) {
        std::printf("reference LV2 amp (%s) not available: comparison skipped\n", kReferenceUri);
        lilv_world_free(world);
        return 0;
    }
    printCost("reference LV2 amp (hosted):", reference.seconds);
    if (reference.silent)
        std::printf("warning: the reference put out silence, its figure is not a real amp's cost\n");
    const Hosted passthrough = hostedRun(world, kPassthroughUri, left, right, repeats);
    lilv_world_free(world);
    if (passthrough.seconds < 0) {
        std::printf("pass-through LV2 plug-in (%s) not found in %s: host cost not subtracted\n",
                    kPassthroughUri, DOZIZA_PASSTHROUGH_BUNDLE);
        std::printf("cost ratio doziza / reference (host cost included): %.2f\n", ours / reference.seconds);
        return 0;
    }
    printCost("pass-through LV2 (same host):", passthrough.seconds);
    if (!passthrough.copies)
        std::printf("warning: the pass-through did not put out its input, the host wiring is wrong\n");
    const double own = reference.seconds - passthrough.seconds;
    if (own <= 0) {
        std::printf("reference minus pass-through is not positive (%.3f ms): too noisy, no ratio\n",
                    own * 1e3);
        return 0;
    }
    printCost("reference minus pass-through:", own);
    std::printf("cost ratio doziza / (reference - pass-through): %.2f\n", ours / own);
#ifdef DOZIZA_HAVE_ALGORITHM_FLOOR
    // However well the chain were coded, its arithmetic costs at least this much.
    const AlgorithmFloor floor = measureAlgorithmFloor(repeats);
    const double ownPerFrame = own / kFrames * 1e9;
    std::printf("floor of the chain's arithmetic: %.1f ns per stereo frame (convolution alone %.1f);"
                " floor / (reference - pass-through): %.2f (convolution alone %.2f)\n",
                floor.total(), floor.convolution(), floor.total() / ownPerFrame,
                floor.convolution() / ownPerFrame);
#endif
    std::printf("doziza is called directly, with no host around it: no host cost to subtract from it\n");
    return 0;
}
