// The audio thread never allocates: frames and every control change (with the redesigns they
// trigger) run with a counting global allocator watching.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "AmpHarness.h"

namespace {
std::atomic<long> allocations{0};
std::atomic<bool> counting{false};
} // namespace

void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

TEST(AmpRealtime, FramesAndControlChangesAllocateNothing) {
    AmpHarness amp;
    const auto left = testTone(3000, 196, 1500, 0.5);
    const auto right = testTone(3000, 247, 2200, 0.4);
    std::vector<float> out(2);
    counting = true;
    int* volatile probe = new int(1); // the counter sees allocations
    delete probe;
    ASSERT_EQ(allocations.load(), 1);
    allocations = 0;
    for (size_t n = 0; n < left.size(); ++n) {
        const float in[2] = {left[n], right[n]};
        amp.fx->processFrame(in, out.data(), 2, 2);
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
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
}

} // namespace
