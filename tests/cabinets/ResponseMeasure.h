#pragma once
// Frequency-domain measurements of 44.1 kHz impulse responses for the cabinet tests. The
// spectrum is a plain DFT (Goertzel recursion per bin) on a uniform 10.8 Hz grid, independent
// of any FFT code; band levels are mean powers over the bins inside the band.
#include <cmath>
#include <vector>

namespace cabtest {

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

class PowerSpectrum {
  public:
    static constexpr int kGrid = 4096; // bin spacing fs / 4096

    PowerSpectrum(const double* x, int n) : power_(kGrid / 2 + 1) {
        for (int k = 0; k <= kGrid / 2; ++k) {
            const double w = 2.0 * kPi * k / kGrid;
            const double coeff = 2.0 * std::cos(w);
            double s1 = 0.0, s2 = 0.0;
            for (int i = 0; i < n; ++i) {
                const double s0 = x[i] + coeff * s1 - s2;
                s2 = s1;
                s1 = s0;
            }
            power_[k] = s1 * s1 + s2 * s2 - coeff * s1 * s2;
        }
    }

    static double binHz(int k) { return k * kRate / kGrid; }

    // Mean power of the bins in [lo, hi), in dB.
    double bandDb(double lo, double hi) const {
        double sum = 0.0;
        int count = 0;
        for (int k = 1; k <= kGrid / 2; ++k) {
            const double f = binHz(k);
            if (f >= lo && f < hi) {
                sum += power_[k];
                ++count;
            }
        }
        if (count == 0) { // band narrower than a bin: the nearest bin
            const int k = static_cast<int>(std::lround(std::sqrt(lo * hi) / binHz(1)));
            sum = power_[k];
            count = 1;
        }
        return 10.0 * std::log10(sum / count + 1e-300);
    }
    // Level of the band of `fraction` octave width centred on `centre` Hz.
    double bandAround(double centre, double fraction) const {
        const double r = std::pow(2.0, fraction / 2.0);
        return bandDb(centre / r, centre * r);
    }

  private:
    std::vector<double> power_;
};

// Octave bands 63 Hz .. 16 kHz (centres 1000 * 2^k, k = -4..4).
constexpr int kOctaves = 9;
constexpr int kOneKilohertz = 4;
inline double octaveCentre(int i) {
    return 1000.0 * std::pow(2.0, i - kOneKilohertz);
}

// Octave levels relative to the 1 kHz band, 63 Hz first (index 4 is 0 by definition).
inline std::vector<double> octaveLevels(const PowerSpectrum& s) {
    std::vector<double> db(kOctaves);
    for (int i = 0; i < kOctaves; ++i)
        db[i] = s.bandAround(octaveCentre(i), 1.0);
    const double ref = db[kOneKilohertz];
    for (double& v : db)
        v -= ref;
    return db;
}

// Largest level difference in 1/6-octave bands from `lo` to `hi` Hz, each response taken
// relative to its own 1 kHz octave band (so that peak normalisation does not count).
inline double sixthOctaveMaxDifference(const PowerSpectrum& a, const PowerSpectrum& b, double lo, double hi) {
    const double ra = a.bandAround(1000.0, 1.0), rb = b.bandAround(1000.0, 1.0);
    double worst = 0.0;
    for (double c = lo; c <= hi; c *= std::pow(2.0, 1.0 / 6.0))
        worst =
            std::max(worst, std::fabs((a.bandAround(c, 1.0 / 6.0) - ra) - (b.bandAround(c, 1.0 / 6.0) - rb)));
    return worst;
}

} // namespace cabtest
