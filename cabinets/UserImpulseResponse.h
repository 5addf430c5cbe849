#pragma once
// The player's own cabinet response: read from a WAV, AIFF or FLAC file (or from the bytes a
// saved state carries), checked, and prepared for the host's rate, all off the audio thread.
//
// Preparation, in order:
//   1. checks: 1 or 2 channels, a rate above 0, at least one sample, every sample finite, not
//      silent (see UserResponseError);
//   2. leading silence trimmed: everything before the first sample (of either channel) within
//      60 dB of the response's peak goes;
//   3. cut at kMaxSeconds: a longer response ends with a kCutFadeMs fade (cos^2);
//   4. resampled to the host's rate with the band-limited resampler the bank's voicings use;
//   5. level: scaled so that its energy (the sum of its squared taps, the mean of the two
//      channels for a stereo response) times the rate is kReferenceEnergy * 44100, the energy a
//      typical miked voicing of the bank has at 44.1 kHz. At play time the cabinet scales it
//      further to the energy of the bank voicing it stands in for, so that switching between
//      the two keeps the loudness.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace doziza_cabinets {

struct UserResponse {
    std::string name;         // the file's name, without its folder
    int sampleRate = 0;       // the rate the taps are for
    std::vector<double> left; // taps of the left cabinet (of both, for a mono response)
    std::vector<double> right; // taps of the right cabinet; empty for a mono response
    bool stereo() const { return !right.empty(); }
    size_t length() const { return left.size(); }
};

// Decoded audio as a file gives it: interleaved samples.
struct DecodedAudio {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples; // frames * channels
};

constexpr double kMaxSeconds = 2.0;
constexpr double kCutFadeMs = 10.0;
constexpr double kReferenceEnergy = 0.42;     // median miked voicing of the bank at 44.1 kHz
constexpr uint64_t kMaxFileBytes = 50u << 20; // 50 MiB
constexpr double kTrimBelowPeakDb = 60.0;

// [controller thread] Checks and prepares `audio` for `hostRate` into `out`; on failure returns
// false with a message for the player in `error` and leaves `out` as it was.
bool prepareUserResponse(const DecodedAudio& audio, const std::string& name, int hostRate, UserResponse& out,
                         std::string& error);

// [controller thread] Reads `path` (WAV, AIFF, FLAC; any format the build's audio file library
// reads) and prepares it as above. A file over kMaxFileBytes, one that is not audio and one that
// cannot be opened are refused with a message.
bool loadUserResponse(const std::string& path, int hostRate, UserResponse& out, std::string& error);

// Whether this build reads audio files (WAV, AIFF and FLAC through libsndfile; a build without
// it reads WAV files itself).
bool userResponseFilesSupported();

// [any thread] The samples of a WAV file's bytes (RIFF/WAVE: integer PCM of 8, 16, 24 or 32 bits,
// IEEE float of 32 or 64 bits, plain or extensible format); false when they are not such a file.
// The reader a build without libsndfile uses.
bool decodeWavBytes(const uint8_t* data, size_t size, DecodedAudio& out);

// The state's bytes for a prepared response: its name and its taps at its rate, so that a
// session sounds the same where the file is not. [controller thread]
std::vector<uint8_t> encodeUserResponse(const UserResponse& response);
// [controller thread] Reads bytes written by encodeUserResponse and prepares the response again
// for `hostRate` (resampled when the rate differs; hostRate 0 keeps the rate stored). False, with `error`, for bytes that do not
// hold a response; `out` is then untouched.
bool decodeUserResponse(const uint8_t* data, size_t size, int hostRate, UserResponse& out, std::string& error);

} // namespace doziza_cabinets
