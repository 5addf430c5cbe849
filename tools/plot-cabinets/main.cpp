// plot-cabinets: draws the magnitude responses of cabinet voicings as a PNG.
//
//   plot-cabinets OUT.png --plain                 the eight plain cabinets "Cab1".."Cab8"
//   plot-cabinets OUT.png --index 80 --index 83   chosen bank indexes (0..583)
// options: --rate HZ (44100)  --gains LO,WIDTH,HI (1,1,1)  --right (right channel)
//          --smooth N (1/N-octave smoothing, 0 = none)  --db MIN,MAX  --title TEXT
//
// Each curve is the kernel a cabinet filter installs for that voicing, read back from a real
// CCabinetFilter as long as the amp builds it for that rate, evaluated with a direct DFT at the
// playback rate. Drawn with the tools' plotting module.
#include "cabinets/CabinetFilter.h"
#include "cabinets/CabinetIndex.h"
#include "plot/Plot.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace doziza_cabinets;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Range of the plotted curves in Hz; measure computes a wider grid around it.
constexpr double kFMin = 40.0, kFMax = 20000.0;

const unsigned kPalette[] = {0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd,
                             0x8c564b, 0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf};

// Indexes below 8 are the plain cabinets. The rest decode as a mixed-radix number, with mic
// varying fastest, then environment, distance, position and cabinet, and a new session every 288
// steps. Example: index 80 gives i = 72, so mic 0, environment 0, distance 0, position 72/24 % 3 =
// 0, cabinet 1 and session 0: "C1x10 AKGP420 Stand Dist0 Axis Session1".
std::string voicingName(int index) {
    if (index < 8)
        return "Cab" + std::to_string(index + 1);
    static const char* cab[] = {"A1x12", "C1x10", "O1x10", "S1x8"};
    static const char* mic[] = {"AKGP420", "SM57", "SM58", "R122MKII"};
    static const char* env[] = {"Stand", "GRF"};
    static const char* dist[] = {"Dist0", "Dist1", "Dist2"};
    static const char* pos[] = {"Axis", "OffL", "OffR"};
    int i = index - 8;
    const int m = i % 4, e = (i / 4) % 2, d = (i / 8) % 3, p = (i / 24) % 3, c = (i / 72) % 4, s = i / 288;
    return std::string(cab[c]) + " " + mic[m] + " " + env[e] + " " + dist[d] + " " + pos[p] + " Session" +
           std::to_string(s + 1);
}

struct Curve {
    std::string label;
    std::vector<double> hz, db;
};

// 20 log10 |K(f)| on a log grid, optionally power-averaged over 1/smooth octave.
Curve measure(const double* kernel, int taps, int rate, int smooth) {
    Curve c;
    const int perOctave = 48;
    // The grid runs from about 26.7 Hz to 30 kHz, or to half the rate if that is lower. Smoothing
    // windows near 40 Hz and 20 kHz therefore have neighbours on both sides, and only points
    // inside kFMin..kFMax are kept.
    const double lo = kFMin / 1.5, hi = std::min(kFMax * 1.5, 0.5 * rate);
    std::vector<double> hz, power;
    for (double f = lo; f <= hi; f *= std::pow(2.0, 1.0 / perOctave)) {
        double re = 0.0, im = 0.0;
        const double w = 2.0 * kPi * f / rate;
        // A direct DFT of the kernel at this one frequency costs O(taps) per grid point and needs
        // no transform length.
        for (int i = 0; i < taps; ++i) {
            re += kernel[i] * std::cos(w * i);
            im -= kernel[i] * std::sin(w * i);
        }
        hz.push_back(f);
        power.push_back(re * re + im * im);
    }
    // half is the number of points on each side: smooth 6 gives half 4, a 9-point window spanning
    // 8/48 = 1/6 octave. A smooth above 24 gives half 0, which is no smoothing.
    const int half = smooth > 0 ? perOctave / (2 * smooth) : 0;
    for (size_t k = 0; k < hz.size(); ++k) {
        if (hz[k] < kFMin || hz[k] > kFMax)
            continue;
        double sum = 0.0;
        int n = 0;
        for (int j = -half; j <= half; ++j) {
            const long q = static_cast<long>(k) + j;
            // At the grid's ends the window is cut short, and n counts only the points it holds.
            if (q >= 0 && q < static_cast<long>(hz.size())) {
                sum += power[q];
                ++n;
            }
        }
        c.hz.push_back(hz[k]);
        // Power is averaged and then converted to dB; the 1e-30 keeps a zero response finite, at
        // -300 dB.
        c.db.push_back(10.0 * std::log10(sum / n + 1e-30));
    }
    return c;
}

std::vector<double> kernelOf(int index, int rate, int channel, double lo, double width, double hi) {
    const int taps = cabinetKernelLength(rate);
    // The kernel is read after setGains and copied out, because f is destroyed when the function
    // returns.
    CCabinetFilter f(index, rate, channel, doziza_dsp::ConvolverGeometry::whole(taps, 32));
    f.setEnvelopes(0.0, 0.0, 0.0, rate);
    f.setGains(lo, width, hi);
    const double* k = f.getEngine().kernel();
    return std::vector<double>(k, k + taps);
}

int usage() {
    std::fprintf(stderr,
                 "usage: plot-cabinets OUT.png (--plain | --index N ...) [--rate HZ] [--gains LO,WIDTH,HI]\n"
                 "       [--right] [--smooth N] [--db MIN,MAX] [--title TEXT]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return usage();
    const std::string out = argv[1];
    std::vector<int> indexes;
    bool plain = false;
    // A smooth of -1 and the NaN dB limits mean "not given", so the defaults below can differ
    // between --plain and --index.
    int rate = 44100, channel = 0, smooth = -1;
    double lo = 1, width = 1, hi = 1, dbMin = NAN, dbMax = NAN;
    std::string title;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that needs a value but comes last falls through to usage.
        const bool more = i + 1 < argc;
        if (a == "--plain")
            plain = true;
        else if (a == "--right")
            channel = 1;
        else if (a == "--index" && more)
            indexes.push_back(std::atoi(argv[++i]));
        else if (a == "--rate" && more)
            rate = std::atoi(argv[++i]);
        else if (a == "--smooth" && more)
            smooth = std::atoi(argv[++i]);
        else if (a == "--gains" && more) {
            if (std::sscanf(argv[++i], "%lf,%lf,%lf", &lo, &width, &hi) != 3)
                return usage();
        } else if (a == "--db" && more) {
            // An empty or inverted dB range is refused so the axis has a positive span.
            if (std::sscanf(argv[++i], "%lf,%lf", &dbMin, &dbMax) != 2 || dbMin >= dbMax)
                return usage();
        } else if (a == "--title" && more)
            title = argv[++i];
        else
            return usage();
    }
    if (rate <= 0)
        return usage();
    Plot plot;
    // With --plain, any indexes from --index stay first and the plain set follows.
    if (plain) {
        // "Cab2".."Cab8" in colour, "Cab1" (a miked response plus a high component) dashed.
        for (int index = 1; index < 8; ++index)
            indexes.push_back(index);
        // Index 0 goes last, so its dashed curve is drawn after the others.
        indexes.push_back(0);
        if (title.empty())
            title = "Plain cabinets, all weights 1, " + std::string(rate >= 50000 ? "high" : "low") +
                    "-rate set, " + (channel ? "right" : "left") + " channel";
    }
    if (indexes.empty())
        return usage();
    // The defaults are no smoothing for the plain cabinets and 1/6 octave for bank voicings.
    if (smooth < 0)
        smooth = plain ? 0 : 6;
    if (std::isnan(dbMin)) {
        dbMin = plain ? -30 : -45;
        dbMax = 15;
    }
    for (size_t n = 0; n < indexes.size(); ++n) {
        const int index = indexes[n];
        if (index < 0 || index > 583) {
            std::fprintf(stderr, "plot-cabinets: index %d is outside 0..583\n", index);
            return 2;
        }
        const auto k = kernelOf(index, rate, channel, lo, width, hi);
        const Curve c = measure(k.data(), static_cast<int>(k.size()), rate, smooth);
        // Every curve uses the same rate and smooth, so each call yields the same grid and
        // overwriting it loses nothing.
        plot.frequencies = c.hz; // the same grid for every curve
        // Colours follow position in the list and repeat after ten curves.
        PlotCurve curve{voicingName(index), kPalette[n % 10], c.db};
        // This applies only under --plain; index 0 requested through --index keeps its palette
        // colour.
        if (plain && index == 0) {
            curve.label += " (miked + high)";
            curve.color = 0x000000;
            curve.dashed = true;
        }
        plot.curves.push_back(curve);
    }
    if (title.empty())
        title = "Cabinet voicings at " + std::to_string(rate) + " Hz" +
                (smooth > 0 ? ", 1/" + std::to_string(smooth) + " octave" : "");
    plot.title = title;
    plot.dbMin = dbMin;
    plot.dbMax = dbMax;
    plot.yLabel = "level (dB)";
    std::string error;
    // The output name's extension chooses between PNG and SVG.
    if (!writePlot(out, plot, error)) {
        std::fprintf(stderr, "plot-cabinets: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
