// One-pole smoothing of float and double controls and of the vector pad's axes.
//
//   a = exp(-2*pi / (fs * T)),  T = smoothMs / 1000
//   y[n] = target * (1 - a) + y[n-1] * a
//
// When a step no longer changes y the variable receives the target itself, so a smoothed
// control always lands exactly on the delivered value and then stops notifying.
#include <cmath>
#include <cstring>

#include "effect/PlugIn.h"

namespace doziza_effect {

namespace {

void prepareSmoother(CControlDesc& d, float v, int32_t sampleRate) {
    const float a = std::exp(-6.2831855f / (static_cast<float>(sampleRate) * d.smoothMs * 0.001f));
    d.smoothA = a;
    d.smoothOneMinusA = 1.0f - a;
    d.smoothAD = a;
    d.smoothOneMinusAD = 1.0f - a;
    d.smoothState = d.smoothLast = v;
    d.smoothStateD = d.smoothLastD = v;
}

// The smoothers' next outputs, from their present states. A smoother on its target stays there
// exactly (the weighted sum of two equal values may round away from them).
inline float nextFloat(const CControlDesc& d) {
    if (d.smoothState == d.smoothTarget)
        return d.smoothTarget;
    return d.smoothTarget * d.smoothOneMinusA + d.smoothState * d.smoothA;
}
inline double nextDouble(const CControlDesc& d) {
    const double target = d.smoothTarget;
    if (d.smoothStateD == target)
        return target;
    return target * d.smoothOneMinusAD + d.smoothStateD * d.smoothAD;
}

// Advances a float smoother; true when the output moved (then `out` holds it).
bool stepFloat(CControlDesc& d, float& out) {
    const float y = nextFloat(d);
    d.smoothState = y;
    if (y != d.smoothLast) {
        d.smoothLast = y;
        out = y;
        return true;
    }
    out = d.smoothTarget;
    return false;
}

bool stepDouble(CControlDesc& d, double& out) {
    const double target = d.smoothTarget;
    const double y = nextDouble(d);
    d.smoothStateD = y;
    if (y != d.smoothLastD) {
        d.smoothLastD = y;
        out = y;
        return true;
    }
    out = target;
    return false;
}

} // namespace

void CPlugIn::findSmoothedControls() {
    smoothedPositions.clear();
    for (uint32_t i = 0; i < controlCount && i < controlPointers.size(); ++i)
        if (controlPointers[i] != nullptr && controlPointers[i]->smoothEnabled &&
            smoothedPositions.size() < smoothedPositions.capacity())
            smoothedPositions.push_back(i);
}

void CPlugIn::settleSmoother(CControlDesc& d, float v) {
    d.smoothTarget = v;
    d.smoothState = d.smoothLast = v;
    d.smoothStateD = d.smoothLastD = static_cast<double>(v);
}

void CPlugIn::landSmoothedControls() {
    if (!smoothersPrepared)
        return; // no target was ever set: the variables hold every delivery
    for (uint32_t i : smoothedPositions) {
        CControlDesc* d = controlPointers[i];
        if (!d->smoothEnabled)
            continue;
        if (d->dataType == kDataFloat && d->floatVariable)
            *d->floatVariable = d->smoothTarget;
        else if (d->dataType == kDataDouble && d->doubleVariable)
            *d->doubleVariable = static_cast<double>(d->smoothTarget);
    }
}

bool CPlugIn::prepareStream() {
    landSmoothedControls();
    findSmoothedControls();
    smoothersPrepared = true;
    for (CControlDesc* d : controlPointers) {
        if (d == nullptr || !d->smoothEnabled)
            continue;
        if (d->dataType == kDataFloat && d->floatVariable) {
            prepareSmoother(*d, *d->floatVariable, sampleRate);
            d->smoothTarget = *d->floatVariable;
        } else if (d->dataType == kDataDouble && d->doubleVariable) {
            const float v = static_cast<float>(*d->doubleVariable);
            prepareSmoother(*d, v, sampleRate);
            d->smoothTarget = v;
        }
    }
    for (CControlDesc* axis : {&vectorX, &vectorY}) {
        if (axis->smoothEnabled) {
            prepareSmoother(*axis, axis->vectorValue, sampleRate);
            axis->smoothTarget = axis->vectorValue;
        }
    }
    return true;
}

void CPlugIn::smoothControls() {
    // Before the first preparation no smoother has its coefficient, and every delivery has
    // landed at once: the controls stand where they were put.
    const size_t smoothed = smoothersPrepared ? smoothedPositions.size() : 0;
    for (size_t k = 0; k < smoothed; ++k) {
        CControlDesc* d = controlPointers[smoothedPositions[k]];
        if (!d->smoothEnabled)
            continue;
        if (d->dataType == kDataFloat && d->floatVariable) {
            if (stepFloat(*d, *d->floatVariable))
                controlChanged(d->controlId);
        } else if (d->dataType == kDataDouble && d->doubleVariable) {
            if (stepDouble(*d, *d->doubleVariable))
                controlChanged(d->controlId);
        }
    }
    if (vectorX.smoothEnabled) {
        stepFloat(vectorX, vectorX.vectorValue);
        stepFloat(vectorY, vectorY.vectorValue);
        reportVectorMix();
    }
}

bool CPlugIn::controlsSettled() const {
    if (vectorX.smoothEnabled)
        return false;
    // A smoother whose next output equals its state and its last output repeats that output
    // for as long as its target stays; it then only writes the target to its variable, which
    // changes nothing when the variable holds the target already.
    if (!smoothersPrepared)
        return true;
    for (uint32_t i : smoothedPositions) {
        const CControlDesc* d = controlPointers[i];
        if (!d->smoothEnabled)
            continue;
        if (d->dataType == kDataFloat && d->floatVariable) {
            const float y = nextFloat(*d);
            if (!(y == d->smoothState && y == d->smoothLast) ||
                std::memcmp(d->floatVariable, &d->smoothTarget, sizeof(float)) != 0)
                return false;
        } else if (d->dataType == kDataDouble && d->doubleVariable) {
            const double y = nextDouble(*d);
            const double target = d->smoothTarget;
            if (!(y == d->smoothStateD && y == d->smoothLastD) ||
                std::memcmp(d->doubleVariable, &target, sizeof(double)) != 0)
                return false;
        }
    }
    return true;
}

} // namespace doziza_effect
