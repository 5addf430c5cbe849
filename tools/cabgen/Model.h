#pragma once
// The physical description of the miked cabinets: speakers in their cabinets, microphones,
// and the placement digits of a voicing.
#include <vector>

namespace cabgen {

struct FilterPeak {
    double hz, db, q;
};
struct Corner {
    double hz, q;
};
struct RockingMode {
    double hz, gain;
};

struct Speaker {
    double coneRadius, capDepth; // a, zc (m)
    Corner resonance;            // fres / Qres; closed: the box-stiffened fc / Qtc
    FilterPeak presence;
    bool hasBox; // closed cabinets: one box resonance
    FilterPeak box;
    FilterPeak modes[4]; // cone break-up modes
    Corner lowPass1, lowPass2;
    bool open;                         // open back: rear wave around the cabinet
    double rearGain, rearPath, rearHz; // gb, lb (m), fb
    double baffleWidth, baffleHeight;  // W, H (m)
    double offsetX, offsetY;           // sx, sy: speaker centre relative to the baffle centre
    double depth, floorHeight;         // cabinet depth, height of the cone centre on the floor
    double outerConeHz;                // fdec: high-frequency loss of the outer cone
    RockingMode rocking[2];            // seen only off axis
};

struct Microphone {
    double openness; // w: omni share of the polar pattern (0 = figure 8)
    double setBack;  // capsule behind the front of the microphone (m)
    Corner highPass;
    std::vector<FilterPeak> peaks;
    Corner lowPass;
    bool ribbon; // extra first-order roll-off at 7.5 kHz
    double offAxisShelfHz, offAxisShelfDb;
};

enum Environment { kStand = 0, kFloor = 1 };
enum Position { kAxis = 0, kOffLeft = 1, kOffRight = 2 };

// One miked voicing: the digits of its bank index.
struct Voicing {
    int cabinet;     // 0..3: A1x12, C1x10, O1x10, S1x8
    int microphone;  // 0..3: AKGP420, SM57, SM58, R122MKII
    int environment; // Environment
    int distance;    // 0..2
    int position;    // Position
    int take;        // 0..1
};

constexpr int kCabinetCount = 4, kMicrophoneCount = 4;
constexpr double kDistances[3] = {0.025, 0.15, 0.50};

const Speaker& speaker(int cabinet);
const Microphone& microphone(int mic);

// Bank index 8..583 of a voicing (microphone the fastest digit).
int bankIndex(const Voicing& v);
Voicing voicingOf(int bankIndex);

} // namespace cabgen
