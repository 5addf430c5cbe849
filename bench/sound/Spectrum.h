#pragma once
// Spectral figures of a steady tone's response: one second of output, transformed whole (1 Hz
// bins, no window: the tones sit on whole hertz, so every harmonic and every alias of one falls
// on a bin of its own).
#include <vector>

struct ToneFigures {
    double nonHarmonicDb = 0;       // energy farther than 2 Hz from every harmonic (and DC), re the whole
    double thdDb = 0;               // harmonics 2.. re the fundamental, in dB
    std::vector<double> spectrumDb; // bin power re the whole output, dB, one bin per hertz
};

// `x` holds exactly `rate` samples; `tone` is a whole number of hertz.
ToneFigures analyseTone(const std::vector<float>& x, int rate, int tone);
