/*
 * Builds and keeps the kernel of a cabinet filter. Selecting a voicing fills three response slots
 * from the bank, resampling into the filter's own buffers when the host rate differs from the
 * tables' rate. Envelopes and gains are set separately. Every setter ends in installKernel, which
 * rewrites the covered taps and copies them into the zero-delay engine, so both convolvers hold
 * the same taps. Envelopes start at zero, so the kernel stays silent until setEnvelopes runs.
 */
#include "cabinets/CabinetFilter.h"

#include "cabinets/CabinetBank.h"
#include "cabinets/CabinetIndex.h"
#include "cabinets/ResponseResampler.h"

#include <algorithm>
#include <cmath>

using namespace doziza_dsp;

namespace doziza_cabinets {

CCabinetFilter::CCabinetFilter(int index, int sampleRate, int channelFlag, const ConvolverGeometry& geometry)
    : engine(geometry.N, geometry.L, geometry.B, geometry.S),
      zeroEngine(geometry.N, geometry.L, geometry.B, geometry.S), envelopeLo(geometry.N, 0.0),
      envelopeWidth(geometry.N, 0.0), envelopeHi(geometry.N, 0.0),
      resampledLo(std::max(geometry.N, kCabinetTableLength)),
      resampledWidth(std::max(geometry.N, kCabinetTableLength)),
      resampledHi(std::max(geometry.N, kCabinetTableLength)) {
    engine.channelFlag = channelFlag;
    responseLo.count = responseWidth.count = responseHi.count = geometry.N;
    engine.reset();
    selectResponse(index, sampleRate);
}

void CCabinetFilter::selectResponse(int index, int sampleRate) {
    const CabinetTables t = cabinetTables(index, sampleRate);
    loadTable(responseLo, t.lo);
    loadTable(responseWidth, t.width);
    loadTable(responseHi, t.hi);
    const int tableRate = cabinetTableRate(sampleRate);
    if (sampleRate != tableRate && sampleRate > 0) {
        // Resample every non-silent component (silence is silence at every rate) to as many
        // taps as the table's time span takes at this rate, as far as the kernel reaches.
        const int length =
            std::min(cabinetResponseLength(sampleRate), std::max(engine.getN(), kCabinetTableLength));
        const double* in[kMaxResponses];
        double* out[kMaxResponses];
        int count = 0;
        const struct {
            CurveTable& slot;
            std::vector<double>& own;
        } components[] = {
            {responseLo, resampledLo}, {responseWidth, resampledWidth}, {responseHi, resampledHi}};
        for (const auto& c : components) {
            // A silent slot keeps pointing at table 0 with the table's count. It is skipped, so
            // anywhere from 0 to 3 responses are resampled.
            if (c.slot.data == cabinetTable(0))
                continue;
            in[count] = c.slot.data;
            out[count++] = c.own.data();
            // The slot points at its own buffer before the buffer is filled; resampleResponses
            // completes it before installKernel reads it.
            c.slot.data = c.own.data();
            c.slot.count = length;
        }
        resampleResponses(in, out, count, kCabinetTableLength, tableRate, sampleRate, length);
    }
    installKernel();
}

void CCabinetFilter::selectResponseFrom(const CCabinetFilter& source) {
    copySlot(responseLo, resampledLo.data(), source.responseLo, source.resampledLo.data());
    copySlot(responseWidth, resampledWidth.data(), source.responseWidth, source.resampledWidth.data());
    copySlot(responseHi, resampledHi.data(), source.responseHi, source.resampledHi.data());
    installKernel();
}

// A slot pointing at the source's own buffer holds resampled data. It is copied into this filter's
// buffer so it stays valid whatever the source selects later. Bank pointers are simply shared.
void CCabinetFilter::copySlot(CurveTable& slot, double* own, const CurveTable& from, const double* fromOwn) {
    slot.count = from.count;
    if (from.data != fromOwn) {
        slot.data = from.data; // a bank table
        return;
    }
    std::copy(fromOwn, fromOwn + from.count, own);
    slot.data = own;
}

void CCabinetFilter::setEnvelopes(double decayLo, double decayWidth, double decayHi, int sampleRate) {
    const int first = engine.getS(), end = first + engine.getP() * engine.getB();
    const double rate = static_cast<double>(sampleRate);
    for (int i = first; i < end; ++i) {
        // Example: a decay of 10 at 44100 Hz gives tap 441 a weight of exp(-0.1), about 0.905.
        // Taps outside S..S+P*B keep their zero and are never read.
        envelopeLo[i] = std::exp(-i * decayLo / rate);
        envelopeWidth[i] = std::exp(-i * decayWidth / rate);
        envelopeHi[i] = std::exp(-i * decayHi / rate);
    }
    installKernel();
}

void CCabinetFilter::setGains(double lo, double width, double hi) {
    gainLo = lo;
    gainWidth = width;
    gainHi = hi;
    installKernel();
}

void CCabinetFilter::installKernel() {
    const int first = engine.getS(), end = first + engine.getP() * engine.getB();
    // Only the width component changes sign between channels, so the left and right kernels differ
    // by twice that component.
    const double sign = engine.channelFlag == 0 ? 1.0 : -1.0;
    double* kernel = engine.kernel();
    for (int i = first; i < end; ++i)
        kernel[i] = 0.0;
    // Each component adds its taps as far as its response reaches: taps past the end of a table
    // have no response, rather than reading into the neighbouring table (or past the bank).
    const auto add = [&](const CurveTable& slot, double weight, const std::vector<double>& envelope) {
        // A bank slot has count 1024, so with a 2048-tap kernel, taps 1024 and up get nothing from
        // it.
        const int last = std::min(end, slot.count);
        for (int i = first; i < last; ++i)
            kernel[i] += weight * envelope[i] * slot.data[i];
    };
    add(responseLo, gainLo, envelopeLo);
    add(responseWidth, sign * gainWidth, envelopeWidth);
    add(responseHi, gainHi, envelopeHi);
    std::copy(kernel + first, kernel + end, zeroEngine.kernel() + first);
    engine.kernelChanged();
}

} // namespace doziza_cabinets
