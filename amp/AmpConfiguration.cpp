// Turning control values into stage settings: after creation, on every preparation for a
// sample rate, and on each single control change. Every design runs with flush-to-zero and
// denormals-are-zero set and leaves the caller's floating-point mode as it found it.
#include <cmath>

#include "amp/AmpControlIds.h"
#include "amp/DCBlocker.h"
#include "amp/MultiTubeFilCode.h"
#include "amp/NoiseGate.h"
#include "amp/ShaperStages.h"
#include "amp/SubsonicFilter.h"
#include "cabinets/CabinetFilter.h"
#include "cabinets/CabinetIndex.h"
#include "dsp/ToneFilter.h"
#include "effect/FloatModeGuard.h"

using namespace doziza_cabinets;
using namespace doziza_effect;

namespace doziza_amp {

int CMultiTubeFilCode::cabinetIndex() const {
    // "Cab1".."Cab8" are the bank's plain cabinets; the miked ones mix in the microphone set-up.
    if (m_nCab <= 7)
        return static_cast<int>(m_nCab);
    return cabinetBankIndex(static_cast<int32_t>(m_nCab), m_uMicrophone, m_uMicEnvironment, m_uMicDistance,
                            m_uMicPosition, m_uSession);
}

void CMultiTubeFilCode::designInputFilters() {
    for (auto& filter : m_pInputFilter)
        filter->designInputFilter(0, static_cast<int>(m_fGuitarType), sampleRate);
}

void CMultiTubeFilCode::designGainStages() {
    for (auto& filter : m_pGainStageFilter)
        filter->designGainStage(static_cast<int>(m_fGSModel), static_cast<int>(m_fGuitarType), m_fGain,
                                sampleRate);
}

void CMultiTubeFilCode::designToneStacks() {
    for (auto& filter : m_pToneStackFilter)
        filter->designToneStack(static_cast<int>(m_fTSModel), static_cast<int>(m_fGuitarType), m_fTreble,
                                m_fMids, m_fBass, m_fSlopeShift, sampleRate);
}

void CMultiTubeFilCode::selectCabinets() {
    // Both channels use the same voicing: the right cabinet takes the left one's selection
    // rather than resampling the same tables again.
    m_pCabinet[0]->selectResponse(cabinetIndex(), sampleRate);
    m_pCabinet[1]->selectResponseFrom(*m_pCabinet[0]);
    cabinetKernelsChanged();
}

void CMultiTubeFilCode::setCabinetGains() {
    for (auto& cabinet : m_pCabinet)
        cabinet->setGains(m_fVolFB, m_fVolLR, m_fVolCF);
    cabinetKernelsChanged();
}

bool CMultiTubeFilCode::sizeCabinets() {
    // A cabinet response keeps its length in time, so a higher rate needs more taps; the
    // filters are rebuilt here, while processing is stopped, and never by a selection.
    const int taps = cabinetKernelLength(sampleRate);
    if (m_pCabinet[0]->getEngine().getN() == taps)
        return false;
    for (int ch = 0; ch < 2; ++ch)
        m_pCabinet[ch] = std::make_unique<CCabinetFilter>(
            cabinetIndex(), sampleRate, ch,
            doziza_dsp::ConvolverGeometry::whole(taps, m_pCabinet[ch]->getEngine().getB()));
    return true;
}

void CMultiTubeFilCode::configure(bool afterCreation) {
    FloatModeGuard floatMode;
    const bool cabinetsRebuilt = sizeCabinets();
    setLiveKernelChanges(false); // the designs below come in as they always did
    takeUpQuality();
    takeUpLatencyMode();
    m_pNoiseGate->prepare(sampleRate);
    takeUpGate();
    m_fPACompensation = std::sqrt(m_fPAPush);
    for (auto& blocker : m_pDCBlocker)
        blocker->prepare(5.0, sampleRate);
    for (auto& subsonic : m_pSubsonic)
        subsonic->prepare(5.0, sampleRate);
    for (int ch = 0; ch < 2; ++ch) {
        if (afterCreation) {
            // Every shaper starts on its default curve with a zero output; the second tube
            // stages receive curve B at the first preparation.
            m_pTubeStage1[ch]->reset();
            m_pTubeStage2[ch]->reset();
        } else {
            m_pTubeStage1[ch]->selectCurve(0);
            m_pTubeStage2[ch]->selectCurve(1);
        }
    }
    designInputFilters();
    for (auto& filter : m_pInputFilter)
        filter->setEnvelope(0, sampleRate);
    for (auto& filter : m_pInputFilter)
        filter->setGain(1.0);
    designGainStages();
    for (auto& filter : m_pGainStageFilter)
        filter->setEnvelope(0, sampleRate);
    for (auto& filter : m_pGainStageFilter)
        filter->setGain(1.0);
    designToneStacks();
    for (auto& filter : m_pToneStackFilter)
        filter->setEnvelope(0, sampleRate);
    for (auto& filter : m_pToneStackFilter)
        filter->setGain(1.0);
    for (auto& power : m_pPowerAmp) {
        if (afterCreation)
            power->reset();
        else
            power->selectCurve(0);
    }
    selectCabinets();
    if (afterCreation || cabinetsRebuilt) {
        for (auto& cabinet : m_pCabinet)
            cabinet->setEnvelopes(0, 0, 0, sampleRate);
        cabinetKernelsChanged();
    }
    setCabinetGains();
    prepareUserCabinet(); // after the bank's energy is known
    settleSwitches();
    m_fMeterValueINL = m_fMeterValueOUTL = m_fMeterValueINR = m_fMeterValueOUTR = 0;
}

bool CMultiTubeFilCode::afterCreate() {
    configure(true);
    return true;
}

bool CMultiTubeFilCode::prepareStream() {
    landSmoothedControls(); // the configuration reads the gliding controls' variables
    configure(false);
    return CPlugIn::prepareStream();
}

bool CMultiTubeFilCode::controlChanged(int32_t controlId) {
    FloatModeGuard floatMode;
    switch (controlId) {
    case amp_control::kGain:
    case amp_control::kGSModel:
        designGainStages();
        break;
    case amp_control::kBass:
    case amp_control::kTreble:
    case amp_control::kMids:
    case amp_control::kSlopeShift:
    case amp_control::kTSModel:
        designToneStacks();
        break;
    case amp_control::kGuitarType: // all three networks
        designToneStacks();
        designGainStages();
        designInputFilters();
        break;
    case amp_control::kWidth:
    case amp_control::kVolLo:
    case amp_control::kVolHi:
        setCabinetGains();
        break;
    case amp_control::kCab:
    case amp_control::kMicrophone:
    case amp_control::kMicDistance:
    case amp_control::kMicPosition:
    case amp_control::kMicEnvironment:
    case amp_control::kSession:
        selectCabinets();
        break;
    case amp_control::kPAPush:
        // Every frame of a glide: the compensation only (the cabinet selection does not
        // depend on "PA Push").
        m_fPACompensation = std::sqrt(m_fPAPush);
        break;
    default: // read per frame, or acting on nothing
        break;
    }
    return true;
}

} // namespace doziza_amp
