#pragma once
// Two channels side by side in the lanes of one SSE register (channel 0 in lane 0): how the
// stereo chain's stages take their per-channel values in and put them back.
#if defined(__SSE4_1__)
#include <smmintrin.h>

namespace doziza_amp {

inline __m128d sideBySide(double lane0, double lane1) {
    return _mm_set_pd(lane1, lane0);
}

inline void putLanes(__m128d v, double& lane0, double& lane1) {
    _mm_storel_pd(&lane0, v);
    _mm_storeh_pd(&lane1, v);
}

} // namespace doziza_amp
#endif
