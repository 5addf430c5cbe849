// Cost of the binding: Processor::process on stereo blocks of 64, 256 and 1024 samples at
// 48 kHz against calling the amp's processFrame directly for the same frames, the cost of
// applying a whole factory preset on the audio thread against a 256-sample block, a sample's
// cost at 32-sample blocks against 256 (and the fixed cost of a call that follows from the two),
// and an instance asleep in silence against one playing.
// Prints medians of several runs and their ratios (the machine is shared: compare ratios).
#include "amp/MultiTubeFilCode.h"
#include "host/Processor.h"
#include "vstbase/HostObjects.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace doziza_amp;
using namespace vst3;
using Clock = std::chrono::steady_clock;

namespace {
constexpr double kRate = 48000.;
constexpr int kRuns = 7;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Signal {
    explicit Signal(int n) : l(size_t(n)), r(size_t(n)), outL(size_t(n)), outR(size_t(n)) {
        for (int i = 0; i < n; ++i) {
            l[size_t(i)] = 0.4f * std::sin(0.031f * float(i)) + 0.05f * std::sin(0.71f * float(i));
            r[size_t(i)] = l[size_t(i)] * 0.9f;
        }
    }
    std::vector<float> l, r, outL, outR;
};

void startUp(Vidi2DIZ3::Processor& p, int block) {
    p.initialize(nullptr);
    SpeakerArrangement s[1] = {SpeakerArr::kStereo}, o[1] = {SpeakerArr::kStereo};
    p.setBusArrangements(s, 1, o, 1);
    ProcessSetup setup{kRealtime, kSample32, block, kRate};
    p.setupProcessing(setup);
    p.setActive(true);
}

struct HostBlock {
    explicit HostBlock(int n) : s(n) {
        in[0] = s.l.data();
        in[1] = s.r.data();
        out[0] = s.outL.data();
        out[1] = s.outR.data();
        inBus.numChannels = outBus.numChannels = 2;
        inBus.channelBuffers32 = in;
        outBus.channelBuffers32 = out;
        data.numSamples = n;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = &changes;
        data.outputParameterChanges = &outChanges;
    }
    void run(Vidi2DIZ3::Processor& p) {
        outChanges.clear();
        p.process(data);
    }
    Signal s;
    float* in[2];
    float* out[2];
    AudioBusBuffers inBus{}, outBus{};
    ParameterChanges changes{8}, outChanges{8};
    ProcessData data{};
};

// Seconds to run one second of audio, in blocks of n, through processFrame directly and through
// Processor::process; the two alternate run by run so that machine load affects both alike.
std::pair<double, double> directAndProcessSeconds(int n) {
    CMultiTubeFilCode amp;
    amp.afterCreate();
    amp.sampleRate = int32_t(kRate);
    amp.prepareStream();
    Signal s(n);
    auto* p = new Vidi2DIZ3::Processor();
    startUp(*p, n);
    HostBlock b(n);
    const int blocks = int(kRate) / n;
    std::vector<double> direct, ours;
    for (int run = 0; run < kRuns; ++run) {
        auto start = Clock::now();
        for (int k = 0; k < blocks; ++k)
            for (int i = 0; i < n; ++i) {
                const float in[2] = {s.l[size_t(i)], s.r[size_t(i)]};
                float out[2];
                amp.processFrame(in, out, 2, 2);
                s.outL[size_t(i)] = out[0];
                s.outR[size_t(i)] = out[1];
            }
        direct.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        start = Clock::now();
        for (int k = 0; k < blocks; ++k)
            b.run(*p);
        ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    p->setActive(false);
    p->terminate();
    p->release();
    return {median(direct), median(ours)};
}
// Seconds per second of audio through Processor::process in blocks of n (the playing signal),
// medians of kRuns; several block sizes alternate run by run.
std::vector<double> processSecondsPerBlockSize(const std::vector<int>& sizes) {
    std::vector<Vidi2DIZ3::Processor*> ps;
    std::vector<HostBlock*> blocks;
    for (int n : sizes) {
        ps.push_back(new Vidi2DIZ3::Processor());
        startUp(*ps.back(), n);
        blocks.push_back(new HostBlock(n));
    }
    std::vector<std::vector<double>> t(sizes.size());
    for (int run = 0; run < kRuns; ++run)
        for (size_t k = 0; k < sizes.size(); ++k) {
            const int count = int(kRate) / sizes[k];
            const auto start = Clock::now();
            for (int i = 0; i < count; ++i)
                blocks[k]->run(*ps[k]);
            t[k].push_back(std::chrono::duration<double>(Clock::now() - start).count() * kRate /
                           double(count * sizes[k]));
        }
    std::vector<double> result;
    for (size_t k = 0; k < sizes.size(); ++k) {
        result.push_back(median(t[k]));
        ps[k]->setActive(false);
        ps[k]->terminate();
        ps[k]->release();
        delete blocks[k];
    }
    return result;
}

// Seconds per second of audio of an instance asleep in silence and of one playing, 256-sample
// blocks; the sleeper first hears a second of music, then silence until it flags its output
// silent.
std::pair<double, double> asleepAndPlayingSeconds() {
    constexpr int n = 256;
    auto* asleep = new Vidi2DIZ3::Processor();
    auto* playing = new Vidi2DIZ3::Processor();
    startUp(*asleep, n);
    startUp(*playing, n);
    HostBlock quiet(n), music(n);
    std::fill(quiet.s.l.begin(), quiet.s.l.end(), 0.f);
    std::fill(quiet.s.r.begin(), quiet.s.r.end(), 0.f);
    for (int i = 0; i < int(kRate) / n; ++i) // a second of music first
        music.run(*asleep);
    long frames = 0;
    for (; frames < 120 * long(kRate); frames += n) {
        quiet.run(*asleep);
        if (quiet.outBus.silenceFlags == 3)
            break;
    }
    std::printf("asleep after %.1f s of silence\n", double(frames) / kRate);
    const int count = int(kRate) / n;
    std::vector<double> a, b;
    for (int run = 0; run < kRuns; ++run) {
        auto start = Clock::now();
        for (int i = 0; i < count; ++i)
            quiet.run(*asleep);
        a.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        start = Clock::now();
        for (int i = 0; i < count; ++i)
            music.run(*playing);
        b.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    for (auto* p : {asleep, playing}) {
        p->setActive(false);
        p->terminate();
        p->release();
    }
    return {median(a), median(b)};
}
} // namespace

int main(int argc, char** argv) {
    // "host_bench calls N": only 3000 calls of N-sample blocks, for a profiler that counts
    // instructions (valgrind --tool=callgrind), which gives repeatable figures per call.
    if (argc == 3 && std::string(argv[1]) == "calls") {
        const int n = std::atoi(argv[2]);
        auto* p = new Vidi2DIZ3::Processor();
        startUp(*p, n);
        HostBlock b(n);
        for (int i = 0; i < 3000; ++i)
            b.run(*p);
        p->setActive(false);
        p->terminate();
        p->release();
        return 0;
    }
    std::printf(
        "block  direct processFrame [s per s of audio]  Processor::process  ratio  realtime factor\n");
    for (int n : {64, 256, 1024}) {
        const auto [direct, ours] = directAndProcessSeconds(n);
        std::printf("%5d  %38.4f  %18.4f  %5.3f  %6.1fx\n", n, direct, ours, ours / direct, 1.0 / ours);
    }

    // A whole preset applied at the start of a 256-sample block, against the same block alone.
    auto* p = new Vidi2DIZ3::Processor();
    startUp(*p, 256);
    HostBlock b(256);
    const ParamID prst = Vidi2DIZ3::kPresetListId;
    std::vector<double> plain, withPreset;
    for (int i = 0; i < 40; ++i) {
        auto t0 = Clock::now();
        b.run(*p);
        plain.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        p->setParamNormalized(prst, p->plainParamToNormalized(prst, double(i % 12))); // controller thread
        t0 = Clock::now();
        b.run(*p);
        withPreset.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    const double blockSeconds = 256. / kRate;
    const double plainMedian = median(plain), presetMedian = median(withPreset);
    const double apply = presetMedian - plainMedian;
    std::printf("preset apply: %.3f ms on the audio thread = %.3f of a 256-sample block's time at 48 kHz "
                "(%.2f ms), %.2f x the block's own processing (%.3f ms)\n",
                apply * 1e3, apply / blockSeconds, blockSeconds * 1e3, apply / plainMedian,
                plainMedian * 1e3);
    p->setActive(false);
    p->terminate();
    p->release();

    // Small blocks: a sample at 32-sample blocks against one at 256; per call c(n) = a + b n.
    const std::vector<double> perSecond = processSecondsPerBlockSize({32, 256});
    const double call32 = perSecond[0] * 32 / kRate, call256 = perSecond[1] * 256 / kRate;
    const double fixedCall = (call32 * 256 - call256 * 32) / (256 - 32);
    std::printf("small blocks: a sample at 32-sample blocks costs %.3f x one at 256; fixed cost of a call "
                "%.3f us (%.4f / %.4f s per s of audio)\n",
                perSecond[0] / perSecond[1], fixedCall * 1e6, perSecond[0], perSecond[1]);

    const auto [sleeping, awake] = asleepAndPlayingSeconds();
    std::printf("silence: an instance asleep costs %.4f of one playing (%.5f / %.4f s per s of audio)\n",
                sleeping / awake, sleeping, awake);
    return 0;
}
