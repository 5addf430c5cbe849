/*
 * Turns a player's audio file, or the bytes of a saved state, into a cabinet response at the
 * host's rate. loadUserResponse checks the file on disk and decodes it, through libsndfile when
 * DOZIZA_HAVE_SNDFILE is set and through decodeWavBytes otherwise. It then hands the interleaved
 * samples to prepareUserResponse, which checks, trims, cuts, resamples and normalises them.
 * encodeUserResponse writes a prepared response as a little-endian blob, and decodeUserResponse
 * reads it back: it keeps the stored taps when the rate matches and runs prepareUserResponse again
 * when it does not. The functions that can fail report it through a bool and a message, and write
 * their output only on success.
 */
#include "cabinets/UserImpulseResponse.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "cabinets/ResponseResampler.h"

#ifdef DOZIZA_HAVE_SNDFILE
#include <sndfile.h>
#endif

namespace doziza_cabinets {

namespace {

// Four bytes that open every blob encodeUserResponse writes; decodeUserResponse refuses bytes that
// start otherwise.
constexpr char kMagic[4] = {'D', 'Z', 'I', 'R'};
// Stored right after the magic; decodeUserResponse accepts only this exact version.
constexpr uint32_t kBlobVersion = 1;
// Bound on the stored name: encode truncates a longer name to this many bytes and decode refuses a
// larger count, which keeps the size arithmetic small.
constexpr uint32_t kMaxNameBytes = 4096;
// One bound for a file's rate, the host's rate and a blob's rate; it also bounds every frame count
// derived from kMaxSeconds.
constexpr int kMaxRate = 1536000;

// Scales the taps so that energy * rate is kReferenceEnergy * 44100 (see the header).
void normalise(std::vector<double>& left, std::vector<double>& right, int rate) {
    double energy = 0.0;
    for (double v : left)
        energy += v * v;
    if (!right.empty()) {
        double energyRight = 0.0;
        for (double v : right)
            energyRight += v * v;
        // A stereo response is measured by the mean of its two channels' energies. Both channels
        // then get the same scale, so their balance is kept.
        energy = 0.5 * (energy + energyRight);
    }
    // A zero energy returns here, before the division, and the taps are left as they are.
    if (!(energy > 0.0))
        return;
    // For rate 48000 and energy 0.84: 0.42 * 44100 / 48000 / 0.84 = 0.459375, so scale ≈ 0.678.
    // The square root is taken because energy grows with the square of the gain.
    const double scale = std::sqrt(kReferenceEnergy * 44100.0 / static_cast<double>(rate) / energy);
    for (double& v : left)
        v *= scale;
    for (double& v : right)
        v *= scale;
}

// Appends v low byte first, so blobs are little-endian whatever the machine.
void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Inverse of putU32; p must have four readable bytes.
uint32_t getU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Paths come as UTF-8 from every caller.
std::filesystem::path pathOf(const std::string& utf8) { return std::filesystem::u8path(utf8); }

// Only the last path component, so messages show no folders.
std::string fileName(const std::string& path) { return pathOf(path).filename().u8string(); }

// Both bytes are promoted to int before the shift, so p[1] << 8 keeps its bits.
uint16_t getU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

} // namespace

// Works on local vectors and assigns out only at the end, so every early return leaves out
// unchanged.
bool prepareUserResponse(const DecodedAudio& audio, const std::string& name, int hostRate, UserResponse& out,
                         std::string& error) {
    const std::string what = "\"" + name + "\" ";
    // The channel count is checked before it serves as the divisor for the frame count.
    if (audio.channels > 2) {
        error = what + "has " + std::to_string(audio.channels) +
                " channels; a cabinet response has one (mono) or two (left, right)";
        return false;
    }
    if (audio.channels < 1) {
        error = what + "has no channels";
        return false;
    }
    // The file's rate sizes maxFrames and the fade below, so zero, negative or out-of-range rates
    // are refused first.
    if (audio.sampleRate <= 0 || audio.sampleRate > kMaxRate) {
        error = what + "has a sample rate of " + std::to_string(audio.sampleRate) + " Hz";
        return false;
    }
    if (hostRate <= 0 || hostRate > kMaxRate) {
        error = "no sample rate to prepare \"" + name + "\" for";
        return false;
    }
    const size_t channels = static_cast<size_t>(audio.channels);
    // Integer division drops a trailing partial frame: 7 samples in stereo give 3 frames.
    const size_t frames = audio.samples.size() / channels;
    if (frames == 0) {
        error = what + "is empty";
        return false;
    }
    float peak = 0.0f;
    // Only whole frames are scanned; a single NaN or infinity refuses the response.
    for (size_t i = 0; i < frames * channels; ++i) {
        const float v = audio.samples[i];
        if (!std::isfinite(v)) {
            error = what + "holds samples that are not numbers (NaN or infinite)";
            return false;
        }
        peak = std::max(peak, std::fabs(v));
    }
    if (!(peak > 1e-6f)) { // below -120 dBFS
        error = what + "is silent";
        return false;
    }
    // Leading silence.
    const float floor = peak * static_cast<float>(std::pow(10.0, -kTrimBelowPeakDb / 20.0));
    // floor is peak * 10^(-60/20) = peak * 0.001, so a peak of 0.5 gives 0.0005. The peak's own
    // frame reaches floor, so the scan stops inside the data and at least one frame remains.
    size_t first = 0;
    while (first < frames) {
        bool heard = false;
        for (size_t c = 0; c < channels; ++c)
            heard = heard || std::fabs(audio.samples[first * channels + c]) >= floor;
        if (heard)
            break;
        ++first;
    }
    // The cut, at the file's rate.
    const size_t maxFrames = static_cast<size_t>(std::ceil(kMaxSeconds * audio.sampleRate));
    // maxFrames is ceil(2.0 * rate), which is 96000 frames at 48 kHz; the taps keep the shorter of
    // that and what follows the trimmed silence.
    const size_t length = std::min(frames - first, maxFrames);
    // De-interleaved into one vector per channel; taps[1] stays empty for mono.
    std::vector<double> taps[2];
    for (size_t c = 0; c < channels; ++c) {
        taps[c].resize(length);
        for (size_t n = 0; n < length; ++n)
            taps[c][n] = audio.samples[(first + n) * channels + c];
    }
    // The fade applies only when the response was actually cut, never to one that ends on its own.
    if (frames - first > maxFrames) {
        // 10 ms at 48 kHz gives 480 frames, capped at length so the fade cannot start before the
        // first tap.
        const size_t fade = std::min(length, static_cast<size_t>(std::ceil(kCutFadeMs * audio.sampleRate / 1000.0)));
        for (size_t j = 0; j < fade; ++j) {
            // j + 1 runs over 1..fade of fade + 1 steps, so g squared falls from just under 1 to
            // just above 0 without reaching either end.
            const double g = std::cos(0.5 * M_PI * static_cast<double>(j + 1) / static_cast<double>(fade + 1));
            for (size_t c = 0; c < channels; ++c)
                taps[c][length - fade + j] *= g * g;
        }
    }
    // The host's rate.
    std::vector<double> left, right;
    // With the same rate the taps are moved as they are and the resampler is skipped.
    if (audio.sampleRate == hostRate) {
        left = std::move(taps[0]);
        if (channels == 2)
            right = std::move(taps[1]);
    } else {
        const double ratio = static_cast<double>(hostRate) / audio.sampleRate;
        // The scaled input length is rounded up, capped at floor(kMaxSeconds * hostRate) and at
        // least 1. For example, 1000 frames from 44100 to 48000 give ceil(1088.4) = 1089.
        const size_t outLength =
            std::max<size_t>(1, std::min(static_cast<size_t>(std::ceil(static_cast<double>(length) * ratio)),
                                         static_cast<size_t>(std::floor(kMaxSeconds * hostRate))));
        left.resize(outLength);
        if (channels == 2)
            right.resize(outLength);
        // Per-channel pointer arrays; for mono the second entry is null and the channel count
        // passed is 1.
        const double* in[2] = {taps[0].data(), channels == 2 ? taps[1].data() : nullptr};
        double* o[2] = {left.data(), channels == 2 ? right.data() : nullptr};
        resampleResponses(in, o, static_cast<int>(channels), static_cast<int>(length), audio.sampleRate, hostRate,
                          static_cast<int>(outLength));
    }
    // Normalised after resampling, at the host's rate, because the target energy scales with 1 /
    // rate.
    normalise(left, right, hostRate);
    // out is written only here, after every check has passed.
    out.name = name;
    out.sampleRate = hostRate;
    out.left = std::move(left);
    out.right = std::move(right);
    return true;
}

// True in both builds: without libsndfile, WAV files are still read through decodeWavBytes.
bool userResponseFilesSupported() { return true; }

// Walks the RIFF chunks after the 12-byte header, keeping the fields of a "fmt " chunk and the
// body of a "data" chunk; a later chunk of either kind overrides an earlier one. out is written
// only once samples and a supported format are found.
bool decodeWavBytes(const uint8_t* data, size_t size, DecodedAudio& out) {
    if (data == nullptr || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return false;
    int format = 0, channels = 0, bits = 0, rate = 0;
    const uint8_t* samples = nullptr;
    size_t sampleBytes = 0;
    for (size_t at = 12; at + 8 <= size;) {
        const uint32_t length = getU32(data + at + 4);
        const uint8_t* body = data + at + 8;
        // A chunk that claims more than remains is read only as far as the buffer goes, so a
        // truncated data chunk still yields the samples present.
        const size_t available = std::min<size_t>(length, size - at - 8);
        // The fields need 16 bytes: format, channels and rate come first, then bits per sample at
        // offset 14.
        if (std::memcmp(data + at, "fmt ", 4) == 0 && available >= 16) {
            format = getU16(body);
            channels = getU16(body + 2);
            rate = static_cast<int>(getU32(body + 4));
            bits = getU16(body + 14);
            // In the extensible format (0xFFFE) the sub-format lies at offset 24, so 26 bytes of
            // body are required.
            if (format == 0xFFFE && available >= 26)
                format = getU16(body + 24); // the sub-format's first two bytes
        } else if (std::memcmp(data + at, "data", 4) == 0) {
            samples = body;
            sampleBytes = available;
        }
        // Chunks are padded to an even length: a 5-byte chunk moves at by 8 + 5 + 1 = 14.
        at += 8 + static_cast<size_t>(length) + (length & 1);
    }
    // Format 1 is integer PCM and 3 is IEEE float; any other format or width is refused below.
    const bool integer = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool floating = format == 3 && (bits == 32 || bits == 64);
    if (samples == nullptr || channels < 1 || (!integer && !floating))
        return false;
    const size_t width = static_cast<size_t>(bits / 8);
    // Rounded down to whole frames: 1001 bytes of 16-bit stereo give 500 samples, then 250 frames,
    // so 500 samples are kept.
    const size_t count = sampleBytes / width / static_cast<size_t>(channels) * static_cast<size_t>(channels);
    out.sampleRate = rate;
    out.channels = channels;
    out.samples.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = samples + i * width;
        float v = 0.0f;
        if (floating && bits == 32) {
            const uint32_t u = getU32(p);
            std::memcpy(&v, &u, 4);
        } else if (floating) {
            const uint64_t u = getU32(p) | static_cast<uint64_t>(getU32(p + 4)) << 32;
            double d;
            std::memcpy(&d, &u, 8);
            v = static_cast<float>(d);
        } else if (bits == 8) {
            // 8-bit WAV is unsigned around 128: byte 0 gives -1, byte 128 gives 0 and byte 255
            // gives 0.9921875.
            v = (static_cast<int>(p[0]) - 128) / 128.0f;
        } else {
            // Little-endian two's complement, taken into the top of an int32.
            uint32_t u = 0;
            for (size_t b = 0; b < width; ++b)
                u |= static_cast<uint32_t>(p[b]) << (8 * (4 - width + b));
            int32_t signedValue;
            std::memcpy(&signedValue, &u, 4);
            // Dividing by 2^31 maps every integer width onto [-1, 1).
            v = static_cast<float>(signedValue / 2147483648.0);
        }
        out.samples[i] = v;
    }
    return true;
}

// Refuses on disk facts first (missing, not a regular file, unreadable size, over kMaxFileBytes,
// empty), each with its own message. It then decodes and leaves the remaining checks to
// prepareUserResponse.
bool loadUserResponse(const std::string& path, int hostRate, UserResponse& out, std::string& error) {
    const std::string name = fileName(path);
    const std::filesystem::path file = pathOf(path);
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    // The error_code overloads report failure through ec instead of throwing; any such failure
    // reads as not found.
    if (ec || !std::filesystem::exists(status)) {
        error = "\"" + name + "\" was not found";
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = "\"" + name + "\" is not a file";
        return false;
    }
    const uintmax_t bytes = std::filesystem::file_size(file, ec);
    if (ec) {
        error = "\"" + name + "\" cannot be read";
        return false;
    }
    // Checked before reading, which bounds the buffer the WAV path allocates.
    if (bytes > kMaxFileBytes) {
        error = "\"" + name + "\" is larger than 50 MB";
        return false;
    }
    if (bytes == 0) {
        error = "\"" + name + "\" is empty";
        return false;
    }
#ifdef DOZIZA_HAVE_SNDFILE
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    SNDFILE* sound = sf_open(path.c_str(), SFM_READ, &info);
    if (sound == nullptr) {
        error = "\"" + name + "\" is not an audio file this plug-in reads (WAV, AIFF or FLAC)";
        return false;
    }
    DecodedAudio audio;
    audio.sampleRate = info.samplerate;
    audio.channels = info.channels;
    // Samples are read only for one or two channels. Otherwise audio stays empty but keeps its
    // channel count, so prepareUserResponse names the real count in its message.
    if (info.channels >= 1 && info.channels <= 2 && info.frames > 0) {
        audio.samples.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
        const sf_count_t got = sf_readf_float(sound, audio.samples.data(), info.frames);
        // A short read shrinks the buffer to the frames actually read, and a negative count
        // shrinks it to none; prepareUserResponse then reports that as empty.
        audio.samples.resize(static_cast<size_t>(std::max<sf_count_t>(got, 0)) * static_cast<size_t>(info.channels));
    }
    sf_close(sound);
    return prepareUserResponse(audio, name, hostRate, out, error);
#else
    // The whole file is read into memory, at most kMaxFileBytes by the check above.
    std::vector<uint8_t> content(static_cast<size_t>(bytes));
    std::ifstream in(file, std::ios::binary);
    DecodedAudio audio;
    if (!in.read(reinterpret_cast<char*>(content.data()), static_cast<std::streamsize>(content.size())) ||
        !decodeWavBytes(content.data(), content.size(), audio)) {
        error = "\"" + name + "\" is not an audio file this plug-in reads (WAV)";
        return false;
    }
    return prepareUserResponse(audio, name, hostRate, out, error);
#endif
}

// A 24-byte header (magic, version, rate, channel count, frame count, name length) comes first,
// then the name bytes, then the taps as 32-bit float bits.
std::vector<uint8_t> encodeUserResponse(const UserResponse& response) {
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    const uint32_t channels = response.stereo() ? 2 : 1;
    const size_t nameBytes = std::min<size_t>(response.name.size(), kMaxNameBytes);
    putU32(out, kBlobVersion);
    putU32(out, static_cast<uint32_t>(response.sampleRate));
    putU32(out, channels);
    putU32(out, static_cast<uint32_t>(response.length()));
    putU32(out, static_cast<uint32_t>(nameBytes));
    out.insert(out.end(), response.name.begin(), response.name.begin() + static_cast<ptrdiff_t>(nameBytes));
    out.reserve(out.size() + 4 * channels * response.length());
    // The taps are written planar, all left and then all right; right is empty for mono and adds
    // nothing. Doubles are narrowed to float, so the blob keeps float precision.
    for (const std::vector<double>* taps : {&response.left, &response.right}) {
        for (double v : *taps) {
            const float f = static_cast<float>(v);
            uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            putU32(out, bits);
        }
    }
    return out;
}

// The damaged message is set up front so each early return carries it, and it is cleared on
// success. When the rate differs, a refusal carries prepareUserResponse's own message instead.
bool decodeUserResponse(const uint8_t* data, size_t size, int hostRate, UserResponse& out, std::string& error) {
    error = "the saved cabinet response is damaged";
    if (data == nullptr || size < 24 || std::memcmp(data, kMagic, 4) != 0 || getU32(data + 4) != kBlobVersion)
        return false;
    const uint32_t rate = getU32(data + 8), channels = getU32(data + 12), frames = getU32(data + 16),
                   nameBytes = getU32(data + 20);
    // frames may be at most ceil(kMaxSeconds * rate) + 1, which is 88201 at 44100 Hz; together
    // with the rate bound this keeps the size product below in range.
    if (rate == 0 || rate > static_cast<uint32_t>(kMaxRate) || channels < 1 || channels > 2 || frames == 0 ||
        frames > static_cast<uint32_t>(std::ceil(kMaxSeconds * rate)) + 1 || nameBytes > kMaxNameBytes)
        return false;
    // The size must match exactly: mono with 1000 frames and an 8-byte name needs 24 + 8 + 4000 =
    // 4032 bytes.
    const size_t expected = 24 + static_cast<size_t>(nameBytes) + 4 * static_cast<size_t>(channels) * frames;
    if (size != expected)
        return false;
    DecodedAudio audio;
    audio.sampleRate = static_cast<int>(rate);
    audio.channels = static_cast<int>(channels);
    audio.samples.resize(static_cast<size_t>(channels) * frames);
    const uint8_t* p = data + 24 + nameBytes;
    // The planar taps are interleaved into audio.samples, the layout prepareUserResponse reads.
    for (uint32_t c = 0; c < channels; ++c)
        for (uint32_t n = 0; n < frames; ++n, p += 4) {
            const uint32_t bits = getU32(p);
            float v;
            std::memcpy(&v, &bits, sizeof v);
            audio.samples[static_cast<size_t>(n) * channels + c] = v;
        }
    const std::string name(reinterpret_cast<const char*>(data + 24), nameBytes);
    // With hostRate 0 the response keeps its stored rate, whatever the host runs at.
    if (hostRate <= 0 || static_cast<int>(rate) == hostRate) {
        // As stored: taken as it is (checked, but not trimmed or scaled again).
        for (float v : audio.samples)
            if (!std::isfinite(v))
                return false;
        // Built in a local and moved into out only after the finite check, so a refused blob
        // leaves out untouched.
        UserResponse r;
        r.name = name;
        r.sampleRate = static_cast<int>(rate);
        r.left.resize(frames);
        if (channels == 2)
            r.right.resize(frames);
        for (uint32_t n = 0; n < frames; ++n) {
            r.left[n] = audio.samples[static_cast<size_t>(n) * channels];
            if (channels == 2)
                r.right[n] = audio.samples[static_cast<size_t>(n) * channels + 1];
        }
        out = std::move(r);
        error.clear();
        return true;
    }
    // A different rate reruns the full preparation at hostRate: trim, cut, resample and normalise.
    if (!prepareUserResponse(audio, name, hostRate, out, error))
        return false;
    error.clear();
    return true;
}

} // namespace doziza_cabinets
