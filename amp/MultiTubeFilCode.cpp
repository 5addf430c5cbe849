// The amp's signal chain, one frame at a time. Per channel:
//
//   x -> guard (|x| < 1e-12 or non-finite -> 0) -> x * Trim, held within +-1e4
//     -> noise gate (keyed from both channels' trimmed input; skipped while off)
//     -> * (Push 1 * OverDrive) -> input filter -> tube curve A -> gain-stage filter
//     -> VintMod OFF: tone stack -> * Push 2 -> tube curve B
//        VintMod ON:  * (Push 2 / 2) -> tube curve B -> tone stack -> * 2
//     -> DC blocker (5 Hz) -> * PA Push -> power-amp curve -> / sqrt(PA Push)
//     -> subsonic high-pass (5 Hz, second order)
//     -> cabinet (skipped, state kept, when "Cab Sw" is ON) -> * Volume * Cab Vol (L or R)
//
// Each transfer curve's output is taken relative to its value at 0, so that silence in gives
// exactly silence out; the subsonic filter removes the offset the power-amp curve makes from
// the signal itself (its halves are not quite mirror images), which nothing after it would.
// In "Block" each convolution filter delays by twice its partition block less one (the tone
// filters by 127 samples, the cabinet by 63 with the default geometry); chainLatency() adds them
// up. In "Zero" every filter runs a convolver without delay over the same kernel.
// Each transfer curve inverts the signal.
#include "amp/MultiTubeFilCode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "amp/AmpControlIds.h"
#include "amp/DCBlocker.h"
#include "amp/NoiseGate.h"
#include "amp/Oversampler.h"
#include "amp/ShaperStages.h"
#include "amp/SubsonicFilter.h"
#include "amp/UserCabinetSlot.h"
#include "cabinets/CabinetFilter.h"
#include "cabinets/UserImpulseResponse.h"
#include "dsp/ToneFilter.h"
#include "effect/FloatModeGuard.h"

using namespace doziza_cabinets;
using namespace doziza_dsp;
using namespace doziza_effect;

namespace doziza_amp {

namespace {

constexpr int kCabinetTaps = 1024; // until the sample rate sizes the cabinets

// The oversamplers' filters in a latency mode: minimum phase, with no fixed delay, in "Zero".
COversampler::Phase oversamplerPhase(uint32_t latencyMode) {
    return latencyMode == CMultiTubeFilCode::kZeroLatency ? COversampler::kMinimumPhase
                                                          : COversampler::kLinearPhase;
}

// The input guard: tiny values (which would keep recursive stages busy with denormal tails)
// and non-finite values (which would poison every stage with memory) both become silence.
inline bool silentInput(float x) {
    const double magnitude = std::fabs(static_cast<double>(x));
    return !(magnitude >= 1e-12) || !std::isfinite(x);
}

// The trimmed input is held within +-kInputLimit (80 dB above full scale) where it enters the
// filters. The transfer curves continue linearly beyond their tables, so without a bound a huge
// finite sample (1e38 x Trim overflows a float) carries infinities into the convolvers' memory,
// and every later output sample becomes NaN. Audio signals never come near the bound, so they
// pass bit for bit.
constexpr float kInputLimit = 1e4f;

inline double boundedInput(float x, float trim) {
    if (silentInput(x))
        return 0.0;
    const float s = x * trim;
    if (s > kInputLimit)
        return kInputLimit;
    if (s < -kInputLimit)
        return -kInputLimit;
    return static_cast<double>(s);
}

// Input meter: 1.4 x Trim x the raw input, computed in double; silence for non-finite input.
inline float inputMeter(float trim, float x) {
    return std::isfinite(x) ? static_cast<float>(static_cast<double>(trim) * 1.4 * static_cast<double>(x))
                            : 0.0f;
}

// Whether two samples are the same bit pattern (so +0 and -0 differ, and a NaN matches itself).
inline bool sameBits(float a, float b) {
    uint32_t ua, ub;
    std::memcpy(&ua, &a, sizeof ua);
    std::memcpy(&ub, &b, sizeof ub);
    return ua == ub;
}

inline bool sameBits(double a, double b) {
    uint64_t ua, ub;
    std::memcpy(&ua, &a, sizeof ua);
    std::memcpy(&ub, &b, sizeof ub);
    return ua == ub;
}

} // namespace

CMultiTubeFilCode::CMultiTubeFilCode() : CMultiTubeFilCode(AmpGeometry{}) {}

CMultiTubeFilCode::CMultiTubeFilCode(const AmpGeometry& geometry) {
    const int taps = geometry.toneTaps, block = geometry.toneBlock;
    for (int ch = 0; ch < 2; ++ch) {
        m_pInputFilter[ch] = std::make_unique<CToneFilter>(CToneFilter::kInputFilter, sampleRate, 0,
                                                           ConvolverGeometry::whole(taps, block));
        m_pTubeStage1[ch] = std::make_unique<CTubeStage>(101);
        m_pGainStageFilter[ch] = std::make_unique<CToneFilter>(CToneFilter::kGainStage, sampleRate, ch,
                                                               ConvolverGeometry::whole(taps, block));
        m_pToneStackFilter[ch] = std::make_unique<CToneFilter>(CToneFilter::kToneStack, sampleRate, ch,
                                                               ConvolverGeometry::whole(taps, block));
        m_pTubeStage2[ch] = std::make_unique<CTubeStage>(101);
        m_pDCBlocker[ch] = std::make_unique<CDCBlocker>();
        m_pPowerAmp[ch] = std::make_unique<CPowerAmpStage>(51);
        m_pSubsonic[ch] = std::make_unique<CSubsonicFilter>();
        m_pCabinet[ch] = std::make_unique<CCabinetFilter>(
            0, sampleRate, ch, ConvolverGeometry::whole(kCabinetTaps, geometry.cabinetBlock));
    }
    for (auto& oversampler : m_pOversampler) {
        oversampler = std::make_unique<COversampler>();
        oversampler->setPhase(oversamplerPhase(m_uOversamplerMode));
    }
    m_pNoiseGate = std::make_unique<CNoiseGate>();
    m_pNoiseGate->prepare(sampleRate);
    m_pUserCabinets = std::make_unique<CUserCabinetSlot>();
    buildControls();
    pluginName = "RidovoRArevi";
    hasEditor = true;
    isInstrument = false;
    passAllMidi = false;
    processesBuffers = false;
}

CMultiTubeFilCode::~CMultiTubeFilCode() = default;

void CMultiTubeFilCode::setQuality(uint32_t quality) {
    m_requestedQuality.store(quality == kHigh ? kHigh : kStandard, std::memory_order_relaxed);
}

void CMultiTubeFilCode::setLatencyMode(uint32_t mode) {
    m_requestedLatencyMode.store(mode == kBlockLatency ? kBlockLatency : kZeroLatency, std::memory_order_relaxed);
}

const std::vector<ExtensionControl>& CMultiTubeFilCode::extensionControls() const {
    static const std::vector<ExtensionControl> list = [] {
        std::vector<ExtensionControl> l(kExtensionCount);
        ExtensionControl& q = l[kExtQuality];
        q.title = "Quality";
        q.hostId = amp_control::kQualityParameter;
        std::memcpy(q.tag, "qlty", 4);
        q.items = {"Standard", "High"};
        q.defaultValue = kStandard;
        ExtensionControl& latency = l[kExtLatency];
        latency.title = "Latency";
        latency.hostId = amp_control::kLatencyParameter;
        std::memcpy(latency.tag, "ltcy", 4);
        latency.items = {"Zero", "Block"};
        latency.defaultValue = kZeroLatency;
        ExtensionControl& threshold = l[kExtGateThreshold];
        threshold.title = "Gate Threshold";
        threshold.hostId = amp_control::kGateThresholdParameter;
        std::memcpy(threshold.tag, "gthr", 4);
        threshold.minValue = CNoiseGate::kOffThreshold;
        threshold.maxValue = CNoiseGate::kMaxThreshold;
        threshold.defaultValue = CNoiseGate::kOffThreshold;
        threshold.units = "dB";
        ExtensionControl& release = l[kExtGateRelease];
        release.title = "Gate Release";
        release.hostId = amp_control::kGateReleaseParameter;
        std::memcpy(release.tag, "grel", 4);
        release.minValue = CNoiseGate::kMinRelease;
        release.maxValue = CNoiseGate::kMaxRelease;
        release.defaultValue = CNoiseGate::kDefaultRelease;
        release.units = "ms";
        ExtensionControl& source = l[kExtCabinetSource];
        source.title = "Cabinet source";
        source.hostId = amp_control::kCabinetSourceParameter;
        std::memcpy(source.tag, "cbsr", 4);
        source.items = {"Bank", "User IR"};
        source.defaultValue = kSourceBank;
        ExtensionControl& response = l[kExtUserResponse];
        response.title = "Cabinet response";
        std::memcpy(response.tag, "uir1", 4);
        response.blob = true;
        return l;
    }();
    return list;
}

void CMultiTubeFilCode::setExtensionValue(size_t index, float plain) {
    const uint32_t item = plain >= 0.5f ? uint32_t(plain + 0.5f) : 0u;
    switch (index) {
    case kExtQuality:
        setQuality(item);
        break;
    case kExtLatency:
        setLatencyMode(item);
        break;
    case kExtGateThreshold:
        setGateThreshold(plain);
        break;
    case kExtGateRelease:
        setGateRelease(plain);
        break;
    case kExtCabinetSource:
        setCabinetSource(item);
        break;
    default:
        break;
    }
}

float CMultiTubeFilCode::extensionValue(size_t index) const {
    switch (index) {
    case kExtQuality:
        return float(quality());
    case kExtLatency:
        return float(latencyMode());
    case kExtGateThreshold:
        return gateThreshold();
    case kExtGateRelease:
        return gateRelease();
    case kExtCabinetSource:
        return float(cabinetSource());
    default:
        return CPlugIn::extensionValue(index);
    }
}

void CMultiTubeFilCode::switchQuality(uint32_t q, uint32_t mode) {
    for (auto& oversampler : m_pOversampler) {
        oversampler->setPhase(oversamplerPhase(mode));
        oversampler->reset();
    }
    for (int ch = 0; ch < 2; ++ch) {
        m_pTubeStage1[ch]->resetAntialiasing();
        m_pTubeStage2[ch]->resetAntialiasing();
        m_pPowerAmp[ch]->resetAntialiasing();
    }
    m_uQuality = q;
    m_uOversamplerMode = mode;
}

void CMultiTubeFilCode::switchLatencyMode(uint32_t m) {
    // The convolvers of the other mode have not taken the frames since the last switch: they
    // start again from silence.
    for (auto* filters : {&m_pInputFilter, &m_pGainStageFilter, &m_pToneStackFilter})
        for (auto& filter : *filters) {
            if (m == kZeroLatency)
                filter->getZeroEngine().reset();
            else
                filter->getEngine().clearHistory();
        }
    for (auto& cabinet : m_pCabinet) {
        if (m == kZeroLatency)
            cabinet->getZeroEngine().reset();
        else
            cabinet->getEngine().clearHistory();
    }
    m_uLatencyMode = m;
}

void CMultiTubeFilCode::takeUpGate() {
    CNoiseGate& gate = *m_pNoiseGate;
    const float threshold = m_requestedGateThreshold.load(std::memory_order_relaxed);
    const float release = m_requestedGateRelease.load(std::memory_order_relaxed);
    if (threshold != gate.threshold())
        gate.setThreshold(threshold);
    if (release != gate.release())
        gate.setRelease(release);
    if (!gate.engaged())
        m_gateLight.store(kGateOff, std::memory_order_relaxed);
}

int CMultiTubeFilCode::qualityLatency() const {
    if (quality() != kHigh || latencyMode() == kZeroLatency)
        return 0;
    return 3 * COversampler::kLatency;
}

int32_t CMultiTubeFilCode::chainLatency() const {
    if (latencyMode() == kZeroLatency) {
        // A player's cabinet response answers after the bank cabinet's block delay.
        const bool userCabinet = m_eCabSw == 0 && cabinetSource() == kSourceUser && hasCabinetResponse();
        return qualityLatency() + (userCabinet ? m_pCabinet[0]->getEngine().delay() : 0);
    }
    const int tone = m_pInputFilter[0]->getEngine().delay() + m_pGainStageFilter[0]->getEngine().delay() +
                     m_pToneStackFilter[0]->getEngine().delay();
    const int cabinet = m_eCabSw == 0 ? m_pCabinet[0]->getEngine().delay() : 0;
    return tone + cabinet + qualityLatency();
}

// The tone filters of the channels each take one sample (x[ch] into filters[ch]): the left one
// alone, or both as a pair, which sums both in one step where their kernels agree (they are
// designed alike) and gives each channel the same samples as running it alone.
template <int lanes>
inline void CMultiTubeFilCode::convolve(std::array<std::unique_ptr<CToneFilter>, 2>& filters,
                                        const double* x) {
    if constexpr (lanes == 2)
        CPartitionedConvolver::processPair(filters[0]->getEngine(), filters[1]->getEngine(), x[0], x[1]);
    else
        filters[0]->processSample(x[0]);
}

// The three transfer curves of the channels, as designed or oversampled (at "High" both
// channels in the lanes of one oversampler per curve).
template <int lanes, typename Stages>
inline void CMultiTubeFilCode::shape(const Stages& stages, int which, const double* v) {
    if (m_uQuality == kHigh) {
        CShaperStage* const both[2] = {stages[0].get(), stages[1].get()};
        CShaperStage::process(both, v, lanes, *m_pOversampler[which]);
    } else {
        for (int ch = 0; ch < lanes; ++ch)
            stages[ch]->process(v[ch]);
    }
}

// A filter's output for a frame does not depend on the sample it takes in that frame (its delay
// is longer than one sample), so the chain falls into pieces, each from one filter's output to
// the next filter's input. Each piece keeps to stages of its own.
template <int lanes> inline void CMultiTubeFilCode::beforeInputFilter(const float* x, double* u) {
    double s[2];
    for (int ch = 0; ch < lanes; ++ch)
        s[ch] = boundedInput(x[ch], m_fTrim);
    CNoiseGate& gate = *m_pNoiseGate;
    if (gate.engaged()) {
        double key = std::fabs(s[0]);
        if constexpr (lanes == 2)
            key = std::max(key, std::fabs(s[1]));
        const double g = gate.process(key);
        for (int ch = 0; ch < lanes; ++ch)
            s[ch] *= g;
        m_gateLight.store(gate.isOpen() ? kGateOpen : kGateClosed, std::memory_order_relaxed);
    }
    for (int ch = 0; ch < lanes; ++ch)
        u[ch] = static_cast<double>(m_fPush1 * m_fOverdrive) * s[ch];
}

// Input filter output a -> tube curve A -> the gain-stage filter's samples g.
template <int lanes> inline void CMultiTubeFilCode::afterInputFilter(const double* a, double* g) {
    shape<lanes>(m_pTubeStage1, 0, a);
    for (int ch = 0; ch < lanes; ++ch)
        g[ch] = m_pTubeStage1[ch]->output() - m_pTubeStage1[ch]->restOutput();
}

// Gain-stage output c -> (VintMod ON: tube curve B) -> the tone stack's samples s.
template <int lanes> inline void CMultiTubeFilCode::afterGainStage(const double* c, double* s) {
    if (m_uVintMod == 0) {
        for (int ch = 0; ch < lanes; ++ch)
            s[ch] = c[ch];
    } else {
        double v[2];
        for (int ch = 0; ch < lanes; ++ch)
            v[ch] = c[ch] * (m_fPush2 * 0.5);
        shape<lanes>(m_pTubeStage2, 1, v);
        for (int ch = 0; ch < lanes; ++ch)
            s[ch] = m_pTubeStage2[ch]->output() - m_pTubeStage2[ch]->restOutput();
    }
}

// Tone stack output t -> (VintMod OFF: tube curve B) -> DC blocker -> power amp -> subsonic
// filter -> h.
template <int lanes> inline void CMultiTubeFilCode::afterToneStack(const double* t, double* h) {
    double e[2], v[2];
    if (m_uVintMod == 0) {
        for (int ch = 0; ch < lanes; ++ch)
            v[ch] = t[ch] * m_fPush2;
        shape<lanes>(m_pTubeStage2, 1, v);
        for (int ch = 0; ch < lanes; ++ch)
            e[ch] = m_pTubeStage2[ch]->output() - m_pTubeStage2[ch]->restOutput();
    } else {
        for (int ch = 0; ch < lanes; ++ch)
            e[ch] = t[ch] * 2.0;
    }
    for (int ch = 0; ch < lanes; ++ch)
        v[ch] = m_pDCBlocker[ch]->process(e[ch]) * m_fPAPush;
    shape<lanes>(m_pPowerAmp, 2, v);
    for (int ch = 0; ch < lanes; ++ch) {
        const CPowerAmpStage& power = *m_pPowerAmp[ch];
        h[ch] = m_pSubsonic[ch]->process((power.output() - power.restOutput()) / m_fPACompensation);
    }
}

// The same for a stretch of frames, x[j][ch] into filters[ch], count at most what every filter
// involved has its outputs for.
template <int lanes>
inline void CMultiTubeFilCode::convolveStretch(std::array<std::unique_ptr<CToneFilter>, 2>& filters,
                                               const double (*x)[2], int count) {
    if constexpr (lanes == 2)
        CPartitionedConvolver::processPairStretch(filters[0]->getEngine(), filters[1]->getEngine(), x[0], count);
    else
        filters[0]->getEngine().processStretch(x[0], 2, count);
}

// Each convolver without delay answers for the frame at once; the tails take the frame's samples
// after the whole chain has run, off its path from input to output.
template <int lanes>
inline void CMultiTubeFilCode::convolveZero(std::array<std::unique_ptr<CToneFilter>, 2>& filters,
                                            const double* x, double* y) {
    if constexpr (lanes == 2)
        CZeroDelayConvolver::answerPair(filters[0]->getZeroEngine(), filters[1]->getZeroEngine(), x[0], x[1]);
    else
        filters[0]->getZeroEngine().answer(x[0]);
    for (int ch = 0; ch < lanes; ++ch)
        y[ch] = filters[ch]->getZeroEngine().getOutput();
}

template <int lanes> void CMultiTubeFilCode::processAmpsZero(const float* x, double (&h)[2]) {
    double u[2], a[2], g[2], c[2], s[2], t[2];
    beforeInputFilter<lanes>(x, u);
    convolveZero<lanes>(m_pInputFilter, u, a);
    afterInputFilter<lanes>(a, g);
    convolveZero<lanes>(m_pGainStageFilter, g, c);
    afterGainStage<lanes>(c, s);
    convolveZero<lanes>(m_pToneStackFilter, s, t);
    afterToneStack<lanes>(t, h);
    const double* const in[3] = {u, g, s};
    std::array<std::unique_ptr<CToneFilter>, 2>* const filters[3] = {&m_pInputFilter, &m_pGainStageFilter,
                                                                    &m_pToneStackFilter};
    for (int f = 0; f < 3; ++f) {
        auto& pair = *filters[f];
        if constexpr (lanes == 2)
            CZeroDelayConvolver::advancePair(pair[0]->getZeroEngine(), pair[1]->getZeroEngine(), in[f][0], in[f][1]);
        else
            pair[0]->getZeroEngine().advance(in[f][0]);
    }
}

template <int lanes> void CMultiTubeFilCode::processAmps(const float* x, double (&h)[2]) {
    if (m_uLatencyMode == kZeroLatency) {
        processAmpsZero<lanes>(x, h);
        return;
    }
    // Unless the coming sample ends a filter's block, the filter's output for it is already
    // there. When all three are (they run in step, so at every frame but a block's last), the
    // pieces run first, the last one (whose recursive filters, division and curve lookups make
    // the frame's longest chain of dependent operations) leading, and the convolutions follow
    // and overlap with them. Every stage sees the same samples in either order. (This is
    // processAmpsStretch() for one frame, written out: a stretch of one pays for its loops and
    // for taking the recursive filters' states into registers and back, some 7 % of a frame.)
    double u[2], a[2], c[2], t[2], g[2], s[2];
    beforeInputFilter<lanes>(x, u);
    if (toneOutputsKnown<lanes>() > 0) {
        for (int ch = 0; ch < lanes; ++ch) {
            t[ch] = m_pToneStackFilter[ch]->getEngine().nextOutput();
            a[ch] = m_pInputFilter[ch]->getEngine().nextOutput();
            c[ch] = m_pGainStageFilter[ch]->getEngine().nextOutput();
        }
        afterToneStack<lanes>(t, h);
        afterInputFilter<lanes>(a, g);
        afterGainStage<lanes>(c, s);
        convolve<lanes>(m_pInputFilter, u);
        convolve<lanes>(m_pGainStageFilter, g);
        convolve<lanes>(m_pToneStackFilter, s);
        return;
    }
    convolve<lanes>(m_pInputFilter, u);
    for (int ch = 0; ch < lanes; ++ch)
        a[ch] = m_pInputFilter[ch]->getOutput();
    afterInputFilter<lanes>(a, g);
    convolve<lanes>(m_pGainStageFilter, g);
    for (int ch = 0; ch < lanes; ++ch)
        c[ch] = m_pGainStageFilter[ch]->getOutput();
    afterGainStage<lanes>(c, s);
    convolve<lanes>(m_pToneStackFilter, s);
    for (int ch = 0; ch < lanes; ++ch)
        t[ch] = m_pToneStackFilter[ch]->getOutput();
    afterToneStack<lanes>(t, h);
}

template <int lanes> int CMultiTubeFilCode::toneOutputsKnown() const {
    int known = kMaxStretch;
    for (int ch = 0; ch < lanes; ++ch)
        for (const auto* filters : {&m_pInputFilter, &m_pGainStageFilter, &m_pToneStackFilter})
            known = std::min(known, (*filters)[ch]->getEngine().knownAhead());
    return known;
}

template <int lanes> void CMultiTubeFilCode::processAmpsStretch(const float* const* x, int count, double (*h)[2]) {
    // Every filter's outputs for the whole stretch are known, so each piece runs through the
    // stretch on its own, frame after frame (the frames' chains of dependent operations then
    // overlap), and each filter takes the stretch's samples after them. Every stage sees the
    // same samples in the same order as frame by frame.
    double u[kMaxStretch][2], g[kMaxStretch][2], s[kMaxStretch][2];
    for (int j = 0; j < count; ++j) {
        const float xj[2] = {x[0][j], x[lanes - 1][j]};
        beforeInputFilter<lanes>(xj, u[j]);
    }
#if defined(__SSE4_1__)
    if constexpr (lanes == 2) {
        if (m_uQuality != kHigh) {
            piecesSideBySide(count, h, g, s);
            convolveStretch<lanes>(m_pInputFilter, u, count);
            convolveStretch<lanes>(m_pGainStageFilter, g, count);
            convolveStretch<lanes>(m_pToneStackFilter, s, count);
            return;
        }
    }
#endif
    for (int j = 0; j < count; ++j) {
        double t[2];
        for (int ch = 0; ch < lanes; ++ch)
            t[ch] = m_pToneStackFilter[ch]->getEngine().outputAhead(j);
        afterToneStack<lanes>(t, h[j]);
    }
    for (int j = 0; j < count; ++j) {
        double a[2];
        for (int ch = 0; ch < lanes; ++ch)
            a[ch] = m_pInputFilter[ch]->getEngine().outputAhead(j);
        afterInputFilter<lanes>(a, g[j]);
    }
    for (int j = 0; j < count; ++j) {
        double c[2];
        for (int ch = 0; ch < lanes; ++ch)
            c[ch] = m_pGainStageFilter[ch]->getEngine().outputAhead(j);
        afterGainStage<lanes>(c, s[j]);
    }
    convolveStretch<lanes>(m_pInputFilter, u, count);
    convolveStretch<lanes>(m_pGainStageFilter, g, count);
    convolveStretch<lanes>(m_pToneStackFilter, s, count);
}

#if defined(__SSE4_1__)
void CMultiTubeFilCode::piecesSideBySide(int count, double (*h)[2], double (*g)[2], double (*s)[2]) {
    CShaperStage &tube1L = *m_pTubeStage1[0], &tube1R = *m_pTubeStage1[1];
    CShaperStage &tube2L = *m_pTubeStage2[0], &tube2R = *m_pTubeStage2[1];
    CShaperStage &powerL = *m_pPowerAmp[0], &powerR = *m_pPowerAmp[1];
    // The filters' outputs for the stretch, read ahead (no engine takes a sample before the end).
    const double* inputL = m_pInputFilter[0]->getEngine().outputsAhead();
    const double* inputR = m_pInputFilter[1]->getEngine().outputsAhead();
    const double* gainL = m_pGainStageFilter[0]->getEngine().outputsAhead();
    const double* gainR = m_pGainStageFilter[1]->getEngine().outputsAhead();
    const double* toneL = m_pToneStackFilter[0]->getEngine().outputsAhead();
    const double* toneR = m_pToneStackFilter[1]->getEngine().outputsAhead();
    const __m128d rest1 = sideBySide(tube1L.restOutput(), tube1R.restOutput());
    const __m128d rest2 = sideBySide(tube2L.restOutput(), tube2R.restOutput());
    const __m128d restPower = sideBySide(powerL.restOutput(), powerR.restOutput());
    const __m128d push2 = _mm_set1_pd(static_cast<double>(m_fPush2));
    const __m128d halfPush2 = _mm_set1_pd(m_fPush2 * 0.5);
    const __m128d paPush = _mm_set1_pd(static_cast<double>(m_fPAPush));
    const __m128d compensation = _mm_set1_pd(static_cast<double>(m_fPACompensation));
    const __m128d two = _mm_set1_pd(2.0);
    const bool vintage = m_uVintMod != 0;

    // Tone stack output -> (VintMod OFF: tube curve B) -> DC blocker -> power amp -> subsonic
    // filter, the channels side by side. The curves keep only the stretch's last outputs.
    CDCBlocker::Pair dc(*m_pDCBlocker[0], *m_pDCBlocker[1]);
    CSubsonicFilter::Pair subsonic(*m_pSubsonic[0], *m_pSubsonic[1]);
    CShaperStage::CurvePair curve2(tube2L, tube2R), curvePower(powerL, powerR);
    for (int j = 0; j < count; ++j) {
        const __m128d t = sideBySide(toneL[j], toneR[j]);
        const __m128d e = vintage ? _mm_mul_pd(t, two) : _mm_sub_pd(curve2.value(_mm_mul_pd(t, push2)), rest2);
        const __m128d v = _mm_mul_pd(dc.process(e), paPush);
        const __m128d p = _mm_sub_pd(curvePower.value(v), restPower);
        _mm_storeu_pd(h[j], subsonic.process(_mm_div_pd(p, compensation)));
    }
    dc.putBack(*m_pDCBlocker[0], *m_pDCBlocker[1]);
    subsonic.putBack(*m_pSubsonic[0], *m_pSubsonic[1]);
    curvePower.putBack(powerL, powerR);
    // Input filter output -> tube curve A.
    CShaperStage::CurvePair curve1(tube1L, tube1R);
    for (int j = 0; j < count; ++j) {
        const __m128d a = sideBySide(inputL[j], inputR[j]);
        _mm_storeu_pd(g[j], _mm_sub_pd(curve1.value(a), rest1));
    }
    curve1.putBack(tube1L, tube1R);
    // Gain-stage output -> (VintMod ON: tube curve B).
    if (!vintage) {
        for (int j = 0; j < count; ++j)
            _mm_storeu_pd(s[j], sideBySide(gainL[j], gainR[j]));
    } else {
        for (int j = 0; j < count; ++j) {
            const __m128d c = sideBySide(gainL[j], gainR[j]);
            _mm_storeu_pd(s[j], _mm_sub_pd(curve2.value(_mm_mul_pd(c, halfPush2)), rest2));
        }
    }
    curve2.putBack(tube2L, tube2R);
}
#endif

#if defined(__SSE4_1__)
// Frame after frame through the convolvers without delay, the pieces between them with the
// channels side by side as piecesSideBySide() runs them, their states held in registers for the
// whole stretch: each lane performs the operations of the pieces one frame at a time.
void CMultiTubeFilCode::zeroStretchSideBySide(const float* const* x, int count, float* outLeft, float* outRight) {
    CShaperStage &tube1L = *m_pTubeStage1[0], &tube1R = *m_pTubeStage1[1];
    CShaperStage &tube2L = *m_pTubeStage2[0], &tube2R = *m_pTubeStage2[1];
    CShaperStage &powerL = *m_pPowerAmp[0], &powerR = *m_pPowerAmp[1];
    CZeroDelayConvolver &inputL = m_pInputFilter[0]->getZeroEngine(), &inputR = m_pInputFilter[1]->getZeroEngine();
    CZeroDelayConvolver &gainL = m_pGainStageFilter[0]->getZeroEngine(),
                        &gainR = m_pGainStageFilter[1]->getZeroEngine();
    CZeroDelayConvolver &toneL = m_pToneStackFilter[0]->getZeroEngine(),
                        &toneR = m_pToneStackFilter[1]->getZeroEngine();
    const __m128d rest1 = sideBySide(tube1L.restOutput(), tube1R.restOutput());
    const __m128d rest2 = sideBySide(tube2L.restOutput(), tube2R.restOutput());
    const __m128d restPower = sideBySide(powerL.restOutput(), powerR.restOutput());
    const __m128d push2 = _mm_set1_pd(static_cast<double>(m_fPush2));
    const __m128d halfPush2 = _mm_set1_pd(m_fPush2 * 0.5);
    const __m128d paPush = _mm_set1_pd(static_cast<double>(m_fPAPush));
    const __m128d compensation = _mm_set1_pd(static_cast<double>(m_fPACompensation));
    const __m128d two = _mm_set1_pd(2.0);
    const bool vintage = m_uVintMod != 0;
    CDCBlocker::Pair dc(*m_pDCBlocker[0], *m_pDCBlocker[1]);
    CSubsonicFilter::Pair subsonic(*m_pSubsonic[0], *m_pSubsonic[1]);
    CShaperStage::CurvePair curve1(tube1L, tube1R), curve2(tube2L, tube2R), curvePower(powerL, powerR);
    for (int j = 0; j < count; ++j) {
        const float xj[2] = {x[0][j], x[1][j]};
        double u[2], g[2], s[2], h[1][2], k[1][2];
        beforeInputFilter<2>(xj, u);
        CZeroDelayConvolver::answerPair(inputL, inputR, u[0], u[1]);
        _mm_storeu_pd(g, _mm_sub_pd(curve1.value(sideBySide(inputL.getOutput(), inputR.getOutput())), rest1));
        CZeroDelayConvolver::answerPair(gainL, gainR, g[0], g[1]);
        const __m128d c = sideBySide(gainL.getOutput(), gainR.getOutput());
        _mm_storeu_pd(s, vintage ? _mm_sub_pd(curve2.value(_mm_mul_pd(c, halfPush2)), rest2) : c);
        CZeroDelayConvolver::answerPair(toneL, toneR, s[0], s[1]);
        const __m128d t = sideBySide(toneL.getOutput(), toneR.getOutput());
        const __m128d e = vintage ? _mm_mul_pd(t, two) : _mm_sub_pd(curve2.value(_mm_mul_pd(t, push2)), rest2);
        const __m128d v = _mm_mul_pd(dc.process(e), paPush);
        const __m128d p = _mm_sub_pd(curvePower.value(v), restPower);
        _mm_storeu_pd(h[0], subsonic.process(_mm_div_pd(p, compensation)));
        CZeroDelayConvolver::advancePair(inputL, inputR, u[0], u[1]);
        CZeroDelayConvolver::advancePair(gainL, gainR, g[0], g[1]);
        CZeroDelayConvolver::advancePair(toneL, toneR, s[0], s[1]);
        if (!cabinetsRun())
            std::memcpy(k, h, sizeof k);
        else
            cabinetsZero(h, 1, k);
        outLeft[j] = static_cast<float>(k[0][0]) * m_fVolume * m_fCabVolL;
        outRight[j] = static_cast<float>(k[0][1]) * m_fVolume * m_fCabVolR;
    }
    dc.putBack(*m_pDCBlocker[0], *m_pDCBlocker[1]);
    subsonic.putBack(*m_pSubsonic[0], *m_pSubsonic[1]);
    curve1.putBack(tube1L, tube1R);
    curve2.putBack(tube2L, tube2R);
    curvePower.putBack(powerL, powerR);
}
#endif

namespace {

// One engine through frames x[0], x[stride], ... (count of them): stretches up to its block end
// in one pass, with their outputs read ahead, and the sample that ends a block on its own. The
// outputs go to k[0], k[kStride], ...
void convolveFrames(CPartitionedConvolver& engine, const double* x, ptrdiff_t stride, int count, double* k,
                    ptrdiff_t kStride) {
    for (int j = 0; j < count;) {
        const int m = std::min(engine.knownAhead(), count - j);
        if (m == 0) {
            engine.processSample(x[j * stride]);
            k[j * kStride] = engine.getOutput();
            ++j;
            continue;
        }
        for (int i = 0; i < m; ++i)
            k[(j + i) * kStride] = engine.outputAhead(i);
        engine.processStretch(x + j * stride, stride, m);
        j += m;
    }
}

} // namespace

void CMultiTubeFilCode::cabinetsZero(const double (*h)[2], int count, double (*k)[2]) {
    CZeroDelayConvolver& left = m_pCabinet[0]->getZeroEngine();
    CZeroDelayConvolver& right = m_pCabinet[1]->getZeroEngine();
    for (int j = 0; j < count; ++j) {
        if (m_bCabinetsAlike && m_bShareChannels && sameBits(h[j][0], h[j][1])) {
            left.processSample(h[j][0]);
            k[j][0] = k[j][1] = left.getOutput();
            continue;
        }
        if (m_bCabinetsAlike)
            separateCabinets();
        m_bCabinetsRanApart = true;
        CZeroDelayConvolver::processPair(left, right, h[j][0], h[j][1]);
        k[j][0] = left.getOutput();
        k[j][1] = right.getOutput();
    }
}

void CMultiTubeFilCode::cabinetZero(const double (*h)[2], int count, double* k) {
    if (m_bCabinetsAlike)
        separateCabinets();
    m_bCabinetsRanApart = true;
    CZeroDelayConvolver& left = m_pCabinet[0]->getZeroEngine();
    for (int j = 0; j < count; ++j) {
        left.processSample(h[j][0]);
        k[j] = left.getOutput();
    }
}

void CMultiTubeFilCode::processCabinetsStretch(const double (*h)[2], int count, float* outLeft, float* outRight) {
    double k[kMaxStretch][2];
    if (!cabinetsRun()) {
        std::memcpy(k, h, sizeof(double) * 2 * static_cast<size_t>(count));
    } else if (m_uLatencyMode == kZeroLatency) {
        cabinetsZero(h, count, k);
        // A player's response runs on engines with the bank cabinet's block delay, which the
        // reported latency then carries (chainLatency()).
        if (!m_pUserCabinets->idle())
            m_pUserCabinets->process(h, k, count, 2);
        if (cabinetsFading())
            mixCabinetSkip(h, k, count, 2);
    } else {
        for (int j = 0; j < count;) {
            if (m_bCabinetsAlike && m_bShareChannels && sameBits(h[j][0], h[j][1])) {
                // The leading frames whose two samples agree: the left cabinet runs for both.
                int end = j + 1;
                while (end < count && sameBits(h[end][0], h[end][1]))
                    ++end;
                convolveFrames(m_pCabinet[0]->getEngine(), &h[j][0], 2, end - j, &k[j][0], 2);
                for (; j < end; ++j)
                    k[j][1] = k[j][0];
                continue;
            }
            if (m_bCabinetsAlike)
                separateCabinets();
            m_bCabinetsRanApart = true;
            // Parted for the rest of the stretch: both cabinets, as pairs where they pair.
            CPartitionedConvolver& left = m_pCabinet[0]->getEngine();
            CPartitionedConvolver& right = m_pCabinet[1]->getEngine();
            while (j < count) {
                const int m = std::min({left.knownAhead(), right.knownAhead(), count - j});
                if (m == 0) {
                    CPartitionedConvolver::processPair(left, right, h[j][0], h[j][1]);
                    k[j][0] = left.getOutput();
                    k[j][1] = right.getOutput();
                    ++j;
                    continue;
                }
                for (int i = 0; i < m; ++i) {
                    k[j + i][0] = left.outputAhead(i);
                    k[j + i][1] = right.outputAhead(i);
                }
                CPartitionedConvolver::processPairStretch(left, right, &h[j][0], m);
                j += m;
            }
        }
        if (!m_pUserCabinets->idle())
            m_pUserCabinets->process(h, k, count, 2);
        if (cabinetsFading())
            mixCabinetSkip(h, k, count, 2);
    }
    for (int j = 0; j < count; ++j) {
        outLeft[j] = static_cast<float>(k[j][0]) * m_fVolume * m_fCabVolL;
        outRight[j] = static_cast<float>(k[j][1]) * m_fVolume * m_fCabVolR;
    }
}

void CMultiTubeFilCode::processCabinetStretch(const double (*h)[2], int count, float* out) {
    double k[kMaxStretch][2];
    if (!cabinetsRun()) {
        for (int j = 0; j < count; ++j)
            k[j][0] = h[j][0];
    } else if (m_uLatencyMode == kZeroLatency) {
        double z[kMaxStretch];
        cabinetZero(h, count, z);
        if (!m_pUserCabinets->idle())
            m_pUserCabinets->processLeft(h, z, count);
        for (int j = 0; j < count; ++j)
            k[j][0] = z[j];
        if (cabinetsFading())
            mixCabinetSkip(h, k, count, 1);
    } else {
        // The right cabinet stays where it is while the left one runs alone.
        if (m_bCabinetsAlike)
            separateCabinets();
        m_bCabinetsRanApart = true;
        convolveFrames(m_pCabinet[0]->getEngine(), &h[0][0], 2, count, &k[0][0], 2);
        if (!m_pUserCabinets->idle()) {
            double left[kMaxStretch];
            for (int j = 0; j < count; ++j)
                left[j] = k[j][0];
            m_pUserCabinets->processLeft(h, left, count);
            for (int j = 0; j < count; ++j)
                k[j][0] = left[j];
        }
        if (cabinetsFading())
            mixCabinetSkip(h, k, count, 1);
    }
    for (int j = 0; j < count; ++j)
        out[j] = static_cast<float>(k[j][0]) * m_fVolume * m_fCabVolL;
}

void CMultiTubeFilCode::separateChannels() {
    m_pInputFilter[1]->copyStateFrom(*m_pInputFilter[0]);
    m_pTubeStage1[1]->copyStateFrom(*m_pTubeStage1[0]);
    m_pGainStageFilter[1]->copyStateFrom(*m_pGainStageFilter[0]);
    m_pToneStackFilter[1]->copyStateFrom(*m_pToneStackFilter[0]);
    m_pTubeStage2[1]->copyStateFrom(*m_pTubeStage2[0]);
    *m_pDCBlocker[1] = *m_pDCBlocker[0];
    m_pPowerAmp[1]->copyStateFrom(*m_pPowerAmp[0]);
    *m_pSubsonic[1] = *m_pSubsonic[0];
    for (auto& oversampler : m_pOversampler)
        oversampler->copyFirstLane();
    m_bChannelsAlike = false;
}

void CMultiTubeFilCode::separateCabinets() {
    // The state is the left engine's; the kernel is put back from the right cabinet's own
    // voicing (the copy takes the left kernel along).
    m_pCabinet[1]->getEngine().copyStateFrom(m_pCabinet[0]->getEngine());
    m_pCabinet[1]->getZeroEngine().copyStateFrom(m_pCabinet[0]->getZeroEngine());
    m_pCabinet[1]->installKernel();
    // Its own kernel comes in partition by partition, as it did before it ran (no fade from the
    // left one's); a change of both that was under way carries on.
    if (!m_pCabinet[0]->getEngine().kernelFading())
        m_pCabinet[1]->getEngine().discardKernelChange();
    m_bCabinetsAlike = false;
    m_bCabinetsRanApart = false;
}

void CMultiTubeFilCode::cabinetKernelsChanged() {
    // The player's response plays at the bank voicing's energy.
    double energy = 0.0;
    for (const auto& cabinet : m_pCabinet) {
        const CPartitionedConvolver& engine = cabinet->getEngine();
        for (int i = 0; i < engine.getN(); ++i)
            energy += engine.kernel()[i] * engine.kernel()[i];
    }
    m_pUserCabinets->setBankEnergy(0.5 * energy);
    if (!m_bCabinetsAlike && m_bCabinetsRanApart)
        return;
    const CPartitionedConvolver& left = m_pCabinet[0]->getEngine();
    const CPartitionedConvolver& right = m_pCabinet[1]->getEngine();
    const bool sameKernels =
        left.getN() == right.getN() &&
        std::memcmp(left.kernel(), right.kernel(), sizeof(double) * static_cast<size_t>(left.getN())) == 0;
    if (m_bCabinetsAlike && !sameKernels)
        separateCabinets();
    else if (!m_bCabinetsAlike && sameKernels)
        m_bCabinetsAlike = true; // parted by a kernel alone: the states are still the same
}

bool CMultiTubeFilCode::processFrame(const float* inFrame, float* outFrame, uint32_t inChannels,
                                     uint32_t outChannels) {
    if (inFrame == nullptr || outFrame == nullptr || inChannels == 0 || outChannels == 0)
        return true;
    FloatModeGuard floatMode(!floatModeHeld);
    takeUpQuality();
    takeUpLatencyMode();
    takeUpGate();
    goLive();
    smoothControls();
    takeUpSwitches();

    const int source[2] = {leftSource(), rightSource()};
    m_fMeterValueINL = inputMeter(m_fTrim, inFrame[0]);
    float left = inChannels >= 2 ? inFrame[source[0]] : inFrame[0];
    float right = inChannels >= 2 ? inFrame[source[1]] : inFrame[0];
    if (m_nRouteFade > 0) {
        if (inChannels >= 2)
            routedInputs(inFrame, left, right);
        else
            --m_nRouteFade; // one input feeds both chains whatever the routing
    }

    if (inChannels == 2 && outChannels == 2) {
        m_fMeterValueINR = inputMeter(m_fTrim, inFrame[1]);
        double h[1][2];
        if (m_bChannelsAlike && m_bShareChannels && sameBits(left, right)) {
            // Both chains hold the same state and receive the same sample: everything ahead of
            // the cabinets would compute the same values twice, so it runs once.
            processAmps<1>(&left, h[0]);
            h[0][1] = h[0][0];
        } else {
            if (m_bChannelsAlike)
                separateChannels();
            // Both chains stage by stage, their tone filters as pairs.
            const float x[2] = {left, right};
            processAmps<2>(x, h[0]);
        }
        processCabinetsStretch(h, 1, &outFrame[0], &outFrame[1]);
        m_fMeterValueOUTL = outFrame[0];
        m_fMeterValueOUTR = outFrame[1];
        return true;
    }

    double h[1][2];
    processAmps<1>(&left, h[0]);
    processCabinetStretch(h, 1, &outFrame[0]);
    m_fMeterValueOUTL = outFrame[0];
    if (inChannels == 1 && outChannels == 2)
        outFrame[1] = outFrame[0];
    return true;
}

bool CMultiTubeFilCode::processRun(const float* const* in, float* const* out, uint32_t channels,
                                   uint32_t frames) {
    if (in == nullptr || out == nullptr || channels == 0 || channels > 2)
        return true;
    for (uint32_t c = 0; c < channels; ++c)
        if (in[c] == nullptr || out[c] == nullptr)
            return true;
    FloatModeGuard floatMode(!floatModeHeld);
    goLive();
    const bool held = floatModeHeld;
    floatModeHeld = true; // the frames below run under the guard above or the caller's
    uint32_t i = 0;
    while (i < frames) {
        takeUpQuality();
        takeUpLatencyMode();
        takeUpGate();
        takeUpSwitches();
#if defined(__SSE4_1__)
        // "Zero" at "Standard": settled stereo frames of parted chains run side by side, as many
        // as there are (the chain ahead of the cabinets runs once while alike frames come).
        if (m_uLatencyMode == kZeroLatency && channels == 2 && m_uQuality != kHigh && controlsSettled() &&
            !switchesFading() && m_pUserCabinets->idle() &&
            !(m_bChannelsAlike && m_bShareChannels && sameBits(in[leftSource()][i], in[rightSource()][i]))) {
            const int count = static_cast<int>(std::min<uint32_t>(frames - i, kMaxStretch));
            if (m_bChannelsAlike)
                separateChannels();
            const float* x[2] = {in[leftSource()] + i, in[rightSource()] + i};
            zeroStretchSideBySide(x, count, out[0] + i, out[1] + i);
            i += static_cast<uint32_t>(count);
            m_fMeterValueINL = inputMeter(m_fTrim, in[0][i - 1]);
            m_fMeterValueOUTL = out[0][i - 1];
            m_fMeterValueINR = inputMeter(m_fTrim, in[1][i - 1]);
            m_fMeterValueOUTR = out[1][i - 1];
            continue;
        }
#endif
        // A stretch needs settled controls (the frames would smooth nothing) and every tone
        // filter's outputs for it; the frame that ends the filters' block, and frames whose
        // controls still move, run on their own, and so does every frame in "Zero", where each
        // filter's output waits on its input.
        int count = 0;
        if (controlsSettled() && !switchesFading() && m_uLatencyMode != kZeroLatency)
            count = std::min<int>(static_cast<int>(std::min<uint32_t>(frames - i, kMaxStretch)),
                                  m_bChannelsAlike || channels == 1 ? toneOutputsKnown<1>()
                                                                    : toneOutputsKnown<2>());
        if (count == 0) {
            float inFrame[2] = {in[0][i], in[channels - 1][i]};
            float outFrame[2];
            processFrame(inFrame, outFrame, channels, channels);
            for (uint32_t c = 0; c < channels; ++c)
                out[c][i] = outFrame[c];
            ++i;
            continue;
        }
        double h[kMaxStretch][2];
        if (channels == 1) {
            const float* x[1] = {in[0] + i};
            processAmpsStretch<1>(x, count, h);
            processCabinetStretch(h, count, out[0] + i);
        } else {
            const float* x[2] = {in[leftSource()] + i, in[rightSource()] + i};
            // The leading frames whose two selected samples agree run once for both while the
            // chains are alike, as frame by frame.
            int alike = 0;
            if (m_bChannelsAlike && m_bShareChannels)
                while (alike < count && sameBits(x[0][alike], x[1][alike]))
                    ++alike;
            if (alike > 0) {
                count = alike;
                processAmpsStretch<1>(x, count, h);
                for (int j = 0; j < count; ++j)
                    h[j][1] = h[j][0];
            } else {
                if (m_bChannelsAlike)
                    separateChannels();
                processAmpsStretch<2>(x, count, h);
            }
            processCabinetsStretch(h, count, out[0] + i, out[1] + i);
        }
        i += static_cast<uint32_t>(count);
        m_fMeterValueINL = inputMeter(m_fTrim, in[0][i - 1]);
        m_fMeterValueOUTL = out[0][i - 1];
        if (channels == 2) {
            m_fMeterValueINR = inputMeter(m_fTrim, in[1][i - 1]);
            m_fMeterValueOUTR = out[1][i - 1];
        }
    }
    floatModeHeld = held;
    return true;
}

bool CMultiTubeFilCode::processFlat(const float* in, float* out, uint32_t, uint32_t, uint32_t sampleCount) {
    if (in != nullptr && out != nullptr && in != out)
        std::memmove(out, in, sampleCount * sizeof(float));
    return true;
}

bool CMultiTubeFilCode::processBuffers(float** inputs, float** outputs, uint32_t channels, uint32_t frames) {
    if (inputs == nullptr || outputs == nullptr)
        return true;
    for (uint32_t ch = 0; ch < 2 && ch < channels; ++ch) {
        if (inputs[ch] != nullptr && outputs[ch] != nullptr && inputs[ch] != outputs[ch])
            std::memmove(outputs[ch], inputs[ch], frames * sizeof(float));
    }
    return true;
}

} // namespace doziza_amp
