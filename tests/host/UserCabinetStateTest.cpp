// The noise gate's settings and the player's cabinet response in the state: a session opened
// where the response file is not sounds the same; a state without the response clears it; a
// damaged one is refused with a message and changes nothing else.
#include "HostFixture.h"
#include "amp/AmpControlIds.h"
#include "amp/MultiTubeFilCode.h"
#include "cabinets/UserImpulseResponse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

using namespace vst3;
using namespace doziza_amp;
using namespace doziza_cabinets;
using namespace testhost;

namespace {

// Builds the same stereo response on every call (the generator is seeded with 4): 13230 frames at
// 44100 Hz, 0.3 s of Gaussian noise scaled by 0.2 and fading as exp(-10 t), so the last frames are
// about e^-3 ≈ 0.05 of the first.
UserResponse roomResponse() {
    DecodedAudio audio;
    audio.sampleRate = 44100;
    audio.channels = 2;
    std::mt19937 random(4);
    std::normal_distribution<double> gauss;
    for (int n = 0; n < 13230; ++n)
        for (int c = 0; c < 2; ++c)
            audio.samples.push_back(static_cast<float>(0.2 * gauss(random) * std::exp(-10.0 * n / 44100.0)));
    UserResponse r;
    std::string error;
    // The response is prepared for a 48000 Hz session under the name "room.wav", which the loading
    // test later finds again. A failure is reported here, but r is still returned.
    EXPECT_TRUE(prepareUserResponse(audio, "room.wav", 48000, r, error)) << error;
    return r;
}

// Reaches the amp behind a Processor; this relies on effect() pointing at a CMultiTubeFilCode.
CMultiTubeFilCode& ampOf(Processor& p) { return *static_cast<CMultiTubeFilCode*>(p.effect()); }

// Runs `blocks` blocks of the same noise through p (activated here) and returns the left output.
std::vector<float> play(Processor& p, int blocks) {
    p.setActive(true);
    Block b(256);
    b.set(Vidi2DIZ3::kBypassId, 0.0);
    // The fixed seed feeds every call the same noise, so the outputs of different processors can
    // be compared sample by sample.
    std::mt19937 random(8);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    std::vector<float> out;
    for (int k = 0; k < blocks; ++k) {
        for (size_t i = 0; i < 256; ++i)
            b.in[0][i] = b.in[1][i] = noise(random);
        p.process(b.data);
        out.insert(out.end(), b.out[0].begin(), b.out[0].begin() + 256);
        // Each block gets fresh input and an emptied Block, so nothing from the previous block
        // carries over.
        b.reset();
    }
    p.setActive(false);
    return out;
}

// Each Session owns one Processor, started by startUp(*p, false) and terminated before it is
// released.
struct Session {
    Processor* p = new Processor();
    Session() { startUp(*p, false); }
    ~Session() {
        p->terminate();
        p->release();
    }
};

// Compares only the first four characters of what, and returns the offset of the first match or
// npos.
size_t find(const std::vector<uint8>& bytes, const char* what) {
    const auto it = std::search(bytes.begin(), bytes.end(), what, what + 4);
    return it == bytes.end() ? std::string::npos : size_t(it - bytes.begin());
}

} // namespace

TEST(UserCabinetState, ResponseAndGateTravelInTheState) {
    // fresh is never changed, so it plays the bank's cabinet as the reference that the user
    // response must differ from.
    Session saved, opened, fresh;
    CMultiTubeFilCode& amp = ampOf(*saved.p);
    std::string error;
    const UserResponse response = roomResponse();
    ASSERT_TRUE(amp.setCabinetResponse(&response, error)) << error;
    amp.setExtensionValue(CMultiTubeFilCode::kExtCabinetSource, 1.0f);
    amp.setExtensionValue(CMultiTubeFilCode::kExtGateThreshold, -70.0f);
    amp.setExtensionValue(CMultiTubeFilCode::kExtGateRelease, 250.0f);
    const std::vector<uint8> state = saveState(*saved.p);
    // The state carries a "uir1" section only when a user response is held; the second test checks
    // the opposite case.
    ASSERT_NE(find(state, "uir1"), std::string::npos);

    ASSERT_EQ(kResultOk, loadState(*opened.p, state));
    CMultiTubeFilCode& other = ampOf(*opened.p);
    ASSERT_NE(other.cabinetResponse(), nullptr);
    EXPECT_EQ(other.cabinetResponse()->name, "room.wav");
    EXPECT_EQ(other.cabinetSource(), CMultiTubeFilCode::kSourceUser);
    EXPECT_FLOAT_EQ(other.gateThreshold(), -70.0f);
    EXPECT_FLOAT_EQ(other.gateRelease(), 250.0f);
    // The expected value equals (-70 + 96) / 96, counting -70 from the -96 that a state without
    // gate settings leaves.
    EXPECT_NEAR(opened.p->getParamNormalized(amp_control::kGateThresholdParameter), 26.0 / 96.0, 1e-6);
    EXPECT_DOUBLE_EQ(opened.p->getParamNormalized(amp_control::kCabinetSourceParameter), 1.0);

    // The same sound (the state keeps the taps as floats), and not the bank's.
    const std::vector<float> a = play(*saved.p, 40), b = play(*opened.p, 40), bank = play(*fresh.p, 40);
    double peak = 0.0, worst = 0.0, fromBank = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        peak = std::max(peak, double(std::fabs(a[i])));
        worst = std::max(worst, double(std::fabs(a[i] - b[i])));
        fromBank = std::max(fromBank, double(std::fabs(a[i] - bank[i])));
    }
    // Playing 40 blocks gives 10240 samples. The loaded copy must match the saved one to within
    // 1e-5 of the peak, while the bank must differ by more than a tenth of it.
    EXPECT_LT(worst, 1e-5 * peak);
    EXPECT_GT(fromBank, 0.1 * peak);
}

TEST(UserCabinetState, StateWithoutResponseClearsItAndDamagedOneChangesNothing) {
    Session plain, withResponse, target;
    const std::vector<uint8> none = saveState(*plain.p);
    EXPECT_EQ(find(none, "uir1"), std::string::npos);
    std::string error;
    const UserResponse response = roomResponse();
    ASSERT_TRUE(ampOf(*withResponse.p).setCabinetResponse(&response, error)) << error;
    ampOf(*withResponse.p).setExtensionValue(CMultiTubeFilCode::kExtGateThreshold, -60.0f);
    std::vector<uint8> full = saveState(*withResponse.p);
    const size_t at = find(full, "uir1");
    ASSERT_NE(at, std::string::npos);

    CMultiTubeFilCode& amp = ampOf(*target.p);
    ASSERT_EQ(kResultOk, loadState(*target.p, full));
    ASSERT_NE(amp.cabinetResponse(), nullptr);
    // Loading a state that has no response clears the held response and sets the gate threshold
    // back to -96, rather than keeping the earlier values.
    ASSERT_EQ(kResultOk, loadState(*target.p, none));
    EXPECT_EQ(amp.cabinetResponse(), nullptr);
    EXPECT_FLOAT_EQ(amp.gateThreshold(), -96.0f);

    // Damaged bytes: refused, with a message; the response held stays, the other fields apply.
    ASSERT_EQ(kResultOk, loadState(*target.p, full));
    // The threshold is moved away from the state's -60, so reading -60 after the damaged load
    // shows that the other fields were still applied.
    amp.setExtensionValue(CMultiTubeFilCode::kExtGateThreshold, -20.0f);
    std::vector<uint8> damaged = full;
    damaged[at + 8] ^= 0xff; // the response's own header
    ASSERT_EQ(kResultOk, loadState(*target.p, damaged));
    ASSERT_NE(amp.cabinetResponse(), nullptr);
    EXPECT_EQ(amp.cabinetResponse()->name, "room.wav");
    EXPECT_NE(amp.cabinetResponseStatus().find("damaged"), std::string::npos) << amp.cabinetResponseStatus();
    EXPECT_FLOAT_EQ(amp.gateThreshold(), -60.0f);
}
