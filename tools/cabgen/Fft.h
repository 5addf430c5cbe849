#pragma once
#include <complex>
#include <vector>

namespace cabgen {

// In-place iterative radix-2 complex FFT of a fixed power-of-two size.
//   forward:  X[k] = sum_n x[n] e^{-j2pi kn/N}
//   inverse:  x[n] = (1/N) sum_k X[k] e^{+j2pi kn/N}
// Twiddles are computed once from the exact angle (no recurrence), so every
// run produces the same bits.
class Fft {
  public:
    explicit Fft(int n);
    int size() const { return n_; }
    void forward(std::vector<std::complex<double>>& x) const { run(x, false); }
    void inverse(std::vector<std::complex<double>>& x) const { run(x, true); }

  private:
    void run(std::vector<std::complex<double>>& x, bool inverse) const;
    int n_;
    std::vector<std::complex<double>> twiddle_; // e^{-j2pi k/N}, k < N/2
    std::vector<int> bitrev_;
};

} // namespace cabgen
