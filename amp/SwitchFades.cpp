// Crossfades of the switches the chain reads per frame, over about 5 ms:
//
// - "Cab Sw": the cabinets' output and their input (the chain's output without them) are mixed,
//   the cabinets running until the cabinet side's share is gone. Cabinets that come back start
//   from silence (not from the audio they held when they left), and their input holds the place
//   until they have taken in as much as their kernel reaches (and their delay): their output
//   is then what it would be had they never left, and the fade meets no onset.
// - "StereoMono" and "LeftRight": each chain's input fades from its old source to its new one.
//
// Every frame of a fade runs on its own; with no fade under way the chain runs as before.
#include "amp/MultiTubeFilCode.h"

#include "cabinets/CabinetFilter.h"
#include "dsp/ToneFilter.h"

namespace doziza_amp {

namespace {
constexpr double kSwitchFadeSeconds = 0.005;
}

void CMultiTubeFilCode::settleSwitches() {
    m_uCabSwRun = m_eCabSw;
    m_uStereoMonoRun = m_fStereoMono;
    m_uLeftRightRun = m_fLeftRight;
    m_fCabSkip = m_fCabSkipTarget = m_eCabSw != 0 ? 1.0f : 0.0f;
    m_nCabHold = 0;
    m_nRouteFade = 0;
    m_routeFrom[0] = m_routeTo[0] = leftSource();
    m_routeFrom[1] = m_routeTo[1] = rightSource();
    const double fade = kSwitchFadeSeconds * static_cast<double>(sampleRate);
    m_nRouteFadeLength = fade >= 1.0 ? static_cast<int>(fade) : 1;
    m_fSwitchStep = 1.0f / static_cast<float>(m_nRouteFadeLength);
}

void CMultiTubeFilCode::beginSwitchFades() {
    if (m_eCabSw != m_uCabSwRun) {
        m_uCabSwRun = m_eCabSw;
        const float target = m_eCabSw != 0 ? 1.0f : 0.0f;
        if (target == 0.0f && m_fCabSkip >= 1.0f) {
            // The cabinets come back after a complete skip: they forget what they held and
            // take their input for as long as their kernel reaches before the fade begins, so
            // that their output is then what it would be had they never left.
            for (auto& cabinet : m_pCabinet) {
                cabinet->getEngine().clearHistory();
                cabinet->getZeroEngine().reset();
            }
            const doziza_dsp::CPartitionedConvolver& engine = m_pCabinet[0]->getEngine();
            m_nCabHold = engine.getL() + engine.delay();
        }
        if (target == 1.0f)
            m_nCabHold = 0;
        m_fCabSkipTarget = target;
    }
    if (m_fStereoMono != m_uStereoMonoRun || m_fLeftRight != m_uLeftRightRun) {
        m_uStereoMonoRun = m_fStereoMono;
        m_uLeftRightRun = m_fLeftRight;
        const int to[2] = {leftSource(), rightSource()};
        if (to[0] != m_routeTo[0] || to[1] != m_routeTo[1]) {
            // A fade under way starts over from its target (a switch within 5 ms of the last).
            m_routeFrom[0] = m_routeTo[0];
            m_routeFrom[1] = m_routeTo[1];
            m_routeTo[0] = to[0];
            m_routeTo[1] = to[1];
            m_nRouteFade = m_nRouteFadeLength;
        }
    }
}

void CMultiTubeFilCode::routedInputs(const float* inFrame, float& left, float& right) {
    const float g = 1.0f - static_cast<float>(m_nRouteFade) / static_cast<float>(m_nRouteFadeLength);
    left = inFrame[m_routeFrom[0]] + (inFrame[m_routeTo[0]] - inFrame[m_routeFrom[0]]) * g;
    right = inFrame[m_routeFrom[1]] + (inFrame[m_routeTo[1]] - inFrame[m_routeFrom[1]]) * g;
    --m_nRouteFade;
}

void CMultiTubeFilCode::mixCabinetSkip(const double (*h)[2], double (*k)[2], int count, int lanes) {
    for (int j = 0; j < count; ++j) {
        if (m_nCabHold > 0) {
            --m_nCabHold;
            m_fCabSkip = 1.0f;
        } else if (m_fCabSkip < m_fCabSkipTarget) {
            m_fCabSkip = m_fCabSkip + m_fSwitchStep < m_fCabSkipTarget ? m_fCabSkip + m_fSwitchStep : m_fCabSkipTarget;
        } else if (m_fCabSkip > m_fCabSkipTarget) {
            m_fCabSkip = m_fCabSkip - m_fSwitchStep > m_fCabSkipTarget ? m_fCabSkip - m_fSwitchStep : m_fCabSkipTarget;
        }
        const double g = static_cast<double>(m_fCabSkip);
        for (int ch = 0; ch < lanes; ++ch)
            k[j][ch] = k[j][ch] + (h[j][ch] - k[j][ch]) * g;
    }
}

void CMultiTubeFilCode::setLiveKernelChanges(bool on) {
    // A tone filter's change crossfades over one of its blocks, so that a knob moved block by
    // block keeps its kernels close together; a cabinet's over about 5 ms, as the switches do,
    // as a new cabinet or microphone may sound nothing like the old one.
    const int fade = static_cast<int>(kSwitchFadeSeconds * static_cast<double>(sampleRate));
    for (int ch = 0; ch < 2; ++ch) {
        for (auto* filters : {&m_pInputFilter, &m_pGainStageFilter, &m_pToneStackFilter})
            (*filters)[ch]->getEngine().setLiveKernelChanges(on, 0);
        m_pCabinet[ch]->getEngine().setLiveKernelChanges(on, fade);
    }
    m_bLiveKernels = on;
}

} // namespace doziza_amp
