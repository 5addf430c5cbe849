// The long cabinet engine pair: head and tail together give the direct convolution with the whole
// response, delayed as the bank cabinet's engine delays, for short and long responses, mono and
// stereo, at the bank's usual blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "cabinets/UserCabinet.h"

using namespace doziza_cabinets;

// Each case builds a random response (a second one when stereo) and feeds noise to both channels
// frame by frame. Every output is compared with the convolution sum taken straight from the input
// history, shifted by the reported delay.
TEST(UserCabinet, GivesTheDirectConvolutionAtTheBankCabinetsDelay) {
    struct Case {
        int taps, block;
        bool stereo;
    };
    std::mt19937 random(3);
    std::normal_distribution<double> gauss;
    // The tap counts 1024 and 1025 sit on either side of a power of two, and the blocks 16, 32 and
    // 64 check the delay formula at three sizes.
    for (const Case c : {Case{300, 32, false}, Case{1024, 32, true}, Case{1025, 32, false}, Case{9000, 32, true},
                         Case{9000, 64, false}, Case{5000, 16, true}}) {
        SCOPED_TRACE(testing::Message() << c.taps << " taps, block " << c.block << (c.stereo ? ", stereo" : ""));
        UserResponse r;
        r.sampleRate = 48000;
        r.left.resize(static_cast<size_t>(c.taps));
        for (auto& v : r.left)
            v = gauss(random) * 0.1;
        if (c.stereo) {
            r.right.resize(static_cast<size_t>(c.taps));
            for (auto& v : r.right)
                v = gauss(random) * 0.1;
        }
        CUserCabinet cabinet(r, c.block);
        // At block 32 this is 63 frames, so output 63 is the first that can carry h[0] * x[0].
        const int delay = 2 * c.block - 1;
        EXPECT_EQ(cabinet.delay(), delay);
        // The 2000 frames beyond the response length exceed the largest delay, 127 frames at block
        // 64, so every tap meets the input.
        const int frames = c.taps + 2000;
        std::vector<double> x[2] = {std::vector<double>(size_t(frames)), std::vector<double>(size_t(frames))};
        for (auto& channel : x)
            for (auto& v : channel)
                v = gauss(random);
        double worst = 0.0, scale = 0.0;
        for (int n = 0; n < frames; ++n) {
            for (int ch = 0; ch < 2; ++ch) {
                const double y = cabinet.process(ch, x[ch][size_t(n)]);
                // A mono response serves both channels, so channel 1 is checked against the left
                // taps.
                const std::vector<double>& h = ch == 1 && c.stereo ? r.right : r.left;
                double want = 0.0;
                // The bound i <= n - delay keeps the sum to input already fed, so the expected
                // value stays 0 until n reaches the delay.
                for (int i = 0; i < c.taps && i <= n - delay; ++i)
                    want += h[size_t(i)] * x[ch][size_t(n - delay - i)];
                worst = std::max(worst, std::fabs(y - want));
                scale = std::max(scale, std::fabs(want));
            }
        }
        // The error is judged against the largest expected magnitude, which makes the bound
        // independent of the random level.
        EXPECT_LT(worst, 1e-9 * scale);
    }
}

// Stretches of any length give bit for bit what the same samples give one by one.
TEST(UserCabinet, StretchesGiveWhatSamplesGive) {
    std::mt19937 random(5);
    std::normal_distribution<double> gauss;
    UserResponse r;
    r.sampleRate = 48000;
    r.left.resize(6000);
    for (auto& v : r.left)
        v = gauss(random) * 0.1;
    CUserCabinet single(r, 32), stretched(r, 32);
    std::vector<double> x(5000);
    for (auto& v : x)
        v = gauss(random);
    std::vector<double> one(x.size()), many(x.size());
    for (size_t n = 0; n < x.size(); ++n)
        one[n] = single.process(0, x[n]);
    // The lengths are cycled and clipped to what remains, so stretches end off block boundaries.
    const int lengths[] = {1, 7, 64, 31, 33, 2, 64, 64, 5};
    for (size_t at = 0, k = 0; at < x.size(); ++k) {
        const int count = std::min<int>(lengths[k % 9], int(x.size() - at));
        stretched.processStretch(0, &x[at], 1, count, &many[at]);
        at += size_t(count);
    }
    // This compares bytes, so it needs exact equality, not closeness.
    EXPECT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof(double)), 0);
}
