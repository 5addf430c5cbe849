// The player's cabinet response in the chain: loudness against the bank, the crossfades, bad
// files leaving the cabinet as it was, and the bank passing untouched while nothing is loaded.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>

#include "AmpHarness.h"
#include "cabinets/CabinetFilter.h"
#include "cabinets/UserImpulseResponse.h"

using namespace doziza_amp;
using namespace doziza_cabinets;

namespace {

std::string writeMono(const std::string& name, int rate, const std::vector<double>& taps, double scale) {
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "doziza-amp-ir";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / name).string();
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr);
    std::vector<float> x(taps.size());
    for (size_t n = 0; n < taps.size(); ++n)
        x[n] = static_cast<float>(taps[n] * scale);
    sf_writef_float(file, x.data(), static_cast<sf_count_t>(x.size()));
    sf_close(file);
    return path;
}

// A response of its own: decaying noise, 0.4 s.
std::string writeRoomyResponse(int rate) {
    std::mt19937 random(21);
    std::normal_distribution<double> gauss;
    std::vector<double> taps(static_cast<size_t>(0.4 * rate));
    for (size_t n = 0; n < taps.size(); ++n)
        taps[n] = gauss(random) * std::exp(-8.0 * static_cast<double>(n) / rate);
    return writeMono("roomy.wav", rate, taps, 0.2);
}

std::vector<float> guitar(size_t frames, int rate) { return testTone(frames, 196, 587, 0.3, rate); }

double rmsDb(const std::vector<float>& out, size_t from, size_t to) {
    double sum = 0.0;
    for (size_t n = 2 * from; n < 2 * to; ++n)
        sum += double(out[n]) * out[n];
    return 10 * std::log10(sum / double(2 * (to - from)));
}

} // namespace

// A bank voicing written to a file (at a level of its own) and loaded as the player's response
// plays as loud as the voicing itself, at the bank's rates and others.
TEST(UserCabinetInChain, PlaysAtTheLoudnessOfTheBankVoicing) {
    struct Case {
        int rate;
        float cab; // "Cab": 0 is "Cab1", 8 "A1x12", 11 "S1x8"
    };
    for (const Case c : {Case{44100, 0}, Case{48000, 8}, Case{96000, 11}, Case{44100, 9}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, Cab " << c.cab);
        AmpHarness bank(c.rate), user(c.rate);
        for (AmpHarness* amp : {&bank, &user})
            amp->set("Cab", c.cab);
        const auto& engine = bank.fx->m_pCabinet[0]->getEngine();
        const std::vector<double> voicing(engine.kernel(), engine.kernel() + engine.getN());
        std::string error;
        ASSERT_TRUE(user.fx->loadCabinetResponse(writeMono("voicing.wav", c.rate, voicing, 0.05), error)) << error;
        user.fx->setCabinetSource(CMultiTubeFilCode::kSourceUser);
        const std::vector<float> x = guitar(static_cast<size_t>(c.rate), c.rate);
        const auto outBank = bank.run(x, x), outUser = user.run(x, x);
        const size_t from = static_cast<size_t>(c.rate) / 4, to = static_cast<size_t>(c.rate);
        EXPECT_NEAR(rmsDb(outUser, from, to), rmsDb(outBank, from, to), 0.2);
        // Played by the response's own engines (the same voicing, other rounding), not the bank.
        EXPECT_NE(std::memcmp(outUser.data(), outBank.data(), outUser.size() * sizeof(float)), 0);
    }
}

// Switching the source crossfades in 30 ms, both ways: before the switch the output is the
// bank's, after the fade the response's, and in between the straight mix of the two.
TEST(UserCabinetInChain, SourceSwitchCrossfades) {
    const int rate = 48000;
    const std::string path = writeRoomyResponse(rate);
    AmpHarness bank(rate), user(rate), switching(rate);
    for (AmpHarness* amp : {&bank, &user, &switching}) {
        std::string error;
        ASSERT_TRUE(amp->fx->loadCabinetResponse(path, error)) << error;
    }
    user.fx->setCabinetSource(CMultiTubeFilCode::kSourceUser);
    const std::vector<float> x = guitar(static_cast<size_t>(rate), rate);
    const size_t toUser = 12000, toBank = 30000, fade = static_cast<size_t>(0.030 * rate);
    std::vector<float> out[3];
    for (auto& o : out)
        o.resize(2 * x.size());
    for (size_t n = 0; n < x.size(); ++n) {
        if (n == toUser)
            switching.fx->setCabinetSource(CMultiTubeFilCode::kSourceUser);
        if (n == toBank)
            switching.fx->setCabinetSource(CMultiTubeFilCode::kSourceBank);
        const float in[2] = {x[n], x[n]};
        bank.fx->processFrame(in, &out[0][2 * n], 2, 2);
        user.fx->processFrame(in, &out[1][2 * n], 2, 2);
        switching.fx->processFrame(in, &out[2][2 * n], 2, 2);
    }
    double differs = 0.0;
    for (size_t n = 0; n < x.size(); ++n) {
        double m; // the share of the response
        if (n < toUser)
            m = 0.0;
        else if (n < toBank)
            m = std::min(1.0, double(n - toUser + 1) / double(fade));
        else
            m = std::max(0.0, 1.0 - double(n - toBank + 1) / double(fade));
        for (int ch = 0; ch < 2; ++ch) {
            const double b = out[0][2 * n + ch], u = out[1][2 * n + ch];
            const double want = b + m * (u - b);
            ASSERT_NEAR(out[2][2 * n + ch], want, 1e-5 * (std::fabs(b) + std::fabs(u)) + 1e-7) << n;
            differs = std::max(differs, std::fabs(u - b));
        }
    }
    EXPECT_GT(differs, 1e-2); // the two cabinets do sound different
}

// A new response loaded while playing is crossfaded in from the one before; a bad file then
// changes nothing (the same output as never trying it) and leaves a message; clearing fades back
// to the bank.
TEST(UserCabinetInChain, LoadsWhilePlayingAndBadFilesChangeNothing) {
    const int rate = 48000;
    const std::string good = writeRoomyResponse(rate);
    const std::string bad = (std::filesystem::path(testing::TempDir()) / "doziza-amp-ir" / "bad.wav").string();
    {
        FILE* f = std::fopen(bad.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("not audio", f);
        std::fclose(f);
    }
    AmpHarness tried(rate), plain(rate), bank(rate);
    for (AmpHarness* amp : {&tried, &plain})
        amp->fx->setCabinetSource(CMultiTubeFilCode::kSourceUser);
    const std::vector<float> x = guitar(static_cast<size_t>(rate), rate);
    std::vector<float> outTried(2 * x.size()), outPlain(2 * x.size()), outBank(2 * x.size());
    double largestStep = 0.0, largestBankStep = 0.0;
    for (size_t n = 0; n < x.size(); ++n) {
        std::string error;
        if (n == 4800) {
            for (AmpHarness* amp : {&tried, &plain})
                ASSERT_TRUE(amp->fx->loadCabinetResponse(good, error)) << error;
        }
        if (n == 19200) {
            EXPECT_FALSE(tried.fx->loadCabinetResponse(bad, error));
            EXPECT_NE(error.find("not an audio file"), std::string::npos) << error;
            EXPECT_EQ(tried.fx->cabinetResponseStatus(), error);
            ASSERT_NE(tried.fx->cabinetResponse(), nullptr);
            EXPECT_EQ(tried.fx->cabinetResponse()->name, "roomy.wav");
        }
        if (n == 38400) {
            for (AmpHarness* amp : {&tried, &plain})
                amp->fx->setCabinetResponse(nullptr, error);
        }
        const float in[2] = {x[n], x[n]};
        tried.fx->processFrame(in, &outTried[2 * n], 2, 2);
        plain.fx->processFrame(in, &outPlain[2 * n], 2, 2);
        bank.fx->processFrame(in, &outBank[2 * n], 2, 2);
        if (n > 0) {
            largestStep = std::max(largestStep, double(std::fabs(outTried[2 * n] - outTried[2 * n - 2])));
            largestBankStep = std::max(largestBankStep, double(std::fabs(outBank[2 * n] - outBank[2 * n - 2])));
        }
    }
    EXPECT_EQ(std::memcmp(outTried.data(), outPlain.data(), outTried.size() * sizeof(float)), 0);
    // Until the load and after the fade back, the bank's output; in between another one.
    EXPECT_EQ(std::memcmp(outTried.data(), outBank.data(), 2 * 4800 * sizeof(float)), 0);
    const size_t back = 38400 + static_cast<size_t>(0.030 * rate) + 10;
    for (size_t n = back; n < x.size(); ++n)
        ASSERT_NEAR(outTried[2 * n], outBank[2 * n], 1e-6) << n;
    EXPECT_GT(std::fabs(rmsDb(outTried, 12000, 19000) - rmsDb(outBank, 12000, 19000)) +
                  std::fabs(outTried[2 * 15000] - outBank[2 * 15000]), 1e-3);
    // No step larger than the signal's own.
    EXPECT_LT(largestStep, 1.5 * largestBankStep);
}

// A new sample rate prepares the response again from what was loaded: the amp then plays as one
// that loaded the file at that rate.
TEST(UserCabinetInChain, NewRatePreparesTheResponseAgain) {
    const std::string path = writeRoomyResponse(44100);
    AmpHarness moved(44100), direct(96000);
    std::string error;
    ASSERT_TRUE(moved.fx->loadCabinetResponse(path, error)) << error;
    moved.fx->sampleRate = 96000;
    moved.fx->prepareStream();
    ASSERT_TRUE(direct.fx->loadCabinetResponse(path, error)) << error;
    direct.fx->prepareStream();
    for (AmpHarness* amp : {&moved, &direct})
        amp->fx->setCabinetSource(CMultiTubeFilCode::kSourceUser);
    EXPECT_EQ(moved.fx->cabinetResponse()->sampleRate, 44100); // kept as loaded
    const std::vector<float> x = guitar(48000, 96000);
    const auto a = moved.run(x, x), b = direct.run(x, x);
    double peak = 0.0, worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        peak = std::max(peak, double(std::fabs(b[i])));
        worst = std::max(worst, double(std::fabs(a[i] - b[i])));
    }
    EXPECT_GT(peak, 1e-3);
    EXPECT_LT(worst, 1e-4 * peak);
}
