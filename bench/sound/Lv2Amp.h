#pragma once
// The reference amp of the sound bench: the stereo amp of the guitarix-lv2 package, hosted
// through lilv (URID map, a synchronous worker, fixed blocks of 64 frames), run at settings of
// a THD like that of the drivier factory presets.
#include <vector>

extern const char* const kReferenceSettingsText;

// Runs `input` (mono, fed to both inputs) through the reference at `rate` and returns in `out`
// one second of its left output after `settle` frames. False when the plug-in is not there.
bool runReferenceAmp(int rate, const std::vector<float>& input, int settle, std::vector<float>& out);
