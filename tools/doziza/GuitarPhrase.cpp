// Plucked strings by the extended Karplus-Strong model: a delay line of one period, filled
// with a shaped noise burst at the pluck, closed through a two-point average (the string's
// frequency-dependent loss) and a loss factor; a fractional delay tunes the pitch. Releasing
// a note switches to a much stronger loss (the fretting hand damps the string). A light
// one-pole low-pass stands in for the pickup's roll-off.
#include "doziza/GuitarPhrase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

struct Note {
    double start;    // seconds
    int midi;        // pitch
    double velocity; // 0..1
    double length;   // seconds until the damping
};

// Deterministic noise (linear congruential), -1..1.
struct Noise {
    uint32_t state = 0x1234567u;
    double next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
};

class PluckedString {
  public:
    PluckedString(int sampleRate, const Note& note, Noise& noise)
        : rate(sampleRate), startFrame(static_cast<long>(note.start * sampleRate)),
          endFrame(static_cast<long>((note.start + note.length) * sampleRate)) {
        const double frequency = 440.0 * std::pow(2.0, (note.midi - 69) / 12.0);
        // Loop delay: one period minus the half sample of the averaging filter.
        delay = sampleRate / frequency - 0.5;
        size = static_cast<size_t>(delay) + 2;
        line.assign(size, 0.0);
        // Pluck: noise, smoothed more for softer notes, with a pick-position comb.
        double smooth = 0;
        const double brightness = 0.35 + 0.5 * note.velocity;
        for (size_t i = 0; i < size; ++i) {
            smooth += brightness * (noise.next() - smooth);
            line[i] = smooth * note.velocity;
        }
        const size_t pick = size / 7;
        for (size_t i = size; i-- > pick;)
            line[i] -= 0.8 * line[i - pick];
        // Ring time: low strings ring longer.
        loss = std::pow(0.001, 1.0 / (sampleRate * (4.5 - 0.03 * (note.midi - 40))));
    }

    long start() const { return startFrame; }
    bool finished(long frame) const { return frame > endFrame + rate / 2; }

    double tick(long frame) {
        const double damping = frame < endFrame ? loss : 0.9985;
        // Fractional read position `delay` samples behind the write index.
        double readPos = static_cast<double>(write) - delay;
        while (readPos < 0)
            readPos += static_cast<double>(size);
        const size_t i0 = static_cast<size_t>(readPos) % size;
        const size_t i1 = (i0 + 1) % size;
        const double frac = readPos - std::floor(readPos);
        const double delayed = line[i0] + frac * (line[i1] - line[i0]);
        const double y = damping * 0.5 * (delayed + previous);
        previous = delayed;
        line[write] = y;
        write = (write + 1) % size;
        return y;
    }

  private:
    int rate;
    long startFrame, endFrame;
    double delay = 0;
    size_t size = 0;
    std::vector<double> line;
    size_t write = 0;
    double previous = 0;
    double loss = 0.999;
};

std::vector<Note> phrase() {
    std::vector<Note> notes;
    auto strum = [&](double t, std::initializer_list<int> chord, double velocity, double length,
                     bool down = true) {
        const int count = static_cast<int>(chord.size());
        int k = 0;
        for (int midi : chord) {
            const int order = down ? k : count - 1 - k;
            notes.push_back({t + 0.012 * order, midi, velocity * (1.0 - 0.04 * order), length});
            ++k;
        }
    };
    strum(0.0, {40, 47, 52, 56, 59, 64}, 0.9, 1.8);              // E major
    strum(2.0, {45, 52, 57, 61, 64}, 0.85, 0.9);                 // A major, down
    strum(2.9, {45, 52, 57, 61, 64}, 0.6, 0.9, false);           // and up
    const int line[] = {40, 43, 45, 47, 50, 52, 55, 52, 50, 47}; // single-note line
    for (int i = 0; i < 10; ++i)
        notes.push_back({4.0 + 0.22 * i, line[i], 0.75 + 0.02 * (i % 3), 0.2});
    notes.push_back({6.2, 57, 0.8, 0.9}); // a held note with the line's answer
    notes.push_back({6.45, 64, 0.7, 0.7});
    strum(7.2, {50, 57, 62, 66}, 0.85, 1.2); // D major
    for (int i = 0; i < 6; ++i)              // palm-muted power chord eighths
        strum(8.5 + 0.18 * i, {40, 47, 52}, 0.8, 0.08);
    strum(9.6, {40, 47, 52, 56, 59, 64}, 1.0, 1.6); // final E
    return notes;
}

} // namespace

std::vector<float> synthesizeGuitarPhrase(int sampleRate) {
    const long frames = static_cast<long>(12.0 * sampleRate);
    std::vector<double> mix(static_cast<size_t>(frames), 0.0);
    Noise noise;
    for (const Note& note : phrase()) {
        PluckedString string(sampleRate, note, noise);
        for (long n = string.start(); n < frames && !string.finished(n); ++n)
            mix[static_cast<size_t>(n)] += string.tick(n);
    }
    // Pickup roll-off near 5 kHz, then normalise the peak to -6 dBFS.
    const double a = std::exp(-2 * M_PI * 5000.0 / sampleRate);
    double state = 0, peak = 0;
    for (double& v : mix) {
        state = (1 - a) * v + a * state;
        v = state;
        peak = std::max(peak, std::fabs(v));
    }
    std::vector<float> out(mix.size());
    const double scale = peak > 0 ? 0.5 / peak : 0.0;
    for (size_t i = 0; i < mix.size(); ++i)
        out[i] = static_cast<float>(mix[i] * scale);
    return out;
}
