// The audio thread never allocates: every operator new on the calling thread is counted while
// process runs, including blocks that apply queued state loads and preset changes.
#include "HostFixture.h"
#include "common/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace vst3;
using namespace testhost;

namespace {
// Only allocations made on this thread between start and stop are counted, so setup outside
// process does not count.
long allocationsIn(Processor& p, Block& b) {
    testalloc::start();
    p.process(b.data);
    return testalloc::stop();
}
} // namespace

TEST(AudioThread, ProcessNeverAllocates) {
    { // the counter sees allocations on this thread
        testalloc::start();
        std::vector<int>* v = new std::vector<int>(1000);
        const long seen = testalloc::stop();
        delete v;
        // new vector<int>(1000) allocates twice, the vector object and its buffer; this shows the
        // counter works before its zeros are trusted.
        ASSERT_EQ(2, seen);
    }
    auto* p = new Processor();
    startUp(*p, true, 256);
    const ParamID prst = Vidi2DIZ3::kPresetListId;
    Block b(256);
    // A repeating ramp from 0 up to 31/64 gives the amp a signal to work on.
    for (int i = 0; i < 256; ++i)
        b.in[0][size_t(i)] = b.in[1][size_t(i)] = (i % 32) / 64.f;

    EXPECT_EQ(0, allocationsIn(*p, b)) << "plain block";

    for (ParamID id = 0; id < 51; ++id)
        b.set(id, 0.9);
    b.set(Vidi2DIZ3::kVectorXId, 0.2);
    b.set(Vidi2DIZ3::kPitchBendId, 0.7);
    EXPECT_EQ(0, allocationsIn(*p, b)) << "every control automated";
    // Clears the queued changes so later blocks do not carry them again.
    b.reset();

    // The preset change is only queued here; it is applied inside the next process call being
    // measured.
    p->setParamNormalized(prst, p->plainParamToNormalized(prst, 4));
    EXPECT_EQ(0, allocationsIn(*p, b)) << "block applying a preset";

    const std::vector<uint8> state = [&] {
        p->setParamNormalized(prst, p->plainParamToNormalized(prst, 9));
        p->process(b.data);
        return saveState(*p);
    }();
    p->setParamNormalized(prst, p->plainParamToNormalized(prst, 0));
    p->process(b.data);
    // The loaded state is applied in the following block. Comparing with saveState afterwards
    // shows that block took the load.
    ASSERT_EQ(kResultOk, loadState(*p, state));
    EXPECT_EQ(0, allocationsIn(*p, b)) << "block applying a state load";
    EXPECT_EQ(state, saveState(*p));

    b.set(Vidi2DIZ3::kBypassId, 1.0);
    EXPECT_EQ(0, allocationsIn(*p, b)) << "bypass";
    // p was created with new and is released rather than deleted.
    p->setActive(false);
    p->terminate();
    p->release();
}
