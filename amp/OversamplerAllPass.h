#pragma once
#include <vector>

namespace doziza_amp {

// Polyphase IIR half-band lowpass, the oversampler's filter for running without a fixed delay:
//
//   H(z) = (A0(z^2) + z^-1 A1(z^2)) / 2,   each branch a cascade of (a + z^-2) / (1 + a z^-2)
//
// The design is the elliptic half-band: its magnitude is equiripple in both bands, mirrored
// about a quarter of the sample rate, where it is -3 dB; the two bands being power
// complementary, a stop band of 100 dB leaves a pass-band ripple below 1e-9 dB. Given the
// width of the transition band `transition` (in cycles per sample: the pass band reaches
// 0.25 - transition / 2, the stop band starts at 0.25 + transition / 2), the bilinear image of
// the band edges gives the selectivity k = tan^2(pi fp) and the nome q of the complementary
// modulus; a design of `count` sections (order n = 2 count + 1) then stops
//
//   10 log10(1 + 1 / (4 q^(n/2))) dB,
//
// and its coefficients are the squared zeros of the Jacobi elliptic function, by the theta
// series. Sorted ascending, the coefficients at even positions go to branch 0, the odd ones to
// branch 1.
std::vector<double> allPassHalfBandCoefficients(int count, double transition);
// The stop band that allPassHalfBandCoefficients(count, transition) reaches, in dB (positive).
double allPassHalfBandStopbandDb(int count, double transition);
// The fewest sections (an even count: the branches get as many each) that reach `stopbandDb`.
int allPassHalfBandCount(double transition, double stopbandDb);

// Four-times oversampling on two of the half-bands in cascade (1x <-> 2x, 2x <-> 4x), for two
// channels side by side: the COversampler interface without its fixed delay. Its response
// starts at the sample that excites it (at -114 dB of its peak, which comes 5 samples later);
// up and down together delay low frequencies by about 4.4 samples at the host's rate, and the
// top of the band more (12 kHz: 6.4, 18 kHz: 13 samples at 44.1 kHz).
//
//   stage 1 (1x <-> 2x): 10 sections, pass band to 0.49 fs, stop band from 0.51 fs (fs the
//                        host's rate), 102 dB: the fewest sections for 100 dB there. What folds
//                        back from the transition band lands above 0.49 fs;
//   stage 2 (2x <-> 4x): 4 sections, pass band to 0.55 fs, stop band from 1.45 fs, 107 dB: it
//                        keeps stage 1's pass and transition bands clean.
//
// A narrow transition keeps the harmonics just above the host's Nyquist frequency from folding
// back (a wider one lets through those of tones whose harmonics land between 0.5 and 0.55 fs),
// at the price of more phase shift at the top of the band; fewer sections start the response
// sooner.
//
// In polyphase form each branch runs at the lower rate, a section as y[m] = a (x[m] - y[m-1]) +
// x[m-1]: an interpolator gives the two outputs of an input from the two branches, (A0 x, A1 x);
// a decimator takes the newer sample of each pair into A0 and the older into A1 and halves their
// sum, so that its output lines up with the newer sample: nothing waits for a sample it could
// already use. Both branches of both channels run in the four lanes of one vector: lanes 0 and 1
// the two channels of branch 0, lanes 2 and 3 those of branch 1. Each lane's arithmetic is the
// same whatever the others hold. Where the processor has AVX2 and FMA (the instruction set in
// force when the oversampler is constructed), a section is two fused multiply-adds in one
// register, one of them on the history alone, so that the input meets only the other; the last
// bits then differ from the baseline's.
//
// A recursive filter's tail would decay into subnormal numbers: every 16th call, when a lane's
// input is quiet (below 1e-20), the lane's filter states below 1e-30 are set to zero, which ends
// the tail long before (in 16 calls no state falls by even 50 decades) and leaves silence
// exactly silent.
class CAllPassOversampler {
  public:
    static constexpr int kFactor = 4;
    typedef double Pair __attribute__((vector_size(16)));
    // Four lanes, kept at the alignment of a pair: no object holding them needs more than the
    // 16 bytes every stack and allocation gives (64-bit Windows does not align its stack to
    // more), and AVX loads them as they are.
    typedef double Quad __attribute__((vector_size(32), aligned(16)));

    // Sections per branch of each stage.
    static constexpr int kSections1 = 5, kSections2 = 2;
    // Transition bands, in cycles per sample of each stage's higher rate.
    static constexpr double kTransition1 = 0.02, kTransition2 = 0.225;
    static constexpr double kStopbandDb = 100.0;

    // One half-band in polyphase form: the coefficients and the histories of `S` sections per
    // branch, both branches and both channels in the lanes.
    template <int S> struct HalfBand {
        Quad a[S] = {};
        // state[0]: the previous input; state[s + 1]: section s's previous output.
        Quad state[S + 1] = {};
        // [controller thread] The elliptic design of 2 S sections for `transition`.
        void design(double transition);
        void clear() {
            for (Quad& v : state)
                v = Quad{0, 0, 0, 0};
        }
    };

    // [controller thread] Designs the filters; histories zero.
    CAllPassOversampler();
    // [audio thread | controller thread, inactive] Clears the histories.
    void reset();
    // [audio thread] Gives the second lane the first one's history.
    void copyFirstLane();
    // [audio thread] One sample at the host's rate to four at the high rate, and four (once
    // shaped) back to one, for both lanes.
    void upsample(Pair x, Pair* high);
    Pair downsample(const Pair* high);

    // The stages by themselves, for measuring them: an interpolator from one sample to two, and
    // a decimator from two (the older first) to one.
    static void interpolate(HalfBand<kSections1>& f, Pair x, Pair* two);
    static Pair decimate(HalfBand<kSections1>& f, const Pair* two);
    static void interpolate(HalfBand<kSections2>& f, Pair x, Pair* two);
    static Pair decimate(HalfBand<kSections2>& f, const Pair* two);

  private:
    void upsampleBaseline(Pair x, Pair* high);
    Pair downsampleBaseline(const Pair* high);
    void upsampleWide(Pair x, Pair* high);
    Pair downsampleWide(const Pair* high);
    bool wide;                                  // whether the four lanes run in one AVX register
    static constexpr unsigned kCheckEvery = 15; // a mask: quiet lanes are looked for every 16th call
    unsigned upCalls = 0, downCalls = 0;

    HalfBand<kSections1> up1, down1;
    HalfBand<kSections2> up2, down2;
};

} // namespace doziza_amp
