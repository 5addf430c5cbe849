/*
 * Turns command-line options into an AmpSettings record, applies that record to a
 * CMultiTubeFilCode as a host would, and streams audio through the amp in fixed blocks.
 * parseAmpOption fills the settings one option at a time. setUpAmp then checks the rate, resets
 * the amp, applies a preset before any --set values and finishes with prepareStream.
 * loadAmpResponse may follow to make a user cabinet response the source. renderThroughAmp feeds
 * chainDelay extra zero frames and drops that many leading output frames unless latency is kept.
 * Names of presets, controls, enum items and option words are matched ignoring ASCII case.
 */
#include "doziza/AmpSetup.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

using namespace doziza_amp;
using namespace doziza_effect;

namespace {

// The only rates supportedRate accepts; supportedRatesText lists them in this order for error
// messages.
const int kSupportedRates[] = {44100, 48000, 88200, 96000};

// Lengths must match before bytes are compared after tolower; the unsigned char parameters keep
// bytes above 127 in tolower's valid range.
bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// Accepts only text that strtod consumes entirely into a finite value: "12" passes, "12dB" fails
// at *end, "inf" and "nan" fail isfinite, and an overflowing number sets errno. Empty text is
// refused first because strtod would consume nothing.
bool parseNumber(const std::string& text, double& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    // Cleared because strtod sets errno only on failure and never resets it.
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end != nullptr && *end == '\0' && std::isfinite(value);
}

std::string trim(const std::string& s) {
    // An all-blank string makes find_first_not_of return npos, so "" is returned instead of taking
    // a substring from npos.
    const size_t a = s.find_first_not_of(" \t");
    const size_t b = s.find_last_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// %g keeps limits short, e.g. 0.5 as "0.5" and 1000000 as "1e+06".
std::string formatLimit(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

// A control value as plain number: numbers, or item names for enumerations.
bool plainValue(const CControlDesc& d, const std::string& text, double& value, std::string& error) {
    // Item names are tried before numbers, so for an enumeration a matching name wins even if it
    // looks numeric. Checking the range before wholeness means "2.5" for a 0..1 control reports
    // the range.
    const std::string quoted = std::string("\"") + d.name + "\"";
    if (d.dataType == kDataEnum) {
        // enumItem is walked from index 0 until it returns an empty result; the matching item's
        // index becomes the plain value.
        for (int32_t k = 0;; ++k) {
            const auto item = enumItem(d.enumStrings, k);
            if (!item)
                break;
            if (sameText(item.get(), text)) {
                value = k;
                return true;
            }
        }
    }
    if (!parseNumber(text, value)) {
        error = "\"" + text + "\" is not a value for " + quoted;
        // Lists every item name so the user sees the words the control accepts.
        if (d.dataType == kDataEnum) {
            error += " (items:";
            for (int32_t k = 0;; ++k) {
                const auto item = enumItem(d.enumStrings, k);
                if (!item)
                    break;
                error += std::string(k ? ", " : " ") + item.get();
            }
            error += ")";
        }
        return false;
    }
    if (value < d.lowLimit || value > d.highLimit) {
        error = "value " + text + " for " + quoted + " is out of range " + formatLimit(d.lowLimit) + " to " +
                formatLimit(d.highLimit);
        return false;
    }
    // Enumeration and integer controls take only whole numbers, so "1.5" is refused even within
    // the limits.
    if ((d.dataType == kDataEnum || d.dataType == kDataInt) && value != std::floor(value)) {
        error = quoted + " takes whole numbers, not " + text;
        return false;
    }
    return true;
}

} // namespace

bool supportedRate(int rate) {
    return std::find(std::begin(kSupportedRates), std::end(kSupportedRates), rate) !=
           std::end(kSupportedRates);
}

std::string supportedRatesText() {
    std::string text;
    for (int r : kSupportedRates)
        text += (text.empty() ? "" : ", ") + std::to_string(r);
    return text;
}

// Any other argument returns 0 with i untouched, so the caller can try its own options on it.
int parseAmpOption(const std::vector<std::string>& args, size_t& i, AmpSettings& settings,
                   std::string& error) {
    const std::string& option = args[i];
    if (option != "--preset" && option != "--set" && option != "--rate" && option != "--quality" &&
        option != "--latency" && option != "--ir" && option != "--gate" && option != "--gate-release")
        return 0;
    // A trailing option has no value; i is left unchanged.
    if (i + 1 >= args.size()) {
        error = option + " needs a value";
        return -1;
    }
    // i moves onto the value here, before validation, so it has advanced even when -1 is returned
    // below.
    const std::string& value = args[++i];
    if (option == "--preset") {
        settings.preset = value;
    } else if (option == "--set") {
        // Splits at the first '=', so "Drive=a=b" gives the name "Drive" and the value "a=b". Only
        // an empty name is refused here; an empty value is left for plainValue to reject in
        // setUpAmp.
        const size_t eq = value.find('=');
        if (eq == std::string::npos || trim(value.substr(0, eq)).empty()) {
            error = "--set needs \"Control Name=value\", got \"" + value + "\"";
            return -1;
        }
        settings.sets.emplace_back(trim(value.substr(0, eq)), trim(value.substr(eq + 1)));
    } else if (option == "--ir") {
        settings.ir = value;
    } else if (option == "--gate" || option == "--gate-release") {
        const bool release = option == "--gate-release";
        double number = 0;
        // Threshold must lie in -96..0 dB and release in 10..1000 ms; the conditional assignment
        // below writes whichever field the option names.
        const double low = release ? 10.0 : -96.0, high = release ? 1000.0 : 0.0;
        if (!parseNumber(value, number) || number < low || number > high) {
            error = option + (release ? " needs a release time from 10 to 1000 ms" : " needs a threshold from -96 (off) to 0 dB") +
                    ", got \"" + value + "\"";
            return -1;
        }
        (release ? settings.gateRelease : settings.gateThreshold) = static_cast<float>(number);
    } else if (option == "--quality") {
        if (sameText(value, "standard")) {
            settings.quality = CMultiTubeFilCode::kStandard;
        } else if (sameText(value, "high")) {
            settings.quality = CMultiTubeFilCode::kHigh;
        } else {
            error = "--quality needs \"standard\" or \"high\", got \"" + value + "\"";
            return -1;
        }
    } else if (option == "--latency") {
        if (sameText(value, "zero")) {
            settings.latency = CMultiTubeFilCode::kZeroLatency;
        } else if (sameText(value, "block")) {
            settings.latency = CMultiTubeFilCode::kBlockLatency;
        } else {
            error = "--latency needs \"zero\" or \"block\", got \"" + value + "\"";
            return -1;
        }
    } else {
        // The final branch is --rate. A positive whole number up to 1e7 fits the int cast; whether
        // the amp supports the rate is checked later by setUpAmp.
        double rate = 0;
        if (!parseNumber(value, rate) || rate != std::floor(rate) || rate <= 0 || rate > 1e7) {
            error = "--rate needs a sample rate in Hz, got \"" + value + "\"";
            return -1;
        }
        settings.rate = static_cast<int>(rate);
    }
    return 1;
}

// Names are tried before numbers, so a preset named "3" is found by name before the text is read
// as index 3. An index must be whole and within 0..kFactoryPresetCount-1.
int findPreset(const CMultiTubeFilCode& amp, const std::string& name) {
    for (int slot = 0; slot < CMultiTubeFilCode::kFactoryPresetCount; ++slot)
        if (sameText(amp.presetNames[static_cast<size_t>(slot)], name))
            return slot;
    double index = 0;
    if (parseNumber(name, index) && index == std::floor(index) && index >= 0 &&
        index < CMultiTubeFilCode::kFactoryPresetCount)
        return static_cast<int>(index);
    return -1;
}

// The rate is checked before the amp is touched. afterCreate must come before the preset, and the
// preset before the --set values so they override it. prepareStream runs last, after sampleRate is
// stored, so it prepares for the final settings and rate.
bool setUpAmp(CMultiTubeFilCode& amp, const AmpSettings& settings, int rate, std::string& error) {
    if (!supportedRate(rate)) {
        error = "unsupported sample rate " + std::to_string(rate) +
                " Hz (supported: " + supportedRatesText() + ")";
        return false;
    }
    amp.afterCreate();
    if (!settings.preset.empty()) {
        const int slot = findPreset(amp, settings.preset);
        if (slot < 0) {
            error = "unknown preset \"" + settings.preset + "\" (see 'doziza presets')";
            return false;
        }
        amp.applyPreset(slot);
    }
    for (const auto& [name, text] : settings.sets) {
        CControlDesc* record = nullptr;
        uint32_t position = 0;
        // Meters are skipped because they cannot be set; the first matching control wins, and its
        // index in controlPointers is what setFromPlain takes.
        for (uint32_t i = 0; i < amp.controlCount && record == nullptr; ++i) {
            CControlDesc* d = amp.controlPointers[i];
            if (d->controlType != kControlMeter && sameText(d->name, name)) {
                record = d;
                position = i;
            }
        }
        if (record == nullptr) {
            error = "unknown control \"" + name + "\" (see 'doziza controls')";
            return false;
        }
        double value = 0;
        // plainValue has filled error; --set values applied earlier stay on the amp.
        if (!plainValue(*record, text, value, error))
            return false;
        amp.setFromPlain(position, static_cast<float>(value));
    }
    amp.setQuality(settings.quality);
    amp.setLatencyMode(settings.latency);
    amp.setGateThreshold(settings.gateThreshold);
    amp.setGateRelease(settings.gateRelease);
    amp.sampleRate = rate;
    amp.prepareStream();
    return true;
}

bool loadAmpResponse(CMultiTubeFilCode& amp, const AmpSettings& settings, std::string& error) {
    // No file given: the built-in bank stays the cabinet source.
    if (settings.ir.empty())
        return true;
    if (!amp.loadCabinetResponse(settings.ir, error))
        return false;
    amp.setCabinetSource(CMultiTubeFilCode::kSourceUser);
    // Nothing plays yet: the response is taken up at once rather than crossfaded in.
    amp.prepareStream();
    return true;
}

int chainDelay(const CMultiTubeFilCode& amp) {
    // In "Block" the three tone filters, the cabinet unless skipped; in both modes the
    // oversamplers of "High".
    return amp.chainLatency();
}

// Processes frames + delay frames, feeding zeros after the input so its delayed end still comes
// out. Example: 1000 input frames and a delay of 64 give 1064 processed frames; without
// keepLatency the first 64 are dropped, leaving 1000 aligned with the input.
Audio renderThroughAmp(CMultiTubeFilCode& amp, const Audio& input, bool keepLatency,
                       const std::function<void(double)>& progress) {
    const int delay = chainDelay(amp);
    // At most two channels are processed; reads still stride by input.channels, so any third and
    // later channels are skipped.
    const uint32_t channels = static_cast<uint32_t>(std::clamp(input.channels, 1, 2));
    const size_t frames = input.frames();
    const size_t total = frames + static_cast<size_t>(delay);
    Audio out;
    out.rate = input.rate;
    out.channels = static_cast<int>(channels);
    out.format = input.format;
    const size_t skip = keepLatency ? 0 : static_cast<size_t>(delay);
    out.samples.assign((total - skip) * channels, 0.0f);
    // Blocks of frames handed over as runs, as a host's processing call does.
    constexpr size_t kBlock = 256;
    // Two buffers always exist because processRun receives two pointers; for mono only the first
    // is filled and read.
    std::vector<float> in[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    std::vector<float> result[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    // One step is 1% of the processed frames, at least 1; each report gives the fraction at the
    // block's start.
    const size_t step = std::max<size_t>(total / 100, 1);
    size_t nextProgress = 0;
    for (size_t start = 0; start < total; start += kBlock) {
        const size_t count = std::min(kBlock, total - start);
        for (uint32_t c = 0; c < channels; ++c)
            for (size_t k = 0; k < count; ++k) {
                const size_t n = start + k;
                // Past the input's end the chain is flushed with silence.
                in[c][k] = n < frames ? input.samples[n * static_cast<size_t>(input.channels) + c] : 0.0f;
            }
        const float* inputs[2] = {in[0].data(), in[1].data()};
        float* outputs[2] = {result[0].data(), result[1].data()};
        amp.processRun(inputs, outputs, channels, static_cast<uint32_t>(count));
        for (size_t k = 0; k < count; ++k) {
            const size_t n = start + k;
            // Frames before skip are the latency lead-in and are discarded.
            if (n >= skip)
                for (uint32_t c = 0; c < channels; ++c)
                    out.samples[(n - skip) * channels + c] = result[c][k];
        }
        if (progress && start + count > nextProgress) {
            progress(static_cast<double>(start) / static_cast<double>(total));
            // Moves the next report to the step boundary after this block: with step 441 and a
            // block ending at 512, the next report comes once a block ends past 882.
            nextProgress = (start + count) / step * step + step;
        }
    }
    // Sent once more because the last report inside the loop gives a block's start fraction, below
    // 1.
    if (progress)
        progress(1.0);
    return out;
}
