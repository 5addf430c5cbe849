// A voicing sounds the same at every host rate: the selected tables are resampled from the
// rate they were made for, and used untouched at that rate.
#include "cabinets/CabinetBank.h"
#include "cabinets/CabinetFilter.h"
#include "cabinets/CabinetIndex.h"
#include "cabinets/ResponseResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

using namespace doziza_cabinets;

namespace {

constexpr int kN = 1024;

// The kernel of a filter as long as the rate needs, the way the amp builds it.
std::vector<double> kernelAt(int index, int rate) {
    const int taps = cabinetKernelLength(rate);
    CCabinetFilter f(index, rate, 0, doziza_dsp::ConvolverGeometry::whole(taps, 32));
    f.setEnvelopes(0.0, 0.0, 0.0, rate);
    f.setGains(0.8, 0.6, 0.7);
    const double* k = f.getEngine().kernel();
    return std::vector<double>(k, k + taps);
}

// Mean power of the kernel's response over the sixth-octave band around `centre`, in dB,
// from a direct evaluation of H(f) = sum k[i] e^(-j 2 pi f i / rate) at 48 points of the band.
double bandDb(const std::vector<double>& k, int rate, double centre) {
    const double lo = centre * std::pow(2.0, -1.0 / 12.0), hi = centre * std::pow(2.0, 1.0 / 12.0);
    double sum = 0.0;
    constexpr int kPoints = 48;
    for (int p = 0; p < kPoints; ++p) {
        const double f = lo + (hi - lo) * (p + 0.5) / kPoints;
        const std::complex<double> step = std::polar(1.0, -2.0 * M_PI * f / rate);
        std::complex<double> turn = 1.0, h = 0.0;
        for (double v : k) {
            h += v * turn;
            turn *= step;
        }
        sum += std::norm(h);
    }
    return 10.0 * std::log10(sum / kPoints + 1e-300);
}

// Largest sixth-octave difference between two responses from 40 Hz to 16 kHz.
double worstDifference(int index, int rateA, int rateB) {
    const auto a = kernelAt(index, rateA), b = kernelAt(index, rateB);
    double worst = 0.0;
    for (double c = 40.0; c <= 16000.0; c *= std::pow(2.0, 1.0 / 6.0))
        worst = std::max(worst, std::fabs(bandDb(a, rateA, c) - bandDb(b, rateB, c)));
    return worst;
}

TEST(CabinetRate, AVoicingKeepsItsResponseAtEveryRateOfItsTableSet) {
    // "Cab2" (three components), "Cab8", and miked voicings close, far and off-axis.
    for (int index : {1, 7, 8, 139, 583}) {
        SCOPED_TRACE("index " + std::to_string(index));
        EXPECT_LT(worstDifference(index, 44100, 48000), 0.5);
        for (int rate : {96000, 176400, 192000})
            EXPECT_LT(worstDifference(index, 88200, rate), 0.5) << rate;
    }
}

TEST(CabinetRate, TheKernelGrowsWithTheRateToHoldTheWholeResponse) {
    EXPECT_EQ(cabinetKernelLength(44100), 1024);
    EXPECT_EQ(cabinetKernelLength(22050), 1024);
    EXPECT_EQ(cabinetKernelLength(48000), 2048); // 1115 taps
    EXPECT_EQ(cabinetKernelLength(50000), 1024); // the high-rate set: 581 taps
    EXPECT_EQ(cabinetKernelLength(88200), 1024);
    EXPECT_EQ(cabinetKernelLength(96000), 2048);
    EXPECT_EQ(cabinetKernelLength(192000), 4096); // 2230 taps
    EXPECT_EQ(cabinetKernelLength(768000), 4096); // capped: the response is cut and faded
}

TEST(CabinetRate, ATableIsUsedExactlyAtItsOwnRate) {
    for (int index : {0, 1, 300}) {
        for (int rate : {44100, 88200}) {
            const CabinetTables t = cabinetTables(index, rate);
            const auto k = kernelAt(index, rate);
            for (int i = 0; i < kN; ++i)
                ASSERT_EQ(k[i], 0.8 * cabinetTable(t.lo)[i] + 0.6 * cabinetTable(t.width)[i] +
                                    0.7 * cabinetTable(t.hi)[i])
                    << index << " at " << rate << " tap " << i;
        }
    }
}

TEST(CabinetRate, ResamplingKeepsATonesLevelAndRemovesWhatTheNewRateCannotCarry) {
    // A table holding a 1 kHz and a 15 kHz cosine burst, taken down to half its rate: the
    // 1 kHz part keeps its level, the 15 kHz part (above the new Nyquist) is gone rather than
    // folded to 7.05 kHz.
    std::vector<double> in(kN), out(kN);
    for (int i = 0; i < kN; ++i) {
        const double w = std::pow(std::sin(M_PI * i / kN), 2);
        in[i] = w * (std::cos(2 * M_PI * 1000.0 * i / 44100) + std::cos(2 * M_PI * 15000.0 * i / 44100));
    }
    resampleResponse(in.data(), kN, 44100, 22050, out.data(), kN);
    std::vector<double> inK(in), outK(out);
    EXPECT_NEAR(bandDb(outK, 22050, 1000.0), bandDb(inK, 44100, 1000.0), 0.1);
    EXPECT_LT(bandDb(outK, 22050, 7050.0), bandDb(inK, 44100, 15000.0) - 60.0);
}

} // namespace
