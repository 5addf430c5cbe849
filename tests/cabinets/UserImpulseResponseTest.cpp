// The player's cabinet responses: files refused with a message and nothing changed, and what
// preparation makes of a good one (trim, cut, rate, level), and the state's bytes for it. The
// fixture files are written here, with libsndfile.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "cabinets/UserImpulseResponse.h"

using namespace doziza_cabinets;
namespace fs = std::filesystem;

namespace {

fs::path fixtureDir() {
    const fs::path dir = fs::path(testing::TempDir()) / "doziza-user-ir";
    fs::create_directories(dir);
    return dir;
}

// Writes interleaved frames as a file of the given format; returns its path.
std::string writeAudio(const std::string& name, int rate, int channels, const std::vector<float>& samples,
                       int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
    const std::string path = (fixtureDir() / name).string();
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if (file != nullptr) {
        sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / static_cast<size_t>(channels)));
        sf_close(file);
    }
    return path;
}

// A cabinet-like response: `silence` leading zeros, then decaying noise of `length` frames,
// different per channel, falling off above 1.5 kHz (a one-pole low-pass), so that a response
// taken at the wrong rate shows in its spectrum.
std::vector<float> decayingNoise(int channels, size_t silence, size_t length, int rate, double level = 0.3) {
    std::mt19937 random(9);
    std::normal_distribution<double> gauss;
    std::vector<float> x((silence + length) * static_cast<size_t>(channels), 0.0f);
    const double a = 1.0 - std::exp(-2 * M_PI * 1500.0 / rate);
    std::vector<double> y(static_cast<size_t>(channels), 0.0);
    for (size_t n = 0; n < length; ++n)
        for (int c = 0; c < channels; ++c) {
            y[size_t(c)] += a * (gauss(random) - y[size_t(c)]);
            x[(silence + n) * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                static_cast<float>(level * (n == 0 ? 1.0 : y[size_t(c)]) * std::exp(-5.0 * static_cast<double>(n) / rate));
        }
    return x;
}

double energy(const std::vector<double>& taps) {
    double e = 0.0;
    for (double v : taps)
        e += v * v;
    return e;
}

// The mean of |H|^2 of taps at `rate` over a band from f up by a fifth (a noise response's
// spectrum is too ragged to compare at single frequencies).
double bandPower(const std::vector<double>& taps, double f, double rate) {
    double power = 0.0;
    for (int k = 0; k < 24; ++k) {
        const double fk = f * (1.0 + k / 120.0);
        std::complex<double> sum;
        for (size_t n = 0; n < taps.size(); ++n)
            sum += taps[n] * std::polar(1.0, -2 * M_PI * fk * static_cast<double>(n) / rate);
        power += std::norm(sum);
    }
    return power / 24;
}

UserResponse sentinel() {
    UserResponse r;
    r.name = "previous";
    r.sampleRate = 44100;
    r.left = {0.5, 0.25};
    return r;
}

} // namespace

// Every kind of bad file is refused with a message naming the fault, and the response held
// before stays as it was.
TEST(UserImpulseResponse, BadFilesAreRefusedAndChangeNothing) {
    const fs::path dir = fixtureDir();
    std::vector<float> nanSamples = decayingNoise(1, 0, 4800, 48000);
    nanSamples[100] = std::nanf("");
    const std::string empty = (dir / "empty.wav").string();
    std::ofstream(empty).close();
    const std::string text = (dir / "notes.wav").string();
    std::ofstream(text) << "These are not samples, only words that happen to sit in a file called .wav\n";
    const std::string huge = (dir / "huge.wav").string();
    std::ofstream(huge).close();
    fs::resize_file(huge, kMaxFileBytes + 1); // sparse: costs no disk
    struct Case {
        std::string path, expected;
    };
    const Case cases[] = {
        {empty, "is empty"},
        {writeAudio("silent.wav", 48000, 1, std::vector<float>(4800, 0.0f)), "is silent"},
        {writeAudio("nan.wav", 48000, 1, nanSamples), "not numbers"},
        {writeAudio("three.wav", 48000, 3, decayingNoise(3, 0, 4800, 48000)), "3 channels"},
        {writeAudio("noframes.wav", 48000, 2, {}), "is empty"},
        {huge, "larger than 50 MB"},
        {text, "not an audio file"},
        {(dir / "missing.wav").string(), "not found"},
        {dir.string(), "not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        UserResponse r = sentinel();
        std::string error;
        EXPECT_FALSE(loadUserResponse(c.path, 48000, r, error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_EQ(r.name, "previous");
        EXPECT_EQ(r.left, sentinel().left);
    }
    // A rate of 0 Hz cannot be written to a file; decoded audio carrying one is refused too.
    DecodedAudio zeroRate;
    zeroRate.channels = 1;
    zeroRate.samples = decayingNoise(1, 0, 480, 48000);
    UserResponse r = sentinel();
    std::string error;
    EXPECT_FALSE(prepareUserResponse(zeroRate, "zero.wav", 48000, r, error));
    EXPECT_NE(error.find("0 Hz"), std::string::npos) << error;
    EXPECT_EQ(r.name, "previous");
}

// A good file in each format, mono and stereo, at another rate and at the host's: leading
// silence gone, the level set, the frequency response kept through the resampling, the cut at
// 2 s faded.
TEST(UserImpulseResponse, PreparationTrimsResamplesLevelsAndCuts) {
    struct Case {
        const char* name;
        int rate, channels, format;
        double seconds; // of response after the leading silence
    };
    const Case cases[] = {
        {"mono44.wav", 44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 0.3},
        {"stereo96.aiff", 96000, 2, SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 0.5},
        {"stereo48.flac", 48000, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0.2},
        {"long22.wav", 22050, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 3.0},
    };
    const int hostRate = 48000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t silence = static_cast<size_t>(c.rate / 20); // 50 ms
        const size_t length = static_cast<size_t>(c.seconds * c.rate);
        const std::vector<float> samples = decayingNoise(c.channels, silence, length, c.rate);
        const std::string path = writeAudio(c.name, c.rate, c.channels, samples, c.format);
        UserResponse r;
        std::string error;
        ASSERT_TRUE(loadUserResponse(path, hostRate, r, error)) << error;
        EXPECT_EQ(r.name, c.name);
        EXPECT_EQ(r.sampleRate, hostRate);
        EXPECT_EQ(r.stereo(), c.channels == 2);
        // Length: the response's own time at the host's rate, at most 2 s.
        const double expectedSeconds = std::min(c.seconds, kMaxSeconds);
        EXPECT_NEAR(static_cast<double>(r.length()) / hostRate, expectedSeconds, 0.001);
        // Trimmed: the response starts at once (the first taps carry its onset).
        double early = 0.0;
        for (size_t n = 0; n < 8; ++n)
            early = std::max(early, std::fabs(r.left[n]));
        EXPECT_GT(early, 0.1 * *std::max_element(r.left.begin(), r.left.end()));
        // Level: energy * rate is the reference's.
        const double e = c.channels == 2 ? 0.5 * (energy(r.left) + energy(r.right)) : energy(r.left);
        EXPECT_NEAR(e * hostRate / 44100.0, kReferenceEnergy, 1e-9);
        if (c.channels == 2) {
            EXPECT_NE(r.left[10], r.right[10]);
        }
        // The cut: the last 10 ms fade to nothing.
        if (c.seconds > kMaxSeconds) {
            EXPECT_LT(std::fabs(r.left.back()), 1e-4);
        }
        // The frequency response, relative to 1 kHz, is the file's (within the band both rates
        // carry), so the taps were resampled and not merely taken at another rate.
        if (c.rate != hostRate) {
            // The first 0.2 s of each (every case has at least that much).
            std::vector<double> original(static_cast<size_t>(0.2 * c.rate));
            for (size_t n = 0; n < original.size(); ++n)
                original[n] = samples[(silence + n) * static_cast<size_t>(c.channels)];
            const std::vector<double> prepared(r.left.begin(), r.left.begin() + hostRate / 5);
            for (double f : {200.0, 3000.0, 8000.0}) {
                const double want = bandPower(original, f, c.rate) / bandPower(original, 1000.0, c.rate);
                const double got = bandPower(prepared, f, hostRate) / bandPower(prepared, 1000.0, hostRate);
                EXPECT_NEAR(10 * std::log10(got / want), 0.0, 0.3) << f << " Hz";
            }
        }
    }
}

// The state's bytes: back at the same rate the taps are the same (to float precision); at
// another rate the response is prepared again for it; damaged bytes are refused and change
// nothing.
TEST(UserImpulseResponse, StateBytesRoundTripAndRefuseDamage) {
    DecodedAudio audio;
    audio.sampleRate = 44100;
    audio.channels = 2;
    audio.samples = decayingNoise(2, 0, 8820, 44100);
    UserResponse r;
    std::string error;
    ASSERT_TRUE(prepareUserResponse(audio, "cab \xc3\xa9.wav", 48000, r, error)) << error;
    const std::vector<uint8_t> bytes = encodeUserResponse(r);

    UserResponse same;
    ASSERT_TRUE(decodeUserResponse(bytes.data(), bytes.size(), 48000, same, error)) << error;
    EXPECT_EQ(same.name, r.name);
    ASSERT_EQ(same.length(), r.length());
    ASSERT_TRUE(same.stereo());
    for (size_t n = 0; n < r.length(); ++n) {
        ASSERT_EQ(same.left[n], static_cast<double>(static_cast<float>(r.left[n])));
        ASSERT_EQ(same.right[n], static_cast<double>(static_cast<float>(r.right[n])));
    }
    UserResponse other;
    ASSERT_TRUE(decodeUserResponse(bytes.data(), bytes.size(), 96000, other, error)) << error;
    EXPECT_EQ(other.sampleRate, 96000);
    EXPECT_NEAR(static_cast<double>(other.length()), 2.0 * static_cast<double>(r.length()), 2.0);
    EXPECT_NEAR(0.5 * (energy(other.left) + energy(other.right)) * 96000 / 44100.0, kReferenceEnergy, 1e-9);

    std::vector<uint8_t> nan = bytes;
    const float bad = std::nanf("");
    uint32_t badBits;
    std::memcpy(&badBits, &bad, sizeof badBits);
    for (size_t i = 0; i < 4; ++i) // the last tap, little-endian
        nan[bytes.size() - 4 + i] = static_cast<uint8_t>(badBits >> (8 * i));
    std::vector<uint8_t> wrongMagic = bytes;
    wrongMagic[0] = 'X';
    std::vector<uint8_t> hugeCount = bytes;
    hugeCount[19] = 0x7f;
    const std::vector<std::vector<uint8_t>> damaged = {
        {}, std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), nan, wrongMagic, hugeCount};
    for (const auto& d : damaged) {
        UserResponse kept = sentinel();
        EXPECT_FALSE(decodeUserResponse(d.data(), d.size(), 48000, kept, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(kept.name, "previous");
    }
}

// The WAV reader of builds without libsndfile gives the samples libsndfile gives, in every
// sample format, plain and extensible; other files are not WAV to it.
TEST(UserImpulseResponse, OwnWavReaderMatchesTheLibrary) {
    const std::vector<float> samples = decayingNoise(2, 3, 500, 48000, 0.9);
    const int formats[] = {SF_FORMAT_PCM_U8, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24,
                           SF_FORMAT_PCM_32, SF_FORMAT_FLOAT,  SF_FORMAT_DOUBLE};
    for (int container : {SF_FORMAT_WAV, SF_FORMAT_WAVEX})
        for (int sub : formats) {
            SCOPED_TRACE(testing::Message() << std::hex << (container | sub));
            const std::string path = writeAudio("reader.wav", 48000, 2, samples, container | sub);
            SF_INFO info{};
            SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
            ASSERT_NE(file, nullptr);
            std::vector<float> want(static_cast<size_t>(info.frames * 2));
            sf_readf_float(file, want.data(), info.frames);
            sf_close(file);
            std::ifstream in(path, std::ios::binary);
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            DecodedAudio got;
            ASSERT_TRUE(decodeWavBytes(bytes.data(), bytes.size(), got));
            EXPECT_EQ(got.sampleRate, 48000);
            EXPECT_EQ(got.channels, 2);
            ASSERT_EQ(got.samples.size(), want.size());
            for (size_t i = 0; i < want.size(); ++i)
                ASSERT_NEAR(got.samples[i], want[i], 1e-6) << i;
        }
    const std::string aiff = writeAudio("reader.aiff", 48000, 1, decayingNoise(1, 0, 100, 48000),
                                        SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
    std::ifstream in(aiff, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DecodedAudio got;
    EXPECT_FALSE(decodeWavBytes(bytes.data(), bytes.size(), got));
    EXPECT_FALSE(decodeWavBytes(bytes.data(), 0, got));
}
