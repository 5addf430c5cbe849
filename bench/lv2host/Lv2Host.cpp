/*
 * Hosts one LV2 plug-in through lilv for the benchmarks. The constructor looks the plug-in up and
 * instantiates it with a URID map, a worker scheduler, bounded block length and min/max block
 * options. It then wires each port by class to the public audio vectors, a control array or a
 * fixed-size event buffer, and activates the plug-in. run() resets the event buffers, runs one
 * block and then drains the worker on the same thread. URIDs come from one process-wide table, so
 * a URI gets the same number in every instance.
 */
#include "lv2host/Lv2Host.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

#include <cmath>
#include <map>

namespace lv2host {

namespace {

// Counted in 64-bit words so that the uint64_t buffers keep the 8-byte alignment atoms need; run()
// turns this into bytes as kAtomWords * 8.
constexpr uint32_t kAtomWords = 1024; // 8 KiB per event buffer

// A function-local static, so it lives for the whole process and every instance shares it.
std::map<std::string, LV2_URID>& uridTable() {
    static std::map<std::string, LV2_URID> table;
    return table;
}

LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri) {
    auto& table = uridTable();
    auto it = table.find(uri);
    if (it != table.end())
        return it->second;
    // IDs start at 1 and grow by one per new URI (the first URI gets 1, the second 2), so 0, which
    // LV2 keeps for no URID, is never handed out.
    const LV2_URID id = static_cast<LV2_URID>(table.size() + 1);
    table.emplace(uri, id);
    return id;
}

// Copies the request into the queue and always reports success, with no size limit; nothing is
// worked until runWorker runs after the block.
LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data) {
    auto* w = static_cast<Worker*>(handle);
    const char* bytes = static_cast<const char*>(data);
    w->requests.emplace_back(bytes, bytes + size);
    return LV2_WORKER_SUCCESS;
}

// Called from the plug-in's work(); responses pile up and are delivered only after every request
// of the current round has been worked.
LV2_Worker_Status respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
    auto* w = static_cast<Worker*>(handle);
    const char* bytes = static_cast<const char*>(data);
    w->responses.emplace_back(bytes, bytes + size);
    return LV2_WORKER_SUCCESS;
}

// Does nothing when the plug-in has no worker interface, so any queued requests stay queued.
void runWorker(Worker& w) {
    if (w.iface == nullptr)
        return;
    // work_response may schedule more work, which lands in w.requests during the round; the loop
    // repeats until a round adds none.
    while (!w.requests.empty()) {
        auto requests = std::move(w.requests);
        // A moved-from vector is valid but unspecified, so it is cleared to be sure new requests
        // start from empty.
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

Lv2Plugin::Lv2Plugin(LilvWorld* world, const char* pluginUri, int rate, int block,
                     const std::vector<std::pair<std::string, float>>& settings)
    : inL(size_t(block)), inR(size_t(block)), outL(size_t(block)), outR(size_t(block)),
      block_(block), map_{nullptr, mapUri}, schedule_{&worker_, scheduleWork}, minBlock_(block),
      maxBlock_(block), mapFeature_{LV2_URID__map, &map_}, scheduleFeature_{LV2_WORKER__schedule, &schedule_},
      boundedFeature_{LV2_BUF_SIZE__boundedBlockLength, nullptr}, optionsFeature_{LV2_OPTIONS__options,
                                                                                  options_} {
    // On a missing plug-in or a failed instantiation the constructor returns early with instance_
    // null, so ok() is false and the destructor does nothing.
    LilvNode* uri = lilv_new_uri(world, pluginUri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    lilv_node_free(uri);
    if (plugin == nullptr)
        return;
    const LV2_URID intType = mapUri(nullptr, LV2_ATOM__Int);
    // Min and max block length both equal `block`, so the plug-in sees fixed blocks; the all-zero
    // third entry ends the options list.
    options_[0] = {LV2_OPTIONS_INSTANCE, 0,       mapUri(nullptr, LV2_BUF_SIZE__minBlockLength),
                   sizeof(int32_t),      intType, &minBlock_};
    options_[1] = {LV2_OPTIONS_INSTANCE, 0,       mapUri(nullptr, LV2_BUF_SIZE__maxBlockLength),
                   sizeof(int32_t),      intType, &maxBlock_};
    options_[2] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    const LV2_Feature* features[] = {&mapFeature_, &scheduleFeature_, &boundedFeature_, &optionsFeature_,
                                     nullptr};
    instance_ = lilv_plugin_instantiate(plugin, rate, features);
    if (instance_ == nullptr)
        return;
    worker_.instance = lilv_instance_get_handle(instance_);
    worker_.iface = static_cast<const LV2_Worker_Interface*>(
        lilv_instance_get_extension_data(instance_, LV2_WORKER__interface));

    const uint32_t ports = lilv_plugin_get_num_ports(plugin);
    // A default may be NaN where a port declares none; such controls are set to 0.
    std::vector<float> defaults(ports, 0.0f), mins(ports), maxs(ports);
    lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxs.data(), defaults.data());
    controls_.assign(ports, 0.0f);
    LilvNode* audioClass = lilv_new_uri(world, LILV_URI_AUDIO_PORT);
    LilvNode* controlClass = lilv_new_uri(world, LILV_URI_CONTROL_PORT);
    LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri(world, LILV_URI_INPUT_PORT);
    // Count the event ports first: their buffers must not move once connected.
    size_t atomPorts = 0;
    for (uint32_t p = 0; p < ports; ++p)
        if (lilv_port_is_a(plugin, lilv_plugin_get_port_by_index(plugin, p), atomClass))
            ++atomPorts;
    atomBuffers_.reserve(atomPorts);
    int audioIn = 0, audioOut = 0;
    for (uint32_t p = 0; p < ports; ++p) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
        const bool input = lilv_port_is_a(plugin, port, inputClass);
        if (lilv_port_is_a(plugin, port, audioClass)) {
            // The first audio input goes to inL and every later one to inR, and outputs likewise,
            // so a mono plug-in uses only inL and outL.
            float* buffer = input ? (audioIn++ == 0 ? inL.data() : inR.data())
                                  : (audioOut++ == 0 ? outL.data() : outR.data());
            lilv_instance_connect_port(instance_, p, buffer);
        } else if (lilv_port_is_a(plugin, port, controlClass)) {
            controls_[p] = std::isnan(defaults[p]) ? 0.0f : defaults[p];
            const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
            // Every setting is checked, so when a symbol is named twice the last value wins;
            // settings naming no port are ignored.
            for (const auto& s : settings)
                if (symbol == s.first)
                    controls_[p] = s.second;
            // controls_ was sized once to the port count and is never resized, so this address
            // stays valid.
            lilv_instance_connect_port(instance_, p, &controls_[p]);
        } else if (lilv_port_is_a(plugin, port, atomClass)) {
            atomBuffers_.push_back({std::vector<uint64_t>(kAtomWords, 0), input});
            lilv_instance_connect_port(instance_, p, atomBuffers_.back().data.data());
        } else {
            lilv_instance_connect_port(instance_, p, nullptr);
        }
    }
    for (LilvNode* n : {audioClass, controlClass, atomClass, inputClass})
        lilv_node_free(n);
    sequenceType_ = mapUri(nullptr, LV2_ATOM__Sequence);
    chunkType_ = mapUri(nullptr, LV2_ATOM__Chunk);
    lilv_instance_activate(instance_);
}

Lv2Plugin::~Lv2Plugin() {
    if (instance_ == nullptr)
        return;
    lilv_instance_deactivate(instance_);
    lilv_instance_free(instance_);
}

void Lv2Plugin::run() {
    // Event buffers: an input is an empty sequence each block; an output is handed over as a
    // chunk of the whole capacity each block (the plug-in writes a sequence over it, so the
    // buffer's own type cannot tell the two apart on the next block).
    for (auto& b : atomBuffers_) {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(b.data.data());
        seq->atom.type = b.input ? sequenceType_ : chunkType_;
        // An input gets a body-only size, which makes it an empty sequence. An output gets the
        // whole capacity less the atom header: 1024 * 8 - 8 = 8184 bytes.
        seq->atom.size = b.input ? sizeof(LV2_Atom_Sequence_Body) : kAtomWords * 8 - sizeof(LV2_Atom);
    }
    // Processes block_ frames from inL/inR, so the caller fills those before each call.
    lilv_instance_run(instance_, static_cast<uint32_t>(block_));
    // Runs the worker after every block, so its responses reach the plug-in before the next run.
    runWorker(worker_);
}

} // namespace lv2host
