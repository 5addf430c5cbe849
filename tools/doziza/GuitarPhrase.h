#pragma once
#include <vector>

// A deterministic synthesized guitar DI phrase (about 10 s): strummed chords, a single-note
// line and palm-muted power chords, from plucked-string models. Mono, peak near -6 dBFS.
std::vector<float> synthesizeGuitarPhrase(int sampleRate);
