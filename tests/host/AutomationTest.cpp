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

// The tone on `base` Hz and its 1.5 and 2 times (110 Hz: 110, 165, 220 Hz), -12 dBFS.
std::vector<float> tone(int samples, double base = 110) {
    std::vector<float> x(static_cast<size_t>(samples));
    const double pi = 3.14159265358979323846;
    for (int n = 0; n < samples; ++n) {
        const double t = n / kRate;
        x[size_t(n)] = float(0.25 / 3 *
                             (std::sin(2 * pi * base * t) + std::sin(3 * pi * base * t) + std::sin(4 * pi * base * t)));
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

struct Setting {
    const char* control;
    double value; // normalized
};

// The amp's output, left then right, while `name` moves from `from` to `to` (normalized) over
// kMove blocks, one point per block at its start, or switches at once at the first of them
// (`step`); from == to holds the control still. The left input is the 110 Hz tone, the right
// one the tone on 146.8 Hz; `settings` apply first.
std::vector<float> render(const char* name, double from, double to, bool step = false,
                          const std::vector<Setting>& settings = {}) {
    auto* p = new Processor();
    startUp(*p, false, kBlock, kRate);
    // "Block": the engines whose kernel changes crossfade. The convolvers without delay of
    // "Zero" still take a new kernel at once in their heads.
    EXPECT_EQ(kResultOk, loadBlockLatency(*p));
    const ParamID id = positionOf(*p, name);
    Block set(0);
    for (const Setting& s : settings)
        set.set(positionOf(*p, s.control), s.value);
    set.set(id, from);
    p->setActive(true);
    p->process(set.data);
    const int total = (kLead + kMove + kTail) * kBlock;
    const std::vector<float> x[2] = {tone(total), tone(total, 146.8)};
    std::vector<float> out[2];
    Block b(kBlock);
    for (int block = 0; block < kLead + kMove + kTail; ++block) {
        b.reset();
        for (int c = 0; c < 2; ++c)
            std::copy(x[c].begin() + block * kBlock, x[c].begin() + (block + 1) * kBlock, b.in[size_t(c)].begin());
        if (from != to && (step ? block == kLead : block >= kLead && block <= kLead + kMove))
            b.set(id, step ? to : from + (to - from) * double(block - kLead) / kMove);
        p->process(b.data);
        for (int c = 0; c < 2; ++c)
            out[c].insert(out[c].end(), b.out[size_t(c)].begin(), b.out[size_t(c)].end());
    }
    p->setActive(false);
    p->terminate();
    p->release();
    out[0].insert(out[0].end(), out[1].begin(), out[1].end());
    return out[0];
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
        if (i % (y.size() / 2) >= from) // each channel from `from` on
            largest = std::max(largest, std::fabs(v));
    }
    return largest;
}

struct Move {
    const char* control;
    double from, to; // normalized
    std::vector<Setting> settings = {};
};

void expectNoClick(const Move& m, bool step) {
    SCOPED_TRACE(std::string(m.control) + " " + std::to_string(m.from) + " -> " + std::to_string(m.to));
    const size_t start = size_t(kLead / 2 * kBlock);
    const double moved = largestStep(render(m.control, m.from, m.to, step, m.settings), start);
    const double still = std::max(largestStep(render(m.control, m.from, m.from, step, m.settings), start),
                                  largestStep(render(m.control, m.to, m.to, step, m.settings), start));
    EXPECT_LE(20 * std::log10(moved / still), 3.0) << "moved " << moved << ", still " << still;
}

} // namespace

// The level controls glide, so a move in block-sized steps leaves no step in the output; the
// controls that shape a filter's kernel bring each new kernel in whole, crossfaded.
TEST(Automation, ControlsMoveWithoutClicks) {
    const Move moves[] = {
        {"Volume", 0.2, 0.9},    {"Trim", 0.3, 0.8},   {"Cab Vol L", 0.1, 0.9}, {"PA Push", 0.1, 0.9},
        {"OverDrive", 0.0, 1.0}, {"Push 1", 0.2, 1.0}, {"Push 2", 0.5, 0.95},   {"Width", 0.0, 1.0},
        {"Vol Lo", 0.2, 1.0},    {"Vol Hi", 0.0, 1.0}, {"Gain", 0.1, 0.9},      {"Treble", 0.1, 0.9},
        {"Bass", 0.1, 0.9},      {"Mids", 0.1, 0.9},
    };
    for (const Move& m : moves)
        expectNoClick(m, false);
}

// A list control's switch is a crossfade: one switch leaves no step above the still control's.
TEST(Automation, SwitchesCrossfade) {
    const std::vector<Setting> mono = {{"StereoMono", 1.0}};
    const std::vector<Setting> a1x12 = {{"Cab", 8.0 / 11}};
    const Move switches[] = {
        {"Cab Sw", 0.0, 1.0},     {"Cab Sw", 1.0, 0.0},          {"StereoMono", 0.0, 1.0},
        {"StereoMono", 1.0, 0.0}, {"LeftRight", 0.0, 1.0, mono}, {"LeftRight", 1.0, 0.0, mono},
        {"Cab", 0.0, 5.0 / 11},   {"Microphone", 0.0, 1.0, a1x12}, {"GuitarType", 0.0, 1.0},
        {"TSModel", 0.0, 9.0 / 14}, {"GSModel", 0.0, 3.0 / 6},
    };
    for (const Move& m : switches)
        expectNoClick(m, true);
}
