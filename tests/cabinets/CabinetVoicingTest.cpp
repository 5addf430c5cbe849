// Do the miked and plain responses sound like guitar cabinets, and do the microphone,
// position, distance, environment and take controls change them in the expected direction?
#include "ResponseMeasure.h"
#include "cabinets/CabinetBank.h"
#include "cabinets/CabinetIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace doziza_cabinets;

namespace {

using cabtest::kOctaves;
using cabtest::octaveLevels;
using cabtest::PowerSpectrum;

enum { kA1x12, kC1x10, kO1x10, kS1x8 };
enum { kAKGP420, kSM57, kSM58, kR122MKII };
enum { kStand, kGRF };
enum { kAxis, kOffL, kOffR };
const char* const kCabs[] = {"A1x12", "C1x10", "O1x10", "S1x8"};
const char* const kMics[] = {"AKGP420", "SM57", "SM58", "R122MKII"};

struct Voicing {
    int cab, mic, env, dist, pos, take;
    int table() const {
        const int index = cabinetBankIndex(8 + cab, mic, env, dist, pos, take);
        return 21 + 2 * (index - 8);
    }
    std::string name() const {
        return std::string(kCabs[cab]) + "/" + kMics[mic] + (env ? "/GRF" : "/Stand") + "/Dist" +
               std::to_string(dist) + "/pos" + std::to_string(pos) + "/Session" + std::to_string(take + 1);
    }
};

template <class F> void forEachVoicing(F f) {
    for (int cab = 0; cab < 4; ++cab)
        for (int mic = 0; mic < 4; ++mic)
            for (int env = 0; env < 2; ++env)
                for (int dist = 0; dist < 3; ++dist)
                    for (int pos = 0; pos < 3; ++pos)
                        for (int take = 0; take < 2; ++take)
                            f(Voicing{cab, mic, env, dist, pos, take});
}

// Spectra of all low-rate miked tables, computed once for the suite.
class CabinetVoicing : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        spectra_.resize(kCabinetTableCount);
        for (int t = 21; t <= 1171; t += 2)
            spectra_[t] = std::make_unique<PowerSpectrum>(cabinetTable(t), kCabinetTableLength);
    }
    static const PowerSpectrum& spectrum(const Voicing& v) { return *spectra_[v.table()]; }
    static std::vector<double> octaves(const Voicing& v) { return octaveLevels(spectrum(v)); }
    static std::vector<std::unique_ptr<PowerSpectrum>> spectra_;
};
std::vector<std::unique_ptr<PowerSpectrum>> CabinetVoicing::spectra_;

// Octave bands 63, 125, 250, 500, (1k), 2k, 4k, 8k, 16k relative to 1 kHz.
TEST_F(CabinetVoicing, EveryMikedResponseHasACabinetShape) {
    const double lo[kOctaves] = {-26, -9, -5, -5, 0, -3, -11, -36, -200};
    const double hi[kOctaves] = {12, 11, 8, 6, 0, 8, 9, 0, -25};
    std::vector<double> mean(kOctaves, 0.0);
    int count = 0;
    forEachVoicing([&](const Voicing& v) {
        const auto db = octaves(v);
        for (int i = 0; i < kOctaves; ++i) {
            EXPECT_GE(db[i], lo[i]) << v.name() << " band " << cabtest::octaveCentre(i);
            EXPECT_LE(db[i], hi[i]) << v.name() << " band " << cabtest::octaveCentre(i);
            mean[i] += db[i];
        }
        ++count;
    });
    // The bank as a whole: a low cut below 100 Hz, a presence lift at 2 kHz, a steep top roll-off.
    for (double& m : mean)
        m /= count;
    EXPECT_LT(mean[0], mean[1] - 4.0);
    EXPECT_GT(mean[5], 1.0);
    EXPECT_LT(mean[7], -10.0);
    EXPECT_LT(mean[8], mean[7] - 20.0);
}

// A close on-axis dynamic on a closed cabinet against typical published captures, with the
// box resonance lifting the 125 Hz band.
TEST_F(CabinetVoicing, CloseDynamicOnClosedCabinetMatchesTheTargetCurve) {
    const double target[kOctaves] = {-8, 4, 1, 0, 0, 4, 4, -10, -40};
    const double tolerance[kOctaves] = {6, 3, 3, 3, 0, 3, 4, 6, 12};
    const auto db = octaves({kC1x10, kSM57, kStand, 0, kAxis, 0});
    for (int i = 0; i < kOctaves; ++i)
        EXPECT_NEAR(db[i], target[i], tolerance[i]) << "band " << cabtest::octaveCentre(i);
}

// A closed box stiffens the speaker's suspension into a second-order high-pass with a
// resonance peak; close-miked, it lifts the third-octaves between 80 and 130 Hz to +4 to +8 dB
// against the 1 kHz third-octave under every microphone, at every position, environment and
// take. The peak itself sits a little above fc (the 1x8's second take peaks near 150 Hz) and
// is the highest third-octave between 50 and 300 Hz.
TEST_F(CabinetVoicing, CloseMikedClosedCabinetsShowTheBoxResonance) {
    const double third = 1.0 / 3.0;
    const double centres[] = {50, 63, 80, 100, 125, 160, 200, 250};
    int checked = 0;
    forEachVoicing([&](const Voicing& v) {
        if ((v.cab != kC1x10 && v.cab != kS1x8) || v.dist != 0)
            return;
        const PowerSpectrum& s = spectrum(v);
        const double ref = s.bandAround(1000, third);
        double best = -1e9, bestHz = 0.0, lift = -1e9;
        for (double f : centres) {
            const double l = s.bandAround(f, third) - ref;
            if (l > best) {
                best = l;
                bestHz = f;
            }
            if (f >= 80 && f <= 125)
                lift = std::max(lift, l);
        }
        EXPECT_GE(lift, 4.0) << v.name();
        EXPECT_LE(best, 8.0) << v.name();
        EXPECT_GE(bestHz, 80.0) << v.name();
        EXPECT_LE(bestHz, 160.0) << v.name();
        // Below the resonance the response falls away: little comes out under 63 Hz.
        EXPECT_LT(s.bandAround(50, third) - ref, best - 4.0) << v.name();
        ++checked;
    });
    EXPECT_EQ(checked, 2 * 4 * 2 * 3 * 2); // cabinets, microphones, environments, positions, takes
}

TEST_F(CabinetVoicing, OffAxisLosesPresence) {
    double sum = 0.0;
    int n = 0;
    forEachVoicing([&](const Voicing& v) {
        if (v.pos != kAxis)
            return;
        const double axis = octaves(v)[6];
        for (int pos : {kOffL, kOffR}) {
            Voicing off = v;
            off.pos = pos;
            const double d = axis - octaves(off)[6];
            EXPECT_GE(d, 1.5) << v.name() << " vs position " << pos;
            sum += d;
            ++n;
        }
    });
    EXPECT_GT(sum / n, 3.0);
}

// Proximity bass, 125 Hz relative to 1 kHz, fades from Dist0 to Dist2. On the raised cabinet
// this is all that changes the low end; a grounded cabinet gains boundary bass from the floor
// as the microphone backs off, which keeps the fall small there.
TEST_F(CabinetVoicing, ProximityBassFallsWithDistance) {
    double sum[2] = {0.0, 0.0};
    int n[2] = {0, 0};
    forEachVoicing([&](const Voicing& v) {
        if (v.dist != 0)
            return;
        Voicing far = v;
        far.dist = 2;
        const double d = octaves(v)[1] - octaves(far)[1];
        if (v.env == kStand) {
            EXPECT_GT(d, 0.5) << v.name();
        }
        sum[v.env] += d;
        ++n[v.env];
    });
    EXPECT_GT(sum[kStand] / n[kStand], 3.0);
    EXPECT_GT((sum[kStand] + sum[kGRF]) / (n[kStand] + n[kGRF]), 1.5);
}

TEST_F(CabinetVoicing, MicrophonesDifferInTheTop) {
    forEachVoicing([&](const Voicing& v) {
        if (v.mic != kSM57)
            return;
        Voicing ribbon = v, condenser = v;
        ribbon.mic = kR122MKII;
        condenser.mic = kAKGP420;
        // 8 kHz: the ribbon is dark; 16 kHz: the condenser reaches highest.
        EXPECT_LE(octaves(ribbon)[7], octaves(v)[7] - 5.0) << v.name();
        EXPECT_GT(octaves(condenser)[8], octaves(v)[8]) << v.name();
        // The figure-8 ribbon has the strongest proximity bass (its own low cut keeps it from
        // swamping a closed box's resonance), the ball-grille SM58 the least.
        if (v.dist == 0) {
            Voicing ball = v;
            ball.mic = kSM58;
            EXPECT_GT(octaves(ribbon)[1], octaves(v)[1] + 0.5) << v.name();
            EXPECT_LT(octaves(ball)[1], octaves(v)[1]) << v.name();
        }
    });
}

// Each cabinet keeps its own voice under every microphone and distance: the presence peak at
// its strongest cone break-up mode, a low corner that rises from the big open 1x12 to the small
// closed 1x8 (the two 10" cabinets within a sixth of an octave of each other: far away, the
// figure-8 ribbon hears the open back's rear wave thin its bass), and a top roll-off that starts earliest on
// the 12" speaker and latest on the 8".
TEST_F(CabinetVoicing, EachCabinetKeepsItsResonancePresenceAndRollOff) {
    const double breakUpHz[4] = {2150, 2500, 2700, 3300};
    for (int mic = 0; mic < 4; ++mic)
        for (int dist = 0; dist < 3; ++dist) {
            double lowCorner[4], rollOff[4];
            for (int cab = 0; cab < 4; ++cab) {
                const Voicing v{cab, mic, kStand, dist, kAxis, 0};
                const PowerSpectrum& s = spectrum(v);
                const double body = s.bandDb(300, 1000), ref = s.bandAround(1000, 1.0);
                const double step = std::pow(2.0, 1.0 / 48.0);
                lowCorner[cab] = rollOff[cab] = 0.0;
                for (double f = 30; f < 400 && lowCorner[cab] == 0.0; f *= step)
                    if (s.bandAround(f, 1.0 / 6.0) >= body - 6.0)
                        lowCorner[cab] = f;
                for (double f = 3000; f < 20000 && rollOff[cab] == 0.0; f *= step)
                    if (s.bandAround(f, 1.0 / 6.0) < ref - 10.0)
                        rollOff[cab] = f;
                double best = -1e9, bestHz = 0.0;
                for (double f = 1500; f < 4000; f *= step)
                    if (const double l = s.bandAround(f, 1.0 / 6.0); l > best) {
                        best = l;
                        bestHz = f;
                    }
                EXPECT_NEAR(bestHz / breakUpHz[cab], 1.0, 0.12) << v.name();
                EXPECT_GT(best - ref, 4.0) << v.name() << " presence lift";
            }
            SCOPED_TRACE(std::string(kMics[mic]) + " Dist" + std::to_string(dist));
            EXPECT_LE(lowCorner[kA1x12], lowCorner[kO1x10]);
            EXPECT_LE(lowCorner[kO1x10], lowCorner[kC1x10] * std::pow(2.0, 1.0 / 6.0));
            EXPECT_LE(lowCorner[kC1x10], lowCorner[kS1x8]);
            EXPECT_LT(lowCorner[kA1x12], lowCorner[kS1x8]);
            EXPECT_LT(rollOff[kA1x12], rollOff[kC1x10]);
            EXPECT_LT(rollOff[kC1x10], rollOff[kO1x10]);
            EXPECT_LT(rollOff[kO1x10], rollOff[kS1x8]);
        }
}

// The two off-axis sides and the two takes differ audibly but only slightly.
TEST_F(CabinetVoicing, SidesAndTakesDifferSlightly) {
    forEachVoicing([&](const Voicing& v) {
        if (v.take == 0) {
            Voicing other = v;
            other.take = 1;
            const double d = cabtest::sixthOctaveMaxDifference(spectrum(v), spectrum(other), 100, 8000);
            EXPECT_GE(d, 0.5) << v.name() << " takes";
            EXPECT_LE(d, 8.0) << v.name() << " takes";
        }
        if (v.pos == kOffL) {
            Voicing right = v;
            right.pos = kOffR;
            const double d = cabtest::sixthOctaveMaxDifference(spectrum(v), spectrum(right), 100, 8000);
            EXPECT_GE(d, 0.5) << v.name() << " OffL/OffR";
            EXPECT_LE(d, 8.0) << v.name() << " OffL/OffR";
        }
    });
}

// Arrival, room tail and compactness in time, by distance.
TEST_F(CabinetVoicing, PeakArrivalAndRoomTailFollowTheDistance) {
    const int firstPeak[3] = {10, 26, 71}, lastPeak[3] = {18, 37, 90};
    const double lateDb[3] = {-33, -29, -22};
    double late[3] = {0, 0, 0};
    int count[3] = {0, 0, 0};
    forEachVoicing([&](const Voicing& v) {
        const double* x = cabinetTable(v.table());
        int peak = 0;
        double total = 0.0;
        for (int k = 0; k < kCabinetTableLength; ++k) {
            if (x[k] > x[peak])
                peak = k;
            total += x[k] * x[k];
        }
        EXPECT_GE(peak, firstPeak[v.dist]) << v.name();
        EXPECT_LE(peak, lastPeak[v.dist]) << v.name();
        const int after10ms = 441, within3ms = 132;
        double tail = 0.0, nearPeak = 0.0;
        for (int k = 0; k < kCabinetTableLength; ++k) {
            if (k >= after10ms)
                tail += x[k] * x[k];
            if (std::abs(k - peak) <= within3ms)
                nearPeak += x[k] * x[k];
        }
        EXPECT_GE(nearPeak / total, 0.9) << v.name();
        late[v.dist] += 10.0 * std::log10(tail / total);
        ++count[v.dist];
    });
    for (int d = 0; d < 3; ++d)
        EXPECT_NEAR(late[d] / count[d], lateDb[d], 3.0) << "Dist" << d;
}

// A cabinet on a hard floor (GRF) hears the floor reflection strongly: at 0.5 m its first
// comb notch, c / (2 * path difference), is deeper than with the raised cabinet on a rug.
TEST_F(CabinetVoicing, FloorReflectionNotchesTheGroundedCabinet) {
    const double floorHeight[4] = {0.30, 0.26, 0.30, 0.18}; // cone centre above the floor
    const double capDepth[4] = {0.035, 0.030, 0.030, 0.022};
    const double setBack[4] = {0.020, 0.008, 0.020, 0.015};
    double sum = 0.0;
    int n = 0;
    forEachVoicing([&](const Voicing& v) {
        if (v.env != kGRF || v.dist != 2 || v.pos != kAxis || v.take != 0)
            return;
        Voicing stand = v;
        stand.env = kStand;
        const double direct = 0.5 + setBack[v.mic] + capDepth[v.cab];
        const double reflected = std::hypot(direct, 2.0 * floorHeight[v.cab]);
        const double notch = 343.0 / (2.0 * (reflected - direct));
        auto diff = [&](double f) {
            return spectrum(v).bandAround(f, 1.0 / 3.0) - spectrum(stand).bandAround(f, 1.0 / 3.0);
        };
        const double dip = 0.5 * (diff(notch / 1.6) + diff(notch * 1.6)) - diff(notch);
        EXPECT_GE(dip, 1.5) << v.name() << " notch " << notch << " Hz";
        sum += dip;
        ++n;
    });
    EXPECT_GT(sum / n, 2.5);
}

// The deepest comb notch between 200 Hz and 2 kHz: the sixth-octave level, in twelfth-octave
// steps, against the lower of the highest levels within half an octave on either side.
double deepestNotch(const PowerSpectrum& s) {
    const double step = std::pow(2.0, 1.0 / 12.0);
    std::vector<double> level;
    for (double f = 200.0 / std::sqrt(2.0); f <= 2000.0 * std::sqrt(2.0); f *= step)
        level.push_back(s.bandAround(f, 1.0 / 6.0));
    double deepest = 0.0;
    for (size_t k = 6; k + 6 < level.size(); ++k) {
        double left = -1e9, right = -1e9;
        for (size_t j = 1; j <= 6; ++j) {
            left = std::max(left, level[k - j]);
            right = std::max(right, level[k + j]);
        }
        deepest = std::max(deepest, std::min(left, right) - level[k]);
    }
    return deepest;
}

// A hard floor mirrors the whole cone: at 0.5 m its reflection is nearly as strong as the
// direct sound and cuts a comb notch of 6 dB or more into most responses; a rug under a raised
// cabinet leaves only shallow ripples. At 0.15 m the floor path is three times the direct one,
// so its notch is shallower, but still deeper than over the rug.
TEST_F(CabinetVoicing, FarMicrophonesHearTheFloorsCombNotch) {
    double depth[3][2] = {}; // distance, environment: mean depth
    int deep = 0, count[3][2] = {};
    forEachVoicing([&](const Voicing& v) {
        const double d = deepestNotch(spectrum(v));
        depth[v.dist][v.env] += d;
        ++count[v.dist][v.env];
        if (v.dist == 2 && v.env == kGRF && d >= 6.0)
            ++deep;
    });
    for (int d = 0; d < 3; ++d)
        for (int e = 0; e < 2; ++e)
            depth[d][e] /= count[d][e];
    EXPECT_GE(deep, count[2][kGRF] * 6 / 10);
    EXPECT_GE(depth[2][kGRF], 6.0);
    EXPECT_GT(depth[2][kGRF], depth[2][kStand] + 3.0);
    EXPECT_GT(depth[1][kGRF], depth[1][kStand] + 0.5);
}

// The plain cabinets with all weights 1: a full low end, presence at 2-4 kHz and a top
// roll-off; "Cab1" adds the high component to a miked response for a strong 2.5 kHz lift.
TEST(CabinetPlainVoicing, PlainCabinetsHavePresenceAndRollOff) {
    for (int index = 0; index < 8; ++index) {
        SCOPED_TRACE("Cab" + std::to_string(index + 1));
        const CabinetTables t = cabinetTables(index, 44100);
        std::vector<double> kernel(kCabinetTableLength);
        for (int i = 0; i < kCabinetTableLength; ++i)
            kernel[i] = cabinetTable(t.lo)[i] + cabinetTable(t.width)[i] + cabinetTable(t.hi)[i];
        const PowerSpectrum s(kernel.data(), kCabinetTableLength);
        const auto db = octaveLevels(s);
        EXPECT_GT(std::max(db[5], db[6]), -1.0) << "presence";
        EXPECT_LT(db[7], -6.0) << "8 kHz roll-off";
        EXPECT_LT(db[8], -25.0) << "16 kHz roll-off";
        if (index == 0) {
            EXPECT_LT(db[0], -5.0) << "the miked low cut";
            const PowerSpectrum miked(cabinetTable(t.lo), kCabinetTableLength);
            EXPECT_GT(s.bandAround(2500, 1.0 / 3.0), 10.0);
            EXPECT_GT(s.bandAround(2500, 1.0 / 3.0) - miked.bandAround(2500, 1.0 / 3.0), 5.0);
        } else {
            EXPECT_GT(db[0], -3.0) << "full low end";
            EXPECT_LT(db[0], 8.0);
        }
    }
}

} // namespace
