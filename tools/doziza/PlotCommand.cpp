// `doziza plot`: small-signal magnitude responses of the amp's linear parts for given settings,
// and of the whole chain measured with a low-level stepped sine.
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>

#include "cabinets/CabinetFilter.h"
#include "doziza/AmpSetup.h"
#include "doziza/Commands.h"
#include "dsp/ToneFilter.h"
#include "plot/Plot.h"

using namespace doziza_amp;
using namespace doziza_dsp;

namespace {

// Prints the message after the command name on standard error and returns the given status, so
// callers can return the call directly.
int fail(const std::string& message, int status) {
    std::fprintf(stderr, "doziza plot: %s\n", message.c_str());
    return status;
}

// |sum_n k[n] e^(-j 2 pi f n / fs)| in dB.
double kernelDb(const double* kernel, int taps, double f, int rate) {
    // Phase step per tap in radians; e.g. f = 1000 Hz at 48000 Hz gives w ≈ -0.1309. Tap n is
    // weighted by e^(j n w), built by repeated multiplication by step instead of a cos and sin per
    // tap.
    const double w = -2 * M_PI * f / rate;
    const std::complex<double> step(std::cos(w), std::sin(w));
    std::complex<double> phasor(1, 0), sum(0, 0);
    for (int n = 0; n < taps; ++n) {
        sum += kernel[n] * phasor;
        phasor *= step;
        if ((n & 255) == 255)
            phasor /= std::abs(phasor); // keep the recursion on the unit circle
    }
    // The 1e-12 floor turns an exactly zero response into -240 dB instead of minus infinity.
    return 20 * std::log10(std::max(std::abs(sum), 1e-12));
}

// One dB value per frequency, in the order given, so the curve lines up index by index with
// plot.frequencies; the whole kernel of getN() taps is evaluated each time.
std::vector<double> kernelCurve(const CPartitionedConvolver& engine, const std::vector<double>& fs,
                                int rate) {
    std::vector<double> db;
    for (double f : fs)
        db.push_back(kernelDb(engine.kernel(), engine.getN(), f, rate));
    return db;
}

// Gain of the whole chain (left channel) for a sine of amplitude `level` at each frequency,
// measured by correlation over whole periods once the filters have settled.
std::vector<double> chainCurve(const AmpSettings& settings, const std::vector<double>& fs, int rate,
                               double level) {
    std::vector<double> db;
    for (double f : fs) {
        // A new amp for each frequency, so each tone is measured from a freshly constructed state
        // rather than on the tail of the previous tone.
        CMultiTubeFilCode amp;
        std::string error;
        setUpAmp(amp, settings, rate, error); // already checked by the caller
        // Measurement starts only after the chain's reported delay plus 4096 more samples.
        const int settle = chainDelay(amp) + 4096;
        // Enough whole periods to span about 2048 samples, at least 4; e.g. 100 Hz at 48000 Hz
        // gives ceil(4.27) = 5 periods, 20 Hz gives 4.
        const int periods = std::max(4, static_cast<int>(std::ceil(2048 * f / rate)));
        // Window length in samples for those periods: 5 periods at 100 Hz and 48000 Hz is 2400
        // samples. Rounding makes it exact only when rate / f times periods is an integer.
        const int window = static_cast<int>(std::lround(periods * rate / f));
        double c = 0, s = 0;
        for (int n = 0; n < settle + window; ++n) {
            const double phase = 2 * M_PI * f * n / rate;
            // Only the left input carries the sine; the right input stays at zero.
            const float in[2] = {static_cast<float>(level * std::sin(phase)), 0};
            float out[2];
            amp.processFrame(in, out, 1, 1);
            if (n >= settle) {
                // Referred to the input's phase delayed by the chain; only the magnitude counts.
                c += out[0] * std::cos(phase);
                s += out[0] * std::sin(phase);
            }
        }
        // Over whole periods both sums approach A * window / 2 times the cosine and sine of the
        // chain's phase shift, so 2 * hypot / window recovers the output amplitude A whatever the
        // delay.
        const double amplitude = 2 * std::hypot(c, s) / window;
        // Gain relative to the input level in dB, floored at -240 dB like kernelDb.
        db.push_back(20 * std::log10(std::max(amplitude / level, 1e-12)));
    }
    return db;
}

} // namespace

int runPlot(const Args& args) {
    AmpSettings settings;
    std::string path;
    // Each argument is first offered to parseAmpOption: negative is a bad option (status 2),
    // positive means it was consumed, zero leaves it as the output path.
    for (size_t i = 0; i < args.size(); ++i) {
        std::string error;
        const int parsed = parseAmpOption(args, i, settings, error);
        if (parsed < 0)
            return fail(error, 2);
        if (parsed > 0)
            continue;
        // A second path, or any argument longer than one character starting with '-', is rejected;
        // a lone "-" is taken as a path.
        if (!path.empty() || (args[i].size() > 1 && args[i][0] == '-'))
            return fail("unexpected argument '" + args[i] + "'", 2);
        path = args[i];
    }
    if (path.empty())
        return fail("missing the output file (usage: doziza plot OUT.png|OUT.svg [options])", 2);
    if (!settings.ir.empty())
        return fail("--ir applies to render only (the plot shows the bank's cabinet)", 2);
    // Zero means no --rate was given; the rate itself is only checked through setUpAmp.
    const int rate = settings.rate ? settings.rate : 48000;
    auto amp = std::make_unique<CMultiTubeFilCode>();
    std::string error;
    if (!setUpAmp(*amp, settings, rate, error))
        return fail(error, 2);

    Plot plot;
    plot.title = "Doziza magnitude responses at " + std::to_string(rate) + " Hz" +
                 (settings.preset.empty() ? "" : ", preset " + settings.preset);
    // Top of the sweep is 20 kHz or 0.45 of the rate, whichever is lower; at 44100 Hz that is
    // 19845 Hz.
    const double top = std::min(20000.0, 0.45 * rate);
    // 61 log-spaced points: i = 0 gives 20 Hz and i = 60 gives top; at 48000 Hz each step is a
    // ratio of 1000^(1/60), about 1.122.
    for (int i = 0; i <= 60; ++i)
        plot.frequencies.push_back(20 * std::pow(top / 20, i / 60.0));
    // Colours are 0xRRGGBB values; the four kernel curves read the engines of the filters at index
    // 0.
    plot.curves.push_back({"tone stack", 0x1f77b4,
                           kernelCurve(amp->m_pToneStackFilter[0]->getEngine(), plot.frequencies, rate)});
    plot.curves.push_back({"gain stage", 0xff7f0e,
                           kernelCurve(amp->m_pGainStageFilter[0]->getEngine(), plot.frequencies, rate)});
    plot.curves.push_back(
        {"input filter", 0x9467bd, kernelCurve(amp->m_pInputFilter[0]->getEngine(), plot.frequencies, rate)});
    plot.curves.push_back(
        {"cabinet (left)", 0x2ca02c, kernelCurve(amp->m_pCabinet[0]->getEngine(), plot.frequencies, rate)});
    // Level 0.01 is 20 * log10(0.01) = -40 dBFS, matching the label.
    plot.curves.push_back(
        {"whole chain -40 dBFS", 0xd62728, chainCurve(settings, plot.frequencies, rate, 0.01)});
    // Write failures exit with 1 and usage errors with 2, as the usage text lists.
    if (!writePlot(path, plot, error))
        return fail(error, 1);
    std::printf("%s: %zu frequencies, %zu curves\n", path.c_str(), plot.frequencies.size(),
                plot.curves.size());
    return 0;
}
