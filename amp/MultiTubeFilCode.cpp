#include "MultiTubeFilCode.h"

CMultiTubeFilCode::CMultiTubeFilCode() {
    buildControls();
    pluginName = "RidovoRArevi";
    hasEditor = true;
    isInstrument = false;
    passAllMidi = false;
    processesBuffers = false;
}

CMultiTubeFilCode::~CMultiTubeFilCode() = default;
