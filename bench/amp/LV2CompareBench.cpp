// Cost of one stereo amp instance against a reference guitar-amp LV2 plug-in (the stereo amp
// of the guitarix-lv2 package, its built-in cabinet at its default level), both fed the same
// two seconds of stereo audio at 48 kHz in blocks of 64 frames, our amp in each latency mode
// ("Zero" and "Block") with stereo and with mono input. Reports medians of repeated runs and the
// ratios.
//
// The reference runs inside a small host of ours on lilv, and what that host costs per block
// (port buffer copies, event buffer resets, the worker check, the call through lilv) would be
// charged to the reference. So the same host code also runs a stereo pass-through plug-in of
// ours (built into a bundle of the build tree) on the same input and blocks, and its cost is
// taken off the reference's. Our amp is called directly in the same block loop, with no host
// around it, so nothing is taken off its figure.
//
// The host (lv2host/) is minimal: URID map, a synchronous worker, bounded block length, empty
// control sequences and every control port at its default.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Median.h"
#include "amp/MultiTubeFilCode.h"
#include "effect/FloatModeGuard.h"
#include "lv2host/Lv2Host.h"
#ifdef DOZIZA_HAVE_ALGORITHM_FLOOR
#include "AlgorithmFloor.h"
#endif

using namespace doziza_amp;
using namespace doziza_effect;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 48000, kBlock = 64, kFrames = kRate * 2, kWarmupFrames = kRate / 2;
constexpr const char* kReferenceUri = "http://guitarix.sourceforge.net/plugins/gx_amp_stereo#GUITARIX_ST";
constexpr const char* kPassthroughUri = "https://doziza.invalid/lv2/passthrough-stereo";

// A hosted plug-in fed kBlock frames of the two input signals from `start` per block.
class HostedPlugin {
  public:
    HostedPlugin(LilvWorld* world, const char* pluginUri, const std::vector<float>& left,
                 const std::vector<float>& right)
        : plugin(world, pluginUri, kRate, kBlock), left(left), right(right) {}

    bool ok() const { return plugin.ok(); }

    void block(int start) {
        std::memcpy(plugin.inL.data(), &left[static_cast<size_t>(start)], kBlock * sizeof(float));
        std::memcpy(plugin.inR.data(), &right[static_cast<size_t>(start)], kBlock * sizeof(float));
        plugin.run();
    }

    // What the last block put out.
    bool silent() const {
        return std::all_of(plugin.outL.begin(), plugin.outL.end(), [](float x) { return x == 0; }) &&
               std::all_of(plugin.outR.begin(), plugin.outR.end(), [](float x) { return x == 0; });
    }
    bool copies() const { return plugin.outL == plugin.inL && plugin.outR == plugin.inR; }

  private:
    lv2host::Lv2Plugin plugin;
    const std::vector<float>& left;
    const std::vector<float>& right;
};

// Our amp, called directly inside the same block loop as the hosted plug-ins, each block as
// one run of frames, as the plug-in's processing call hands it a block without events.
class DirectAmp {
  public:
    DirectAmp(const std::vector<float>& left, const std::vector<float>& right, uint32_t latencyMode)
        : left(left), right(right) {
        amp.setLatencyMode(latencyMode);
        amp.afterCreate();
        amp.sampleRate = kRate;
        amp.prepareStream();
    }

    void block(int start) {
        // The plug-in's processing call sets the floating-point mode once per block and tells
        // the amp so, as here.
        FloatModeGuard floatMode;
        amp.floatModeHeld = true;
        const float* in[2] = {&left[static_cast<size_t>(start)], &right[static_cast<size_t>(start)]};
        float* out[2] = {outL.data(), outR.data()};
        amp.processRun(in, out, 2, kBlock);
        amp.floatModeHeld = false;
        sink = sink + outL[kBlock - 1] + outR[kBlock - 1];
    }

  private:
    const std::vector<float>& left;
    const std::vector<float>& right;
    CMultiTubeFilCode amp;
    std::vector<float> outL = std::vector<float>(kBlock), outR = std::vector<float>(kBlock);
    volatile float sink = 0;
};

// A warm-up over the first kWarmupFrames (it also lets a plug-in's worker load what the
// plug-in asks for).
template <class Runner> void warmUp(Runner& runner) {
    for (int start = 0; start + kBlock <= kWarmupFrames; start += kBlock)
        runner.block(start);
}

// Seconds of one pass of the block loop over kFrames frames.
template <class Runner> double pass(Runner& runner) {
    const auto t0 = Clock::now();
    for (int start = 0; start + kBlock <= kFrames; start += kBlock)
        runner.block(start);
    return std::chrono::duration<double>(Clock::now() - t0).count();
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
    std::printf("medians of %d rounds, blocks of %d frames at %d Hz; each round runs every contender once,\n"
                "so that the ratios are taken within a round, at one machine speed\n",
                repeats, kBlock, kRate);

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* bundle = lilv_new_file_uri(world, nullptr, DOZIZA_PASSTHROUGH_BUNDLE);
    lilv_world_load_bundle(world, bundle);
    lilv_node_free(bundle);
    std::fflush(stdout); // keep our lines in order with what the plug-ins print
    {
        // Each latency mode with stereo input, and with a mono source on both inputs (the chain
        // ahead of the cabinets then runs once).
        struct Contender {
            const char* stereoLabel;
            const char* monoLabel;
            const char* name;
            DirectAmp stereo, mono;
            std::vector<double> stereoRuns, monoRuns, stereoRatios, monoRatios;
        };
        Contender ours[2] = {
            {"doziza Zero, stereo input:", "doziza Zero, mono input:", "Zero",
             DirectAmp(left, right, CMultiTubeFilCode::kZeroLatency),
             DirectAmp(left, left, CMultiTubeFilCode::kZeroLatency), {}, {}, {}, {}},
            {"doziza Block, stereo input:", "doziza Block, mono input:", "Block",
             DirectAmp(left, right, CMultiTubeFilCode::kBlockLatency),
             DirectAmp(left, left, CMultiTubeFilCode::kBlockLatency), {}, {}, {}, {}},
        };
        HostedPlugin reference(world, kReferenceUri, left, right);
        HostedPlugin passthrough(world, kPassthroughUri, left, right);
        if (!reference.ok()) {
            std::printf("reference LV2 amp (%s) not available: comparison skipped\n", kReferenceUri);
            lilv_world_free(world);
            return 0;
        }
        if (!passthrough.ok())
            std::printf("pass-through LV2 plug-in (%s) not found in %s: host cost not subtracted\n",
                        kPassthroughUri, DOZIZA_PASSTHROUGH_BUNDLE);
        for (Contender& c : ours) {
            warmUp(c.stereo);
            warmUp(c.mono);
        }
        warmUp(reference);
        if (passthrough.ok())
            warmUp(passthrough);
#ifdef DOZIZA_HAVE_ALGORITHM_FLOOR
        AlgorithmFloorMeter floorMeter;
        std::vector<double> floorRatios, convolutionRatios, floors;
#endif
        std::vector<double> referenceRuns, passRuns, ownRuns, zeroToBlock, zeroToBlockMono;
        int positive = 0;
        for (int r = 0; r < repeats; ++r) {
            for (Contender& c : ours) {
                c.stereoRuns.push_back(pass(c.stereo));
                c.monoRuns.push_back(pass(c.mono));
            }
            referenceRuns.push_back(pass(reference));
            passRuns.push_back(passthrough.ok() ? pass(passthrough) : 0.0);
            const double own = referenceRuns.back() - passRuns.back();
            ownRuns.push_back(own);
            zeroToBlock.push_back(ours[0].stereoRuns.back() / ours[1].stereoRuns.back());
            zeroToBlockMono.push_back(ours[0].monoRuns.back() / ours[1].monoRuns.back());
            if (own > 0) {
                ++positive;
                for (Contender& c : ours) {
                    c.stereoRatios.push_back(c.stereoRuns.back() / own);
                    c.monoRatios.push_back(c.monoRuns.back() / own);
                }
            }
#ifdef DOZIZA_HAVE_ALGORITHM_FLOOR
            // However well the chain were coded, its arithmetic costs at least this much.
            const AlgorithmFloor floor = floorMeter.measure(1);
            floors.push_back(floor.total());
            if (own > 0) {
                const double ownPerFrame = own / kFrames * 1e9;
                floorRatios.push_back(floor.total() / ownPerFrame);
                convolutionRatios.push_back(floor.convolution() / ownPerFrame);
            }
#endif
        }
        for (const Contender& c : ours) {
            printCost(c.stereoLabel, median(c.stereoRuns));
            printCost(c.monoLabel, median(c.monoRuns));
        }
        printCost("reference LV2 amp (hosted):", median(referenceRuns));
        if (reference.silent())
            std::printf("warning: the reference put out silence, its figure is not a real amp's cost\n");
        if (passthrough.ok()) {
            printCost("pass-through LV2 (same host):", median(passRuns));
            if (!passthrough.copies())
                std::printf(
                    "warning: the pass-through did not put out its input, the host wiring is wrong\n");
            printCost("reference minus pass-through:", median(ownRuns));
        }
        std::printf("cost ratio doziza Zero / doziza Block: stereo input %.2f, mono input %.2f\n",
                    median(zeroToBlock), median(zeroToBlockMono));
        if (positive * 2 <= repeats) {
            std::printf(
                "reference minus pass-through was not positive in most rounds: too noisy, no ratio\n");
        } else {
            for (const Contender& c : ours)
                std::printf("cost ratio doziza %s / (reference - pass-through): stereo input %.2f, mono input %.2f"
                            " (medians of %d rounds)\n",
                            c.name, median(c.stereoRatios), median(c.monoRatios), positive);
#ifdef DOZIZA_HAVE_ALGORITHM_FLOOR
            std::printf("floor of the chain's arithmetic: %.1f ns per stereo frame; floor / (reference -"
                        " pass-through): %.2f (convolution alone %.2f)\n",
                        median(floors), median(floorRatios), median(convolutionRatios));
#endif
        }
        std::printf("doziza is called directly, with no host around it: no host cost to subtract from it\n");
    }
    lilv_world_free(world);
    return 0;
}
