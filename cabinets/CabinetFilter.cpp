#include "cabinets/CabinetFilter.h"

#include "cabinets/CabinetBank.h"
#include "cabinets/CabinetIndex.h"

#include <algorithm>
#include <cmath>

CCabinetFilter::CCabinetFilter(int index, int sampleRate, int channelFlag, int N, int L, int B, int S)
    : engine(N, L, B, S), envelopeLo(N, 0.0), envelopeWidth(N, 0.0), envelopeHi(N, 0.0) {
    engine.channelFlag = channelFlag;
    responseLo.count = responseWidth.count = responseHi.count = N;
    engine.reset();
    selectResponse(index, sampleRate);
}

void CCabinetFilter::selectResponse(int index, int sampleRate) {
    const CabinetTables t = cabinetTables(index, sampleRate);
    loadTable(responseLo, t.lo);
    loadTable(responseWidth, t.width);
    loadTable(responseHi, t.hi);
    installKernel();
}

void CCabinetFilter::setEnvelopes(double decayLo, double decayWidth, double decayHi, int sampleRate) {
    const int first = engine.getS(), end = first + engine.getP() * engine.getB();
    const double rate = static_cast<double>(sampleRate);
    for (int i = first; i < end; ++i) {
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
    // Taps past the end of a bank table have no response: they stay silent rather than read
    // into the neighbouring table (or past the bank) when the kernel is longer than a table.
    const int inTable = std::min(end, kCabinetTableLength);
    const double sign = engine.channelFlag == 0 ? 1.0 : -1.0;
    const double wLo = gainLo, wWidth = sign * gainWidth, wHi = gainHi;
    const double* lo = responseLo.data;
    const double* width = responseWidth.data;
    const double* hi = responseHi.data;
    double* kernel = engine.kernel();
    for (int i = first; i < inTable; ++i)
        kernel[i] =
            wLo * envelopeLo[i] * lo[i] + wWidth * envelopeWidth[i] * width[i] + wHi * envelopeHi[i] * hi[i];
    for (int i = std::max(first, inTable); i < end; ++i)
        kernel[i] = 0.0;
}
