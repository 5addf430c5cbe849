/*
 * Splits a player's response into a head and a tail convolver per channel and sums their outputs.
 * The head takes the first taps at the host's block size. A tail exists only when the response
 * outlasts the head; it takes the rest with a larger block, after zero padding that lines its
 * output up with the head's. A mono response builds the right channel from the left taps.
 * Construction also records the mean tap energy and its inverse level.
 */
#include "cabinets/UserCabinet.h"

#include <algorithm>

using namespace doziza_dsp;

namespace doziza_cabinets {

namespace {

int nextPowerOfTwo(int n) {
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

// Head kernel length: H taps, or fewer (a power of two of at least one block) for a short
// response.
int headLength(int taps, int block) {
    // Example: 300 taps with block 32 gives nextPowerOfTwo 512, min(1024, 512) = 512 and max(32,
    // 512) = 512. Twenty taps give 32.
    return std::max(block, std::min(CUserCabinet::kHeadTaps, nextPowerOfTwo(taps)));
}

int tailBlockFor(int block) {
    int t = 1;
    // With block 32 the limit is 1088. At t = 256 the test 1024 <= 1088 holds, so t doubles to
    // 512; at t = 512, 2048 fails and the loop returns 512, the largest t with 2t <= 1088.
    while (4 * t <= CUserCabinet::kHeadTaps + 2 * block)
        t *= 2;
    return t;
}

double sumOfSquares(const std::vector<double>& v) {
    double e = 0.0;
    for (double x : v)
        e += x * x;
    return e;
}

// One engine through x[0], x[stride], ... (count of them), its outputs added to y (or written,
// when `add` is false).
void runEngine(CPartitionedConvolver& engine, const double* x, ptrdiff_t stride, int count, double* y, bool add) {
    for (int j = 0; j < count;) {
        // Outputs the engine already knows are read before their inputs are fed in one stretch.
        // When none are known, it falls back to one sample at a time.
        const int m = std::min(engine.knownAhead(), count - j);
        if (m == 0) {
            engine.processSample(x[j * stride]);
            y[j] = add ? y[j] + engine.getOutput() : engine.getOutput();
            ++j;
            continue;
        }
        for (int i = 0; i < m; ++i)
            y[j + i] = add ? y[j + i] + engine.outputAhead(i) : engine.outputAhead(i);
        engine.processStretch(x + j * stride, stride, m);
        j += m;
    }
}

} // namespace

void CUserCabinet::processStretch(int ch, const double* x, ptrdiff_t stride, int count, double* y) {
    Channel& c = channels[ch];
    runEngine(c.head, x, stride, count, y, false);
    if (c.tail)
        runEngine(*c.tail, x, stride, count, y, true);
}

CUserCabinet::Channel::Channel(const std::vector<double>& response, int block)
    : head(headLength(static_cast<int>(response.size()), block), headLength(static_cast<int>(response.size()), block),
           block, 0) {
    const int taps = static_cast<int>(response.size());
    const int headTaps = head.getN();
    std::copy(response.begin(), response.begin() + std::min(taps, headTaps), head.kernel());
    head.reset();
    if (taps <= headTaps)
        return;
    const int t = tailBlockFor(block);
    // With block 32 and t = 512: 1024 + 64 - 1024 = 64 zero taps. A 48000-tap response then needs
    // 64 + 46976 = 47040 tail taps, rounded up to 65536.
    const int pad = headTaps + 2 * block - 2 * t;
    const int length = std::max(t, nextPowerOfTwo(pad + taps - headTaps));
    tail = std::make_unique<CPartitionedConvolver>(length, length, t, 0);
    std::copy(response.begin() + headTaps, response.end(), tail->kernel() + pad);
    tail->reset();
}

CUserCabinet::CUserCabinet(const UserResponse& response, int block)
    : channels{Channel(response.left, block), Channel(response.stereo() ? response.right : response.left, block)},
      taps(static_cast<int>(response.length())) {
    energyOfTaps = response.stereo() ? 0.5 * (sumOfSquares(response.left) + sumOfSquares(response.right))
                                     : sumOfSquares(response.left);
    // A silent response leaves inverseLevel at 1 rather than dividing by zero.
    if (energyOfTaps > 0.0)
        inverseLevelOfTaps = 1.0 / std::sqrt(energyOfTaps);
}

} // namespace doziza_cabinets
