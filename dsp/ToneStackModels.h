#pragma once
#include "dsp/ToneModel.h"

namespace doziza_dsp {

// Passive tone-stack networks ("TSModel" 0..14). Each gives H(s) with coefficients that are
// polynomials in the control values and a kernel factor D.
enum ToneStackModel {
    kClassic_M = 0,
    kClassic_F,
    kClassic_J,
    kClassic_V,
    kClassic_B,
    kM_JTM45,
    kM_1962,
    kVoigt_2012,
    kVoigt_1940,
    kF_BandMaster,
    kBig_M,
    kHiFi_Flat,
    kHiFi_Scoop,
    kHiFi_Hump,
    kHiFi_Symmetric,
    kToneStackModelCount
};

// Pot taper of the bass and treble controls: 0.2 x up to 0.5, then 1.6 x - 0.7
// (continuous at 0.5 where both give 0.1; 0.9 at x = 1).
double toneStackTaper(double x);

// Coefficients of model `model` for Treble T, Mids M, Bass L (0.01..1) and SlopeShift
// sigma (0.25..4). For "BASS" every capacitor is doubled (H(2s)); "Classic_J" also takes its
// pot p from "Mids" instead of "SlopeShift". Returns false for numbers outside 0..14.
bool toneStackModel(int model, int guitarType, double treble, double mids, double bass, double slopeShift,
                    ToneModel& out);

} // namespace doziza_dsp
