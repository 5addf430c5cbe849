#include "PartitionedConvolver.h"

#include <algorithm>
#include <cstring>

CPartitionedConvolver::CPartitionedConvolver(int n, int l, int b, int s)
    : N(n), L(l), B(b), S(s), P(l / b), F(2 * b), kernelArray(static_cast<size_t>(n)),
      segment(static_cast<size_t>(2 * b)), input(static_cast<size_t>(2 * b)),
      output(static_cast<size_t>(2 * b)), overlap(static_cast<size_t>(b)), accum(static_cast<size_t>(2 * b)),
      kernelFFT(2 * b), inputFFT(2 * b), outputFFT(2 * b), store(l, b), segmentStart(s),
      transformedSegments(static_cast<size_t>((l / b) * b)) {}

void CPartitionedConvolver::reset() {
    std::fill(segment.begin(), segment.end(), 0.0);
    std::fill(input.begin(), input.end(), 0.0);
    std::fill(output.begin(), output.end(), 0.0);
    std::fill(overlap.begin(), overlap.end(), 0.0);
    std::fill(accum.begin(), accum.end(), Complex(0.0, 0.0));
}

void CPartitionedConvolver::endBlock() {
    // Partition q was gathered during this block; its spectrum goes into the store next block.
    double* previous = &transformedSegments[static_cast<size_t>(segmentStart - S)];
    kernelSpectrumFresh = std::memcmp(previous, segment.data(), sizeof(double) * static_cast<size_t>(B)) != 0;
    if (kernelSpectrumFresh) {
        kernelFFT.forward(segment.data());
        std::memcpy(previous, segment.data(), sizeof(double) * static_cast<size_t>(B));
    }
    inputFFT.forward(input.data());
    for (int i = 0; i < B; ++i)
        overlap[i] = output[B + i];
    for (int k = 1; k < B; ++k)
        accum[F - k] = std::conj(accum[k]);
    outputFFT.inverse(accum.data());
    std::fill(accum.begin(), accum.end(), Complex(0.0, 0.0));
    const Complex* result = outputFFT.getTime();
    const double scale = 1.0 / static_cast<double>(F);
    for (int i = 0; i < F; ++i)
        output[i] = result[i].real() * scale;
    for (int i = 0; i < B; ++i)
        output[i] += overlap[i];
    position = 0;
    std::fill(input.begin(), input.end(), 0.0);
    std::fill(overlap.begin(), overlap.end(), 0.0);
    segmentStart += B;
    if (segmentStart >= S + P * B)
        segmentStart = S;

    // Fold the real Nyquist bin into the imaginary part of the real DC bin, then store bin 0
    // for the first sample of the next block.
    Complex* inputSpectrum = inputFFT.getSpectrum();
    inputSpectrum[0] = Complex(inputSpectrum[0].real(), inputSpectrum[B].real());
    if (kernelSpectrumFresh) {
        Complex* kernelSpectrum = kernelFFT.getSpectrum();
        kernelSpectrum[0] = Complex(kernelSpectrum[0].real(), kernelSpectrum[B].real());
    }
    storeBins(segmentStart - S);
}
