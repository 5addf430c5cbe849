// Clearing both chains' audio history in place: every convolver forgets its input and pending
// output (its kernel and stored kernel spectra stay), the recursive filters and the antialiased
// curves forget their previous samples, the oversamplers their delay lines. Nothing is
// allocated, so the audio thread may do it between two frames.
#include "amp/MultiTubeFilCode.h"

#include "amp/DCBlocker.h"
#include "amp/Oversampler.h"
#include "amp/ShaperStages.h"
#include "amp/SubsonicFilter.h"
#include "cabinets/CabinetFilter.h"
#include "dsp/ToneFilter.h"

namespace doziza_amp {

void CMultiTubeFilCode::resetState() {
    for (int ch = 0; ch < 2; ++ch) {
        m_pInputFilter[ch]->getEngine().clearHistory();
        m_pGainStageFilter[ch]->getEngine().clearHistory();
        m_pToneStackFilter[ch]->getEngine().clearHistory();
        m_pCabinet[ch]->getEngine().clearHistory();
        m_pTubeStage1[ch]->resetAntialiasing();
        m_pTubeStage2[ch]->resetAntialiasing();
        m_pPowerAmp[ch]->resetAntialiasing();
        m_pDCBlocker[ch]->clear();
        m_pSubsonic[ch]->clear();
    }
    for (auto& oversampler : m_pOversampler)
        oversampler->reset();
    settleSwitches();
    m_fMeterValueINL = m_fMeterValueOUTL = m_fMeterValueINR = m_fMeterValueOUTR = 0;
}

} // namespace doziza_amp
