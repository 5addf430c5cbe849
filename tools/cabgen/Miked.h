#pragma once
#include "cabgen/Fft.h"
#include "cabgen/Model.h"
#include "cabgen/Plain.h"

#include <complex>
#include <vector>

namespace cabgen {

class Noise;

// Renders miked responses at 44.1 kHz. The speaker and microphone transfer functions are
// evaluated once on the frequency grid and shared by every voicing; render() is const and
// may run on several threads at once.
class MikedRenderer {
  public:
    MikedRenderer();
    Table render(const Voicing& v) const;

    static constexpr double kRate = 44100.0;
    static constexpr int kGrid = 16384;    // frequency grid of the path sum
    static constexpr int kTailGrid = 2048; // grid of the coloured room tail

  private:
    struct Path;
    std::vector<Path> paths(const Voicing& v, double& capLength, double& roomOnset) const;
    std::vector<std::complex<double>> speakerResponse(int cabinet, int take, int grid) const;
    std::vector<std::complex<double>> micResponse(int mic, int grid) const;
    std::vector<double> roomTail(const Voicing& v, double level, double onset, Noise& noise) const;

    Fft fft_, tailFft_;
    std::vector<std::complex<double>> speakerMic_[kCabinetCount][2][kMicrophoneCount]; // Hs*Hm
    std::vector<double> tailColour_[kCabinetCount][2][kMicrophoneCount];
};

} // namespace cabgen
