// Hammers state loads and preset changes on one thread while another processes, for a few
// seconds. Built with ThreadSanitizer: a data race between the controller thread and the audio
// thread is reported and fails the run. Also fails on any non-finite output sample.
#include "HostFixture.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

using namespace vst3;
using namespace testhost;

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    auto* p = new Processor();
    startUp(*p, true, 256);

    // Two different states: the defaults and a preset's values.
    const std::vector<uint8> stateA = saveState(*p);
    p->setActive(false);
    const ParamID prst = Vidi2DIZ3::kPresetListId;
    p->setParamNormalized(prst, p->plainParamToNormalized(prst, 3));
    const std::vector<uint8> stateB = saveState(*p);
    p->setActive(true);

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0}, badSamples{0};
    std::thread audio([&] {
        Block b(256);
        std::minstd_rand rng(1);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        while (!stop.load()) {
            for (int c = 0; c < 2; ++c)
                for (float& s : b.in[size_t(c)])
                    s = noise(rng);
            b.reset();
            p->process(b.data);
            for (int c = 0; c < 2; ++c)
                for (float s : b.out[size_t(c)])
                    if (!std::isfinite(s))
                        ++badSamples;
            ++blocks;
        }
    });

    long loads = 0, presets = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::minstd_rand rng(2);
    while (std::chrono::steady_clock::now() < end) {
        switch (rng() % 3) {
        case 0:
            loadState(*p, (rng() & 1) ? stateA : stateB);
            ++loads;
            break;
        case 1:
            p->setParamNormalized(prst, p->plainParamToNormalized(prst, double(rng() % 12)));
            ++presets;
            break;
        default:
            saveState(*p);
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop = true;
    audio.join();

    // The last thing loaded is what the effect holds after one more block.
    loadState(*p, stateB);
    Block b(64);
    p->process(b.data);
    const bool stateArrived = saveState(*p) == stateB;
    p->setActive(false);
    p->terminate();
    p->release();

    std::printf("%ld blocks, %ld state loads, %ld preset changes, %ld non-finite samples, last state %s\n",
                blocks.load(), loads, presets, badSamples.load(), stateArrived ? "applied" : "LOST");
    return badSamples.load() == 0 && stateArrived && blocks.load() > 0 ? 0 : 1;
}
