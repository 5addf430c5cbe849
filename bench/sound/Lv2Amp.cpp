#include "Lv2Amp.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

const char* const kReferenceSettingsText = "(Distortion 80, Drive 0.8)";

namespace {

constexpr const char* kReferenceUri = "http://guitarix.sourceforge.net/plugins/gx_amp_stereo#GUITARIX_ST";
constexpr int kBlock = 64;
constexpr uint32_t kAtomWords = 1024;
const struct {
    const char* symbol;
    float value;
} kReferenceSettings[] = {{"Distortion", 80.0f}, {"Drive", 0.8f}};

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

} // namespace

bool runReferenceAmp(int rate, const std::vector<float>& input, int settle, std::vector<float>& out) {
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, kReferenceUri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    lilv_node_free(uri);
    if (plugin == nullptr) {
        lilv_world_free(world);
        return false;
    }
    LV2_URID_Map map{nullptr, mapUri};
    Worker worker;
    LV2_Worker_Schedule schedule{&worker, scheduleWork};
    const int32_t blockLength = kBlock;
    const LV2_URID intType = mapUri(nullptr, LV2_ATOM__Int);
    LV2_Options_Option options[3] = {{LV2_OPTIONS_INSTANCE, 0, mapUri(nullptr, LV2_BUF_SIZE__minBlockLength),
                                      sizeof(int32_t), intType, &blockLength},
                                     {LV2_OPTIONS_INSTANCE, 0, mapUri(nullptr, LV2_BUF_SIZE__maxBlockLength),
                                      sizeof(int32_t), intType, &blockLength},
                                     {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    LV2_Feature mapFeature{LV2_URID__map, &map};
    LV2_Feature scheduleFeature{LV2_WORKER__schedule, &schedule};
    LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, options};
    const LV2_Feature* features[] = {&mapFeature, &scheduleFeature, &boundedFeature, &optionsFeature,
                                     nullptr};
    LilvInstance* instance = lilv_plugin_instantiate(plugin, rate, features);
    if (instance == nullptr) {
        lilv_world_free(world);
        return false;
    }
    worker.instance = lilv_instance_get_handle(instance);
    worker.iface = static_cast<const LV2_Worker_Interface*>(
        lilv_instance_get_extension_data(instance, LV2_WORKER__interface));

    const uint32_t ports = lilv_plugin_get_num_ports(plugin);
    std::vector<float> defaults(ports, 0.0f), mins(ports), maxs(ports), controls(ports, 0.0f);
    lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxs.data(), defaults.data());
    std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
    std::vector<std::vector<uint64_t>> atoms;
    std::vector<bool> atomInput;
    LilvNode* audioClass = lilv_new_uri(world, LILV_URI_AUDIO_PORT);
    LilvNode* controlClass = lilv_new_uri(world, LILV_URI_CONTROL_PORT);
    LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri(world, LILV_URI_INPUT_PORT);
    size_t atomPorts = 0;
    for (uint32_t p = 0; p < ports; ++p)
        if (lilv_port_is_a(plugin, lilv_plugin_get_port_by_index(plugin, p), atomClass))
            ++atomPorts;
    atoms.reserve(atomPorts); // their buffers must not move once connected
    int audioIn = 0, audioOut = 0;
    for (uint32_t p = 0; p < ports; ++p) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
        const bool isInput = lilv_port_is_a(plugin, port, inputClass);
        if (lilv_port_is_a(plugin, port, audioClass)) {
            float* buffer = isInput ? (audioIn++ == 0 ? inL.data() : inR.data())
                                    : (audioOut++ == 0 ? outL.data() : outR.data());
            lilv_instance_connect_port(instance, p, buffer);
        } else if (lilv_port_is_a(plugin, port, controlClass)) {
            controls[p] = std::isnan(defaults[p]) ? 0.0f : defaults[p];
            const char* symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
            for (const auto& s : kReferenceSettings)
                if (std::strcmp(symbol, s.symbol) == 0)
                    controls[p] = s.value;
            lilv_instance_connect_port(instance, p, &controls[p]);
        } else if (lilv_port_is_a(plugin, port, atomClass)) {
            atoms.emplace_back(kAtomWords, 0);
            atomInput.push_back(isInput);
            lilv_instance_connect_port(instance, p, atoms.back().data());
        } else {
            lilv_instance_connect_port(instance, p, nullptr);
        }
    }
    for (LilvNode* n : {audioClass, controlClass, atomClass, inputClass})
        lilv_node_free(n);
    const LV2_URID sequenceType = mapUri(nullptr, LV2_ATOM__Sequence),
                   chunkType = mapUri(nullptr, LV2_ATOM__Chunk);
    lilv_instance_activate(instance);

    out.assign(static_cast<size_t>(rate), 0.0f);
    const int total = settle + rate;
    for (int start = 0; start < total; start += kBlock) {
        for (int n = 0; n < kBlock; ++n) {
            const int i = start + n;
            inL[static_cast<size_t>(n)] = inR[static_cast<size_t>(n)] =
                i < total ? input[static_cast<size_t>(i)] : 0.0f;
        }
        for (size_t a = 0; a < atoms.size(); ++a) {
            auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(atoms[a].data());
            seq->atom.type = atomInput[a] ? sequenceType : chunkType;
            seq->atom.size =
                atomInput[a] ? sizeof(LV2_Atom_Sequence_Body) : kAtomWords * 8 - sizeof(LV2_Atom);
        }
        lilv_instance_run(instance, kBlock);
        runWorker(worker);
        for (int n = 0; n < kBlock; ++n) {
            const int i = start + n - settle;
            if (i >= 0 && i < rate)
                out[static_cast<size_t>(i)] = outL[static_cast<size_t>(n)];
        }
    }
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    lilv_world_free(world);
    return true;
}
