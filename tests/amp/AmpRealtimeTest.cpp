// The audio thread never allocates: frames and every control change (with the redesigns they
// trigger) run with a counting global allocator watching.
#include <gtest/gtest.h>

#include "AmpHarness.h"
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

} // namespace
