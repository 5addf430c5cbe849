#pragma once

namespace doziza_amp {

// One-pole DC blocker (first-order high-pass):
//
//   y[n] = R * y[n-1] + x[n] - x[n-1],   R = 1 - a,   a = 2*pi * f / fs
//
// with 2*pi taken as 6.2831853072. A new blocker is set for 5 Hz at 44100 Hz.
class CDCBlocker {
  public:
    // [controller thread] Sets the corner frequency and clears the history.
    void prepare(double frequency, double sampleRate);
    // [audio thread]
    double process(double x) {
        const double y = R * y1 + x - x1;
        x1 = x;
        y1 = y;
        return y;
    }
    double output() const { return y1; }
    double coefficient() const { return a; }
    double pole() const { return R; }

  private:
    double a = 5.0 * 6.2831853072 / 44100.0;
    double R = 1.0 - 5.0 * 6.2831853072 / 44100.0;
    double x1 = 0;
    double y1 = 0;
};

} // namespace doziza_amp
