// The input noise gate on a phrase of notes with noise between them, per preset and noise level:
//
//   gate_bench [--rate HZ] [--repeats N]
//
// The phrase: white noise at the noise level throughout, and a plucked note (harmonics of
// 110 Hz, -12 dBFS peak after trim, decaying 26 dB per second) of half a second every two
// seconds. The threshold is set 6 dB above the noise (on the trimmed input, where the gate
// keys). Figures per row:
//   gap      the noise left in the gaps once the gate has shut (from 300 ms after a note ends
//            to the next note), relative to the same stretch of the ungated chain, in dB
//   attack   the first 5 ms of each note at the output, gated against ungated, in dB (worst)
//   cost     time of the gated chain over the ungated one, median of the repeats
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Median.h"
#include "amp/MultiTubeFilCode.h"
#include "amp/NoiseGate.h"

using namespace doziza_amp;

namespace {

constexpr double kNoteDb = -12.0;

struct Phrase {
    std::vector<float> x;
    std::vector<size_t> noteStarts;
    size_t noteLength;
};

Phrase phrase(int rate, double noiseDb, double trim) {
    Phrase p;
    const size_t period = 2 * static_cast<size_t>(rate), notes = 4;
    p.noteLength = static_cast<size_t>(rate) / 2;
    p.x.resize(period * notes + period / 2);
    std::mt19937 random(5);
    std::normal_distribution<double> gauss(0.0, std::pow(10.0, noiseDb / 20.0) / trim);
    for (auto& v : p.x)
        v = static_cast<float>(gauss(random));
    const double level = std::pow(10.0, kNoteDb / 20.0) / trim;
    for (size_t k = 0; k < notes; ++k) {
        const size_t start = period / 2 + k * period;
        p.noteStarts.push_back(start);
        for (size_t n = 0; n < p.noteLength; ++n) {
            const double t = static_cast<double>(n) / rate;
            double v = 0.0;
            for (int h = 1; h <= 6; ++h)
                v += std::sin(2 * M_PI * 110.0 * h * t) / h;
            p.x[start + n] += static_cast<float>(level * 0.6 * v * std::exp(-3.0 * t));
        }
    }
    return p;
}

double energy(const std::vector<float>& y, size_t from, size_t to) {
    double sum = 0.0;
    for (size_t n = from; n < to && n < y.size(); ++n)
        sum += static_cast<double>(y[n]) * y[n];
    return sum;
}

// Runs the phrase through a fresh amp (left output) and returns the seconds it took.
double render(int rate, int preset, float threshold, const Phrase& p, std::vector<float>& out) {
    CMultiTubeFilCode amp;
    amp.afterCreate();
    amp.sampleRate = rate;
    amp.prepareStream();
    amp.applyPreset(preset);
    amp.setGateThreshold(threshold);
    out.assign(p.x.size(), 0.0f);
    std::vector<float> right(p.x.size());
    const auto begin = std::chrono::steady_clock::now();
    const size_t block = 256;
    for (size_t at = 0; at < p.x.size(); at += block) {
        const uint32_t count = static_cast<uint32_t>(std::min(block, p.x.size() - at));
        const float* in[2] = {p.x.data() + at, p.x.data() + at};
        float* o[2] = {out.data() + at, right.data() + at};
        amp.processRun(in, o, 2, count);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

} // namespace

int main(int argc, char** argv) {
    int rate = 48000, repeats = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rate") == 0)
            rate = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--repeats") == 0)
            repeats = std::max(1, std::atoi(argv[i + 1]));
    }
    std::printf("%-28s %8s %10s %10s %10s %8s\n", "preset", "noise dB", "thresh dB", "gap dB", "attack dB", "cost");
    CMultiTubeFilCode names;
    for (int preset : {0, 8, 10}) {
        for (double noiseDb : {-70.0, -60.0, -50.0}) {
            CMultiTubeFilCode probe;
            probe.applyPreset(preset);
            const Phrase p = phrase(rate, noiseDb, probe.m_fTrim);
            const float threshold = static_cast<float>(noiseDb + 6.0);
            std::vector<float> gated, plain;
            std::vector<double> ratios;
            for (int r = 0; r < repeats; ++r) {
                const double tPlain = render(rate, preset, CNoiseGate::kOffThreshold, p, plain);
                const double tGated = render(rate, preset, threshold, p, gated);
                ratios.push_back(tGated / tPlain);
            }
            double gapGated = 0.0, gapPlain = 0.0, worstAttack = 0.0;
            const size_t latency = static_cast<size_t>(probe.chainLatency()), settle = static_cast<size_t>(rate) * 3 / 10;
            const size_t attack = static_cast<size_t>(rate) * 5 / 1000;
            for (size_t k = 0; k < p.noteStarts.size(); ++k) {
                const size_t at = p.noteStarts[k] + latency;
                const double a = 10 * std::log10(energy(gated, at, at + attack) / energy(plain, at, at + attack));
                if (std::fabs(a) > std::fabs(worstAttack))
                    worstAttack = a;
                const size_t gapFrom = at + p.noteLength + settle;
                const size_t gapTo = k + 1 < p.noteStarts.size() ? p.noteStarts[k + 1] + latency : p.x.size();
                gapGated += energy(gated, gapFrom, gapTo);
                gapPlain += energy(plain, gapFrom, gapTo);
            }
            const double gapDb = gapGated > 0.0 ? 10 * std::log10(gapGated / gapPlain) : -INFINITY;
            std::printf("%-28s %8.0f %10.0f %10.1f %10.2f %8.3f\n", names.presetNames[static_cast<size_t>(preset)].c_str(),
                        noiseDb, threshold, gapDb, worstAttack, median(ratios));
        }
    }
    return 0;
}
