// The amp's published factory presets, written out independently of the amp's own code: the
// preset names, and for each control a preset changes from its default, its value in every preset.
#pragma once

// Control names must match ExpectedControl::name exactly, spacing included ("Cab Sw", "PA Push").
struct ExpectedPreset {
    const char* control;
    // values[i] belongs to kExpectedPresetNames[i]. Enumerated controls hold item indices, so Cab
    // 8 selects "A1x12" and TSModel 9 selects "F_BandMaster".
    double values[12];
};

// Column 0, "Factory Preset", holds each listed control's initial value: Gain 0.5, Volume 0.2,
// Trim 1.
inline const char* const kExpectedPresetNames[12] = {
    "Factory Preset",
    "Drums",
    "Bass",
    "Male Vocal",
    "Acoustic Guitar",
    "Pop Piano",
    "Vr Slide Guitar",
    "Vr ElectroAcoustic Guitar",
    "Dqn Right Electric Guitar",
    "Ju Electric Guitar",
    "Dqn Low Electric Guitar",
    "Dqn High Electric Guitar",
};

inline const ExpectedPreset kExpectedPresets[] = {
    {"Gain",
     {0.5, 0.5, 0.444619, 0.283516, 0.219878, 0.1705, 0.069338, 0.380205, 0.562227, 0.934961, 0.219878,
      0.151622}},
    {"Volume",
     {0.2, 0.442358, 0.299686, 0.999939, 0.469678, 0.714404, 0.999939, 0.288446, 0.401025, 0.452057, 0.401025,
      0.533051}},
    {"Bass", {0.5, 1, 1, 0.95045, 1, 0.896, 1, 1, 0.67825, 0.8911, 1, 1}},
    {"Treble", {0.5, 0.3317, 0.6881, 0.88115, 0.29705, 0.75245, 0.6881, 1, 1, 0.7327, 1, 0.6337}},
    {"Trim", {1, 1, 0.467546, 0.467546, 1, 1, 0.427542, 0.25, 0.956238, 0.956238, 0.956238, 0.956238}},
    {"Cab", {0, 0, 8, 0, 0, 0, 0, 10, 9, 10, 8, 8}},
    {"Mids", {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.505, 0.505, 0.505, 0.505, 0.505, 0.505}},
    {"TSModel", {0, 4, 1, 4, 4, 4, 4, 9, 2, 9, 9, 9}},
    {"GuitarType", {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Cab Sw", {0, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0}},
    {"OverDrive", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1.295, 1, 1}},
    {"GSModel", {0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0}},
    {"Microphone", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
    {"MicDistance", {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 1}},
    {"MicPosition", {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1}},
    {"PA Push", {1, 1.6975, 1, 1.555, 1.63, 1.54, 1.255, 1.94, 2, 0.5, 2, 0.5}},
};
