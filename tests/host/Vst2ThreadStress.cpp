// A VST2 host as such hosts commonly run one: its audio thread automates parameters with
// setParameter between and around processReplacing calls, while its user-interface thread reads
// them back with getParameter, asks for their text and makes idle calls. Built with
// ThreadSanitizer: a data race between the two threads is reported and fails the run. Also fails
// when the last value the audio thread set is not what both threads read afterwards.
#include "HostFixture.h"
#include "host/PluginEntry.h"
#include "vstbase/Vst2Wrapper.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

using namespace vst3;
using namespace vst2;

namespace {
intptr_t hostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}
} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    IPluginFactory* f = Vidi2DIZ3::pluginFactory();
    AEffect* e = Vst2Wrapper::create(f, Vidi2DIZ3::Processor::cid.toTUID(), Vidi2DIZ3::kVst2UniqueId,
                                     &hostCallback);
    f->release();
    if (!e)
        return 1;
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 48000.f);
    e->dispatcher(e, effSetBlockSize, 0, 128, nullptr, 0.f);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.f);

    constexpr int32_t kGain = 0, kVolume = 12;
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0}, badSamples{0};
    std::thread audio([&] {
        std::vector<float> l(128), r(128), ol(128), orr(128);
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {ol.data(), orr.data()};
        std::minstd_rand rng(1);
        std::uniform_real_distribution<float> unit(0.f, 1.f);
        while (!stop.load()) {
            for (size_t i = 0; i < l.size(); ++i)
                l[i] = r[i] = unit(rng) - 0.5f;
            e->setParameter(e, kGain, unit(rng));
            e->processReplacing(e, in, out, 128);
            e->setParameter(e, kVolume, unit(rng));
            for (float s : ol)
                if (!std::isfinite(s))
                    ++badSamples;
            ++blocks;
        }
        // The last values, then one block that applies them.
        e->setParameter(e, kGain, 0.25f);
        e->setParameter(e, kVolume, 0.75f);
        e->processReplacing(e, in, out, 128);
        if (e->getParameter(e, kGain) != 0.25f || e->getParameter(e, kVolume) != 0.75f)
            ++badSamples;
    });

    long reads = 0;
    double sum = 0;
    char text[32];
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        sum += double(e->getParameter(e, kGain)) + double(e->getParameter(e, kVolume));
        if (++reads % 16 == 0) {
            e->dispatcher(e, effGetParamDisplay, kGain, 0, text, 0.f);
            e->dispatcher(e, effIdle, 0, 0, nullptr, 0.f);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    stop = true;
    audio.join();
    e->dispatcher(e, effIdle, 0, 0, nullptr, 0.f); // the controller takes up the last values
    // Stored as the controller keeps them: equal up to the rounding of its plain-value round trip.
    const bool arrived = std::fabs(e->getParameter(e, kGain) - 0.25f) < 1e-6f &&
                         std::fabs(e->getParameter(e, kVolume) - 0.75f) < 1e-6f;
    e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.f);
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.f);

    std::printf("%ld blocks, %ld reads (sum %.1f), %ld faults, last values %s\n", blocks.load(), reads, sum,
                badSamples.load(), arrived ? "applied" : "LOST");
    return badSamples.load() == 0 && arrived && blocks.load() > 0 ? 0 : 1;
}
