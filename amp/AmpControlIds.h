// The amp's control IDs: the numbers its control records carry and controlChanged receives.
// List positions (host parameter IDs) are another numbering: see the control table.
#pragma once

#include <cstdint>

namespace doziza_amp {

namespace amp_control {

enum Id : int32_t {
    kGain = 0,             // "Gain"
    kPush1 = 1,            // "Push 1"
    kPush2 = 2,            // "Push 2"
    kPush3 = 3,            // "Push 3"
    kPush4 = 4,            // "Push 4"
    kPush5 = 5,            // "Push 5"
    kPush6 = 6,            // "Push 6"
    kPush7 = 7,            // "Push 7"
    kPush8 = 8,            // "Push 8"
    kTubes = 9,            // "Tubes"
    kFilterGain = 10,      // "Filter Gain"
    kLPFsCutoff = 11,      // "LPFs Cutoff"
    kVolume = 12,          // "Volume"
    kTSFreq = 13,          // "TS Freq"
    kQ = 14,               // "Q"
    kTilt = 15,            // "Tilt"
    kMHPFreq = 16,         // "MHP Freq"
    kMHPQ = 17,            // "MHP Q"
    kByPassLPF45 = 18,     // "ByPassLPF45"
    kPreCutoff = 19,       // "Pre Cutoff"
    kLeftCab = 20,         // "Left Cab"
    kRightCab = 21,        // "Right Cab"
    kBass = 22,            // "Bass"
    kTreble = 23,          // "Treble"
    kTrim = 24,            // "Trim"
    kCab = 25,             // "Cab"
    kWidth = 26,           // "Width"
    kVolLo = 27,           // "Vol Lo"
    kVolHi = 28,           // "Vol Hi"
    kFMVBass = 29,         // "FMV Bass"
    kFMVTreble = 30,       // "FMV Treble"
    kFMVMids = 31,         // "FMV Mids"
    kMids = 32,            // "Mids"
    kSlopeShift = 33,      // "SlopeShift"
    kCabVolL = 100,        // "Cab Vol L"
    kCabVolR = 101,        // "Cab Vol R"
    kTSModel = 102,        // "TSModel"
    kGuitarType = 103,     // "GuitarType"
    kCabSw = 104,          // "Cab Sw"
    kOverDrive = 105,      // "OverDrive"
    kStereoMono = 106,     // "StereoMono"
    kLeftRight = 107,      // "LeftRight"
    kTSM2 = 108,           // "TSM2"
    kGSModel = 109,        // "GSModel"
    kMicrophone = 110,     // "Microphone"
    kMicDistance = 111,    // "MicDistance"
    kMicPosition = 112,    // "MicPosition"
    kVintModSw = 113,      // "VintMod Sw"
    kPAPush = 114,         // "PA Push"
    kMicEnvironment = 115, // "MicEnvironment"
    kSession = 116,        // "Session"
    kMeterInL = 50,        // "InL"
    kMeterOutL = 51,       // "OutL"
    kMeterInR = 52,        // "InR"
    kMeterOutR = 53,       // "OutR"
    kVectorX = 32773,      // the vector pad's axes, which are host parameters of the same numbers
    kVectorY = 32774,
};

// Host parameter IDs of the controls beyond the control list, clear of the layout's tags.
enum ExtensionParameter : uint32_t {
    kQualityParameter = 32784, // "Quality"
    kLatencyParameter = 32785, // "Latency"
};

} // namespace amp_control

} // namespace doziza_amp
