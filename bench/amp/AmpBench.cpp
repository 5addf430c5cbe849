// Amp benchmarks, reported as medians of repeated runs (the machine is shared and noisy):
//  - realtime factor of one stereo instance at 48 kHz and its cost per stereo frame, for a
//    stereo signal and for a mono source on both inputs, in host blocks handed over as runs of
//    frames, and what handing the same blocks over frame by frame costs against that;
//  - cost of a "GuitarType" change, of a cabinet change (which resamples the cabinet tables
//    to 48 kHz) and of a full prepareStream, as a fraction of the time budget of one
//    256-sample block at 48 kHz (5.33 ms).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Median.h"
#include "amp/MultiTubeFilCode.h"
#include "effect/FloatModeGuard.h"
#ifdef DOZIZA_HAVE_ALGORITHM_FLOOR
#include "AlgorithmFloor.h"
#endif

using namespace doziza_amp;
using namespace doziza_effect;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

volatile float sink; // keeps the results alive

// Host blocks of this many frames, each one run of frames (no events inside), as the plug-in's
// processing call hands them to the amp.
constexpr int kBlock = 256;

// Seconds to run `frames` interleaved stereo frames of `signal` through `amp`, in blocks of
// kBlock frames handed over as runs, or frame by frame (byFrames). The plug-in's processing
// call sets the floating-point mode once per block and tells the amp so, as here; the amp's own
// per-frame guard then stays disengaged.
double timeRun(CMultiTubeFilCode& amp, const std::vector<float>& signal, int frames, bool byFrames = false) {
    std::vector<float> left(kBlock), right(kBlock), outLeft(kBlock), outRight(kBlock);
    float acc = 0;
    const auto t0 = Clock::now();
    FloatModeGuard floatMode;
    amp.floatModeHeld = true;
    for (int start = 0; start < frames; start += kBlock) {
        const int count = std::min(kBlock, frames - start);
        if (byFrames) {
            for (int n = 0; n < count; ++n) {
                float out[2];
                amp.processFrame(&signal[2 * static_cast<size_t>(start + n)], out, 2, 2);
                outLeft[static_cast<size_t>(n)] = out[0];
                outRight[static_cast<size_t>(n)] = out[1];
            }
        } else {
            // The host binding passes planar buffers.
            for (int n = 0; n < count; ++n) {
                left[static_cast<size_t>(n)] = signal[2 * static_cast<size_t>(start + n)];
                right[static_cast<size_t>(n)] = signal[2 * static_cast<size_t>(start + n) + 1];
            }
            const float* in[2] = {left.data(), right.data()};
            float* out[2] = {outLeft.data(), outRight.data()};
            amp.processRun(in, out, 2, static_cast<uint32_t>(count));
        }
        acc += outLeft[static_cast<size_t>(count - 1)] + outRight[static_cast<size_t>(count - 1)];
    }
    amp.floatModeHeld = false;
    const double t = seconds(t0, Clock::now());
    sink = acc;
    return t;
}

} // namespace

int main(int argc, char** argv) {
    const int rate = 48000;
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const int frames = rate * 2; // two seconds of audio per run
    std::vector<float> signal(static_cast<size_t>(frames) * 2);
    for (int n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / rate;
        signal[2 * n] =
            static_cast<float>(0.3 * std::sin(2 * M_PI * 110 * t) * (1 + std::sin(2 * M_PI * 2 * t)));
        signal[2 * n + 1] = static_cast<float>(0.3 * std::sin(2 * M_PI * 165 * t));
    }

    CMultiTubeFilCode amp;
    amp.afterCreate();
    amp.sampleRate = rate;
    amp.prepareStream();

#ifdef DOZIZA_HAVE_ALGORITHM_FLOOR
    // The least the chain's arithmetic costs under ideal conditions, measured between the amp's
    // runs so that each run is paired with a floor taken at the same machine speed.
    AlgorithmFloorMeter floorMeter;
    std::vector<double> sums, sumsCached, transforms, pairedTransforms, realTransforms, stages, floors,
        convolutions, overFloor;
    const char* instructions = "";
#endif
    std::vector<double> runs;
    for (int r = 0; r < repeats; ++r) {
        runs.push_back(timeRun(amp, signal, frames));
#ifdef DOZIZA_HAVE_ALGORITHM_FLOOR
        const AlgorithmFloor floor = floorMeter.measure(1);
        instructions = floor.instructions;
        sums.push_back(floor.sums);
        sumsCached.push_back(floor.sumsCached);
        transforms.push_back(floor.transforms);
        pairedTransforms.push_back(floor.pairedTransforms);
        realTransforms.push_back(floor.realTransforms);
        stages.push_back(floor.stages);
        floors.push_back(floor.total());
        convolutions.push_back(floor.convolution());
        overFloor.push_back(runs.back() / frames * 1e9 / floor.total());
#endif
    }
    // The same instance with the transfer curves oversampled ("High"), run for run beside a
    // "Standard" run in the same latency mode so that the ratio is taken at one machine speed:
    // in "Zero" the oversamplers run minimum-phase filters, in "Block" linear-phase ones.
    std::vector<double> highRatios[2];
    const uint32_t initialMode = amp.latencyMode();
    for (int r = 0; r < repeats; ++r)
        for (uint32_t mode : {CMultiTubeFilCode::kZeroLatency, CMultiTubeFilCode::kBlockLatency}) {
            amp.setLatencyMode(mode);
            double t[2];
            for (uint32_t q : {CMultiTubeFilCode::kStandard, CMultiTubeFilCode::kHigh}) {
                amp.setQuality(q);
                t[q] = timeRun(amp, signal, frames);
            }
            highRatios[mode].push_back(t[1] / t[0]);
        }
    amp.setQuality(CMultiTubeFilCode::kStandard);
    amp.setLatencyMode(initialMode);
    // The same frames handed over one by one, run for run beside runs of frames, on two fresh
    // instances: what processing a block as runs saves.
    std::vector<double> byFrameRatios;
    {
        CMultiTubeFilCode inRuns, byFrames;
        for (CMultiTubeFilCode* a : {&inRuns, &byFrames}) {
            a->afterCreate();
            a->sampleRate = rate;
            a->prepareStream();
        }
        for (int r = 0; r < repeats; ++r) {
            const double runsTime = timeRun(inRuns, signal, frames);
            byFrameRatios.push_back(timeRun(byFrames, signal, frames, true) / runsTime);
        }
    }

    // A mono source (the same signal on both inputs), run for run beside the stereo signal, on
    // fresh instances: the chain ahead of the cabinets runs once for both channels, or twice
    // with the sharing switched off (which shows what the sharing saves).
    std::vector<float> monoSignal(signal.size());
    for (int n = 0; n < frames; ++n)
        monoSignal[2 * static_cast<size_t>(n)] = monoSignal[2 * static_cast<size_t>(n) + 1] =
            signal[2 * static_cast<size_t>(n)];
    std::vector<double> stereoRuns, monoRuns, monoRatios, unsharedRatios;
    {
        CMultiTubeFilCode stereoAmp, monoAmp, unsharedAmp;
        unsharedAmp.setChannelSharing(false);
        CMultiTubeFilCode* amps[3] = {&stereoAmp, &monoAmp, &unsharedAmp};
        const std::vector<float>* inputs[3] = {&signal, &monoSignal, &monoSignal};
        for (CMultiTubeFilCode* a : amps) {
            a->afterCreate();
            a->sampleRate = rate;
            a->prepareStream();
        }
        for (int r = 0; r < repeats; ++r) {
            double t[3];
            for (int i = 0; i < 3; ++i) {
                t[i] = timeRun(*amps[i], *inputs[i], frames);
            }
            stereoRuns.push_back(t[0]);
            monoRuns.push_back(t[1]);
            monoRatios.push_back(t[1] / t[0]);
            unsharedRatios.push_back(t[1] / t[2]);
        }
    }

    const double perRun = median(runs);
    const double audioSeconds = static_cast<double>(frames) / rate;
    std::printf("stereo amp at %d Hz: realtime factor %.1f (median of %d runs of %.0f s audio)\n", rate,
                audioSeconds / perRun, repeats, audioSeconds);
    std::printf("  cost per stereo frame %.0f ns, %.1f %% of the 20.8 us frame period\n",
                perRun / frames * 1e9, 100.0 * perRun / audioSeconds);
    std::printf("  paired runs: stereo input realtime factor %.1f, mono input (same signal on both) %.1f;\n"
                "  mono / stereo cost %.2f, mono shared / mono run twice %.2f (medians of %d runs)\n",
                audioSeconds / median(stereoRuns), audioSeconds / median(monoRuns), median(monoRatios),
                median(unsharedRatios), repeats);
    std::printf("  \"High\" quality costs %.2f times \"Standard\" in \"Zero\", %.2f times in \"Block\""
                " (medians of %d paired runs)\n",
                median(highRatios[CMultiTubeFilCode::kZeroLatency]),
                median(highRatios[CMultiTubeFilCode::kBlockLatency]), repeats);
    std::printf("  blocks of %d frames handed over frame by frame cost %.2f times the same blocks as runs"
                " (median of %d paired runs)\n",
                kBlock, median(byFrameRatios), repeats);

#ifdef DOZIZA_HAVE_ALGORITHM_FLOOR
    // The realtime factor the floor leaves at most; the 300x goal needs 1e9 / (300 * 48000) =
    // 69.4 ns per stereo frame.
    std::printf("floor of the chain's arithmetic (%s sums, FFTW transforms), medians: sums %.1f +"
                " transforms %.1f + stages %.1f = %.1f ns per stereo frame\n",
                instructions, median(sums), median(transforms), median(stages), median(floors));
    std::printf("  (the sums with every operand in L1, which the chain's data cannot all be: %.1f ns)\n",
                median(sumsCached));
    std::printf("  (transforms with each channel pair in complex transforms %.1f ns, every channel in real"
                " ones %.1f ns)\n",
                median(pairedTransforms), median(realTransforms));
    std::printf("  realtime factor at most %.0f (convolution alone: %.0f); goal 300 needs %.1f ns;"
                " measured / floor = %.2f (median of the paired runs)\n",
                1e9 / (median(floors) * rate), 1e9 / (median(convolutions) * rate), 1e9 / (300.0 * rate),
                median(overFloor));
#endif

    const double blockBudget = 256.0 / rate;
    uint32_t cabPosition = 0;
    for (uint32_t i = 0; i < amp.controlCount; ++i)
        if (std::string(amp.controlPointers[i]->name) == "Cab")
            cabPosition = i;
    std::vector<double> guitar, cabinet, prepare;
    for (int r = 0; r < repeats * 3; ++r) {
        auto t0 = Clock::now();
        amp.setFromPlain(37u, static_cast<float>(r % 2)); // "GuitarType": redesigns all six networks
        auto t1 = Clock::now();
        guitar.push_back(seconds(t0, t1));
        t0 = Clock::now();
        amp.setFromPlain(cabPosition, static_cast<float>(1 + r % 11)); // "Cab": plain and miked voicings
        t1 = Clock::now();
        cabinet.push_back(seconds(t0, t1));
        t0 = Clock::now();
        amp.prepareStream();
        t1 = Clock::now();
        prepare.push_back(seconds(t0, t1));
    }
    std::printf("\"GuitarType\" change: %.3f ms = %.1f %% of a 256-sample block at 48 kHz\n",
                median(guitar) * 1e3, 100.0 * median(guitar) / blockBudget);
    std::printf("cabinet change:      %.3f ms = %.1f %% of a 256-sample block at 48 kHz\n",
                median(cabinet) * 1e3, 100.0 * median(cabinet) / blockBudget);
    std::printf("full prepareStream:  %.3f ms = %.1f %% of a 256-sample block at 48 kHz\n",
                median(prepare) * 1e3, 100.0 * median(prepare) / blockBudget);
    return 0;
}
