// Processing and redesigns must not allocate: this executable counts every global allocation.
#include "dsp/PartitionedConvolver.h"
#include "dsp/ToneFilter.h"

#include "common/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace doziza_dsp;

namespace {

// Without this check, a counter that never counts would make the zero below pass. Constructing an
// engine allocates, so a count above zero shows counting works.
TEST(NoAllocation, CounterSeesAllocations) {
    testalloc::start();
    CPartitionedConvolver engine(256, 256, 32, 0);
    EXPECT_GT(testalloc::stop(), 0);
}

TEST(NoAllocation, ConvolverAndToneFilterProcessingAndDesigns) {
    const int fs = 48000;
    // Everything is built before start(), so construction is not counted.
    CPartitionedConvolver cabinet(1024, 1024, 32, 0), right(1024, 1024, 32, 0); // run as a pair
    CToneFilter input(CToneFilter::kInputFilter, fs, 0, ConvolverGeometry::whole(2048, 64));
    CToneFilter gain(CToneFilter::kGainStage, fs, 0, ConvolverGeometry::whole(2048, 64));
    CToneFilter tone(CToneFilter::kToneStack, fs, 0, ConvolverGeometry::whole(2048, 64));

    // From here to stop(), setup calls, redesigns, kernel writes and processing must all allocate
    // nothing.
    testalloc::start();
    for (CToneFilter* f : {&input, &gain, &tone}) {
        f->setEnvelope(0.0, fs);
        f->setGain(1.0);
    }
    double sink = 0.0;
    for (int t = 0; t < 5000; ++t) {
        const double x = (t % 7) * 0.1 - 0.3;
        // Fires at t = 17, 1017, …, 4017: five redesign rounds, step 0 to 4, with the second
        // argument alternating 0 and 1.
        if (t % 1000 == 17) {
            const int step = t / 1000;
            input.designInputFilter(step % 2 ? 9 : 0, step % 2, fs);
            // Every model from -1 to 7, at a rate other than the filters' 48000.
            for (int model = -1; model <= 7; ++model)
                gain.designGainStage(model, step % 2, 0.3, 44100);
            for (int model = -1; model <= 15; ++model)
                tone.designToneStack(model, step % 2, 0.2, 0.4, 0.6, 2.0, 96000);
            // Writing into the kernels mid-run also counts the engines' kernel rewrites.
            cabinet.kernel()[t % 1024] = 0.5;
            right.kernel()[t % 1024] = 0.5;
        }
        CPartitionedConvolver::processPair(cabinet, right, x, 0.5 * x);
        input.processSample(x);
        gain.processSample(input.getOutput());
        tone.processSample(gain.getOutput());
        sink += cabinet.getOutput() + right.getOutput() + tone.getOutput();
    }
    EXPECT_EQ(testalloc::stop(), 0);
    // Summing every output into sink gives the results a use, and a non-finite sum fails the test.
    EXPECT_TRUE(std::isfinite(sink));
}

} // namespace
