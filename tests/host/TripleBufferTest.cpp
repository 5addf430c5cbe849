// The wait-free handover between two threads: whatever the consumer takes is one complete buffer
// as the producer wrote it, never older than what it took before, and the newest one in the end.
#include "vstbase/TripleBuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

using vst3::TripleBuffer;

namespace {
struct Frame {
    std::array<uint32_t, 64> words{};
};
} // namespace

TEST(TripleBuffer, HandsOverOnlyCompleteFramesInOrderAndEndsWithTheNewest) {
    TripleBuffer<Frame> box;
    constexpr uint32_t kFrames = 200000;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (uint32_t n = 1; n <= kFrames; ++n) {
            box.writeBuffer().words.fill(n);
            box.publish();
        }
        done.store(true, std::memory_order_release);
    });
    uint32_t last = 0, taken = 0, torn = 0, backwards = 0;
    for (;;) {
        const bool finished = done.load(std::memory_order_acquire);
        if (const Frame* f = box.take()) {
            ++taken;
            for (uint32_t w : f->words)
                torn += w != f->words[0];
            backwards += f->words[0] <= last;
            last = f->words[0];
        }
        if (finished && !box.take())
            break;
    }
    producer.join();
    EXPECT_EQ(0u, torn);
    EXPECT_EQ(0u, backwards);
    EXPECT_EQ(kFrames, last);
    EXPECT_GT(taken, 0u);
    EXPECT_EQ(nullptr, box.take()); // nothing new since
    EXPECT_EQ(kFrames, box.readBuffer().words[0]);
}

TEST(TripleBuffer, ResettingForgetsWhatWasPublished) {
    TripleBuffer<Frame> box;
    box.writeBuffer().words.fill(7);
    box.publish();
    box.forEach([](Frame& f) { f.words.fill(0); });
    EXPECT_EQ(nullptr, box.take());
    box.writeBuffer().words.fill(9);
    box.publish();
    ASSERT_NE(nullptr, box.take());
    EXPECT_EQ(9u, box.readBuffer().words[0]);
}
