// Aliasing, offset and tone figures of the amp beside a reference guitar-amp LV2 plug-in (the
// stereo amp of the guitarix-lv2 package), from one run:
//
//   sound_bench [--preset NAME|INDEX]... [--tone HZ]... [--level DBFS] [--rate HZ]...
//               [--cabinet skip|on] [--quality standard|high|both] [--latency zero|block|both]
//               [--no-reference] [--plot OUT.png]
//
// Each case feeds a steady sine (a whole number of hertz) to the left input, lets the chain
// settle for half a second and takes one second of the left output. Its spectrum (1 Hz bins,
// no window) splits into what lies within 2 Hz of a harmonic (or DC) and everything else: the
// non-harmonic energy relative to the whole output is the aliasing figure; THD is the
// harmonics' energy relative to the fundamental's. The reference runs at the settings in
// kReferenceSettings, chosen for a THD like that of "Dqn Right Electric Guitar".
//
// Defaults: "Factory Preset" and "Dqn Right Electric Guitar", tones 1975, 3520 and 5987 Hz at
// -20 dBFS, 44.1 kHz, cabinet skipped, both qualities, "High" in both latency modes (its
// oversamplers minimum phase in "Zero", linear phase in "Block"; "Standard" is the same in both).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Spectrum.h"
#include "amp/MultiTubeFilCode.h"
#include "effect/FloatModeGuard.h"
#include "plot/Plot.h"
#ifdef DOZIZA_HAVE_LV2_REFERENCE
#include "Lv2Amp.h"
#endif

using namespace doziza_amp;
using namespace doziza_effect;

namespace {

struct Options {
    std::vector<std::string> presets;
    std::vector<int> tones;
    std::vector<int> rates;
    double levelDb = -20.0;
    bool cabinet = false;
    std::vector<uint32_t> qualities;
    std::vector<uint32_t> latencyModes;
    bool reference = true;
    std::string plot;
};

bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

int presetSlot(const CMultiTubeFilCode& amp, const std::string& name) {
    for (int slot = 0; slot < CMultiTubeFilCode::kFactoryPresetCount; ++slot)
        if (sameText(amp.presetNames[static_cast<size_t>(slot)], name))
            return slot;
    char* end = nullptr;
    const long n = std::strtol(name.c_str(), &end, 10);
    if (end != name.c_str() && *end == 0 && n >= 0 && n < CMultiTubeFilCode::kFactoryPresetCount)
        return static_cast<int>(n);
    return -1;
}

int controlPosition(const CMultiTubeFilCode& amp, const char* name) {
    for (uint32_t i = 0; i < amp.controlCount; ++i)
        if (std::strcmp(amp.controlPointers[i]->name, name) == 0)
            return static_cast<int>(i);
    return -1;
}

std::vector<float> sine(int tone, double levelDb, int rate, int frames) {
    std::vector<float> x(static_cast<size_t>(frames));
    const double a = std::pow(10.0, levelDb / 20.0);
    for (int n = 0; n < frames; ++n)
        x[static_cast<size_t>(n)] =
            static_cast<float>(a * std::sin(2.0 * M_PI * tone * (static_cast<double>(n) / rate)));
    return x;
}

// One second of the amp's left output after half a second of settling (and its delay).
std::vector<float> runAmp(int slot, uint32_t quality, uint32_t latencyMode, bool cabinet, int rate,
                          const std::vector<float>& input, int settle) {
    CMultiTubeFilCode amp;
    amp.afterCreate();
    amp.applyPreset(slot);
    const int cabSwitch = controlPosition(amp, "Cab Sw");
    if (cabSwitch >= 0)
        amp.setFromPlain(static_cast<uint32_t>(cabSwitch), cabinet ? 0.0f : 1.0f);
    amp.setQuality(quality);
    amp.setLatencyMode(latencyMode);
    amp.sampleRate = rate;
    amp.prepareStream();
    FloatModeGuard floatMode;
    std::vector<float> out(static_cast<size_t>(rate));
    const int total = settle + rate;
    for (int n = 0; n < total; ++n) {
        const float in[2] = {input[static_cast<size_t>(n)], input[static_cast<size_t>(n)]};
        float o[2];
        amp.processFrame(in, o, 2, 2);
        if (n >= settle)
            out[static_cast<size_t>(n - settle)] = o[0];
    }
    return out;
}

struct Row {
    std::string label;
    int rate, tone;
    ToneFigures figures;
};

void printRow(const Row& r) {
    std::printf("%-42s %6d %6d %14.1f %9.1f\n", r.label.c_str(), r.rate, r.tone, r.figures.nonHarmonicDb,
                r.figures.thdDb);
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--preset" && hasValue)
            o.presets.push_back(argv[++i]);
        else if (a == "--tone" && hasValue)
            o.tones.push_back(std::atoi(argv[++i]));
        else if (a == "--rate" && hasValue)
            o.rates.push_back(std::atoi(argv[++i]));
        else if (a == "--level" && hasValue)
            o.levelDb = std::atof(argv[++i]);
        else if (a == "--cabinet" && hasValue)
            o.cabinet = std::strcmp(argv[++i], "on") == 0;
        else if (a == "--quality" && hasValue) {
            const std::string q = argv[++i];
            if (q == "standard")
                o.qualities = {CMultiTubeFilCode::kStandard};
            else if (q == "high")
                o.qualities = {CMultiTubeFilCode::kHigh};
            else
                o.qualities = {CMultiTubeFilCode::kStandard, CMultiTubeFilCode::kHigh};
        } else if (a == "--latency" && hasValue) {
            const std::string l = argv[++i];
            if (l == "zero")
                o.latencyModes = {CMultiTubeFilCode::kZeroLatency};
            else if (l == "block")
                o.latencyModes = {CMultiTubeFilCode::kBlockLatency};
            else if (l == "both")
                o.latencyModes = {CMultiTubeFilCode::kZeroLatency, CMultiTubeFilCode::kBlockLatency};
            else {
                std::fprintf(stderr, "--latency takes zero, block or both\n");
                return false;
            }
        } else if (a == "--no-reference")
            o.reference = false;
        else if (a == "--plot" && hasValue)
            o.plot = argv[++i];
        else {
            std::fprintf(stderr, "unknown or incomplete option %s\n", a.c_str());
            return false;
        }
    }
    if (o.presets.empty())
        o.presets = {"Factory Preset", "Dqn Right Electric Guitar"};
    if (o.tones.empty())
        o.tones = {1975, 3520, 5987};
    if (o.rates.empty())
        o.rates = {44100};
    if (o.qualities.empty())
        o.qualities = {CMultiTubeFilCode::kStandard, CMultiTubeFilCode::kHigh};
    if (o.latencyModes.empty())
        o.latencyModes = {CMultiTubeFilCode::kZeroLatency, CMultiTubeFilCode::kBlockLatency};
    for (int t : o.tones)
        for (int r : o.rates)
            if (t <= 0 || r < 8000 || 2 * t >= r) {
                std::fprintf(stderr, "a tone must lie between 0 and half the rate\n");
                return false;
            }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o))
        return 2;
    CMultiTubeFilCode names;
    std::vector<int> slots;
    for (const std::string& p : o.presets) {
        const int slot = presetSlot(names, p);
        if (slot < 0) {
            std::fprintf(stderr, "no factory preset %s\n", p.c_str());
            return 2;
        }
        slots.push_back(slot);
    }

    std::printf(
        "steady sine at %.1f dBFS, left output, cabinet %s; non-harmonic energy re the whole output\n",
        o.levelDb, o.cabinet ? "in" : "skipped");
    std::printf("%-42s %6s %6s %14s %9s\n", "case", "rate", "tone", "non-harm. dB", "THD dB");
    std::vector<Row> rows;
    for (int rate : o.rates)
        for (int tone : o.tones) {
            const int settle = rate / 2;
            const auto input = sine(tone, o.levelDb, rate, settle + rate);
            for (size_t p = 0; p < slots.size(); ++p)
                for (uint32_t q : o.qualities)
                    for (size_t m = 0; m < o.latencyModes.size(); ++m) {
                        // "Standard" runs no oversampler: one row serves both modes.
                        const uint32_t mode = o.latencyModes[m];
                        if (q != CMultiTubeFilCode::kHigh && m > 0)
                            break;
                        const char* suffix = q != CMultiTubeFilCode::kHigh              ? " (Standard)"
                                             : mode == CMultiTubeFilCode::kZeroLatency ? " (High, Zero)"
                                                                                        : " (High, Block)";
                        Row r{names.presetNames[static_cast<size_t>(slots[p])] + suffix, rate, tone, {}};
                        r.figures =
                            analyseTone(runAmp(slots[p], q, mode, o.cabinet, rate, input, settle), rate, tone);
                        printRow(r);
                        rows.push_back(r);
                    }
#ifdef DOZIZA_HAVE_LV2_REFERENCE
            if (o.reference) {
                Row r{std::string("reference LV2 amp ") + kReferenceSettingsText, rate, tone, {}};
                std::vector<float> out;
                if (runReferenceAmp(rate, input, settle, out)) {
                    r.figures = analyseTone(out, rate, tone);
                    printRow(r);
                    rows.push_back(r);
                } else {
                    std::printf("reference LV2 amp not available\n");
                }
            }
#endif
        }

    if (!o.plot.empty()) {
        // One picture: a panel per case at the first tone and rate, the harmonics and everything
        // else drawn apart (the peak of each in every 1/48-octave band).
        const int rate = o.rates.front(), tone = o.tones.front();
        std::vector<double> frequencies;
        for (double f = 20.0; f < rate / 2.0; f *= std::pow(2.0, 1.0 / 48.0))
            frequencies.push_back(f);
        std::vector<Plot> panels;
        for (const Row& r : rows) {
            if (r.tone != tone || r.rate != rate)
                continue;
            Plot plot;
            char title[160];
            std::snprintf(title, sizeof title, "%s: %d Hz at %.0f dBFS, non-harmonic %.1f dB, THD %.1f dB",
                          r.label.c_str(), tone, o.levelDb, r.figures.nonHarmonicDb, r.figures.thdDb);
            plot.title = title;
            plot.frequencies = frequencies;
            plot.dbMin = -160;
            plot.dbMax = 0;
            plot.yLabel = "level re the whole output (dB)";
            PlotCurve harmonics{"harmonics", 0x1f77b4, {}}, others{"everything else", 0xd62728, {}};
            const auto& db = r.figures.spectrumDb;
            for (double f : frequencies) {
                const int lo = static_cast<int>(f * std::pow(2.0, -1.0 / 96.0));
                const int hi = std::max(lo, static_cast<int>(f * std::pow(2.0, 1.0 / 96.0)));
                double h = -300, e = -300;
                for (int k = lo; k <= hi && k < static_cast<int>(db.size()); ++k) {
                    const int nearest = static_cast<int>(std::lround(static_cast<double>(k) / tone));
                    double& slot = std::abs(k - nearest * tone) <= 2 ? h : e;
                    slot = std::max(slot, db[static_cast<size_t>(k)]);
                }
                harmonics.db.push_back(h);
                others.db.push_back(e);
            }
            plot.curves = {others, harmonics};
            panels.push_back(plot);
        }
        std::string error;
        if (!writePlots(o.plot, panels, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
