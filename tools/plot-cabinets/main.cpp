// plot-cabinets: draws the magnitude responses of cabinet voicings as a PNG.
//
//   plot-cabinets OUT.png --plain                 the eight plain cabinets "Cab1".."Cab8"
//   plot-cabinets OUT.png --index 80 --index 83   chosen bank indexes (0..583)
// options: --rate HZ (44100)  --gains LO,WIDTH,HI (1,1,1)  --right (right channel)
//          --smooth N (1/N-octave smoothing, 0 = none)  --db MIN,MAX  --title TEXT  --font TTF
//
// Each curve is the kernel a cabinet filter installs for that voicing, read back from a real
// CCabinetFilter, evaluated with a direct DFT at the playback rate.
#include "Canvas.h"
#include "cabinets/CabinetFilter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFMin = 40.0, kFMax = 20000.0;

const Rgb kPalette[] = {{31, 119, 180}, {255, 127, 14},  {44, 160, 44},   {214, 39, 40},  {148, 103, 189},
                        {140, 86, 75},  {227, 119, 194}, {127, 127, 127}, {188, 189, 34}, {23, 190, 207}};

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
    Rgb colour;
    double dash;
};

// 20 log10 |K(f)| on a log grid, optionally power-averaged over 1/smooth octave.
Curve measure(const double* kernel, int taps, int rate, int smooth) {
    Curve c;
    const int perOctave = 48;
    const double lo = kFMin / 1.5, hi = std::min(kFMax * 1.5, 0.5 * rate);
    std::vector<double> hz, power;
    for (double f = lo; f <= hi; f *= std::pow(2.0, 1.0 / perOctave)) {
        double re = 0.0, im = 0.0;
        const double w = 2.0 * kPi * f / rate;
        for (int i = 0; i < taps; ++i) {
            re += kernel[i] * std::cos(w * i);
            im -= kernel[i] * std::sin(w * i);
        }
        hz.push_back(f);
        power.push_back(re * re + im * im);
    }
    const int half = smooth > 0 ? perOctave / (2 * smooth) : 0;
    for (size_t k = 0; k < hz.size(); ++k) {
        if (hz[k] < kFMin || hz[k] > kFMax)
            continue;
        double sum = 0.0;
        int n = 0;
        for (int j = -half; j <= half; ++j) {
            const long q = static_cast<long>(k) + j;
            if (q >= 0 && q < static_cast<long>(hz.size())) {
                sum += power[q];
                ++n;
            }
        }
        c.hz.push_back(hz[k]);
        c.db.push_back(10.0 * std::log10(sum / n + 1e-30));
    }
    return c;
}

std::vector<double> kernelOf(int index, int rate, int channel, double lo, double width, double hi) {
    CCabinetFilter f(index, rate, channel, 1024, 1024, 32, 0);
    f.setEnvelopes(0.0, 0.0, 0.0, rate);
    f.setGains(lo, width, hi);
    const double* k = f.getEngine().kernel();
    return std::vector<double>(k, k + 1024);
}

std::string hzLabel(double f) {
    char buf[16];
    if (f >= 1000.0)
        std::snprintf(buf, sizeof buf, "%gk", f / 1000.0);
    else
        std::snprintf(buf, sizeof buf, "%g", f);
    return buf;
}

bool draw(const std::vector<Curve>& curves, const std::string& title, double dbMin, double dbMax,
          const std::string& font, const std::string& out) {
    const int width = 1000, height = 560;
    const double left = 70, right = 20, top = 44, bottom = 56;
    const double px0 = left, px1 = width - right, py0 = top, py1 = height - bottom;
    Canvas cv(width, height, {255, 255, 255});
    if (!cv.loadFont(font))
        std::fprintf(stderr, "plot-cabinets: font %s not found, drawing without text\n", font.c_str());
    const Rgb ink{30, 30, 30}, grid{222, 222, 222}, minor{240, 240, 240};
    auto xOf = [&](double f) { return px0 + (px1 - px0) * std::log(f / kFMin) / std::log(kFMax / kFMin); };
    auto yOf = [&](double db) { return py1 - (py1 - py0) * (db - dbMin) / (dbMax - dbMin); };

    for (double decade = 10; decade < kFMax; decade *= 10)
        for (int m = 1; m < 10; ++m) {
            const double f = decade * m;
            if (f < kFMin || f > kFMax)
                continue;
            cv.line(xOf(f), py0, xOf(f), py1, m == 1 ? grid : minor, 1.0);
        }
    const double dbStep = (dbMax - dbMin) > 40 ? 10 : 5;
    for (double db = std::ceil(dbMin / dbStep) * dbStep; db <= dbMax; db += dbStep) {
        cv.line(px0, yOf(db), px1, yOf(db), db == 0 ? Rgb{190, 190, 190} : grid, 1.0);
    }

    for (const Curve& c : curves) {
        std::vector<double> xs, ys;
        for (size_t i = 0; i < c.hz.size(); ++i) {
            xs.push_back(xOf(c.hz[i]));
            ys.push_back(yOf(std::max(dbMin - 5, std::min(dbMax + 5, c.db[i]))));
        }
        cv.polyline(xs, ys, c.colour, 2.2, c.dash);
    }
    // Frame after the curves so clipped ends are hidden under the margins.
    cv.fillRect(0, 0, width, py0, {255, 255, 255});
    cv.fillRect(0, py1, width, height, {255, 255, 255});
    cv.text(0.5 * (px0 + px1), 28, title, 18, ink, 0.5);
    for (double f : {50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0})
        cv.text(xOf(f), py1 + 20, hzLabel(f), 14, ink, 0.5);
    cv.text(0.5 * (px0 + px1), height - 12, "frequency (Hz)", 15, ink, 0.5);
    cv.text(22, 0.5 * (py0 + py1), "level (dB)", 15, ink, 0.5, true);
    for (double db = std::ceil(dbMin / dbStep) * dbStep; db <= dbMax; db += dbStep)
        cv.text(px0 - 8, yOf(db) + 5, (db > 0 ? "+" : "") + std::to_string(static_cast<int>(db)), 14, ink,
                1.0);
    cv.line(px0, py0, px1, py0, ink, 1.0);
    cv.line(px0, py1, px1, py1, ink, 1.0);
    cv.line(px0, py0, px0, py1, ink, 1.0);
    cv.line(px1, py0, px1, py1, ink, 1.0);

    // Legend, bottom left.
    double legendW = 0;
    for (const Curve& c : curves)
        legendW = std::max(legendW, cv.textWidth(c.label, 14));
    const double lx = px0 + 12, lh = 19, ly = py1 - 12 - lh * curves.size();
    cv.fillRect(lx - 6, ly - 6, lx + 44 + legendW, py1 - 8, {255, 255, 255}, 0.9);
    for (size_t i = 0; i < curves.size(); ++i) {
        const double y = ly + lh * i + lh / 2;
        cv.polyline({lx, lx + 28}, {y, y}, curves[i].colour, 2.2, curves[i].dash > 0 ? 4.0 : 0.0);
        cv.text(lx + 36, y + 5, curves[i].label, 14, ink);
    }
    return cv.savePng(out);
}

int usage() {
    std::fprintf(stderr,
                 "usage: plot-cabinets OUT.png (--plain | --index N ...) [--rate HZ] [--gains LO,WIDTH,HI]\n"
                 "       [--right] [--smooth N] [--db MIN,MAX] [--title TEXT] [--font TTF]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return usage();
    const std::string out = argv[1];
    std::vector<int> indexes;
    bool plain = false;
    int rate = 44100, channel = 0, smooth = -1;
    double lo = 1, width = 1, hi = 1, dbMin = NAN, dbMax = NAN;
    std::string title, font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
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
            if (std::sscanf(argv[++i], "%lf,%lf", &dbMin, &dbMax) != 2 || dbMin >= dbMax)
                return usage();
        } else if (a == "--title" && more)
            title = argv[++i];
        else if (a == "--font" && more)
            font = argv[++i];
        else
            return usage();
    }
    if (rate <= 0)
        return usage();
    std::vector<Curve> curves;
    if (plain) {
        // "Cab2".."Cab8" in colour, "Cab1" (a miked response plus a high component) dashed.
        for (int index = 1; index < 8; ++index)
            indexes.push_back(index);
        indexes.push_back(0);
        if (title.empty())
            title = "Plain cabinets, all weights 1, " + std::string(rate >= 50000 ? "high" : "low") +
                    "-rate set, " + (channel ? "right" : "left") + " channel";
    }
    if (indexes.empty())
        return usage();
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
        Curve c = measure(k.data(), 1024, rate, smooth);
        c.label = voicingName(index);
        c.colour = kPalette[n % 10];
        c.dash = 0.0;
        if (plain && index == 0) {
            c.label += " (miked response + high component)";
            c.colour = {0, 0, 0};
            c.dash = 7.0;
        }
        curves.push_back(c);
    }
    if (title.empty())
        title = "Cabinet voicings at " + std::to_string(rate) + " Hz" +
                (smooth > 0 ? ", 1/" + std::to_string(smooth) + " octave" : "");
    if (!draw(curves, title, dbMin, dbMax, font, out)) {
        std::fprintf(stderr, "plot-cabinets: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
