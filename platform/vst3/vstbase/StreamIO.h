// Little-endian typed reading and writing over a host IBStream, and an in-memory IBStream.
#pragma once

#include "vst3/IBStream.h"
#include "vstbase/FObject.h"

#include <vector>

namespace vst3 {

// Reads little-endian values; every call answers false when the stream ran short.
class StreamReader {
  public:
    explicit StreamReader(IBStream* stream) : stream_(stream) {}
    // Reads until 'count' bytes arrived, however the stream splits them; false at its end.
    bool readBytes(void* out, int32 count);
    bool readInt16(int16& v);
    bool readInt32(int32& v);
    bool readUInt32(uint32& v);
    bool readInt64(int64& v);
    bool readUInt64(uint64& v);
    bool readFloat(float& v);
    bool readDouble(double& v);
    // A 16-bit boolean: true when non-zero.
    bool readBool(bool& v);

  private:
    IBStream* stream_;
};

// Writes little-endian values; every call answers false when the stream refused bytes.
class StreamWriter {
  public:
    explicit StreamWriter(IBStream* stream) : stream_(stream) {}
    bool writeBytes(const void* data, int32 count);
    bool writeInt16(int16 v);
    bool writeInt32(int32 v);
    bool writeUInt32(uint32 v);
    bool writeInt64(int64 v);
    bool writeUInt64(uint64 v);
    bool writeFloat(float v);
    bool writeDouble(double v);
    bool writeBool(bool v); // as 16 bits

  private:
    IBStream* stream_;
};

// A growable in-memory stream (state chunks of the VST2 entry, tests).
class MemoryStream : public IBStream, public FObject {
  public:
    MemoryStream() = default;
    MemoryStream(const void* data, size_t size);

    tresult VST3_API queryInterface(const TUID iid, void** obj) override;
    VST3_REFCOUNT_METHODS
    tresult VST3_API read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult VST3_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult VST3_API seek(int64 pos, int32 mode, int64* result) override;
    tresult VST3_API tell(int64* pos) override;

    const std::vector<uint8>& data() const { return data_; }
    std::vector<uint8>& data() { return data_; }
    void rewind() { pos_ = 0; }

  private:
    std::vector<uint8> data_;
    size_t pos_ = 0;
};

} // namespace vst3
