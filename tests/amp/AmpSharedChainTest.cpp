// A frame whose two chains receive the same sample runs the chain ahead of the cabinets once;
// the output must be bit for bit what running both chains gives, also after the channels part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "AmpHarness.h"
#include "cabinets/CabinetFilter.h"

using namespace doziza_amp;

namespace {

struct Routing {
    const char* what;
    float stereoMono; // "StereoMono": 0 both inputs, 1 one input to both chains
    float leftRight;  // "LeftRight": the input taken in mono routing
};

// Runs `frames` frames of (left, right) through both amps and returns the first frame index
// (counting from `first`) whose outputs differ in any bit, or -1.
long firstDifference(AmpHarness& shared, AmpHarness& both, const std::vector<float>& left,
                     const std::vector<float>& right, long first) {
    const std::vector<float> a = shared.run(left, right);
    const std::vector<float> b = both.run(left, right);
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return first + static_cast<long>(i / 2);
    return -1;
}

} // namespace

TEST(AmpSharedChain, EveryPresetAndQualityMatchesBothChainsBitForBit) {
    const Routing routings[] = {{"stereo routing, same signal, then different", 0, 0},
                                {"mono routing from the left input", 1, 0},
                                {"mono routing from the right input", 1, 1}};
    // A guitar-like signal with a short gap of signed zeros, and a second, different signal
    // that makes the channels part halfway.
    const size_t half = 3000;
    std::vector<float> guitar = testTone(2 * half, 196, 587, 0.4);
    for (size_t n = 100; n < 140; ++n)
        guitar[n] = (n & 1) != 0 ? -0.0f : 0.0f;
    const std::vector<float> other = testTone(2 * half, 247, 880, 0.25);
    const std::vector<float> g1(guitar.begin(), guitar.begin() + half),
        g2(guitar.begin() + half, guitar.end());
    const std::vector<float> o1(other.begin(), other.begin() + half), o2(other.begin() + half, other.end());

    // "High" in both latency modes: its oversamplers' minimum-phase and linear-phase filters.
    const struct {
        uint32_t quality, latencyMode;
    } settings[] = {{CMultiTubeFilCode::kStandard, CMultiTubeFilCode::kZeroLatency},
                    {CMultiTubeFilCode::kHigh, CMultiTubeFilCode::kZeroLatency},
                    {CMultiTubeFilCode::kHigh, CMultiTubeFilCode::kBlockLatency}};
    for (const auto& setting : settings)
        for (int preset = 0; preset < CMultiTubeFilCode::kFactoryPresetCount; ++preset)
            for (const Routing& routing : routings) {
                const uint32_t quality = setting.quality;
                SCOPED_TRACE(testing::Message()
                             << "preset " << preset << ", quality " << quality << ", latency mode "
                             << setting.latencyMode << ", " << routing.what);
                AmpHarness shared(48000), both(48000);
                both.fx->setChannelSharing(false);
                for (AmpHarness* amp : {&shared, &both}) {
                    amp->fx->applyPreset(preset);
                    amp->set("StereoMono", routing.stereoMono);
                    amp->set("LeftRight", routing.leftRight);
                    amp->set("Cab Vol R", 0.7f); // the two outputs differ even with equal cabinets
                    amp->fx->setQuality(quality);
                    amp->fx->setLatencyMode(setting.latencyMode);
                    amp->fx->prepareStream();
                }
                // First half: the same signal on both inputs, or in mono routing the guitar on
                // the input taken and another signal on the other one.
                const bool fromRight = routing.stereoMono != 0 && routing.leftRight != 0;
                const std::vector<float>& inLeft = fromRight ? o1 : g1;
                const std::vector<float>& inRight = routing.stereoMono == 0 || fromRight ? g1 : o1;
                EXPECT_EQ(firstDifference(shared, both, inLeft, inRight, 0), -1);
                // Second half: different signals on the two inputs.
                EXPECT_EQ(firstDifference(shared, both, g2, o2, static_cast<long>(half)), -1);
            }
}

// While both cabinets get the same samples, the left one runs for both as long as their kernels
// agree; a voicing change that gives them different kernels and a frame with different samples
// must each leave the right one exactly where running it all along would.
TEST(AmpSharedChain, CabinetChangesAndPartingMatchBothCabinetsBitForBit) {
    const std::vector<float> guitar = testTone(2600, 196, 587, 0.4), other = testTone(300, 247, 880, 0.25);
    const auto stretch = [&](size_t from, size_t count) {
        return std::vector<float>(guitar.begin() + from, guitar.begin() + from + count);
    };
    const std::vector<float>& differentRight = other;
    int partedByKernel = 0;
    for (float cab = 0; cab < 12; ++cab) {
        SCOPED_TRACE(testing::Message() << "Cab " << cab);
        AmpHarness shared(48000), both(48000);
        both.fx->setChannelSharing(false);
        for (AmpHarness* amp : {&shared, &both}) {
            amp->set("Cab", cab);
            amp->set("Width", 0);
            amp->set("Cab Vol R", 0.7f);
            amp->fx->prepareStream();
        }
        EXPECT_EQ(firstDifference(shared, both, stretch(0, 500), stretch(0, 500), 0), -1);
        // The width component, where the voicing has one, gives the cabinets different kernels
        // (which reach the last partition only after a full round of blocks).
        for (AmpHarness* amp : {&shared, &both})
            amp->set("Width", 1);
        const CMultiTubeFilCode& fx = *shared.fx;
        const int taps = fx.m_pCabinet[0]->getEngine().getN();
        if (!std::equal(fx.m_pCabinet[0]->getEngine().kernel(), fx.m_pCabinet[0]->getEngine().kernel() + taps,
                        fx.m_pCabinet[1]->getEngine().kernel()))
            ++partedByKernel;
        EXPECT_EQ(firstDifference(shared, both, stretch(500, 1500), stretch(500, 1500), 500), -1);
        // "Vol Lo" off leaves signed zeros in the kernels where the other components are silent.
        for (AmpHarness* amp : {&shared, &both})
            amp->set("Vol Lo", 0);
        EXPECT_EQ(firstDifference(shared, both, stretch(2000, 300), stretch(2000, 300), 2000), -1);
        // Different samples part the cabinets.
        EXPECT_EQ(firstDifference(shared, both, stretch(2300, 300), differentRight, 2300), -1);
    }
    EXPECT_GT(partedByKernel, 0); // some voicing has a width component
}
