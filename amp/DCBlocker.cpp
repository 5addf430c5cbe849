/*
 * Turns a corner frequency into the blocker's coefficient and pole, then clears its history.
 */
#include "amp/DCBlocker.h"

namespace doziza_amp {

void CDCBlocker::prepare(double frequency, double sampleRate) {
    a = frequency * 6.2831853072 / sampleRate;
    R = 1.0 - a;
    x1 = 0;
    y1 = 0;
}

} // namespace doziza_amp
