#include "dsp/PartitionedConvolver.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace doziza_dsp {

namespace {
std::atomic<uint64_t> kernelVersions{0};

// A version no engine has had before (wait-free).
uint64_t newKernelVersion() {
    return kernelVersions.fetch_add(1, std::memory_order_relaxed) + 1;
}
} // namespace

CPartitionedConvolver::CPartitionedConvolver(int n, int l, int b, int s) : CPartitionedConvolver(n, l, b, s, TwinTag{}) {
    twin.engine.reset(new CPartitionedConvolver(n, l, b, s, TwinTag{}));
}

CPartitionedConvolver::~CPartitionedConvolver() = default;


CPartitionedConvolver::CPartitionedConvolver(int n, int l, int b, int s, TwinTag)
    : N(n), L(l), B(b), S(s), P(l / b), F(2 * b), kernelArray(static_cast<size_t>(n)),
      segment(static_cast<size_t>(2 * b)), input(static_cast<size_t>(2 * b)),
      output(static_cast<size_t>(2 * b)), accum(static_cast<size_t>(2 * b)), kernelFFT(2 * b),
      inputFFT(2 * b), outputFFT(2 * b), store(l, b), segmentStart(s),
      transformedSegments(static_cast<size_t>((l / b) * b)),
      nonZeroPartitions(static_cast<size_t>(l / b), false), kernelVersion(newKernelVersion()) {
    store.setActivePartitions(0); // the kernel and every stored spectrum start at zero
}

bool CPartitionedConvolver::sameKernelSpectra(const CPartitionedConvolver& other) const {
    if (comparedWith != &other || comparedVersion != kernelVersion || comparedOtherVersion != other.kernelVersion) {
        comparedWith = &other;
        comparedVersion = kernelVersion;
        comparedOtherVersion = other.kernelVersion;
        comparedEqual = transformedSegments.size() == other.transformedSegments.size() &&
                        std::memcmp(transformedSegments.data(), other.transformedSegments.data(),
                                    sizeof(double) * transformedSegments.size()) == 0;
    }
    return comparedEqual;
}

// The transforms hold nothing from one block to the next (each block rewrites what it reads), so
// they are not copied.
void CPartitionedConvolver::copyStateFrom(const CPartitionedConvolver& other) {
    std::copy(other.kernelArray.begin(), other.kernelArray.end(), kernelArray.begin());
    std::copy(other.segment.begin(), other.segment.end(), segment.begin());
    std::copy(other.input.begin(), other.input.end(), input.begin());
    std::copy(other.output.begin(), other.output.end(), output.begin());
    std::copy(other.accum.begin(), other.accum.end(), accum.begin());
    store.copyStateFrom(other.store);
    position = other.position;
    segmentStart = other.segmentStart;
    std::copy(other.transformedSegments.begin(), other.transformedSegments.end(),
              transformedSegments.begin());
    std::copy(other.nonZeroPartitions.begin(), other.nonZeroPartitions.end(), nonZeroPartitions.begin());
    kernelVersion = newKernelVersion();
    dcNyquistPending = other.dcNyquistPending;
    pairedWith = nullptr;
    kernelPending = other.kernelPending;
    fadeStage = twin && other.twin ? other.fadeStage : 0;
    if (fadeStage != 0)
        twin->copyStateFrom(*other.twin.engine);
}

void CPartitionedConvolver::setLiveKernelChanges(bool on, int fadeSamples) {
    liveChanges = on && static_cast<bool>(twin);
    fadeBlocks = fadeSamples > B ? (fadeSamples + B - 1) / B : 1;
    if (!liveChanges) {
        kernelPending = false;
        fadeStage = 0;
    }
}

bool CPartitionedConvolver::transformPartition(int q, const double* values) {
    double* previous = &transformedSegments[static_cast<size_t>(q * B)];
    if (std::memcmp(previous, values, sizeof(double) * static_cast<size_t>(B)) == 0)
        return false;
    std::memcpy(segment.data(), values, sizeof(double) * static_cast<size_t>(B));
    const CPartitionStore::RowParts slot = store.kernelSlotParts(q + 1 < P ? q + 1 : 0);
    kernelFFT.forwardZeroPaddedParts(segment.data(), slot.re, slot.im, nullptr, nullptr);
    store.kernelSlotWritten(q);
    std::memcpy(previous, segment.data(), sizeof(double) * static_cast<size_t>(B));
    kernelVersion = newKernelVersion();
    notePartition(q);
    return true;
}

// Called at a block's start (position 0): nothing of the block is gathered or summed yet, so the
// spectra written now serve every bin of it.
void CPartitionedConvolver::beginKernelFade() {
    kernelPending = false;
    twin->copyStateFrom(*this);
    twin->kernelPending = false;
    twin->fadeStage = 0;
    // The twin keeps the kernel its stored spectra were made from.
    std::copy(transformedSegments.begin(), transformedSegments.end(), twin->kernelArray.begin() + S);
    for (int q = 0; q < P; ++q)
        transformPartition(q, &kernelArray[static_cast<size_t>(S + q * B)]);
    pairedWith = nullptr;
    fadeStage = fadeBlocks + 1;
}

void CPartitionedConvolver::fadeStep() {
    const double* old = twin->output.data();
    if (fadeStage == fadeBlocks + 1) {
        std::copy(old, old + B, output.begin());
        --fadeStage;
        return;
    }
    // A raised cosine: the new output's share rises from 0 to 1 with no corner at either end.
    const int first = (fadeBlocks - fadeStage) * B; // samples of the fade before this block
    const double step = 3.14159265358979323846 / static_cast<double>(fadeBlocks * B);
    for (int i = 0; i < B; ++i) {
        const double g = 0.5 - 0.5 * std::cos(step * static_cast<double>(first + i + 1));
        output[static_cast<size_t>(i)] = old[i] + (output[static_cast<size_t>(i)] - old[i]) * g;
    }
    --fadeStage;
}

void CPartitionedConvolver::reset() {
    std::fill(segment.begin(), segment.end(), 0.0);
    std::fill(input.begin(), input.end(), 0.0);
    std::fill(output.begin(), output.end(), 0.0);
    std::fill(accum.begin(), accum.end(), Complex(0.0, 0.0));
    // The bin of the current sample was summed one sample early; sum it again. Bin 0 is summed
    // at the block end; past the block's first sample it stays cleared, as the bins before the
    // current one do.
    if (position > 0) {
        store.resumeAt(position, accum.data());
        dcNyquistPending = false;
    }
}

void CPartitionedConvolver::clearHistory() {
    fadeStage = 0; // the old kernel's output would be silence too
    store.clearInputs();
    reset(); // the bins summed so far this block came from the old input; they sum to zero now
}

bool CPartitionedConvolver::historyIsZero() const {
    if (fadeStage != 0)
        return false;
    for (double v : input)
        if (v != 0.0)
            return false;
    for (double v : output)
        if (v != 0.0)
            return false;
    for (const Complex& v : accum)
        if (v != Complex(0.0, 0.0))
            return false;
    return store.inputsAreZero();
}

void CPartitionedConvolver::skipZeros(int64_t count) {
    while (count > 0) {
        const int n = position;
        const int m = static_cast<int>(std::min<int64_t>(count, B - n));
        std::memcpy(&segment[static_cast<size_t>(n)], &kernelArray[static_cast<size_t>(segmentStart + n)],
                    sizeof(double) * static_cast<size_t>(m));
        count -= m;
        if (n + m < B) {
            position = n + m;
            return;
        }
        // The block end of endBlock() without the input's transforms (zero spectra into rows
        // that hold zeros already) and the inverse (zero sums on a zero tail).
        pairedWith = nullptr;
        const int q = (segmentStart - S) / B;
        const int r = q + 1 < P ? q + 1 : 0;
        double* previous = &transformedSegments[static_cast<size_t>(segmentStart - S)];
        const bool fresh =
            !kernelPending && std::memcmp(previous, segment.data(), sizeof(double) * static_cast<size_t>(B)) != 0;
        if (fresh) {
            const CPartitionStore::RowParts slot = store.kernelSlotParts(r);
            kernelFFT.forwardZeroPaddedParts(segment.data(), slot.re, slot.im, nullptr, nullptr);
            std::memcpy(previous, segment.data(), sizeof(double) * static_cast<size_t>(B));
            kernelVersion = newKernelVersion();
            notePartition(q);
        }
        position = 0;
        segmentStart = S + r * B;
        store.beginRow(r, fresh);
        dcNyquistPending = true;
        if (kernelPending) {
            // As beginKernelFade(): every partition at once; the fade itself would only mix
            // silence with silence.
            kernelPending = false;
            for (int p = 0; p < P; ++p)
                transformPartition(p, &kernelArray[static_cast<size_t>(S + p * B)]);
        }
    }
}

// A partition whose segment is all zero has an all-zero spectrum, and every product with it is
// zero: the sums stop after the last partition that is not zero. Its spectrum reaches its store
// slot at this block end, before any bin is next summed, so the new limit holds from this block
// end on.
void CPartitionedConvolver::notePartition(int q) {
    bool nonZero = false;
    for (int i = 0; i < B; ++i)
        nonZero = nonZero || segment[i] != 0.0;
    if (nonZeroPartitions[q] == nonZero)
        return;
    nonZeroPartitions[q] = nonZero;
    int count = P;
    while (count > 0 && !nonZeroPartitions[count - 1])
        --count;
    store.setActivePartitions(count);
}

void CPartitionedConvolver::sumDcNyquist() {
    const Complex r = store.accumulateDcNyquist();
    accum[0] = Complex(r.real(), 0.0);
    accum[B] = Complex(r.imag(), 0.0);
}

void CPartitionedConvolver::endBlock() {
    pairedWith = nullptr; // the row, the kernel spectra and the partitions summed may change
    // Bin 0 of the block's row, summed with the partitions summed since the row was stored. It
    // waits until now because the row was stored just before it at the last block end: read at
    // once, its values would wait on those stores.
    if (dcNyquistPending)
        sumDcNyquist();
    // Partition q was gathered during this block; its spectrum goes into the store next block,
    // as the kernel slot that arrives with the next row, r. Both forward transforms read only the
    // first halves: the second halves of segment and input are zero from construction on and
    // never written. Their spectra go straight into the store's row and slot (the sums of this
    // block are all taken), DC and Nyquist side by side in bin 0.
    const int q = (segmentStart - S) / B;
    const int r = q + 1 < P ? q + 1 : 0;
    double* previous = &transformedSegments[static_cast<size_t>(segmentStart - S)];
    // A change about to take effect whole leaves the partition as it was, for the twin to keep
    // the old kernel entire.
    const bool kernelSpectrumFresh =
        !kernelPending && std::memcmp(previous, segment.data(), sizeof(double) * static_cast<size_t>(B)) != 0;
    if (kernelSpectrumFresh) {
        const CPartitionStore::RowParts slot = store.kernelSlotParts(r);
        kernelFFT.forwardZeroPaddedParts(segment.data(), slot.re, slot.im, nullptr, nullptr);
        std::memcpy(previous, segment.data(), sizeof(double) * static_cast<size_t>(B));
        kernelVersion = newKernelVersion();
        notePartition(q);
    }
    const CPartitionStore::RowParts row = store.inputRowParts(r);
    inputFFT.forwardZeroPaddedParts(input.data(), row.re, row.im, row.twinRe, row.twinIm);
    // output = inverse(accum) / F, plus the tail of the previous block on the first B values.
    // The inverse reads bins 0..B only, so the mirrored upper half of accum is never filled in;
    // every bin it reads is written again during the next block, so accum needs no clearing,
    // and neither does input, whose first half is rewritten sample by sample.
    // The previous block's tail output[B ..] is added in place, read before it is overwritten.
    outputFFT.inverseReal(accum.data(), output.data(), 1.0 / static_cast<double>(F), output.data() + B);
    position = 0;
    segmentStart = S + r * B;
    // The new row begins (the kernel slot with it when it was transformed); bin 0 is summed at
    // the next block end.
    store.beginRow(r, kernelSpectrumFresh);
    dcNyquistPending = true;
    if (fadeStage != 0)
        fadeStep();
    if (kernelPending && fadeStage == 0)
        beginKernelFade();
}

} // namespace doziza_dsp
