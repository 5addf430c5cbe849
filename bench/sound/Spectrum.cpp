/*
 * Measures how clean a steady tone's response is. The first `rate` samples go through one real
 * FFTW transform, and each bin's power is computed and summed. Every bin is then sorted into
 * non-harmonic, fundamental or higher-harmonic energy by its distance from the nearest multiple of
 * the tone. The sums give the non-harmonic ratio and the THD in dB, and each bin is also reported
 * in dB relative to the total.
 */
#include "Spectrum.h"

#include <fftw3.h>

#include <cmath>
#include <cstdlib>

ToneFigures analyseTone(const std::vector<float>& x, int rate, int tone) {
    const int n = rate;
    double* in = fftw_alloc_real(static_cast<size_t>(n));
    fftw_complex* out = fftw_alloc_complex(static_cast<size_t>(n / 2 + 1));
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
    for (int i = 0; i < n; ++i)
        in[i] = x[static_cast<size_t>(i)];
    fftw_execute(plan);

    const int bins = n / 2 + 1;
    std::vector<double> power(static_cast<size_t>(bins));
    double total = 0;
    for (int k = 0; k < bins; ++k) {
        power[static_cast<size_t>(k)] = out[k][0] * out[k][0] + out[k][1] * out[k][1];
        total += power[static_cast<size_t>(k)];
    }
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);

    // A bin is harmonic when it lies within 2 Hz of a multiple of the tone (0 included).
    double nonHarmonic = 0, fundamental = 0, harmonics = 0;
    for (int k = 0; k < bins; ++k) {
        // Rounding finds the nearest multiple. With tone 1000, bin 1998 gives 1.998, which rounds
        // to 2 at a distance of 2, so it counts as a harmonic. Bins 0..2 round to 0: they are
        // harmonic but join no sum, so DC affects neither figure except through the total.
        const int nearest = static_cast<int>(std::lround(static_cast<double>(k) / tone));
        const bool harmonic = std::abs(k - nearest * tone) <= 2;
        const double p = power[static_cast<size_t>(k)];
        if (!harmonic)
            nonHarmonic += p;
        else if (nearest == 1)
            fundamental += p;
        else if (nearest >= 2)
            harmonics += p;
    }
    ToneFigures f;
    // Keeps every log finite. For silent input all sums are 0, and each ratio becomes tiny/tiny,
    // which is 0 dB rather than NaN or -inf.
    const double tiny = 1e-300;
    f.nonHarmonicDb = 10.0 * std::log10((nonHarmonic + tiny) / (total + tiny));
    f.thdDb = 10.0 * std::log10((harmonics + tiny) / (fundamental + tiny));
    f.spectrumDb.resize(static_cast<size_t>(bins));
    for (int k = 0; k < bins; ++k)
        f.spectrumDb[static_cast<size_t>(k)] =
            10.0 * std::log10((power[static_cast<size_t>(k)] + tiny) / (total + tiny));
    return f;
}
