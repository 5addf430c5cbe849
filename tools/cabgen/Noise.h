#pragma once
#include <cmath>
#include <cstdint>

namespace cabgen {

// splitmix64 generator with a Box-Muller Gaussian: integer arithmetic and two
// libm calls per draw, so the sequence is fixed by the seed alone.
class Noise {
  public:
    explicit Noise(uint64_t seed) : state_(seed) {}

    uint64_t next() {
        state_ += 0x9E3779B97F4A7C15ull;
        uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1) with 53 random bits.
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    // Standard normal: sqrt(-2 ln(1 - u1)) cos(2 pi u2).
    double gaussian() {
        const double u1 = uniform();
        const double u2 = uniform();
        return std::sqrt(-2.0 * std::log(1.0 - u1)) * std::cos(2.0 * kPi * u2);
    }

  private:
    static constexpr double kPi = 3.14159265358979323846;
    uint64_t state_;
};

} // namespace cabgen
