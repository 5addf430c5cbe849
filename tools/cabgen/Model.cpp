#include "cabgen/Model.h"

namespace cabgen {
namespace {

// The cone heights above the floor place each cabinet's first floor notch, heard on the hard
// floor at 0.5 m, near 650 Hz for the 1x12 and the open 1x10, 820 Hz for the closed 1x10 and
// 1.5 kHz for the small 1x8.
// clang-format off
const Speaker kSpeakers[kCabinetCount] = {
    // Open backs: the rear wave around the cabinet loads the cone only lightly, so their
    // resonance stays low and broad (Q about 1).
    // A1x12: open 1x12
    {0.125, 0.035, {78, 1.0}, {2600, 6, 0.7}, false, {0, 0, 1},
     {{1450, -3, 2.5}, {2150, 4.5, 2.2}, {3300, -3.5, 3}, {4300, 3.5, 3}},
     {4700, 1.2}, {5600, 0.6}, true, 0.55, 0.52, 450,
     0.60, 0.46, -0.07, -0.05, 0.26, 0.30, 1200, {{2600, 0.35}, {4100, -0.25}}},
    // C1x10: closed 1x10. The air in a closed box stiffens the suspension: the speaker's
    // resonance becomes the box's fc / Qtc, higher in Q than in free air: the low bump of a
    // close-miked closed cabinet.
    {0.105, 0.030, {110, 1.55}, {2900, 6, 0.7}, true, {640, 2, 4},
     {{1600, -2.5, 2.5}, {2500, 5, 2.5}, {3700, -3.5, 3}, {4800, 3, 3.5}},
     {5100, 1.2}, {6100, 0.6}, false, 0, 0, 0,
     0.44, 0.40, 0.025, 0.0, 0.24, 0.26, 1500, {{2900, 0.35}, {4500, -0.25}}},
    // O1x10: open 1x10
    {0.105, 0.030, {90, 1.0}, {3000, 6.5, 0.7}, false, {0, 0, 1},
     {{1700, -2.5, 2.5}, {2700, 4, 2.2}, {3900, -2.5, 3}, {5000, 3.5, 3.5}},
     {5300, 1.2}, {6400, 0.6}, true, 0.60, 0.44, 550,
     0.48, 0.42, 0.045, -0.04, 0.22, 0.30, 1500, {{3100, 0.35}, {4800, -0.25}}},
    // S1x8: closed 1x8
    {0.080, 0.022, {128, 1.55}, {3400, 5, 0.7}, true, {700, 2.5, 3.5},
     {{2000, -2, 2.5}, {3300, 5, 2.5}, {4700, -3, 3}, {6000, 3, 3.5}},
     {6000, 1.2}, {7200, 0.6}, false, 0, 0, 0,
     0.34, 0.32, -0.03, -0.03, 0.18, 0.18, 2000, {{3600, 0.30}, {5400, -0.22}}},
};

const Microphone kMicrophones[kMicrophoneCount] = {
    // AKGP420: large-diaphragm condenser
    {0.52, 0.020, {30, 0.7}, {{250, 0.8, 0.8}, {3500, 1.5, 1}, {11000, 3, 0.8}}, {19000, 0.7}, false, 3000, -3},
    // The microphones' own bass roll-off decides how much of a closed box's resonance a close
    // capture keeps: the dynamics roll off just below a 10" or 8" box's fc, so the bump survives
    // beside their presence rise; the ribbon's figure-8 proximity lift is held in by a
    // gentle cut below 90 Hz, so that on a closed box it adds a little to the resonance
    // instead of swamping it.
    // SM57: dynamic
    {0.55, 0.008, {82, 0.7}, {{2800, -1, 2}, {5800, 5.5, 1.4}, {9500, -2.5, 2}}, {13000, 0.8}, false, 4000, -2},
    // SM58: dynamic behind a ball grille
    {0.55, 0.020, {80, 0.7}, {{4600, 4, 0.9}}, {9500, 0.7}, false, 3500, -2.5},
    // R122MKII: ribbon, figure 8
    {0.0, 0.015, {90, 0.5}, {}, {14000, 0.7}, true, 5000, -1.5},
};
// clang-format on

} // namespace

const Speaker& speaker(int cabinet) {
    return kSpeakers[cabinet];
}
const Microphone& microphone(int mic) {
    return kMicrophones[mic];
}

int bankIndex(const Voicing& v) {
    return 8 + v.microphone + 4 * v.environment + 8 * v.distance + 24 * v.position + 72 * v.cabinet +
           288 * v.take;
}

Voicing voicingOf(int index) {
    int i = index - 8;
    Voicing v;
    v.microphone = i % 4;
    i /= 4;
    v.environment = i % 2;
    i /= 2;
    v.distance = i % 3;
    i /= 3;
    v.position = i % 3;
    i /= 3;
    v.cabinet = i % 4;
    v.take = i / 4;
    return v;
}

} // namespace cabgen
