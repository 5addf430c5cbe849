/*
 * Reads and writes fixed-size values in little-endian byte order over an IBStream, and provides
 * MemoryStream, an IBStream over a growable byte vector. Each typed call goes through readValue or
 * writeValue. These move sizeof(T) bytes with readBytes or writeBytes and convert them with
 * fromLittleEndian or toLittleEndian. As a result the stored layout is the same whatever the
 * host's byte order. Bools are stored as 16-bit integers.
 */
#include "vstbase/StreamIO.h"

#include <algorithm>
#include <cstring>

namespace vst3 {

namespace {
// Bytes are assembled lowest first into a 64-bit integer, then the bits are copied into T with
// memcpy, which works for floats too. For example, bytes 0x34 0x12 give the int16 0x1234.
template <class T> T fromLittleEndian(const uint8* b) {
    uint64 u = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        u |= uint64(b[i]) << (8 * i);
    T v;
    if constexpr (sizeof(T) == 2) {
        const uint16 w = uint16(u);
        std::memcpy(&v, &w, 2);
    } else if constexpr (sizeof(T) == 4) {
        const uint32 w = uint32(u);
        std::memcpy(&v, &w, 4);
    } else {
        std::memcpy(&v, &u, 8);
    }
    return v;
}

template <class T> void toLittleEndian(T v, uint8* b) {
    // The bits of v are copied into an unsigned integer of the same size, then written out lowest
    // byte first.
    uint64 u = 0;
    if constexpr (sizeof(T) == 2) {
        uint16 w;
        std::memcpy(&w, &v, 2);
        u = w;
    } else if constexpr (sizeof(T) == 4) {
        uint32 w;
        std::memcpy(&w, &v, 4);
        u = w;
    } else {
        std::memcpy(&u, &v, 8);
    }
    for (size_t i = 0; i < sizeof(T); ++i)
        b[i] = uint8(u >> (8 * i));
}

template <class T> bool readValue(StreamReader& r, T& v) {
    uint8 b[sizeof(T)];
    if (!r.readBytes(b, int32(sizeof(T))))
        return false;
    v = fromLittleEndian<T>(b);
    return true;
}

template <class T> bool writeValue(StreamWriter& w, T v) {
    uint8 b[sizeof(T)];
    toLittleEndian(v, b);
    return w.writeBytes(b, int32(sizeof(T)));
}
} // namespace

bool StreamReader::readBytes(void* out, int32 count) {
    if (!stream_ || count < 0)
        return false;
    // A stream may hand over fewer bytes than asked: read on until the value is complete.
    uint8* at = static_cast<uint8*>(out);
    int32 done = 0;
    while (done < count) {
        int32 got = 0;
        if (stream_->read(at + done, count - done, &got) != kResultOk)
            return false;
        // Treating zero bytes as the end keeps the loop from spinning on a stream that has run
        // dry.
        if (got <= 0 || got > count - done)
            return false; // the stream ended (or answered nonsense)
        done += got;
    }
    return true;
}
bool StreamReader::readInt16(int16& v) {
    return readValue(*this, v);
}
bool StreamReader::readInt32(int32& v) {
    return readValue(*this, v);
}
bool StreamReader::readUInt32(uint32& v) {
    return readValue(*this, v);
}
bool StreamReader::readInt64(int64& v) {
    return readValue(*this, v);
}
bool StreamReader::readUInt64(uint64& v) {
    return readValue(*this, v);
}
bool StreamReader::readFloat(float& v) {
    return readValue(*this, v);
}
bool StreamReader::readDouble(double& v) {
    return readValue(*this, v);
}
bool StreamReader::readBool(bool& v) {
    int16 b;
    if (!readInt16(b))
        return false;
    // Any nonzero int16 reads as true, matching writeBool's 1 and 0.
    v = b != 0;
    return true;
}

bool StreamWriter::writeBytes(const void* data, int32 count) {
    if (!stream_)
        return false;
    int32 put = 0;
    // IBStream::write takes a non-const buffer. A partial write counts as a failure and is not
    // retried.
    if (stream_->write(const_cast<void*>(data), count, &put) != kResultOk)
        return false;
    return put == count;
}
bool StreamWriter::writeInt16(int16 v) {
    return writeValue(*this, v);
}
bool StreamWriter::writeInt32(int32 v) {
    return writeValue(*this, v);
}
bool StreamWriter::writeUInt32(uint32 v) {
    return writeValue(*this, v);
}
bool StreamWriter::writeInt64(int64 v) {
    return writeValue(*this, v);
}
bool StreamWriter::writeUInt64(uint64 v) {
    return writeValue(*this, v);
}
bool StreamWriter::writeFloat(float v) {
    return writeValue(*this, v);
}
bool StreamWriter::writeDouble(double v) {
    return writeValue(*this, v);
}
bool StreamWriter::writeBool(bool v) {
    return writeInt16(v ? 1 : 0);
}

MemoryStream::MemoryStream(const void* data, size_t size)
    : data_(static_cast<const uint8*>(data), static_cast<const uint8*>(data) + size) {}

tresult VST3_API MemoryStream::queryInterface(const TUID iid, void** obj) {
    if (queryAs<IBStream>(this, iid, obj) || queryAs<FUnknown>(this, iid, obj))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

tresult VST3_API MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (numBytes < 0 || (!buffer && numBytes > 0))
        return kInvalidArgument;
    // After a seek past the end, pos_ can exceed the size; the read then gives 0 bytes and still
    // returns kResultOk.
    const size_t avail = pos_ < data_.size() ? data_.size() - pos_ : 0;
    const size_t n = std::min(avail, size_t(numBytes));
    if (n)
        std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    if (numBytesRead)
        *numBytesRead = int32(n);
    return kResultOk;
}

tresult VST3_API MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (numBytes < 0 || (!buffer && numBytes > 0))
        return kInvalidArgument;
    // Writing past the end grows the vector and zero-fills any gap. With size 4 and pos 10,
    // writing 2 bytes gives size 12, with bytes 4 to 9 zero.
    if (pos_ + size_t(numBytes) > data_.size())
        data_.resize(pos_ + size_t(numBytes));
    if (numBytes)
        std::memcpy(data_.data() + pos_, buffer, size_t(numBytes));
    pos_ += size_t(numBytes);
    if (numBytesWritten)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult VST3_API MemoryStream::seek(int64 pos, int32 mode, int64* result) {
    // An unknown mode is refused without moving pos_. Seeking past the end is allowed; only a
    // negative target is refused. With size 8, kIBSeekEnd and -3 give position 5.
    int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? int64(pos_) : int64(data_.size());
    if (mode < kIBSeekSet || mode > kIBSeekEnd || base + pos < 0)
        return kInvalidArgument;
    pos_ = size_t(base + pos);
    if (result)
        *result = int64(pos_);
    return kResultOk;
}

tresult VST3_API MemoryStream::tell(int64* pos) {
    if (!pos)
        return kInvalidArgument;
    *pos = int64(pos_);
    return kResultOk;
}

} // namespace vst3
