// Processing and redesigns must not allocate: this executable counts every global allocation.
#include "PartitionedConvolver.h"
#include "ToneFilter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

TEST(NoAllocation, CounterSeesAllocations) {
    const long before = allocations.load();
    CPartitionedConvolver engine(256, 256, 32, 0);
    EXPECT_GT(allocations.load(), before);
}

TEST(NoAllocation, ConvolverAndToneFilterProcessingAndDesigns) {
    const int fs = 48000;
    CPartitionedConvolver cabinet(1024, 1024, 32, 0);
    CToneFilter input(CToneFilter::kInputFilter, fs, 0, 2048, 2048, 64, 0);
    CToneFilter gain(CToneFilter::kGainStage, fs, 0, 2048, 2048, 64, 0);
    CToneFilter tone(CToneFilter::kToneStack, fs, 0, 2048, 2048, 64, 0, 0.5, 0.5, 0.5);

    const long before = allocations.load();
    for (CToneFilter* f : {&input, &gain, &tone}) {
        f->setEnvelope(0.0, fs);
        f->setGain(1.0);
    }
    double sink = 0.0;
    for (int t = 0; t < 5000; ++t) {
        const double x = (t % 7) * 0.1 - 0.3;
        if (t % 1000 == 17) {
            const int step = t / 1000;
            input.designInputFilter(step % 2 ? 9 : 0, step % 2, fs);
            for (int model = -1; model <= 7; ++model)
                gain.designGainStage(model, step % 2, 0.3, 44100);
            for (int model = -1; model <= 15; ++model)
                tone.designToneStack(model, step % 2, 0.2, 0.4, 0.6, 2.0, 96000);
            cabinet.kernel()[t % 1024] = 0.5;
        }
        cabinet.processSample(x);
        input.processSample(x);
        gain.processSample(input.getOutput());
        tone.processSample(gain.getOutput());
        sink += cabinet.getOutput() + tone.getOutput();
    }
    EXPECT_EQ(allocations.load(), before);
    EXPECT_TRUE(std::isfinite(sink));
}

} // namespace
