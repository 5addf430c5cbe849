/*
 * Lists, as plain data, every control and meter the amp publishes, so tests can check the amp's
 * parameter tables against values kept apart from its code. Rows are in tag order, and tag equals
 * the row's position: 0 to 50 for controls, then 51 to 54 for meters. Ids equal tags up to 33,
 * then jump to 100. Meters take ids 50 to 53, which fall between the two control id runs and so
 * clash with neither.
 */
#pragma once
#include <cstdint>

// The amp's published controls, written out independently of the amp's own code.
struct ExpectedControl {
    // id is tag for tags up to 33 and 100 + (tag − 34) after that: TSModel, tag 36, has id 102.
    int32_t tag, id;
    const char* name;
    // The amp-side member name, as text only. Its prefix does not always match type: m_fTSModel,
    // m_fGuitarType, m_fStereoMono and m_fLeftRight are enumerations, so go by type.
    const char* variable;
    enum Type { kF, kI, kE } type;
    // In the control's own units, and initial lies within [low, high] in every row. For kE rows,
    // low is 0 and high is one less than the count of items: Cab's 12 names give 0..11.
    double low, high, initial;
    // "Hz" only for TS Freq and MHP Freq; every other row has the empty string.
    const char* units;
    bool voltOctave;
    // For kE the names map by position to values from low upward: Cab value 8 is "A1x12".
    const char* items; // enumeration strings, placeholder for float and int controls
    bool inert;        // stored, preset and shown, but read by no processing
};
// Short aliases so the rows can write kF rather than ExpectedControl::kF.
constexpr ExpectedControl::Type kF = ExpectedControl::kF, kI = ExpectedControl::kI, kE = ExpectedControl::kE;

// An inline variable, so every test file including this header shares the one table.
inline const ExpectedControl kExpectedControls[] = {
    {0, 0, "Gain", "m_fGain", kF, 0.02, 1, 0.5, "", true, "SEL1,SEL2,SEL3", false},
    {1, 1, "Push 1", "m_fPush1", kF, 0, 1, 0.75, "", false, "SEL1,SEL2,SEL3", false},
    {2, 2, "Push 2", "m_fPush2", kF, -5, 5, 4, "", false, "SEL1,SEL2,SEL3", false},
    {3, 3, "Push 3", "m_fPush3", kF, -5, 5, -1, "", false, "SEL1,SEL2,SEL3", true},
    {4, 4, "Push 4", "m_fPush4", kF, -5, 5, -1, "", false, "SEL1,SEL2,SEL3", true},
    {5, 5, "Push 5", "m_fPush5", kF, -5, 5, -1, "", false, "SEL1,SEL2,SEL3", true},
    {6, 6, "Push 6", "m_fPush6", kF, -5, 5, -1, "", false, "SEL1,SEL2,SEL3", true},
    {7, 7, "Push 7", "m_fPush7", kF, -5, 5, -1, "", false, "SEL1,SEL2,SEL3", true},
    {8, 8, "Push 8", "m_fPush8", kF, -5, 5, -1, "", false, "SEL1,SEL2,SEL3", true},
    {9, 9, "Tubes", "m_nTubes", kI, 2, 3, 2, "", false, "SEL1,SEL2,SEL3", true},
    {10, 10, "Filter Gain", "m_fFiltGain", kF, 0, 2, 1, "", false, "SEL1,SEL2,SEL3", true},
    {11, 11, "LPFs Cutoff", "m_fLPFsCut", kF, 0, 1, 0.6, "", false, "SEL1,SEL2,SEL3", true},
    {12, 12, "Volume", "m_fVolume", kF, 0.05, 1, 0.2, "", true, "SEL1,SEL2,SEL3", false},
    {13, 13, "TS Freq", "m_fTSFreq", kF, 80, 3500, 420, "Hz", true, "SEL1,SEL2,SEL3", true},
    {14, 14, "Q", "m_fQ", kF, 0.05, 1, 0.4, "", false, "SEL1,SEL2,SEL3", true},
    {15, 15, "Tilt", "m_fTilt", kF, -0.75, 1, 0.2, "", false, "SEL1,SEL2,SEL3", true},
    {16, 16, "MHP Freq", "m_fMHPFreq", kF, 50, 350, 115, "Hz", false, "SEL1,SEL2,SEL3", true},
    {17, 17, "MHP Q", "m_fMHPQ", kF, 0.05, 1, 0.25, "", false, "SEL1,SEL2,SEL3", true},
    {18, 18, "ByPassLPF45", "m_eByPass45", kE, 0, 1, 0, "", false, "OFF,ON", true},
    {19, 19, "Pre Cutoff", "m_fPreCutoff", kF, 0, 1, 0.45, "", false, "SEL1,SEL2,SEL3", true},
    {20, 20, "Left Cab", "m_nLeftCab", kI, 0, 7, 1, "", false, "SEL1,SEL2,SEL3", true},
    {21, 21, "Right Cab", "m_nRightCab", kI, 0, 7, 1, "", false, "SEL1,SEL2,SEL3", true},
    {22, 22, "Bass", "m_fBass", kF, 0.01, 1, 0.5, "", false, "SEL1,SEL2,SEL3", false},
    {23, 23, "Treble", "m_fTreble", kF, 0.01, 1, 0.5, "", false, "SEL1,SEL2,SEL3", false},
    {24, 24, "Trim", "m_fTrim", kF, 0.25, 4, 1, "", true, "SEL1,SEL2,SEL3", false},
    {25, 25, "Cab", "m_nCab", kE, 0, 11, 0, "", false,
     "Cab1,Cab2,Cab3,Cab4,Cab5,Cab6,Cab7,Cab8,A1x12,C1x10,O1x10,S1x8", false},
    {26, 26, "Width", "m_fVolLR", kF, 0, 1, 1, "", false, "SEL1,SEL2,SEL3", false},
    {27, 27, "Vol Lo", "m_fVolFB", kF, 0, 1, 1, "", false, "SEL1,SEL2,SEL3", false},
    {28, 28, "Vol Hi", "m_fVolCF", kF, 0, 1, 1, "", false, "SEL1,SEL2,SEL3", false},
    {29, 29, "FMV Bass", "m_nBass", kI, 0, 10, 5, "", false, "SEL1,SEL2,SEL3", true},
    {30, 30, "FMV Treble", "m_nTreble", kI, 0, 10, 5, "", false, "SEL1,SEL2,SEL3", true},
    {31, 31, "FMV Mids", "m_nMids", kI, 0, 10, 5, "", false, "SEL1,SEL2,SEL3", true},
    {32, 32, "Mids", "m_fMids", kF, 0.01, 1, 0.5, "", false, "SEL1,SEL2,SEL3", false},
    {33, 33, "SlopeShift", "m_fSlopeShift", kF, 0.25, 4, 1, "", true, "SEL1,SEL2,SEL3", false},
    {34, 100, "Cab Vol L", "m_fCabVolL", kF, 0, 3, 1, "", false, "SEL1,SEL2,SEL3", false},
    {35, 101, "Cab Vol R", "m_fCabVolR", kF, 0, 3, 1, "", false, "SEL1,SEL2,SEL3", false},
    {36, 102, "TSModel", "m_fTSModel", kE, 0, 14, 0, "", false,
     "Classic_M,Classic_F,Classic_J,Classic_V,Classic_B,M_JTM45,M_1962,Voigt_2012,Voigt_1940,F_BandMaster,"
     "Big_M,HiFi_Flat,HiFi_Scoop,HiFi_Hump,HiFi_Symmetric",
     false},
    {37, 103, "GuitarType", "m_fGuitarType", kE, 0, 1, 0, "", false, "GUITAR,BASS", false},
    {38, 104, "Cab Sw", "m_eCabSw", kE, 0, 1, 0, "", false, "OFF,ON", false},
    {39, 105, "OverDrive", "m_fOverdrive", kF, 1, 2, 1, "", false, "SEL1,SEL2,SEL3", false},
    {40, 106, "StereoMono", "m_fStereoMono", kE, 0, 1, 0, "", false, "Stereo,Mono", false},
    {41, 107, "LeftRight", "m_fLeftRight", kE, 0, 1, 0, "", false, "Left,Right", false},
    {42, 108, "TSM2", "m_eTSM2", kE, 0, 3, 0, "", false, "M,F,J,V", true},
    {43, 109, "GSModel", "m_fGSModel", kE, 0, 6, 0, "", false,
     "MG_Bright,MG_Normal,HG_Bright,HG_Normal,UHG_Bright,UHG_Normal,LG", false},
    {44, 110, "Microphone", "m_uMicrophone", kE, 0, 3, 0, "", false, "AKGP420,SM57,SM58,R122MKII", false},
    {45, 111, "MicDistance", "m_uMicDistance", kE, 0, 2, 0, "", false, "Dist0,Dist1,Dist2", false},
    {46, 112, "MicPosition", "m_uMicPosition", kE, 0, 2, 0, "", false, "Axis,OffL,OffR", false},
    {47, 113, "VintMod Sw", "m_uVintMod", kE, 0, 1, 0, "", false, "OFF,ON", false},
    {48, 114, "PA Push", "m_fPAPush", kF, 0.5, 2, 1, "", false, "SEL1,SEL2,SEL3", false},
    {49, 115, "MicEnvironment", "m_uMicEnvironment", kE, 0, 1, 0, "", false, "Stand,GRF", false},
    {50, 116, "Session", "m_uSession", kE, 0, 1, 0, "", false, "Session1,Session2", false},
};

// Meters carry no type, range, units or items, only identity and names.
struct ExpectedMeter {
    int32_t tag, id;
    const char* name;
    const char* variable;
};

// Tags continue from the controls' last tag 50, while each id is one below its tag: InL is tag 51,
// id 50.
inline const ExpectedMeter kExpectedMeters[] = {
    {51, 50, "InL", "m_fMeterValueINL"},
    {52, 51, "OutL", "m_fMeterValueOUTL"},
    {53, 52, "InR", "m_fMeterValueINR"},
    {54, 53, "OutR", "m_fMeterValueOUTR"},
};
