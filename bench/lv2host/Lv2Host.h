// A minimal LV2 host for the benchmarks' reference plug-ins, on lilv: URID map, a synchronous
// worker (requests queued during run() are answered right after it), bounded block length,
// empty control sequences, and every control port at its default unless a setting names it.
#pragma once

#include <lilv/lilv.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lv2host {

// The requests a plug-in scheduled during run(), answered after it on the same thread.
struct Worker {
    const LV2_Worker_Interface* iface = nullptr;
    LV2_Handle instance = nullptr;
    std::vector<std::vector<char>> requests, responses;
};

// One plug-in of `world`, instantiated at `rate` for blocks of `block` frames, its audio ports
// wired to inL/inR and outL/outR, its control ports to defaults or `settings` (port symbol,
// value), and activated. Not copyable: the features point into it.
class Lv2Plugin {
  public:
    Lv2Plugin(LilvWorld* world, const char* pluginUri, int rate, int block,
              const std::vector<std::pair<std::string, float>>& settings = {});
    ~Lv2Plugin();
    Lv2Plugin(const Lv2Plugin&) = delete;
    Lv2Plugin& operator=(const Lv2Plugin&) = delete;

    // Whether the plug-in was found and instantiated.
    bool ok() const { return instance_ != nullptr; }
    // One block from inL/inR into outL/outR, then the worker's answers.
    void run();

    std::vector<float> inL, inR, outL, outR;

  private:
    struct AtomBuffer {
        std::vector<uint64_t> data;
        bool input = false;
    };

    int block_;
    LV2_URID_Map map_;
    Worker worker_;
    LV2_Worker_Schedule schedule_;
    int32_t minBlock_, maxBlock_;
    LV2_Options_Option options_[3] = {};
    LV2_Feature mapFeature_, scheduleFeature_, boundedFeature_, optionsFeature_;
    LilvInstance* instance_ = nullptr;
    std::vector<float> controls_;
    std::vector<AtomBuffer> atomBuffers_;
    LV2_URID sequenceType_ = 0, chunkType_ = 0;
};

} // namespace lv2host
