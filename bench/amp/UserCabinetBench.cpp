// Cost of the player's cabinet response: the whole amp (stereo, the two channels different) with
// the bank cabinet alone and with responses of 0.1 to 2 s, as ratios to the bank alone; and the
// long engine pair alone against one engine in blocks of the bank's 32 over the same 2 s.
//
//   user_cabinet_bench [--rate HZ] [--repeats N] [--seconds S]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Median.h"
#include "amp/MultiTubeFilCode.h"
#include "cabinets/UserCabinet.h"
#include "cabinets/UserImpulseResponse.h"
#include "dsp/PartitionedConvolver.h"

using namespace doziza_amp;
using namespace doziza_cabinets;

namespace {

using Clock = std::chrono::steady_clock;

// Builds a stereo response from seeded Gaussian noise under the envelope exp(-3 n / rate). Left
// and right draw in turn from one generator, so the two channels differ, yet every call with the
// same arguments returns the same taps. At 48000 Hz, 0.1 s gives 4800 taps per channel, and at 2 s
// the envelope has fallen to exp(-6), about 0.0025.
UserResponse response(int rate, double seconds) {
    std::mt19937 random(1);
    std::normal_distribution<double> gauss;
    UserResponse r;
    r.name = "bench";
    r.sampleRate = rate;
    for (auto* taps : {&r.left, &r.right}) {
        taps->resize(static_cast<size_t>(seconds * rate));
        for (size_t n = 0; n < taps->size(); ++n)
            (*taps)[n] = 0.1 * gauss(random) * std::exp(-3.0 * static_cast<double>(n) / rate);
    }
    return r;
}

// Times only the processRun calls, not construction or setup. A null response leaves the amp on
// its bank cabinet. Input goes in runs of 256 frames with a shorter last run, and the output is
// discarded.
double runAmp(int rate, const UserResponse* r, const std::vector<float>& left, const std::vector<float>& right) {
    CMultiTubeFilCode amp;
    amp.afterCreate();
    amp.sampleRate = rate;
    amp.prepareStream();
    if (r != nullptr) {
        std::string error;
        amp.setCabinetResponse(r, error);
        amp.setCabinetSource(CMultiTubeFilCode::kSourceUser);
    }
    std::vector<float> oL(left.size()), oR(left.size());
    const auto begin = Clock::now();
    for (size_t at = 0; at < left.size(); at += 256) {
        const float* in[2] = {left.data() + at, right.data() + at};
        float* out[2] = {oL.data() + at, oR.data() + at};
        amp.processRun(in, out, 2, static_cast<uint32_t>(std::min<size_t>(256, left.size() - at)));
    }
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

} // namespace

int main(int argc, char** argv) {
    int rate = 48000, repeats = 5;
    double seconds = 4.0;
    // Arguments are read as flag and value pairs. A flag with no value after it is ignored, and an
    // unknown flag skips its value too. Repeats are kept at one or more so that every median has
    // an element.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rate") == 0)
            rate = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--repeats") == 0)
            repeats = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[i + 1]);
    }
    // With the defaults this is 4 s × 48000 = 192000 frames, which is exactly 750 runs of 256.
    const size_t frames = static_cast<size_t>(seconds * rate);
    std::mt19937 random(2);
    std::uniform_real_distribution<float> uniform(-0.3f, 0.3f);
    std::vector<float> left(frames), right(frames);
    for (size_t n = 0; n < frames; ++n) {
        left[n] = uniform(random);
        right[n] = uniform(random);
    }
    std::printf("whole amp, stereo, %d Hz, %.1f s of audio, median of %d (ratio to the bank alone)\n", rate, seconds,
                repeats);
    for (double irSeconds : {0.1, 0.5, 1.0, 2.0}) {
        const UserResponse r = response(rate, irSeconds);
        std::vector<double> ratios;
        double realTime = 0.0;
        std::vector<double> times;
        // Bank and user runs alternate within each repeat, so changes in machine load affect both
        // alike before the median is taken.
        for (int k = 0; k < repeats; ++k) {
            const double bank = runAmp(rate, nullptr, left, right);
            const double user = runAmp(rate, &r, left, right);
            ratios.push_back(user / bank);
            // This is the user run's seconds per second of audio: 0.2 s for 4 s of audio is 5 % of
            // real time.
            times.push_back(user / seconds);
        }
        realTime = median(times);
        std::printf("  response %.1f s: %.2f x the bank alone (%.1f %% of real time)\n", irSeconds, median(ratios),
                    100.0 * realTime);
    }
    // The engine pair against one uniformly partitioned engine of block 32 for a 2 s response.
    const UserResponse r = response(rate, 2.0);
    // The uniform engine's length is the next power of two at or above the tap count. At 48000 Hz,
    // 96000 taps give 131072.
    const int taps = static_cast<int>(r.length());
    int uniformLength = 1;
    while (uniformLength < taps)
        uniformLength *= 2;
    std::vector<double> ratios;
    // The engines run over one second of input, or over all of it if it is shorter.
    const size_t engineFrames = std::min<size_t>(frames, static_cast<size_t>(rate));
    for (int k = 0; k < repeats; ++k) {
        CUserCabinet pair(r, 32);
        doziza_dsp::CPartitionedConvolver uniform(uniformLength, uniformLength, 32, 0);
        std::copy(r.left.begin(), r.left.end(), uniform.kernel());
        // The outputs are summed and the sum is tested, so the work stays used and cannot be
        // optimised away.
        double sink = 0.0;
        auto begin = Clock::now();
        for (size_t n = 0; n < engineFrames; ++n)
            sink += pair.process(0, left[n]);
        const double tPair = std::chrono::duration<double>(Clock::now() - begin).count();
        begin = Clock::now();
        for (size_t n = 0; n < engineFrames; ++n) {
            uniform.processSample(left[n]);
            sink += uniform.getOutput();
        }
        const double tUniform = std::chrono::duration<double>(Clock::now() - begin).count();
        // A ratio above 1 means the single engine took longer than the pair.
        ratios.push_back(tUniform / tPair);
        if (sink == 12345.678)
            std::printf(" ");
    }
    std::printf("2 s response, one channel: one engine of block 32 takes %.1f x the time of the head and tail "
                "engines\n",
                median(ratios));
    return 0;
}
