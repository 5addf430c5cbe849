#pragma once
#include <cstdint>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#define DOZIZA_HAS_MXCSR 1
#else
#define DOZIZA_HAS_MXCSR 0
#endif

namespace doziza_effect {

// Sets flush-to-zero and denormals-are-zero on the calling thread for the guard's lifetime and
// restores the caller's floating-point mode afterwards. Denormals arise in the decaying tails
// of recursive stages and of convolution and would make the per-sample cost explode.
// Cheap when the mode is already set (one read of the control register, nothing restored),
// so it can wrap every frame as well as every block. That read waits for every floating-point
// operation before it to finish, though: a per-frame guard inside a caller's guard is built
// disengaged, and then neither reads nor changes anything.
class FloatModeGuard {
  public:
#if DOZIZA_HAS_MXCSR
    static constexpr uint32_t kFlushToZero = 0x8000;      // FTZ
    static constexpr uint32_t kDenormalsAreZero = 0x0040; // DAZ
    static constexpr uint32_t kBits = kFlushToZero | kDenormalsAreZero;

    explicit FloatModeGuard(bool engage = true) : saved(engage ? _mm_getcsr() : kBits) {
        if ((saved & kBits) != kBits)
            _mm_setcsr(saved | kBits);
    }
    ~FloatModeGuard() {
        if ((saved & kBits) != kBits)
            _mm_setcsr(saved);
    }

    // The calling thread's current mode, for checks.
    static bool active() {
        return (_mm_getcsr() & kBits) == kBits;
    }

  private:
    uint32_t saved;
#else
    explicit FloatModeGuard(bool = true) {}
    static bool active() {
        return false;
    }
#endif

  public:
    FloatModeGuard(const FloatModeGuard&) = delete;
    FloatModeGuard& operator=(const FloatModeGuard&) = delete;
};

} // namespace doziza_effect
