/*
 * Reads and writes interleaved float audio with libsndfile and measures its level. readAudio
 * accepts whatever libsndfile opens and records the file's format code. writeAudio picks the
 * container from the file name's extension and keeps the source's sample subtype when the
 * containers match, otherwise 24-bit PCM, or Vorbis for Ogg. peakDb and rmsDb report dBFS, with
 * -inf for silence.
 */
#include "doziza/AudioFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace {

// The last dot only counts outside directory names: "takes.v2/out" gives "", "Mix.WAV" gives
// "wav".
std::string lowerExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

int majorFor(const std::string& ext) {
    if (ext == "flac")
        return SF_FORMAT_FLAC;
    if (ext == "aif" || ext == "aiff")
        return SF_FORMAT_AIFF;
    if (ext == "ogg")
        return SF_FORMAT_OGG;
    if (ext == "wav")
        return SF_FORMAT_WAV;
    // 0 means no supported container; writeAudio refuses such a name.
    return 0;
}

} // namespace

bool readAudio(const std::string& path, Audio& audio, std::string& error) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        // Passing nullptr asks libsndfile for the error of the last failed sf_open.
        error = "cannot read '" + path + "': " + sf_strerror(nullptr);
        return false;
    }
    audio.rate = info.samplerate;
    audio.channels = info.channels;
    audio.format = info.format;
    audio.samples.assign(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels), 0.0f);
    const sf_count_t got = sf_readf_float(file, audio.samples.data(), info.frames);
    sf_close(file);
    // A short read fails; samples then holds the frames read, with zeros after them.
    if (got != info.frames) {
        error = "cannot read '" + path + "': the file ends early";
        return false;
    }
    return true;
}

bool writeAudio(const std::string& path, const Audio& audio, int sourceFormat, std::string& error,
                int* written) {
    const std::string ext = lowerExtension(path);
    const int major = majorFor(ext);
    if (major == 0) {
        error = "cannot write '" + path + "': use a .wav, .flac, .aiff or .ogg file name";
        return false;
    }
    // Reading a 16-bit WAV and writing .wav keeps 16-bit PCM; writing the same input to .flac uses
    // 24-bit PCM.
    int subtype = SF_FORMAT_PCM_24;
    if (major == SF_FORMAT_OGG)
        subtype = SF_FORMAT_VORBIS;
    else if ((sourceFormat & SF_FORMAT_TYPEMASK) == major)
        subtype = sourceFormat & SF_FORMAT_SUBMASK;
    SF_INFO info{};
    info.samplerate = audio.rate;
    info.channels = audio.channels;
    info.format = major | subtype;
    // If libsndfile rejects the combination with the kept subtype, the container's default subtype
    // is tried instead; sf_open reports any remaining refusal.
    if (!sf_format_check(&info)) {
        info.format = major | SF_FORMAT_PCM_24;
        if (major == SF_FORMAT_OGG)
            info.format = major | SF_FORMAT_VORBIS;
    }
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        error = "cannot write '" + path + "': " + sf_strerror(nullptr);
        return false;
    }
    if (written != nullptr)
        *written = info.format;
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE); // integer formats clip instead of wrapping
    const sf_count_t frames = static_cast<sf_count_t>(audio.frames());
    const sf_count_t put = sf_writef_float(file, audio.samples.data(), frames);
    const int closed = sf_close(file);
    // The close result counts too, since libsndfile may write buffered data or header fields only
    // when the file is closed.
    if (put != frames || closed != 0) {
        error = "cannot write '" + path + "': the disk refused the data";
        return false;
    }
    return true;
}

double peakDb(const std::vector<float>& samples) {
    float peak = 0;
    for (float v : samples)
        peak = std::max(peak, std::fabs(v));
    // A peak of 1.0 gives 0 dBFS and 0.5 about -6.02.
    return peak > 0 ? 20 * std::log10(static_cast<double>(peak)) : -std::numeric_limits<double>::infinity();
}

double rmsDb(const std::vector<float>& samples) {
    double energy = 0;
    for (float v : samples)
        energy += static_cast<double>(v) * v;
    if (samples.empty() || energy <= 0)
        return -std::numeric_limits<double>::infinity();
    // Mean square is summed in double; 10 log10 of it equals 20 log10 of the RMS, so a square wave
    // of ±0.5 gives about -6.02 dBFS.
    return 10 * std::log10(energy / static_cast<double>(samples.size()));
}
