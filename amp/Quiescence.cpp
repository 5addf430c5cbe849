// Sleeping through silence. Every stage maps exact silence to exact silence once it holds no
// audio: the transfer curves are taken relative to their value at 0, the recursive filters
// (DC blocker, subsonic high-pass) have decayed to zero under flush-to-zero, and a convolver
// whose input history is zero sums zeros. What still moves is where the convolvers' blocks
// stand and the kernel partitions they re-transform on the way, which skipZeros() carries on
// without the transforms of the input. The chains skipped are those a run of silent frames
// would run: the left one, the right one only once it has parted from the left, the cabinets
// only while they are in the chain.
#include "amp/MultiTubeFilCode.h"

#include "amp/DCBlocker.h"
#include "amp/SubsonicFilter.h"
#include "cabinets/CabinetFilter.h"
#include "dsp/ToneFilter.h"

namespace doziza_amp {

bool CMultiTubeFilCode::quiescent(uint32_t channels) const {
    if (m_uQuality != kStandard || m_requestedQuality.load(std::memory_order_relaxed) != m_uQuality ||
        m_requestedLatencyMode.load(std::memory_order_relaxed) != m_uLatencyMode || !controlsSettled() ||
        switchesFading())
        return false;
    const bool zero = m_uLatencyMode == kZeroLatency; // the convolvers without delay run, else the block engines
    const int toneChannels = channels == 2 && !m_bChannelsAlike ? 2 : 1;
    for (int ch = 0; ch < toneChannels; ++ch) {
        if (!m_pDCBlocker[ch]->atRest() || !m_pSubsonic[ch]->atRest())
            return false;
        for (const auto* filters : {&m_pInputFilter, &m_pGainStageFilter, &m_pToneStackFilter})
            if (!(zero ? (*filters)[ch]->getZeroEngine().historyIsZero()
                       : (*filters)[ch]->getEngine().historyIsZero()))
                return false;
    }
    if (cabinetsRun()) {
        const int cabinets = channels == 2 && !m_bCabinetsAlike ? 2 : 1;
        for (int ch = 0; ch < cabinets; ++ch)
            if (!(zero ? m_pCabinet[ch]->getZeroEngine().historyIsZero()
                       : m_pCabinet[ch]->getEngine().historyIsZero()))
                return false;
    }
    return true;
}

bool CMultiTubeFilCode::skipSilence(uint32_t frames, uint32_t channels) {
    takeUpQuality();
    takeUpLatencyMode();
    takeUpSwitches();
    if (m_uQuality != kStandard || !controlsSettled() || switchesFading())
        return false;
    const bool zero = m_uLatencyMode == kZeroLatency;
    const int toneChannels = channels == 2 && !m_bChannelsAlike ? 2 : 1;
    for (int ch = 0; ch < toneChannels; ++ch)
        for (auto* filters : {&m_pInputFilter, &m_pGainStageFilter, &m_pToneStackFilter})
            if (zero)
                (*filters)[ch]->getZeroEngine().skipZeros(frames);
            else
                (*filters)[ch]->getEngine().skipZeros(frames);
    if (cabinetsRun()) {
        if (channels != 2) {
            // As processCabinetStretch(): the left cabinet runs alone, the right one parts.
            if (m_bCabinetsAlike)
                separateCabinets();
            m_bCabinetsRanApart = true;
        }
        const int cabinets = channels == 2 && !m_bCabinetsAlike ? 2 : 1;
        if (cabinets == 2)
            m_bCabinetsRanApart = true;
        for (int ch = 0; ch < cabinets; ++ch) {
            if (zero)
                m_pCabinet[ch]->getZeroEngine().skipZeros(frames);
            else
                m_pCabinet[ch]->getEngine().skipZeros(frames);
        }
    }
    m_fMeterValueINL = m_fMeterValueOUTL = 0;
    if (channels == 2)
        m_fMeterValueINR = m_fMeterValueOUTR = 0;
    return true;
}

} // namespace doziza_amp
