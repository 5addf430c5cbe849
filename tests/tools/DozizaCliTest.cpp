/*
 * Runs the built doziza command-line program as a child process and checks its exit status, its
 * combined output text and the audio or image files it writes. Small helpers write and read WAV
 * files through libsndfile. The fixture gives each test its own temporary folder, holding a 16-bit
 * stereo input written in SetUp and deleted in TearDown. Rendered audio is compared with an
 * in-process CMultiTubeFilCode set up the same way, with the chain's reported delay trimmed from
 * the start. The program's output must match that reference within one 16-bit step.
 */
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "amp/MultiTubeFilCode.h"
#include "common/AmpDelay.h"

using namespace doziza_amp;

namespace {

// Outcome of one program run, filled by runDoziza.
struct Result {
    // The child's exit code, or -1 when popen failed or the child did not exit normally, for
    // example when a signal ended it.
    int status;
    std::string output; // stdout and stderr together
};

// Builds a shell command from DOZIZA_BINARY and the raw argument string, so arguments with spaces
// must carry their own quotes, as the --set and --preset calls do. The appended 2>&1 sends stderr
// into the same pipe, so tests can search error messages in output.
Result runDoziza(const std::string& arguments) {
    const std::string command = std::string(DOZIZA_BINARY) + " " + arguments + " 2>&1";
    Result r{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return r;
    char buffer[4096];
    size_t n;
    // Reads until end of file in 4096-byte chunks; only after that does pclose wait for the child
    // to finish.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        r.output.append(buffer, n);
    const int status = pclose(pipe);
    // WIFEXITED separates a normal exit from death by a signal; only then does WEXITSTATUS give
    // the program's own code, such as 0, 1 or 2.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Samples are interleaved frames, so samples.size() is frames times channels; format holds
// libsndfile's combined container and encoding bits.
struct Wave {
    int rate = 0, channels = 0, format = 0;
    std::vector<float> samples;
};

// A failing ASSERT_NE here returns only from this helper: gtest records the failure, and the
// calling test carries on. The frame count is the sample count divided by channels, so channels
// must not be zero.
void writeWave(const std::string& path, const Wave& w) {
    SF_INFO info{};
    info.samplerate = w.rate;
    info.channels = w.channels;
    info.format = w.format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_writef_float(f, w.samples.data(), static_cast<sf_count_t>(w.samples.size() / w.channels));
    sf_close(f);
}

// If the file cannot be opened, returns an empty Wave with rate 0 and no samples, so the later
// checks on rate or size fail instead of reading garbage. Otherwise sizes the buffer to frames
// times channels and reads every frame as float, which libsndfile scales from PCM.
Wave readWave(const std::string& path) {
    Wave w;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr)
        return w;
    w.rate = info.samplerate;
    w.channels = info.channels;
    w.format = info.format;
    w.samples.resize(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(f, w.samples.data(), info.frames);
    sf_close(f);
    return w;
}

// Each test gets a fresh folder from mkdtemp, which rewrites the XXXXXX in place and so needs a
// writable array, and an input file in.wav inside it.
class DozizaCli : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/doziza-cli-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // A short stereo 16-bit test file: two tones, different per side.
        input.rate = 44100;
        input.channels = 2;
        input.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        // 6000 frames at 44100 Hz is about 0.136 s. Each frame pushes left first, then right,
        // which is the interleaved order libsndfile expects.
        for (int n = 0; n < 6000; ++n) {
            input.samples.push_back(static_cast<float>(0.4 * std::sin(2 * M_PI * 196 * n / 44100.0)));
            input.samples.push_back(static_cast<float>(0.3 * std::sin(2 * M_PI * 330 * n / 44100.0)));
        }
        writeWave(path("in.wav"), input);
        // The values read back are the 16-bit values the program itself will read from in.wav.
        // References computed from input therefore start from the same numbers as the program's
        // own render.
        input = readWave(path("in.wav")); // as quantised on disk
    }
    // Deletes the whole temporary folder through the shell; the single quotes keep the path as one
    // argument.
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    std::string dir;
    Wave input;
};

// The delay the chain reports with `control` at `value`, at the quality and latency mode given.
int chainDelay(const char* control, float value, uint32_t quality, uint32_t latency) {
    // Sets only a control whose name matches exactly; a name that matches none leaves every
    // control at its default.
    CMultiTubeFilCode amp;
    amp.afterCreate();
    for (uint32_t i = 0; i < amp.controlCount; ++i)
        if (std::string(amp.controlPointers[i]->name) == control)
            amp.setFromPlain(i, value);
    amp.setQuality(quality);
    amp.setLatencyMode(latency);
    return amp.chainLatency();
}

// The same render done in process: settings, preparation, then the delay the chain reports
// dropped.
std::vector<float> reference(const Wave& in, const char* control, float value,
                             uint32_t quality = CMultiTubeFilCode::kStandard,
                             uint32_t latency = CMultiTubeFilCode::kZeroLatency) {
    // Feeds frames + delay frames, padding with silence after the input ends, and drops the first
    // delay outputs. The result therefore has as many samples as the input, and output sample i
    // lines up with input sample i. For example, 6000 frames with a delay of 64 process 6064
    // frames and keep frames 64 to 6063. The input is read as two interleaved channels, so it must
    // be stereo.
    CMultiTubeFilCode amp;
    amp.afterCreate();
    for (uint32_t i = 0; i < amp.controlCount; ++i)
        if (std::string(amp.controlPointers[i]->name) == control)
            amp.setFromPlain(i, value);
    amp.setQuality(quality);
    amp.setLatencyMode(latency);
    amp.sampleRate = in.rate;
    amp.prepareStream();
    // The delay is read after prepareStream, the same order in which the test file below reads it
    // after its own prepareStream call.
    const int delay = amp.chainLatency();
    const size_t frames = in.samples.size() / 2;
    std::vector<float> out;
    for (size_t n = 0; n < frames + static_cast<size_t>(delay); ++n) {
        const float x[2] = {n < frames ? in.samples[2 * n] : 0.0f, n < frames ? in.samples[2 * n + 1] : 0.0f};
        float y[2];
        amp.processFrame(x, y, 2, 2);
        if (n >= static_cast<size_t>(delay)) {
            out.push_back(y[0]);
            out.push_back(y[1]);
        }
    }
    return out;
}

TEST_F(DozizaCli, RenderRoundTripAlignsOutputWithInput) {
    // The Name=value pair is quoted because the whole command line passes through the shell.
    const Result r = runDoziza("render " + path("in.wav") + " " + path("out.wav") + " --set \"Volume=0.5\"");
    ASSERT_EQ(r.status, 0) << r.output;
    const Wave out = readWave(path("out.wav"));
    EXPECT_EQ(out.rate, 44100);
    EXPECT_EQ(out.channels, 2);
    EXPECT_EQ(out.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16); // the input's format
    ASSERT_EQ(out.samples.size(), input.samples.size());
    const auto expected = reference(input, "Volume", 0.5f); // "Zero" by default
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR(out.samples[i], expected[i], 1.0 / 32768 + 1e-6) << i;

    // "Block": the same sound once its delay is dropped, within a step of the 16-bit format.
    const Result block = runDoziza("render " + path("in.wav") + " " + path("block.wav") +
                                   " --latency block --set \"Volume=0.5\"");
    ASSERT_EQ(block.status, 0) << block.output;
    const Wave b = readWave(path("block.wav"));
    ASSERT_EQ(b.samples.size(), input.samples.size());
    const auto expectedBlock =
        reference(input, "Volume", 0.5f, CMultiTubeFilCode::kStandard, CMultiTubeFilCode::kBlockLatency);
    for (size_t i = 0; i < expectedBlock.size(); ++i) {
        ASSERT_NEAR(b.samples[i], expectedBlock[i], 1.0 / 32768 + 1e-6) << i;
        ASSERT_NEAR(b.samples[i], out.samples[i], 1.0 / 32768 + 1e-6) << i;
    }

    // Kept latency: the same samples, the block delay later, and nothing cut off.
    const size_t delay = static_cast<size_t>(
        chainDelay("Volume", 0.5f, CMultiTubeFilCode::kStandard, CMultiTubeFilCode::kBlockLatency));
    // A delay of zero would make the kept-latency file identical to the trimmed one, and this part
    // would prove nothing.
    ASSERT_GT(delay, 0u);
    // The lower-case volume and the capitalised Block, against Volume and block above, show that
    // control names and option values are accepted in either case: the samples below must match
    // the Volume=0.5 block render.
    const Result kept = runDoziza("render " + path("in.wav") + " " + path("late.wav") +
                                  " --keep-latency --latency Block --set \"volume=0.5\"");
    ASSERT_EQ(kept.status, 0) << kept.output;
    const Wave late = readWave(path("late.wav"));
    // Keeping the latency appends the delay rather than cutting it, so stereo files grow by 2 *
    // delay samples; with 6000 frames and a delay of 64 that is 12000 + 128.
    ASSERT_EQ(late.samples.size(), input.samples.size() + 2 * delay);
    for (size_t i = 0; i < b.samples.size(); ++i)
        ASSERT_EQ(late.samples[i + 2 * delay], b.samples[i]) << i;

    // "High": in "Zero", the default, its oversamplers add no delay to drop.
    const Result high = runDoziza("render " + path("in.wav") + " " + path("high.wav") +
                                  " --quality high --set \"Volume=0.5\"");
    ASSERT_EQ(high.status, 0) << high.output;
    const Wave h = readWave(path("high.wav"));
    ASSERT_EQ(h.samples.size(), input.samples.size());
    const auto expectedHigh = reference(input, "Volume", 0.5f, CMultiTubeFilCode::kHigh);
    for (size_t i = 0; i < expectedHigh.size(); ++i)
        ASSERT_NEAR(h.samples[i], expectedHigh[i], 1.0 / 32768 + 1e-6) << i;
    // An unknown quality name is a usage error with status 2, the code the error table below uses
    // for bad options.
    EXPECT_EQ(runDoziza("render " + path("in.wav") + " " + path("bad.wav") + " --quality best").status, 2);
}

TEST_F(DozizaCli, MonoFilesStayMonoAndPresetsApply) {
    Wave mono;
    mono.rate = 48000;
    mono.channels = 1;
    mono.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    for (int n = 0; n < 4000; ++n)
        mono.samples.push_back(static_cast<float>(0.5 * std::sin(2 * M_PI * 110 * n / 48000.0)));
    writeWave(path("mono.wav"), mono);
    // Preset 1 by index and Drums by name must render the same samples, checked at the end; c,
    // with no preset, is the baseline that must differ.
    const Result a = runDoziza("render " + path("mono.wav") + " " + path("a.wav") + " --preset 1");
    const Result b = runDoziza("render " + path("mono.wav") + " " + path("b.wav") + " --preset Drums");
    const Result c = runDoziza("render " + path("mono.wav") + " " + path("c.wav"));
    ASSERT_EQ(a.status, 0) << a.output;
    ASSERT_EQ(b.status, 0) << b.output;
    ASSERT_EQ(c.status, 0) << c.output;
    // The program prints the delay as "delay N "; the trailing space stops, say, delay 1 from also
    // matching delay 12.
    EXPECT_NE(a.output.find("delay 0 "), std::string::npos) << a.output; // "Zero" by default
    // "Drums" skips the cabinet, whose block delay then does not count.
    const Result d = runDoziza("render " + path("mono.wav") + " " + path("d.wav") + " --preset 1 --latency block");
    ASSERT_EQ(d.status, 0) << d.output;
    // The block delay is computed with Cab Sw at 1 and at 0. The program's reported delay for
    // preset 1 with block latency must equal the value at 1.
    const int drums = chainDelay("Cab Sw", 1, CMultiTubeFilCode::kStandard, CMultiTubeFilCode::kBlockLatency);
    EXPECT_LT(drums, chainDelay("Cab Sw", 0, CMultiTubeFilCode::kStandard, CMultiTubeFilCode::kBlockLatency));
    EXPECT_NE(d.output.find("delay " + std::to_string(drums) + " "), std::string::npos) << d.output;
    const Wave wa = readWave(path("a.wav")), wb = readWave(path("b.wav")), wc = readWave(path("c.wav"));
    EXPECT_EQ(wa.channels, 1);
    // The mono float input stays mono float: the render keeps the input's channel count and
    // encoding.
    EXPECT_EQ(wa.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(wa.samples.size(), mono.samples.size());
    EXPECT_EQ(wa.samples, wb.samples); // by index and by name
    EXPECT_NE(wa.samples, wc.samples);
}

TEST_F(DozizaCli, ErrorsExplainThemselvesAndFail) {
    // A file with a .wav name but text inside, so reading fails on decoding rather than on a
    // missing file.
    std::ofstream(path("text.wav")) << "not audio at all";
    // The same samples relabelled at 22050 Hz, a rate the table below expects the program to
    // refuse.
    Wave slow = input;
    slow.rate = 22050;
    writeWave(path("slow.wav"), slow);
    Wave quad;
    quad.rate = 44100;
    quad.channels = 4;
    quad.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // 400 samples over 4 channels make 100 frames.
    quad.samples.assign(400, 0.1f);
    writeWave(path("quad.wav"), quad);
    const std::string in = path("in.wav"), out = path("x.wav");
    // Each case holds the arguments, the expected exit status and a fragment that must appear in
    // the output. In the table, status 1 goes with files that cannot be read or written, and
    // status 2 with bad commands, options or values.
    struct Case {
        std::string arguments;
        int status;
        const char* message;
    } cases[] = {
        {"render " + path("missing.wav") + " " + out, 1, "cannot read"},
        {"render " + path("text.wav") + " " + out, 1, "cannot read"},
        {"render " + in + " " + path("nowhere/x.wav"), 1, "cannot write"},
        {"render " + in + " " + path("x.xyz"), 1, "use a .wav"},
        {"render " + in + " " + out + " --preset Nope", 2, "unknown preset \"Nope\""},
        {"render " + in + " " + out + " --latency low", 2, "--latency needs \"zero\" or \"block\", got \"low\""},
        {"render " + in + " " + out + " --latency", 2, "--latency needs a value"},
        {"render " + in + " " + out + " --preset 12", 2, "unknown preset"},
        {"render " + in + " " + out + " --set \"Push 9=1\"", 2, "unknown control \"Push 9\""},
        {"render " + in + " " + out + " --set \"Push 1=7\"", 2, "out of range 0 to 1"},
        {"render " + in + " " + out + " --set \"Trim=0.1\"", 2, "out of range 0.25 to 4"},
        {"render " + in + " " + out + " --set \"Cab=Cab99\"", 2, "is not a value for \"Cab\""},
        {"render " + in + " " + out + " --set \"Tubes=2.5\"", 2, "whole numbers"},
        {"render " + in + " " + out + " --set \"Push 1\"", 2, "--set needs"},
        {"render " + in + " " + out + " --set", 2, "--set needs a value"},
        {"render " + in + " " + out + " --bogus", 2, "unknown option"},
        {"render " + in + " " + out + " --rate 48000", 2, "resampling"},
        {"render " + path("slow.wav") + " " + out, 2, "unsupported sample rate 22050"},
        {"render " + path("quad.wav") + " " + out, 2, "only mono and stereo"},
        {"render " + out + " --rate 32000", 2, "unsupported sample rate 32000"},
        {"render " + out + " --rate fast", 2, "--rate needs"},
        {"render a.wav b.wav c.wav", 2, "too many"},
        {"demo", 2, "missing the output folder"},
        {"plot", 2, "missing the output file"},
        {"plot " + path("p.gif"), 1, "use a .png or .svg"},
        {"frobnicate", 2, "unknown command"},
        {"controls extra", 2, "unexpected argument"},
    };
    for (const Case& c : cases) {
        // Every iteration runs the same assertions, so SCOPED_TRACE labels any failure with the
        // arguments of its case.
        SCOPED_TRACE(c.arguments);
        const Result r = runDoziza(c.arguments);
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
    // Most cases name x.wav as their output; since every one of them fails, none may have created
    // it.
    EXPECT_FALSE(std::ifstream(out).good()); // no failed run left a file behind
}

TEST_F(DozizaCli, BuiltInPhraseAndPlots) {
    // Given one path and --rate, render writes the program's built-in phrase at that rate instead
    // of processing an input file.
    const Result r =
        runDoziza("render " + path("phrase.wav") + " --rate 44100 --preset \"Ju Electric Guitar\"");
    ASSERT_EQ(r.status, 0) << r.output;
    const Wave phrase = readWave(path("phrase.wav"));
    EXPECT_EQ(phrase.rate, 44100);
    EXPECT_EQ(phrase.channels, 2);
    EXPECT_EQ(phrase.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // 2 channels times 12 s times 44100 Hz gives 1058400 samples.
    EXPECT_EQ(phrase.samples.size(), 2u * 12 * 44100);
    double energy = 0;
    for (float v : phrase.samples) {
        ASSERT_TRUE(std::isfinite(v));
        energy += static_cast<double>(v) * v;
    }
    // The bound is on the mean square: sqrt(1e-4) = 0.01, and 20 * log10(0.01) = -40.
    EXPECT_GT(energy / static_cast<double>(phrase.samples.size()), 1e-4); // louder than -40 dBFS RMS

    const Result svg = runDoziza("plot " + path("r.svg") + " --set \"TSModel=HiFi_Scoop\"");
    ASSERT_EQ(svg.status, 0) << svg.output;
    std::ifstream svgFile(path("r.svg"));
    const std::string text((std::istreambuf_iterator<char>(svgFile)), std::istreambuf_iterator<char>());
    size_t curves = 0;
    // Searching again from at + 1 moves past each match, so every occurrence is counted once.
    for (size_t at = text.find("<polyline"); at != std::string::npos; at = text.find("<polyline", at + 1))
        ++curves;
    EXPECT_EQ(curves, 5u);
    // A NaN coordinate printed into the SVG would appear as the text nan.
    EXPECT_EQ(text.find("nan"), std::string::npos);

    const Result png = runDoziza("plot " + path("r.png"));
    ASSERT_EQ(png.status, 0) << png.output;
    std::ifstream pngFile(path("r.png"), std::ios::binary);
    char magic[8] = {};
    pngFile.read(magic, 8);
    // Bytes 1 to 3 of the PNG signature are the letters PNG; byte 0 is not ASCII and is skipped.
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

} // namespace

// --ir plays a cabinet response file as the amp does after loading it (here a stereo file at
// another rate), --gate sets the noise gate; a response file that is refused fails the render
// with its reason and status 1.
TEST_F(DozizaCli, RenderWithCabinetResponseAndGate) {
    // A 96 kHz stereo response of 9600 frames, 0.1 s, at a different rate and channel layout from
    // the 44.1 kHz input.
    Wave ir;
    ir.rate = 96000;
    ir.channels = 2;
    ir.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    for (int n = 0; n < 9600; ++n) {
        // exp(-40 n / 96000) falls to about exp(-4), roughly 1.8 % of its start, by the last
        // frame.
        const double decay = std::exp(-40.0 * n / 96000.0);
        ir.samples.push_back(static_cast<float>(0.3 * decay * std::sin(0.7 * n + (n * n % 7))));
        ir.samples.push_back(static_cast<float>(0.2 * decay * std::cos(0.9 * n)));
    }
    writeWave(path("cab.wav"), ir);
    const Result r = runDoziza("render " + path("in.wav") + " " + path("ir.wav") + " --ir " + path("cab.wav") +
                               " --gate -40 --gate-release 50 --latency block");
    ASSERT_EQ(r.status, 0) << r.output;
    const Wave out = readWave(path("ir.wav"));
    ASSERT_EQ(out.samples.size(), input.samples.size());

    // Builds the expected output by hand, as reference() does, but with the gate and response
    // settings that reference() cannot take.
    CMultiTubeFilCode amp;
    amp.afterCreate();
    amp.setGateThreshold(-40.0f);
    amp.setGateRelease(50.0f);
    amp.setLatencyMode(CMultiTubeFilCode::kBlockLatency);
    amp.sampleRate = input.rate;
    amp.prepareStream();
    std::string error;
    // The response is loaded after a first prepareStream. prepareStream runs again after the user
    // source is chosen, and chainLatency is read only after that second call.
    ASSERT_TRUE(amp.loadCabinetResponse(path("cab.wav"), error)) << error;
    amp.setCabinetSource(CMultiTubeFilCode::kSourceUser);
    amp.prepareStream();
    const size_t frames = input.samples.size() / 2, delay = static_cast<size_t>(amp.chainLatency());
    double differs = 0.0;
    // A render without gate or response, used only to measure how far the response output moves
    // away from it.
    const auto plain =
        reference(input, "Volume", 0.2f, CMultiTubeFilCode::kStandard, CMultiTubeFilCode::kBlockLatency);
    for (size_t n = 0; n < frames + delay; ++n) {
        const float x[2] = {n < frames ? input.samples[2 * n] : 0.0f, n < frames ? input.samples[2 * n + 1] : 0.0f};
        float y[2];
        amp.processFrame(x, y, 2, 2);
        if (n < delay)
            continue;
        for (int ch = 0; ch < 2; ++ch) {
            // Index into the interleaved output: frame n - delay, channel ch.
            const size_t i = 2 * (n - delay) + static_cast<size_t>(ch);
            ASSERT_NEAR(out.samples[i], y[ch], 1.0 / 32768 + 1e-6) << i;
            differs = std::max(differs, double(std::fabs(y[ch] - plain[i])));
        }
    }
    EXPECT_GT(differs, 0.01); // the response, not the bank, was heard

    std::ofstream(path("notes.wav")) << "not audio";
    // A text file given as the response fails the whole render with status 1, the same code as
    // other unreadable files.
    const Result bad = runDoziza("render " + path("in.wav") + " " + path("bad.wav") + " --ir " + path("notes.wav"));
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find("not an audio file"), std::string::npos) << bad.output;
    // This gate value is refused as a usage error with status 2, and the message names the option.
    const Result gate = runDoziza("render " + path("in.wav") + " " + path("bad.wav") + " --gate 6");
    EXPECT_EQ(gate.status, 2);
    EXPECT_NE(gate.output.find("--gate"), std::string::npos) << gate.output;
}
