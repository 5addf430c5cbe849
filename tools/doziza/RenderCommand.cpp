// `doziza render` (a file or the built-in phrase through the amp) and `doziza demo` (the phrase
// through every factory preset).
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <sndfile.h>

#include "doziza/AmpSetup.h"
#include "doziza/AudioFile.h"
#include "doziza/Commands.h"
#include "doziza/GuitarPhrase.h"
#include "doziza/Progress.h"

using namespace doziza_amp;

namespace {

// Rate of the built-in phrase when --rate is not given.
constexpr int kDefaultRate = 48000;
// Rendered phrases are written as 32-bit float WAV so that presets louder than full scale
// keep their peaks.
constexpr int kFloatWav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

// Prefixes the message with "doziza" and the command name on standard error and returns the status
// for the caller to return.
int fail(const char* command, const std::string& message, int status) {
    std::fprintf(stderr, "doziza %s: %s\n", command, message.c_str());
    return status;
}

// The phrase as a stereo DI: the same signal on both inputs, so each cabinet gets its side.
Audio phraseAudio(int rate) {
    // Interleaved stereo: frame n occupies samples 2n (left) and 2n + 1 (right), so the buffer is
    // twice the mono length.
    Audio audio;
    audio.rate = rate;
    audio.channels = 2;
    const std::vector<float> mono = synthesizeGuitarPhrase(rate);
    audio.samples.resize(mono.size() * 2);
    for (size_t n = 0; n < mono.size(); ++n)
        audio.samples[2 * n] = audio.samples[2 * n + 1] = mono[n];
    return audio;
}

// Creates every prefix that ends before a '/' and then the whole path, ignoring EEXIST; e.g.
// "out/demo" tries "out" and then "out/demo". A leading '/' yields an empty prefix, which is
// skipped.
bool makeDirectory(const std::string& path, std::string& error) {
    std::string partial;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (!partial.empty() && mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) {
                error = "cannot create folder '" + partial + "': " + std::strerror(errno);
                return false;
            }
        }
        if (i < path.size())
            partial += path[i];
    }
    // EEXIST is also returned when a plain file holds the name, so the final stat confirms that
    // the path really is a folder.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "'" + path + "' is not a folder";
        return false;
    }
    return true;
}

// Two-digit slot, a dash, then the name lowercased with every non-alphanumeric byte replaced by
// '-'; e.g. slot 3 and "Clean Twin" give "03-clean-twin.wav".
std::string fileNameFor(int slot, const std::string& preset) {
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%02d-", slot);
    std::string name = prefix;
    for (char c : preset)
        name += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '-';
    return name + ".wav";
}

// A non-finite level prints as "-inf"; anything else gets one decimal.
std::string dbText(double db) {
    if (!std::isfinite(db))
        return "-inf";
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", db);
    return text;
}

} // namespace

int runRender(const Args& args) {
    AmpSettings settings;
    bool keepLatency = false;
    std::vector<std::string> files;
    // Amp options come first; --keep-latency is this command's own flag, other dash arguments are
    // unknown, and the rest are file names in order.
    for (size_t i = 0; i < args.size(); ++i) {
        std::string error;
        const int parsed = parseAmpOption(args, i, settings, error);
        if (parsed < 0)
            return fail("render", error, 2);
        if (parsed > 0)
            continue;
        if (args[i] == "--keep-latency")
            keepLatency = true;
        else if (args[i].size() > 1 && args[i][0] == '-')
            return fail("render", "unknown option '" + args[i] + "'", 2);
        else
            files.push_back(args[i]);
    }
    if (files.size() > 2)
        return fail("render", "too many file names (expected [IN] [OUT])", 2);

    Audio input;
    std::string error;
    std::string outPath = "doziza-render.wav";
    // With two names the file's own rate governs and --rate may only repeat it; with fewer, the
    // built-in phrase is rendered and a single name is the output.
    if (files.size() == 2) {
        if (!readAudio(files[0], input, error))
            return fail("render", error, 1);
        // Files with zero or more than two channels are refused with status 2.
        if (input.channels < 1 || input.channels > 2)
            return fail("render",
                        "'" + files[0] + "' has " + std::to_string(input.channels) +
                            " channels; only mono and stereo are supported",
                        2);
        if (settings.rate != 0 && settings.rate != input.rate)
            return fail("render",
                        "'" + files[0] + "' is at " + std::to_string(input.rate) + " Hz; --rate " +
                            std::to_string(settings.rate) +
                            " would need resampling, which doziza does not do",
                        2);
        outPath = files[1];
    } else {
        const int rate = settings.rate ? settings.rate : kDefaultRate;
        // The rate is checked here only for the phrase; a file's rate is left to setUpAmp.
        if (!supportedRate(rate))
            return fail("render",
                        "unsupported sample rate " + std::to_string(rate) +
                            " Hz (supported: " + supportedRatesText() + ")",
                        2);
        input = phraseAudio(rate);
        // The phrase is written as float WAV; for a file input, the format readAudio stored in
        // input.format is reused for the output.
        input.format = kFloatWav;
        if (files.size() == 1)
            outPath = files[0];
    }

    auto amp = std::make_unique<CMultiTubeFilCode>();
    // A failed setup is a usage or setting error (2); a failed loadAmpResponse is treated as a
    // file error (1).
    if (!setUpAmp(*amp, settings, input.rate, error))
        return fail("render", error, 2);
    if (!loadAmpResponse(*amp, settings, error))
        return fail("render", error, 1);
    // The bar is wanted only for more than five seconds of audio; at 48000 Hz that is more than
    // 240000 frames.
    ProgressBar bar(input.frames() > static_cast<size_t>(input.rate) * 5);
    const Audio output = renderThroughAmp(*amp, input, keepLatency, [&](double f) { bar.update(f); });
    int written = 0;
    // written receives the format actually written, which decides below whether samples above full
    // scale survived.
    if (!writeAudio(outPath, output, input.format, error, &written))
        return fail("render", error, 1);
    // Only float and double subtypes keep values beyond 1.0, so a positive peak with any other
    // subtype triggers the clipping warning.
    const int subtype = written & SF_FORMAT_SUBMASK;
    if (peakDb(output.samples) > 0 && subtype != SF_FORMAT_FLOAT && subtype != SF_FORMAT_DOUBLE)
        std::fprintf(stderr, "doziza render: warning: the output peaks above full scale and was clipped; "
                             "lower \"Volume\" or write a float WAV\n");
    // The delay printed is the chain's delay in samples, marked kept or compensated according to
    // --keep-latency.
    std::printf("%s: %zu frames, %d Hz, %d channel%s, peak %s dBFS, delay %d samples %s\n", outPath.c_str(),
                output.frames(), output.rate, output.channels, output.channels == 1 ? "" : "s",
                dbText(peakDb(output.samples)).c_str(), chainDelay(*amp),
                keepLatency ? "kept" : "compensated");
    return 0;
}

int runDemo(const Args& args) {
    AmpSettings settings;
    std::string folder;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string error;
        const int parsed = parseAmpOption(args, i, settings, error);
        if (parsed < 0)
            return fail("demo", error, 2);
        // A consumed amp option is accepted only when the argument before i is --rate; any other
        // amp option makes the demo fail with status 2.
        if (parsed > 0) {
            if (args[i - 1] != "--rate")
                return fail("demo", "only --rate applies to the demo", 2);
            continue;
        }
        if (!folder.empty() || (args[i].size() > 1 && args[i][0] == '-'))
            return fail("demo",
                        "unexpected argument '" + args[i] + "' (usage: doziza demo OUTDIR [--rate HZ])", 2);
        folder = args[i];
    }
    if (folder.empty())
        return fail("demo", "missing the output folder (usage: doziza demo OUTDIR [--rate HZ])", 2);
    // The rate is validated before the folder or any file is created.
    const int rate = settings.rate ? settings.rate : kDefaultRate;
    if (!supportedRate(rate))
        return fail("demo",
                    "unsupported sample rate " + std::to_string(rate) +
                        " Hz (supported: " + supportedRatesText() + ")",
                    2);
    std::string error;
    if (!makeDirectory(folder, error))
        return fail("demo", error, 1);

    // The dry phrase is written first and listed as its own row with zero delay in both columns.
    const Audio input = phraseAudio(rate);
    if (!writeAudio(folder + "/di-phrase.wav", input, kFloatWav, error))
        return fail("demo", error, 1);
    std::printf("%-3s %-26s %-34s %9s %9s %8s %8s\n", "#", "preset", "file", "peak dBFS", "RMS dBFS", "Zero",
                "Block");
    std::printf("%-3s %-26s %-34s %9s %9s %8s %8s\n", "-", "(dry DI phrase)", "di-phrase.wav",
                dbText(peakDb(input.samples)).c_str(), dbText(rmsDb(input.samples)).c_str(), "0", "0");
    // Each factory slot gets a new amp selected by its index as text, so no state carries over
    // from the previous preset.
    for (int slot = 0; slot < CMultiTubeFilCode::kFactoryPresetCount; ++slot) {
        auto amp = std::make_unique<CMultiTubeFilCode>();
        AmpSettings preset;
        preset.preset = std::to_string(slot);
        if (!setUpAmp(*amp, preset, rate, error))
            return fail("demo", error, 2);
        const std::string name = amp->presetNames[static_cast<size_t>(slot)];
        const std::string file = fileNameFor(slot, name);
        // The delay "Block" would have, asked for and withdrawn before any frame runs.
        const uint32_t mode = amp->latencyMode();
        amp->setLatencyMode(CMultiTubeFilCode::kBlockLatency);
        const int blockDelay = chainDelay(*amp);
        amp->setLatencyMode(mode);
        // Rendered with keepLatency false, so each file is aligned with the dry phrase; the render
        // and the Zero column both use the restored latency mode.
        const Audio output = renderThroughAmp(*amp, input, false);
        if (!writeAudio(folder + "/" + file, output, kFloatWav, error))
            return fail("demo", error, 1);
        std::printf("%-3d %-26s %-34s %9s %9s %8d %8d\n", slot, name.c_str(), file.c_str(),
                    dbText(peakDb(output.samples)).c_str(), dbText(rmsDb(output.samples)).c_str(),
                    chainDelay(*amp), blockDelay);
    }
    // The footer explains the two delay columns printed in the table above it.
    std::printf("Zero, Block: the chain's delay in samples in each latency mode (the files are rendered in \"Zero\"; "
                "the plug-in reports the delay of its mode to its host)\n");
    return 0;
}
