// Automation as hosts send it: a steady tone (110, 165 and 220 Hz, -12 dBFS, 48 kHz) through the
// amp in blocks of 64 samples, one control moved with one point per block, against the same
// control held still at either end of the move. A click shows as a step of the output, which a
// high-pass at 8 kHz (far above the tone's strong harmonics) lifts out of the music: the largest
// magnitude of the high-passed output during the move must stay within 3 dB of the larger of
// the two still renders'.
#include "HostFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace vst3;
using namespace testhost;

namespace {

constexpr double kRate = 48000;
constexpr int32 kBlock = 64;
constexpr int kLead = 75, kMove = 150, kTail = 150; // blocks: before, during and after the move

std::vector<float> tone(int samples) {
    std::vector<float> x(static_cast<size_t>(samples));
    const double pi = 3.14159265358979323846;
    for (int n = 0; n < samples; ++n) {
        const double t = n / kRate;
        x[size_t(n)] = float(0.25 / 3 * (std::sin(2 * pi * 110 * t) + std::sin(2 * pi * 165 * t) +
                                         std::sin(2 * pi * 220 * t)));
    }
    return x;
}

ParamID positionOf(Processor& p, const char* name) {
    for (uint32_t i = 0; i < p.effect()->controlCount; ++i)
        if (std::string(p.effect()->controlPointers[i]->name) == name)
            return ParamID(i);
    ADD_FAILURE() << "no control " << name;
    return 0;
}

// The left output of the amp while `name` moves from `from` to `to` (normalized) over kMove
// blocks, one point per block at its start; from == to holds the control still.
std::vector<float> render(const char* name, double from, double to) {
    auto* p = new Processor();
    startUp(*p, false, kBlock, kRate);
    const ParamID id = positionOf(*p, name);
    Block set(0);
    set.set(id, from);
    p->setActive(true);
    p->process(set.data);
    const int total = (kLead + kMove + kTail) * kBlock;
    const std::vector<float> x = tone(total);
    std::vector<float> out;
    out.reserve(size_t(total));
    Block b(kBlock);
    for (int block = 0; block < kLead + kMove + kTail; ++block) {
        b.reset();
        std::copy(x.begin() + block * kBlock, x.begin() + (block + 1) * kBlock, b.in[0].begin());
        b.in[1] = b.in[0];
        if (block >= kLead && block <= kLead + kMove && from != to)
            b.set(id, from + (to - from) * double(block - kLead) / kMove);
        p->process(b.data);
        out.insert(out.end(), b.out[0].begin(), b.out[0].end());
    }
    p->setActive(false);
    p->terminate();
    p->release();
    return out;
}

// Largest magnitude of the signal high-passed at 8 kHz (two second-order Butterworth sections),
// from `from` on.
double largestStep(const std::vector<float>& y, size_t from) {
    const double pi = 3.14159265358979323846;
    const double k = std::tan(pi * 8000 / kRate), q = std::sqrt(0.5);
    const double n = 1 / (1 + k / q + k * k);
    const double b0 = n, b1 = -2 * n, b2 = n, a1 = 2 * (k * k - 1) * n, a2 = (1 - k / q + k * k) * n;
    double s[2][4] = {};
    double largest = 0;
    for (size_t i = 0; i < y.size(); ++i) {
        double v = y[i];
        for (auto& st : s) {
            const double w = b0 * v + b1 * st[0] + b2 * st[1] - a1 * st[2] - a2 * st[3];
            st[1] = st[0];
            st[0] = v;
            st[3] = st[2];
            st[2] = w;
            v = w;
        }
        if (i >= from)
            largest = std::max(largest, std::fabs(v));
    }
    return largest;
}

struct Move {
    const char* control;
    double from, to; // normalized
};

void expectNoClick(const Move& m) {
    SCOPED_TRACE(m.control);
    const size_t start = size_t(kLead / 2 * kBlock);
    const double moved = largestStep(render(m.control, m.from, m.to), start);
    const double still = std::max(largestStep(render(m.control, m.from, m.from), start),
                                  largestStep(render(m.control, m.to, m.to), start));
    EXPECT_LE(20 * std::log10(moved / still), 3.0) << "moved " << moved << ", still " << still;
}

} // namespace

// The level controls glide, so a move in block-sized steps leaves no step in the output.
// ("Vol Lo" and "Vol Hi" weigh the cabinet's kernel, whose changes still reach the convolver
// partition by partition.)
TEST(Automation, LevelControlsMoveWithoutClicks) {
    const Move moves[] = {
        {"Volume", 0.2, 0.9},    {"Trim", 0.3, 0.8},   {"Cab Vol L", 0.1, 0.9}, {"PA Push", 0.1, 0.9},
        {"OverDrive", 0.0, 1.0}, {"Push 1", 0.2, 1.0}, {"Push 2", 0.5, 0.95},   {"Width", 0.0, 1.0},
    };
    for (const Move& m : moves)
        expectNoClick(m);
}
