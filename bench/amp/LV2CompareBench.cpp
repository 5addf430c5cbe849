// Cost of one stereo amp instance against a reference guitar-amp LV2 plug-in (the stereo amp
// of the guitarix-lv2 package), both fed the same two seconds of stereo audio at 48 kHz in
// blocks of 256 frames. Reports medians of repeated runs and the ratio of the two.
//
// The reference host is minimal: URID map, a synchronous worker (requests queued during
// run() are answered right after it), bounded block length, empty control sequences and
// every control port at its default.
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

#include "MultiTubeFilCode.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 48000, kBlock = 256, kFrames = kRate * 2;
constexpr const char* kReferenceUri = "http://guitarix.sourceforge.net/plugins/gx_amp_stereo#GUITARIX_ST";

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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

// Median seconds to run `frames` stereo frames through the reference plug-in; < 0 if missing.
double referenceSeconds(const std::vector<float>& left, const std::vector<float>& right, int repeats) {
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, kReferenceUri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    lilv_node_free(uri);
    if (plugin == nullptr) {
        lilv_world_free(world);
        return -1;
    }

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
    if (instance == nullptr) {
        lilv_world_free(world);
        return -1;
    }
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
    std::vector<std::vector<uint64_t>> atomBuffers;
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
            atomBuffers.emplace_back(1024, 0);
            auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(atomBuffers.back().data());
            seq->atom.type = mapUri(nullptr, input ? LV2_ATOM__Sequence : LV2_ATOM__Chunk);
            seq->atom.size = input ? sizeof(LV2_Atom_Sequence_Body) : 1024 * 8 - sizeof(LV2_Atom);
            lilv_instance_connect_port(instance, p, seq);
        } else {
            lilv_instance_connect_port(instance, p, nullptr);
        }
    }
    lilv_instance_activate(instance);
    auto runBlocks = [&](int frames) {
        for (int start = 0; start + kBlock <= frames; start += kBlock) {
            std::memcpy(inL.data(), &left[static_cast<size_t>(start)], kBlock * sizeof(float));
            std::memcpy(inR.data(), &right[static_cast<size_t>(start)], kBlock * sizeof(float));
            for (auto& b : atomBuffers) { // reset sequences: input empty, output capacity
                auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(b.data());
                if (seq->atom.type == mapUri(nullptr, LV2_ATOM__Sequence))
                    seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
                else
                    seq->atom.size = 1024 * 8 - sizeof(LV2_Atom);
            }
            lilv_instance_run(instance, kBlock);
            runWorker(worker);
        }
    };
    runBlocks(kRate / 2); // warm-up: lets the worker load what the plug-in asks for
    std::vector<double> runs;
    for (int r = 0; r < repeats; ++r) {
        const auto t0 = Clock::now();
        runBlocks(kFrames);
        runs.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    for (LilvNode* n : {audioClass, controlClass, atomClass, inputClass})
        lilv_node_free(n);
    lilv_world_free(world);
    return median(runs);
}

double dozizaSeconds(const std::vector<float>& left, const std::vector<float>& right, int repeats) {
    CMultiTubeFilCode amp;
    amp.afterCreate();
    amp.sampleRate = kRate;
    amp.prepareStream();
    std::vector<double> runs;
    volatile float sink = 0;
    for (int r = 0; r < repeats; ++r) {
        float acc = 0;
        const auto t0 = Clock::now();
        for (int start = 0; start + kBlock <= kFrames; start += kBlock)
            for (int n = start; n < start + kBlock; ++n) {
                const float in[2] = {left[static_cast<size_t>(n)], right[static_cast<size_t>(n)]};
                float out[2];
                amp.processFrame(in, out, 2, 2);
                acc += out[0];
            }
        runs.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        sink = acc;
    }
    (void)sink;
    return median(runs);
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
    const double audio = static_cast<double>(kFrames) / kRate;
    const double ours = dozizaSeconds(left, right, repeats);
    std::printf("doziza stereo amp:      %.3f s per %.0f s of audio, realtime factor %.1f\n", ours, audio,
                audio / ours);
    const double reference = referenceSeconds(left, right, repeats);
    if (reference < 0) {
        std::printf("reference LV2 amp (%s) not available: comparison skipped\n", kReferenceUri);
        return 0;
    }
    std::printf("reference LV2 amp:      %.3f s per %.0f s of audio, realtime factor %.1f\n", reference,
                audio, audio / reference);
    std::printf("cost ratio doziza / reference: %.2f (medians of %d runs, blocks of %d at %d Hz)\n",
                ours / reference, repeats, kBlock, kRate);
    return 0;
}
