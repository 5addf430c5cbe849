// The audio thread never allocates: frames and every control change (with the redesigns they
// trigger) run with a counting global allocator watching.
#include <gtest/gtest.h>

#include "AmpHarness.h"
#include "cabinets/UserImpulseResponse.h"
#include "common/AllocationCounter.h"

using namespace doziza_effect;

namespace {

// At 44.1 kHz the cabinet tables are used as they are; at the other rates every cabinet
// selection resamples them into the filters' own buffers.
void runWatched(int rate) {
    SCOPED_TRACE(rate);
    AmpHarness amp(rate);
    const auto left = testTone(3000, 196, 1500, 0.5);
    const auto right = testTone(3000, 247, 2200, 0.4);
    std::vector<float> out(2);
    testalloc::start();
    int* volatile probe = new int(1); // the counter sees allocations
    delete probe;
    ASSERT_EQ(testalloc::stop(), 1);
    testalloc::start();
    for (size_t n = 0; n < left.size(); ++n) {
        // A mono source first (the chain ahead of the cabinets runs once), then two signals
        // (the right chain takes over the left one's state and runs on its own).
        const float in[2] = {left[n], n < 1200 ? left[n] : right[n]};
        amp.fx->processFrame(in, out.data(), 2, 2);
        if (n % 500 == 0) // both qualities, switched on the fly
            amp.fx->setQuality(static_cast<uint32_t>(n / 500) % 2);
        if (n % 700 == 0) // both latency modes, switched on the fly
            amp.fx->setLatencyMode(static_cast<uint32_t>(n / 700) % 2);
        if (n % 50 == 0) {
            // Walk every control through a new value, as automation would.
            const uint32_t position = static_cast<uint32_t>(n / 50) % amp.fx->controlCount;
            amp.fx->setFromNormalized(position, static_cast<float>((n / 50) % 7) / 6.0f, false);
        }
    }
    HostMessage timing;
    HostInfo info;
    timing.hostInfo = &info;
    timing.entryCount = -1;
    amp.fx->hostMessage(2, &timing);
    EXPECT_EQ(testalloc::stop(), 0);
}

TEST(AmpRealtime, FramesAndControlChangesAllocateNothing) {
    for (int rate : {44100, 48000, 96000, 192000})
        runWatched(rate);
}

// The gate and the player's cabinet response on the audio thread: taking a response handed over
// (and crossfading, and retiring the one before), switching the source and moving the gate
// allocate nothing there. The handovers themselves run unwatched, as the controller thread's.
TEST(AmpRealtime, GateAndPlayersCabinetAllocateNothingOnTheAudioThread) {
    AmpHarness amp(48000);
    doziza_cabinets::UserResponse responses[2];
    for (int k = 0; k < 2; ++k) {
        responses[k].name = k == 0 ? "one.wav" : "two.wav";
        responses[k].sampleRate = 48000;
        responses[k].left.resize(k == 0 ? 3000u : 30000u);
        for (size_t n = 0; n < responses[k].left.size(); ++n)
            responses[k].left[n] = std::exp(-0.001 * double(n)) * std::cos(0.1 * double(n * (k + 1)));
        if (k == 1)
            responses[k].right = responses[k].left;
    }
    std::string error;
    ASSERT_TRUE(amp.fx->setCabinetResponse(&responses[0], error)) << error;
    amp.fx->setCabinetSource(1);
    const auto left = testTone(12000, 196, 1500, 0.5), right = testTone(12000, 247, 2200, 0.4);
    std::vector<float> out(2);
    long counted = 0;
    testalloc::start();
    for (size_t n = 0; n < left.size(); ++n) {
        const float in[2] = {left[n], right[n]};
        amp.fx->processFrame(in, out.data(), 2, 2);
        if (n % 1500 == 0) {
            counted += testalloc::stop();
            ASSERT_TRUE(amp.fx->setCabinetResponse(&responses[(n / 1500 + 1) % 2], error)) << error;
            testalloc::start();
        }
        if (n % 700 == 0)
            amp.fx->setCabinetSource(static_cast<uint32_t>(n / 700) % 2);
        if (n % 300 == 0)
            amp.fx->setGateThreshold(n % 600 == 0 ? -30.0f : -96.0f);
    }
    counted += testalloc::stop();
    EXPECT_EQ(counted, 0);
}

} // namespace
