#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "amp/MultiTubeFilCode.h"
#include "doziza/AudioFile.h"

// Settings shared by the commands that run the amp.
struct AmpSettings {
    std::string preset;                                          // name or index; empty = defaults
    std::vector<std::pair<std::string, std::string>> sets;       // "Control Name", "value"
    int rate = 0;                                                // 0 = from the input (or 48000)
    uint32_t quality = doziza_amp::CMultiTubeFilCode::kStandard; // "Standard" or "High"
    uint32_t latency = doziza_amp::CMultiTubeFilCode::kZeroLatency; // "Zero" or "Block"
    std::string ir;                                              // a cabinet response file; empty = the bank
    float gateThreshold = -96.0f;                                // dB; -96 = the gate off
    float gateRelease = 100.0f;                                  // ms
};

// Sample rates the cabinet bank and the filter designs are meant for.
bool supportedRate(int rate);
std::string supportedRatesText();

// Parses --preset, --set, --rate, --quality, --latency, --ir, --gate and --gate-release at args[i]; advances i. Returns 1 when consumed, 0 when the
// argument is not one of them, -1 on a malformed option (message in `error`).
int parseAmpOption(const std::vector<std::string>& args, size_t& i, AmpSettings& settings,
                   std::string& error);

// Creates the amp for `rate` as a host would (afterCreate, settings, prepareStream).
// False with a message for an unknown preset or control, a bad value or an unsupported rate.
bool setUpAmp(doziza_amp::CMultiTubeFilCode& amp, const AmpSettings& settings, int rate, std::string& error);

// Loads settings.ir (when given) into the prepared amp and makes it the cabinet's source. False
// with the reason when the file is refused.
bool loadAmpResponse(doziza_amp::CMultiTubeFilCode& amp, const AmpSettings& settings, std::string& error);

// Samples by which the chain delays the signal with the amp's current settings.
int chainDelay(const doziza_amp::CMultiTubeFilCode& amp);

// Runs `input` (1 or 2 channels) through the amp. Without keepLatency the output is shifted
// back by the chain delay and has the input's length; with it, it is that much longer.
// `progress` is told the fraction done now and then.
Audio renderThroughAmp(doziza_amp::CMultiTubeFilCode& amp, const Audio& input, bool keepLatency,
                       const std::function<void(double)>& progress = {});

// Index of the factory preset called `name` (or numbered so), or -1.
int findPreset(const doziza_amp::CMultiTubeFilCode& amp, const std::string& name);
