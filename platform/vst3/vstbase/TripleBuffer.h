// A wait-free handover of values from one producer thread to one consumer thread: three buffers,
// one being written, one being read, and one in between that the two swap with a single atomic
// exchange. The consumer always gets the newest complete buffer; values the consumer did not
// take in time are overwritten, never torn.
#pragma once

#include <atomic>
#include <cstdint>

namespace vst3 {

template <class T> class TripleBuffer {
  public:
    // [controller thread, inactive] Every buffer, to size or clear them (the audio thread is not
    // using the buffers then).
    template <class F> void forEach(F&& f) {
        for (T& b : buffers_)
            f(b);
        shared_.store(1, std::memory_order_relaxed);
        writeIndex_ = 0;
        readIndex_ = 2;
    }
    // [producer] The buffer to fill before publish().
    T& writeBuffer() { return buffers_[writeIndex_]; }
    // [producer] Makes the filled buffer the newest; the producer gets the spare one to fill.
    void publish() {
        writeIndex_ = shared_.exchange(writeIndex_ | kFresh, std::memory_order_acq_rel) & kIndex;
    }
    // [consumer] The newest buffer published since the last take, or null.
    T* take() {
        if (!(shared_.load(std::memory_order_acquire) & kFresh))
            return nullptr;
        readIndex_ = shared_.exchange(readIndex_, std::memory_order_acq_rel) & kIndex;
        return &buffers_[readIndex_];
    }
    // [consumer] The buffer taken last (the initial one before any take).
    T& readBuffer() { return buffers_[readIndex_]; }

  private:
    static constexpr uint32_t kFresh = 4, kIndex = 3;
    T buffers_[3];
    std::atomic<uint32_t> shared_{1}; // index of the buffer in between, plus kFresh when unread
    uint32_t writeIndex_ = 0;
    uint32_t readIndex_ = 2;
};

} // namespace vst3
