/*
 * Fills a ToneModel's numerator b and denominator a coefficients, with D set to 1.75, for the
 * input filter and for the gain stages; capacitor values are doubled for bass guitars, and each
 * function returns false for a type outside its range and leaves its output untouched.
 */
#include "dsp/GainStageModels.h"

namespace doziza_dsp {

bool inputFilterModel(int type, int guitarType, ToneModel& model) {
    if (type != 0)
        return false;
    const double Rk = 1500.0;
    const double Ck = isBassGuitar(guitarType) ? 2e-6 : 1e-6;
    // Example: a guitar's Ck of 1e-6 gives tau = 1.5e-3, so b = (1000, 1.5) and a = (3125,
    // 2.4375).
    const double tau = Rk * Ck;
    ToneModel m;
    m.b[1] = 1000.0 * tau;
    m.b[0] = 1000.0;
    m.a[1] = 1625.0 * tau;
    m.a[0] = 3125.0;
    m.D = 1.75;
    model = m;
    return true;
}

bool gainStageModel(int model, int guitarType, double gain, ToneModel& out) {
    if (model < kMG_Bright || model > kUHG_Normal)
        return false;
    const bool bass = isBassGuitar(guitarType);
    const double couplingByClass[3] = {4.7e-9, 2.2e-9, 1e-9};
    // model / 2 picks the coupling class, and model % 2 picks the bright (even) or normal (odd)
    // form.
    const double C1 = couplingByClass[model / 2] * (bass ? 2.0 : 1.0);
    const double C2 = 220e-12 * (bass ? 2.0 : 1.0);
    const bool bright = (model % 2) == 0;
    const double g = gain;

    ToneModel m;
    if (bright) {
        m.b[2] = 1e12 * C1 * C2 * g * (1.0 - g);
        m.b[1] = 1e6 * C1 * g;
        m.b[0] = 0.0;
        m.a[2] = 1e11 * C1 * C2 * (1.0 - g) * (1.0 + 10.0 * g);
        m.a[1] = 1e6 * (C1 + (1.0 - g) * C2) + 1e5 * C1;
        m.a[0] = 1.0;
    } else {
        m.b[1] = C1 * (1000000.0 * g + 1800.0);
        m.a[1] = 1001800.0 * C1;
        m.a[0] = 1.0;
    }
    m.D = 1.75;
    out = m;
    return true;
}

} // namespace doziza_dsp
