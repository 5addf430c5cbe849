#pragma once
#include <string>
#include <vector>

// Interleaved float audio and its file format (libsndfile format code, 0 = not from a file).
struct Audio {
    int rate = 44100;
    int channels = 1;
    int format = 0;
    std::vector<float> samples;

    size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// Reads any format libsndfile knows. False with a message on failure.
bool readAudio(const std::string& path, Audio& audio, std::string& error);

// Writes audio in the format its file name asks for (.wav, .flac, .aiff/.aif, .ogg); a WAV or
// other file keeps the sample format of `sourceFormat` when that is a format of the same kind,
// otherwise 24-bit PCM. False with a message. `written`, when given, receives the format used.
bool writeAudio(const std::string& path, const Audio& audio, int sourceFormat, std::string& error,
                int* written = nullptr);

// Peak and RMS of all samples in dBFS (-inf for silence).
double peakDb(const std::vector<float>& samples);
double rmsDb(const std::vector<float>& samples);
