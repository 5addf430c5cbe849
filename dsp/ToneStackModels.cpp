/*
 * Turns a tone-stack model number, the knob positions, a slope shift and a guitar type into a
 * ToneModel with its kernel factor D. Models come from two kinds of source. Two circuit builders
 * derive the coefficients from component values. Fixed coefficient tables give them as polynomials
 * in the knobs and slope. toneStackModel picks the source, feeds each model raw or tapered knob
 * values, makes sure bass doubling is applied exactly once, and sets D. An out-of-range model
 * returns false and leaves out untouched.
 */
#include "dsp/ToneStackModels.h"

namespace doziza_dsp {

namespace {

// Treble/mid/bass network ("Classic_M", "M_JTM45", "M_1962"): slope resistor R4 from the input,
// C1 to the treble pot R1 (output at its wiper), C2 to the bass pot R2 (rheostat l*R2 into the
// top of the mid pot), C3 to the wiper of the mid pot R3 (m*R3 from there to ground).
struct TrebleMidBassParts {
    // Component values in ohms and farads. R4PerSlope is multiplied by the slope shift, so sigma =
    // 1 gives kClassicM 33 kOhm and sigma = 2 gives 66 kOhm.
    double R1, R2, R3, R4PerSlope, C1, C2, C3;
};

// The coefficient of s^k holds only products of exactly k capacitances, from a0 = 1 up to C1*C2*C3
// in s^3. Doubling C1..C3 through cs therefore matches ToneModel::doubleCapacitors, so callers
// must not apply both. The caller passes the tapered bass value as l but raw treble and mids.
ToneModel trebleMidBass(const TrebleMidBassParts& parts, double t, double m, double l, double sigma,
                        bool bass) {
    const double R1 = parts.R1, R2 = parts.R2, R3 = parts.R3, R4 = parts.R4PerSlope * sigma;
    const double cs = bass ? 2.0 : 1.0;
    const double C1 = parts.C1 * cs, C2 = parts.C2 * cs, C3 = parts.C3 * cs;
    // m2 and R3s cover the quadratic mid-pot terms that appear in b2, b3, a2 and a3.
    const double m2 = m * m;
    const double R3s = R3 * R3;

    ToneModel h;
    // With b0 = 0, H(0) = 0, so the designed spectrum[0] is zero and the kernel blocks DC.
    h.b[0] = 0.0;
    h.b[1] = t * C1 * R1 + m * C3 * R3 + l * (C1 + C2) * R2 + (C1 + C2) * R3;
    h.b[2] = t * (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4) - m2 * (C1 * C3 * R3s + C2 * C3 * R3s) +
             m * (C1 * C3 * R1 * R3 + C1 * C3 * R3s + C2 * C3 * R3s) +
             l * (C1 * C2 * R1 * R2 + C1 * C2 * R2 * R4 + C1 * C3 * R2 * R4) +
             l * m * (C1 * C3 * R2 * R3 + C2 * C3 * R2 * R3) +
             (C1 * C2 * R1 * R3 + C1 * C2 * R3 * R4 + C1 * C3 * R3 * R4);
    h.b[3] = l * m * (C1 * C2 * C3 * R1 * R2 * R3 + C1 * C2 * C3 * R2 * R3 * R4) -
             m2 * (C1 * C2 * C3 * R1 * R3s + C1 * C2 * C3 * R3s * R4) +
             m * (C1 * C2 * C3 * R1 * R3s + C1 * C2 * C3 * R3s * R4) + t * C1 * C2 * C3 * R1 * R3 * R4 -
             t * m * C1 * C2 * C3 * R1 * R3 * R4 + t * l * C1 * C2 * C3 * R1 * R2 * R4;
    // a0 = 1 normalises the denominator. Every other coefficient is then in seconds to the power
    // k.
    h.a[0] = 1.0;
    h.a[1] = (C1 * R1 + C1 * R3 + C2 * R3 + C2 * R4 + C3 * R4) + m * C3 * R3 + l * (C1 + C2) * R2;
    h.a[2] = m * (C1 * C3 * R1 * R3 - C2 * C3 * R3 * R4 + C1 * C3 * R3s + C2 * C3 * R3s) +
             l * m * (C1 * C3 * R2 * R3 + C2 * C3 * R2 * R3) - m2 * (C1 * C3 * R3s + C2 * C3 * R3s) +
             l * (C1 * C2 * R2 * R4 + C1 * C2 * R1 * R2 + C1 * C3 * R2 * R4 + C2 * C3 * R2 * R4) +
             (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4 + C1 * C2 * R3 * R4 + C1 * C2 * R1 * R3 +
              C1 * C3 * R3 * R4 + C2 * C3 * R3 * R4);
    h.a[3] = l * m * (C1 * C2 * C3 * R1 * R2 * R3 + C1 * C2 * C3 * R2 * R3 * R4) -
             m2 * (C1 * C2 * C3 * R1 * R3s + C1 * C2 * C3 * R3s * R4) +
             m * (C1 * C2 * C3 * R3s * R4 + C1 * C2 * C3 * R1 * R3s - C1 * C2 * C3 * R1 * R3 * R4) +
             l * C1 * C2 * C3 * R1 * R2 * R4 + C1 * C2 * C3 * R1 * R3 * R4;
    return h;
}

// One-knob network ("Big_M", "HiFi_Flat", "HiFi_Scoop", "HiFi_Hump"): pot Rm at position M,
// resistors Ra, Rb, slope resistor Rs, capacitors Ca, Cb.
struct OneKnobParts {
    double Rm, Ra, Rb, RsPerSlope, Ca, Cb;
};

// Second-order network. Its DC gain is b0/a0 = ((1-M)Rm + Ra) / (Rs + Rm + Ra + Rb). For kFlat at
// sigma = 1 that is 970e3/1941e3, about 0.50, at M = 0.5; about 0.76 at M = 0; and about 0.24 at M
// = 1. As in trebleMidBass, the s^k coefficients carry exactly k capacitances, so cs doubles the
// network correctly.
ToneModel oneKnob(const OneKnobParts& parts, double M, double sigma, bool bass) {
    const double Rm = parts.Rm, Ra = parts.Ra, Rb = parts.Rb, Rs = parts.RsPerSlope * sigma;
    const double cs = bass ? 2.0 : 1.0;
    const double Ca = parts.Ca * cs, Cb = parts.Cb * cs;

    ToneModel h;
    h.b[2] = Ca * Cb * M * Rs * Ra * Rm;
    h.b[1] = Ra * Ca * (Rs + Rm);
    h.b[0] = (1.0 - M) * Rm + Ra;
    h.a[2] = Ca * Cb * Rs * Ra * Rm + Rb * Ca * Cb * (Ra * Rm + Rs * Rm + Rs * Ra);
    h.a[1] = (Rs * Cb + Ra * Ca + Rb * Ca + Rb * Cb) * Rm + ((Ca + Cb) * Rs + Rb * Cb) * Ra + Rb * Ca * Rs;
    h.a[0] = Rs + Rm + Ra + Rb;
    return h;
}

// Coefficient tables (guitar values); the bass variant scales s^k by 2^k afterwards.

ToneModel classicF(double T, double M, double L, double s) {
    // Third-order table with b0 = 0, so like trebleMidBass it blocks DC. Every knob enters
    // linearly, and L multiplies all of b3 and a3's knob-dependent terms.
    ToneModel h;
    h.b[3] = 7.34375e-10 * M * L + 7.34375e-9 * T * L * s + 2.9375e-10 * M * L * s;
    h.b[2] = 9.1875e-8 * M + 1.5625e-6 * L + 9.1875e-7 * T * s + 1.1779375e-5 * M * L + 3.675e-8 * M * s +
             9.1875e-7 * L * s;
    h.b[1] = 6.25e-5 * T + 0.0014725 * M + 0.0250625 * L;
    h.b[0] = 0.0;
    h.a[3] = 2.790625e-9 * L + 7.34375e-10 * M * L + 8.46e-9 * L * s + 2.9375e-10 * M * L * s;
    h.a[2] = 3.49125e-7 + 9.1875e-8 * M + 4.6324125e-5 * L + 1.0584e-6 * s + 1.1779375e-5 * M * L +
             3.675e-8 * M * s + 0.00011841875 * L * s;
    h.a[1] = 0.005658 + 0.0014725 * M + 0.0250625 * L + 0.0147 * s;
    h.a[0] = 1.0;
    return h;
}

ToneModel classicJ(double T, double L, double p) {
    // Fourth order, and quadratic in T and L. p is supplied by toneStackModel rather than a knob
    // directly. DC gain is b0/a0: 68000/1168000, about 0.058, at L = 0, and about 0.914 at L = 1.
    const double T2 = T * T, L2 = L * L;
    ToneModel h;
    h.b[4] = 5.280853072e-7 * T * L - 4.80077552e-7 * T2 * L + 1.186073952e-6 * T * p * L -
             5.280853072e-7 * T * L2 + 4.80077552e-7 * T2 * L2 - 1.186073952e-6 * T * p * L2;
    h.b[3] = 0.000112358576 * T + 0.000112358576 * L - 0.00010214416 * T2 + 0.00025235616 * T * p +
             0.003941863304 * T * L + 0.00025235616 * p * L - 0.000112358576 * L2 - 0.00210597224 * T2 * L +
             0.01337629024 * T * p * L - 0.00327762584 * T * L2 - 0.00025235616 * p * L2 +
             0.00150212 * T2 * L2 - 0.01188442 * T * p * L2;
    h.b[2] = 0.02390608 + 0.5110404 * T + 0.0536928 * p + 0.86042712 * L - 0.150212 * T2 + 2.580112 * T * p +
             8.5214008 * T * L + 2.8460192 * p * L - 0.7191 * L2 - 2.209 * T2 * L - 5.0854 * T * L2 -
             2.5286 * p * L2;
    h.b[1] = 113.356 + 287.64 * T + 548.96 * p + 1908.4 * L + 4230 * T * L - 1150 * L2;
    h.b[0] = 68000 + 1000000 * L;
    h.a[4] = 4.80077552e-8 * L + 1.186073952e-6 * T * L + 1.186073952e-6 * p * L - 4.80077552e-8 * L2 -
             1.186073952e-6 * T2 * L - 1.186073952e-6 * T * L2 - 1.186073952e-6 * p * L2 +
             1.186073952e-6 * T2 * L2;
    h.a[3] = 1.0214416e-5 + 0.00025235616 * T + 0.00025235616 * p + 0.00128130836 * L - 0.00025235616 * T2 +
             0.01564749568 * T * L + 0.016152208 * p * L - 0.001220923136 * L2 - 0.01337629024 * T2 * L -
             0.01415562544 * T * L2 - 0.01466033776 * p * L2 + 0.01188442 * T2 * L2;
    h.a[2] = 0.24283208 + 3.0633472 * T + 3.1707328 * p + 7.80785432 * L - 2.580112 * T2 +
             25.6141728 * T * L + 31.3062112 * p * L - 7.27842 * L2 - 22.7574 * T * L2 - 27.8146 * p * L2;
    h.a[1] = 1049.916 + 4940.64 * T + 6038.56 * p + 11390.8 * L - 10550 * L2;
    h.a[0] = 1168000;
    return h;
}

ToneModel classicV(double Tt, double Lt, double s) {
    // Third order with b0 = 0, fed the tapered treble and bass. a0 falls from 1010000 at Lt = 0 to
    // 10000 at Lt = 1.
    const double Lt2 = Lt * Lt;
    ToneModel h;
    h.b[3] = 0.00022748 * Lt - 0.00022748 * Lt2 + 2.2748e-5 * Lt * s - 2.2748e-5 * Lt2 * s +
             0.002297548 * Lt * Tt * s - 0.0022748 * Lt2 * Tt * s;
    h.b[2] = 0.01034 + 5.88434 * Lt - 5.88434 * Lt2 + 0.208868 * Lt * s + 0.208868 * Tt * s -
             0.2068 * Lt2 * s - 0.2068 * Lt * Tt * s;
    h.b[1] = 220 + 22047.47 * Lt + 47.47 * Tt - 22047 * Lt2 - 47 * Lt * Tt;
    h.b[0] = 0.0;
    h.a[3] = 0.00151410688 * Lt - 0.001501368 * Lt2 + 0.002448958688 * Lt * s - 0.0024249368 * Lt2 * s;
    h.a[2] = 0.12730608 + 33.20205504 * Lt + 0.220564608 * s - 33.046244 * Lt2 + 48.8744872 * Lt * s -
             48.6068 * Lt2 * s;
    h.a[1] = 2758.76832 + 19533.838 * Lt + 4444 * s - 22047 * Lt2 - 4400 * Lt * s;
    h.a[0] = 1010000 - 1000000 * Lt;
    return h;
}

ToneModel classicB(double T, double L) {
    const double T2 = T * T, L2 = L * L;
    // Same DC ratio as classicJ, scaled by 1e6: b0/a0 = (6.8e10 + 1e12 L)/1.168e12. It has no mids
    // or slope input.
    ToneModel h;
    h.b[3] = 292.7536 * T * L - 217.328 * T2 * L - 292.7536 * T * L2 + 217.328 * T2 * L2;
    h.b[2] = 62288 * T + 217328 * L - 46240 * T2 + 1973832 * T * L - 217328 * L2 - 953360 * T2 * L -
             1605600 * T * L2 + 680000 * T2 * L2;
    h.b[1] = 46240000 + 259600000 * T + 953360000 * L - 68000000 * T2 + 2032000000 * T * L - 680000000 * L2 -
             1000000000 * T2 * L - 1000000000 * T * L2;
    h.b[0] = 6.8e10 + 1e12 * L;
    h.a[3] = 75.4256 * L + 536.928 * T * L - 75.4256 * L2 - 536.928 * T2 * L - 536.928 * T * L2 +
             536.928 * T2 * L2;
    h.a[2] = 16048 + 114240 * T + 1557400 * L - 114240 * T2 + 6055360 * T * L - 1462528 * L2 -
             6055360 * T2 * L - 5380000 * T * L2 + 5380000 * T2 * L2;
    h.a[1] = 305840000 + 1168000000 * T + 7087360000 * L - 1168000000 * T2 - 6380000000 * L2;
    h.a[0] = 1.168e12;
    return h;
}

ToneModel voigt2012(double Tt, double Lt, double s) {
    const double Lt2 = Lt * Lt;
    // Second order. b0 = 5.6e11*Lt, so DC is blocked at Lt = 0. At Lt = 1 and s = 1 the DC gain is
    // 5.6e11/8.372e11, about 0.67.
    ToneModel h;
    h.b[2] =
        227480 * Tt + 1261480 * Lt * Tt + 106915.6 * Tt * s - 1261480 * Lt2 * Tt + 592895.6 * Lt * Tt * s;
    h.b[1] = 220000000 + 1660000000 * Lt + 220000000 * Tt + 103400000 * s - 1440000000 * Lt2 -
             447480000 * Lt * Tt + 676800000 * Lt * s + 103400000 * Tt * s;
    h.b[0] = 5.6e11 * Lt;
    h.a[2] = 253330 + 1410517 * Lt + 116392.21 * s - 1378980 * Lt2 + 648120.6 * Lt * s;
    h.a[1] = 1291683000 + 6243500000 * Lt + 592444400 * s - 6140000000 * Lt2 + 2885800000 * Lt * s;
    h.a[0] = 5.74e11 + 2.632e11 * s;
    return h;
}

ToneModel voigt1940(double Tt, double Lt, double s) {
    const double Lt2 = Lt * Lt, Tt2 = Tt * Tt;
    // Second order, with coefficients spanning up to about 1e22. b0 contains Lt in every term, so
    // Lt = 0 blocks DC.
    ToneModel h;
    h.b[2] = 2.8435e15 * Tt + 3.1537e16 * Lt * Tt + 6.682225e14 * Tt * s - 3.1537e16 * Lt2 * Tt +
             7.411195e15 * Lt * Tt * s;
    h.b[1] = 2.75e18 + 3.875e19 * Lt + 1.485e19 * Tt + 6.4625e17 * s - 3.6e19 * Lt2 + 1.649065e20 * Lt * Tt +
             8.46e18 * Lt * s + 3.48975e18 * Tt * s - 1.584e20 * Lt2 * Tt - 3.63e19 * Lt * Tt2 +
             3.7224e19 * Lt * Tt * s + 2.42e19 * Lt2 * Tt2 - 5.687e18 * Lt * Tt2 * s;
    h.b[0] = 7e21 * Lt + 3.08e22 * Lt * Tt + 1.21e22 * Lt * Tt2;
    h.a[2] = 3.69978125e15 + 4.11761125e16 * Lt + 1.62790375e16 * Tt + 8.610958125e14 * s - 4.07819e16 * Lt2 +
             1.81174895e17 * Lt * Tt + 9.5837465e15 * Lt * s - 1.48572875e16 * Tt2 + 3.788821575e15 * Tt * s -
             1.7944036e17 * Lt2 * Tt - 1.65406395e17 * Lt * Tt2 + 4.21684846e16 * Lt * Tt * s -
             3.454710325e15 * Tt2 * s + 1.6367186e17 * Lt2 * Tt2 - 3.84628871e16 * Lt * Tt2 * s;
    h.a[1] = 1.906756875e19 + 1.8549375e20 * Lt + 8.38973025e19 * Tt + 4.435108e18 * s - 1.842e20 * Lt2 +
             8.161725e20 * Lt * Tt + 4.3287e19 * Lt * s + 8.013225e17 * Tt2 + 1.95144752e19 * Tt * s -
             8.1048e20 * Lt2 * Tt + 1.0856725e20 * Lt * Tt2 + 1.904628e20 * Lt * Tt * s +
             1.871023e17 * Tt2 * s - 1.07448e20 * Lt2 * Tt2 + 2.525028e19 * Lt * Tt2 * s;
    h.a[0] = 8.4875e21 + 3.7345e22 * Tt + 1.974e21 * s + 1.467125e22 * Tt2 + 8.6856e21 * Tt * s +
             3.4122e21 * Tt2 * s;
    return h;
}

ToneModel bandMaster(double T, double Lt, double s) {
    const double Lt2 = Lt * Lt;
    // Second order, fed raw treble and tapered bass. At Lt = 0 and s = 1 the DC gain is
    // 1.034e10/1.25924e11, about 0.082.
    ToneModel h;
    h.b[2] = 10735.2982 * Lt - 10735.2982 * Lt2 + 5025.0332 * Lt * s + 102327.9488 * T * Lt * s -
             5025.0332 * Lt2 * s - 107352.982 * T * Lt2 * s;
    h.b[1] = 2284106 + 92826598 * Lt + 1069156 * s + 21771904 * T * s - 97394810 * Lt2 + 20702748 * Lt * s -
             22841060 * T * Lt * s - 22841060 * Lt2 * s;
    h.b[0] = 1.034e10 + 2.0022e11 * Lt - 2.209e11 * Lt2;
    h.a[2] = 28410.12572 * Lt - 29278.086 * Lt2 + 115626.3055 * Lt * s - 121057.618 * Lt2 * s;
    h.a[1] = 6044707.6 + 168894124 * Lt + 24601341.6 * s - 181336810 * Lt2 + 459246964 * Lt * s -
             508821060 * Lt2 * s;
    h.a[0] = 2.7364e10 + 1.8236e11 * Lt + 9.856e10 * s - 2.209e11 * Lt2 - 1.034e11 * Lt * s;
    return h;
}

ToneModel hifiSymmetric(double M, double s) {
    // Its DC terms match oneKnob with kFlat's parts: b0 = 1470000 - 1000000*M in both, and at s =
    // 1 a0 = 1941000 in both. It is a table model, though, so bass doubling is applied afterwards.
    ToneModel h;
    h.b[2] = 0.0617 - 0.01 * M + 0.02209 * s + 0.2209 * M * s;
    h.b[1] = 764 - 200 * M + 220.9 * s;
    h.b[0] = 1470000 - 1000000 * M;
    h.a[2] = 0.062427 + 0.3175179 * s;
    h.a[1] = 766.67 + 1006.27 * s;
    h.a[0] = 1471000 + 470000 * s;
    return h;
}

} // namespace

double toneStackTaper(double x) {
    // Two line segments meeting at x = 0.5, where both give 0.1. The segments map 0..0.5 onto
    // 0..0.1 and 0.5..1 onto 0.1..0.9. Input is not clamped, so values above 1 exceed 0.9.
    return x <= 0.5 ? 0.2 * x : 1.6 * x - 0.7;
}

bool toneStackModel(int model, int guitarType, double treble, double mids, double bass, double slopeShift,
                    ToneModel& out) {
    // A rejected model number leaves out unchanged, so the caller keeps its previous design.
    if (model < 0 || model >= kToneStackModelCount)
        return false;
    const bool bassGuitar = isBassGuitar(guitarType);
    const double T = treble, M = mids, L = bass, sigma = slopeShift;
    // Only some models use the tapered values. trebleMidBass and bandMaster use Lt, classicV and
    // the voigt models use Tt and Lt, and classicF, classicJ and classicB use the raw knobs.
    const double Lt = toneStackTaper(L);
    const double Tt = toneStackTaper(T);

    // Function-local statics, built once on first call. Field order is R1, R2, R3, R4PerSlope, C1,
    // C2, C3 and Rm, Ra, Rb, RsPerSlope, Ca, Cb. kScoop and kHump differ from kFlat only in Ca or
    // Cb.
    static const TrebleMidBassParts kClassicM{220e3, 1e6, 22e3, 33e3, 470e-12, 22e-9, 22e-9};
    static const TrebleMidBassParts kJTM45{250e3, 1e6, 25e3, 56e3, 270e-12, 20e-9, 20e-9};
    static const TrebleMidBassParts k1962{250e3, 1e6, 22e3, 56e3, 220e-12, 22e-9, 22e-9};
    static const OneKnobParts kBigM{100e3, 22e3, 1e3, 39e3, 4e-9, 10e-9};
    static const OneKnobParts kFlat{1e6, 470e3, 1e3, 470e3, 1e-9, 1e-9};
    static const OneKnobParts kScoop{1e6, 470e3, 1e3, 470e3, 1e-9, 3.3e-9};
    static const OneKnobParts kHump{1e6, 470e3, 1e3, 470e3, 2.2e-9, 1e-9};

    // Circuit models double their capacitors themselves; table models scale s^k afterwards.
    ToneModel h;
    // Cleared by every circuit-builder case, because those builders already doubled their
    // capacitors for bass. That prevents a second doubling below.
    bool tableModel = true;
    double D = 1.0;
    switch (model) {
    case kClassic_M:
        // The comma operator runs the three assignments in order as one statement.
        h = trebleMidBass(kClassicM, T, M, Lt, sigma, bassGuitar), tableModel = false, D = 1.0;
        break;
    case kClassic_F:
        h = classicF(T, M, L, sigma), D = 2.65;
        break;
    case kClassic_J: {
        // Bass guitars take p from the mids knob. Otherwise p follows the slope shift: sigma = 1
        // gives about 0.2 and sigma = 3.75 gives about 0.933.
        const double p = bassGuitar ? M : sigma / 3.75 - 0.066666666;
        h = classicJ(T, L, p), D = 1.5;
        break;
    }
    case kClassic_V:
        h = classicV(Tt, Lt, sigma), D = 2.5;
        break;
    case kClassic_B:
        h = classicB(T, L), D = 0.9;
        break;
    case kM_JTM45:
        h = trebleMidBass(kJTM45, T, M, Lt, sigma, bassGuitar), tableModel = false, D = 1.0;
        break;
    case kM_1962:
        h = trebleMidBass(k1962, T, M, Lt, sigma, bassGuitar), tableModel = false, D = 1.0;
        break;
    case kVoigt_2012:
        h = voigt2012(Tt, Lt, sigma), D = 2.0;
        break;
    case kVoigt_1940:
        h = voigt1940(Tt, Lt, sigma), D = 3.0;
        break;
    case kF_BandMaster:
        h = bandMaster(T, Lt, sigma), D = 1.75;
        break;
    case kBig_M:
        h = oneKnob(kBigM, M, sigma, bassGuitar), tableModel = false, D = 1.4;
        break;
    case kHiFi_Flat:
        h = oneKnob(kFlat, M, sigma, bassGuitar), tableModel = false, D = 1.0;
        break;
    case kHiFi_Scoop:
        h = oneKnob(kScoop, M, sigma, bassGuitar), tableModel = false, D = 1.2;
        break;
    case kHiFi_Hump:
        h = oneKnob(kHump, M, sigma, bassGuitar), tableModel = false, D = 0.8;
        break;
    case kHiFi_Symmetric:
        h = hifiSymmetric(M, sigma), D = 1.0;
        break;
    // Any number within 0..kToneStackModelCount-1 that matches no case is also rejected without
    // touching out.
    default:
        return false;
    }
    // Turns H(s) into H(2s), moving every corner one octave down; a feature at 1 kHz lands at 500
    // Hz.
    if (tableModel && bassGuitar)
        h.doubleCapacitors();
    // D is set after the scaling because doubleCapacitors leaves it alone. designFromModel later
    // multiplies every kernel tap by it.
    h.D = D;
    out = h;
    return true;
}

} // namespace doziza_dsp
