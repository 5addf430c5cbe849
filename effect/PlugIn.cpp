/*
 * Implements the effect base: the do-nothing default handlers, the step that indexes the finished
 * control list, value delivery into bound variables with the controlChanged notification, and the
 * dispatcher for host timing, whole-set exchanges and meter read-outs. Values go through
 * setFromNormalized or setFromPlain into deliver, which writes by data type and decides between
 * gliding and landing. finishControls must run once the list is built; before it, controlPointers
 * is empty, so every position lookup gives null and hostMessage refuses exchanges and meter reads.
 */
#include "effect/PlugIn.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace doziza_effect {

namespace {

// floor(v + 0.5) in double, kept inside int32 so that a stray value cannot overflow the cast.
int32_t roundToInt(double v) {
    // NaN fails the first test and reads as the int32 minimum. 2.5 gives 3, while -2.5 gives
    // floor(-2.0) = -2, so halves round upward.
    const double r = std::floor(v + 0.5);
    if (!(r > std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (r >= std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

// The cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2; NaN reads as the minimum.
int32_t truncateToInt(double v) {
    if (!(v > std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (v >= std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// floor(v + 0.5) as an item index; negative and NaN values read as item 0.
uint32_t roundToIndex(double v) {
    // 1.49 gives item 1 and 1.5 gives item 2.
    const double r = std::floor(v + 0.5);
    if (!(r > 0))
        return 0;
    if (r >= std::numeric_limits<uint32_t>::max())
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(r);
}

} // namespace

// The trailing () zero-fills the vector program.
CPlugIn::CPlugIn() : vectorProgram(new double[kVectorProgramSize]()) {
    // Equal-tempered MIDI notes 0..126 by repeated multiplication in double.
    double f = 8.175798915636872;
    // Each step multiplies by about 2^(1/12), one semitone, so note 69 lands close to 440 Hz; the
    // running product stays in double and only each stored entry is narrowed to float.
    for (int n = 0; n < kNoteCount; ++n) {
        noteFrequency[n] = static_cast<float>(f);
        f *= 1.059463094359;
    }
    // These assignments only repoint name at a literal; the buffers stay empty until the copies
    // below.
    vectorX.name = "MIDI JS X";
    vectorX.midiController = 16;
    vectorY.name = "MIDI JS Y";
    vectorY.midiController = 17;
    // Re-run the copy so that the literals land in the descriptors' own buffers.
    vectorX = CControlDesc(vectorX);
    vectorY = CControlDesc(vectorY);
}

CPlugIn::~CPlugIn() = default;

bool CPlugIn::processFrame(const float*, float*, uint32_t, uint32_t) {
    return true;
}
bool CPlugIn::processRun(const float* const* in, float* const* out, uint32_t channels, uint32_t frames) {
    // With null pointers or a channel count outside 1..2, nothing is written and the call still
    // answers true.
    if (in == nullptr || out == nullptr || channels == 0 || channels > 2)
        return true;
    for (uint32_t i = 0; i < frames; ++i) {
        // Frames go through two-slot arrays, so with one channel the second input slot stays zero;
        // processFrame's result is ignored.
        float inFrame[2] = {0.f, 0.f};
        float outFrame[2] = {0.f, 0.f};
        for (uint32_t c = 0; c < channels; ++c)
            inFrame[c] = in[c][i];
        processFrame(inFrame, outFrame, channels, channels);
        for (uint32_t c = 0; c < channels; ++c)
            out[c][i] = outFrame[c];
    }
    return true;
}
bool CPlugIn::buttonPressed(int32_t) {
    return true;
}
bool CPlugIn::controlChanged(int32_t) {
    return true;
}
bool CPlugIn::afterCreate() {
    return true;
}
bool CPlugIn::vectorChanged(float, float, float, float, float, float) {
    return true;
}
bool CPlugIn::processFlat(const float*, float*, uint32_t, uint32_t, uint32_t) {
    return true;
}
bool CPlugIn::processBuffers(float**, float**, uint32_t, uint32_t) {
    return true;
}
bool CPlugIn::noteOn(int32_t, int32_t, int32_t) {
    return true;
}
bool CPlugIn::noteOff(int32_t, int32_t, int32_t, bool) {
    return true;
}
bool CPlugIn::modWheel(int32_t, int32_t) {
    return true;
}
bool CPlugIn::pitchBend(int32_t, int32_t, float) {
    return true;
}
bool CPlugIn::midiClock() {
    return true;
}
bool CPlugIn::midiMessage(uint8_t, uint8_t, uint8_t, uint8_t) {
    return true;
}
bool CPlugIn::buildControls() {
    return true;
}
bool CPlugIn::processSideInput(SideInput*) {
    return true;
}

int32_t CPlugIn::chainLatency() const {
    return 0;
}

const std::vector<ExtensionControl>& CPlugIn::extensionControls() const {
    // A function-local static lives for the whole program, so the returned reference never
    // dangles.
    static const std::vector<ExtensionControl> none;
    return none;
}
void CPlugIn::setExtensionValue(size_t, float) {}
// setExtensionValue ignores requests in the base, so this answers the entry's default; an index
// past the list answers 0.
float CPlugIn::extensionValue(size_t index) const {
    const auto& list = extensionControls();
    return index < list.size() ? list[index].defaultValue : 0.f;
}
bool CPlugIn::writeExtensionBlob(size_t, std::vector<uint8_t>&) const {
    return false;
}
bool CPlugIn::readExtensionBlob(size_t, const uint8_t*, size_t) {
    return false;
}

float ExtensionControl::toPlain(double normalized) const {
    // Input outside 0..1 is clamped first. For a three-item list last is 2: x = 0.3 gives
    // floor(1.1) = 1 and x = 0.2 gives floor(0.9) = 0. A one-item list always gives 0.
    const double x = normalized < 0. ? 0. : normalized > 1. ? 1. : normalized;
    if (isList()) {
        // The host's list steps: item i at i / (n - 1), the nearest item for values between.
        const double last = double(items.size() - 1);
        return float(std::floor(x * last + 0.5));
    }
    return float(double(minValue) + (double(maxValue) - double(minValue)) * x);
}

double ExtensionControl::toNormalized(float plain) const {
    // For a three-item list, plain 1 gives 0.5. A one-item list, or a continuous range with equal
    // limits, answers 0 rather than divide by zero. Plain values outside the range clamp to 0 or
    // 1.
    if (isList())
        return items.size() > 1 ? std::min(1., std::max(0., double(plain) / double(items.size() - 1))) : 0.;
    if (maxValue == minValue)
        return 0.;
    const double x = (double(plain) - double(minValue)) / (double(maxValue) - double(minValue));
    return x < 0. ? 0. : x > 1. ? 1. : x;
}

bool CPlugIn::collectDependents(int32_t, float, DependentChange**, bool) {
    return false;
}

void CPlugIn::releaseDependents(DependentChange** list) {
    // A null list pointer is ignored; every node is freed with delete, so each must have been made
    // with new.
    if (list == nullptr)
        return;
    DependentChange* node = *list;
    while (node != nullptr) {
        DependentChange* next = node->next;
        delete node;
        node = next;
    }
    *list = nullptr;
}

intptr_t CPlugIn::editorMessage(EditorMessage*) {
    // Idle ticks (2) and the codes 9 to 12 reach handlers that do nothing in the base;
    // every code answers 0 and no answer slot is touched.
    return 0;
}

void CPlugIn::finishControls() {
    // The two extra slots belong to the vector pad: their controlPointers stay null and their
    // exchange entries keep controlId 0. Calling this again rebuilds the pointers and resets every
    // exchange entry.
    controlCount = static_cast<uint32_t>(controls.count());
    controlPointers.assign(controlCount + 2, nullptr);
    exchangeTable.assign(controlCount + 2, ExchangeEntry{});
    for (uint32_t i = 0; i < controlCount; ++i)
        controlPointers[i] = controls.at(static_cast<int32_t>(i));
    smoothedPositions.clear();
    // Capacity is reserved before findSmoothedControls fills the positions, so later refreshes do
    // not allocate.
    smoothedPositions.reserve(controlCount);
    findSmoothedControls();
    for (uint32_t i = 0; i < controlCount + 2; ++i) {
        exchangeTable[i].index = static_cast<int32_t>(i);
        if (controlPointers[i] != nullptr)
            exchangeTable[i].controlId = controlPointers[i]->controlId;
    }
}

CControlDesc* CPlugIn::recordAt(uint32_t position) const {
    // The vector slots hold null, so deliveries to positions controlCount and controlCount + 1 do
    // nothing.
    return position < controlPointers.size() ? controlPointers[position] : nullptr;
}

void CPlugIn::setFromNormalized(uint32_t position, float x, bool immediate) {
    setFromNormalized(recordAt(position), x, immediate);
}

void CPlugIn::setFromPlain(uint32_t position, float v) {
    setFromPlain(recordAt(position), v);
}

float CPlugIn::readControlValue(uint32_t position) const {
    const CControlDesc* record = recordAt(position);
    if (record == nullptr)
        return 0.0f;
    // A gliding control reports where it is heading: the value delivered last.
    if (smoothersPrepared && record->smoothEnabled &&
        ((record->dataType == kDataFloat && record->floatVariable) ||
         (record->dataType == kDataDouble && record->doubleVariable)))
        return record->smoothTarget;
    return record->readValue();
}

void CPlugIn::setFromNormalized(CControlDesc* record, float x, bool immediate) {
    if (record == nullptr)
        return;
    // Example: low 0, high 10 and x = 0.25 give 2.5; an int control then receives roundToInt(2.5)
    // = 3. A request that is not immediate may glide.
    const float v = (record->highLimit - record->lowLimit) * x + record->lowLimit;
    deliver(record, v, roundToInt(static_cast<double>(v)), !immediate);
}

void CPlugIn::setFromPlain(CControlDesc* record, float v) {
    if (record == nullptr)
        return;
    // Plain 2.9 gives an int control 2; toSmoothTarget is false, so a smoothed control lands at
    // once.
    deliver(record, v, truncateToInt(static_cast<double>(v)), false);
}

// Writes a plain value into the record's variable by data type. Int controls take the caller's
// integer conversion (rounded for normalized values, truncated for plain ones) and always
// notify; a smoothed float or double control receives the value as its target when
// `toSmoothTarget` is set and the smoothers are prepared (it glides there frame by frame), and
// otherwise lands on it at once, its smoother with it; an enumeration notifies only when its
// index changes.
void CPlugIn::deliver(CControlDesc* record, float v, int32_t intValue, bool toSmoothTarget) {
    const bool glide = record->smoothEnabled && toSmoothTarget && smoothersPrepared;
    switch (record->dataType) {
    case kDataInt:
        // Int controls notify even when the value is unchanged or no variable is bound.
        if (record->intVariable)
            *record->intVariable = intValue;
        controlChanged(record->controlId);
        break;
    case kDataFloat:
        if (glide) {
            // When gliding, the variable is left as it is; only the target moves.
            record->smoothTarget = v;
        } else if (record->floatVariable) {
            *record->floatVariable = v;
            if (record->smoothEnabled)
                settleSmoother(*record, v);
        }
        // Float and double controls notify whether they glided, landed or have no variable.
        controlChanged(record->controlId);
        break;
    case kDataDouble:
        if (glide) {
            record->smoothTarget = v;
        } else if (record->doubleVariable) {
            *record->doubleVariable = static_cast<double>(v);
            if (record->smoothEnabled)
                settleSmoother(*record, v);
        }
        controlChanged(record->controlId);
        break;
    case kDataEnum: {
        // The index comes from v, not intValue, so a negative value selects item 0; nothing is
        // notified unless a bound index actually changes.
        const uint32_t n = roundToIndex(static_cast<double>(v));
        if (record->enumVariable && *record->enumVariable != n) {
            *record->enumVariable = n;
            controlChanged(record->controlId);
        }
        break;
    }
    default:
        break;
    }
}

void CPlugIn::hostMessage(int32_t kind, HostMessage* message) {
    if (message == nullptr)
        return;
    // The sum is taken in 64 bits so that controlCount + 2 cannot wrap; entryCount must match it
    // exactly.
    const int64_t expected = static_cast<int64_t>(controlCount) + 2;
    switch (kind) {
    case kHostMessageTiming:
        if (message->hostInfo != nullptr)
            hostInfo = *message->hostInfo;
        break;
    case kHostMessageExchange: {
        // A mismatched count, a missing host timing record or an unfinished list drops the whole
        // exchange, before hostInfo is copied.
        if (message->entries == nullptr || message->hostInfo == nullptr || controlPointers.empty() ||
            message->entryCount != expected)
            return;
        hostInfo = *message->hostInfo;
        const bool immediate = message->applyImmediately;
        for (uint32_t i = 0; i < controlCount; ++i) {
            if (message->entries[i].changed)
                setFromNormalized(controlPointers[i], message->entries[i].value, immediate);
        }
        const ExchangeEntry& ex = message->entries[controlCount];
        const ExchangeEntry& ey = message->entries[controlCount + 1];
        if (ex.changed || ey.changed) {
            // Both axes take the orientation from the X entry.
            vectorX.vectorOrientation = ex.vectorOrientation;
            vectorY.vectorOrientation = ex.vectorOrientation;
            if (vectorX.smoothEnabled && !immediate)
                vectorX.smoothTarget = ex.vectorValue;
            else
                vectorX.vectorValue = ex.vectorValue;
            if (vectorY.smoothEnabled && !immediate)
                vectorY.smoothTarget = ey.vectorValue;
            else
                vectorY.vectorValue = ey.vectorValue;
            // The mix is reported here only when X lands at once, whatever Y does.
            if (!(vectorX.smoothEnabled && !immediate))
                reportVectorMix();
        }
        break;
    }
    case kHostMessageMeters: {
        // The meter read-out needs the same exact count as an exchange.
        if (exchangeTable.empty() || controlPointers.empty() || message->entryCount != expected)
            return;
        for (uint32_t i = 0; i < controlCount; ++i) {
            const CControlDesc* record = controlPointers[i];
            if (record == nullptr || record->exchangeIndex < 0 ||
                static_cast<size_t>(record->exchangeIndex) >= exchangeTable.size())
                continue;
            ExchangeEntry& entry = exchangeTable[static_cast<size_t>(record->exchangeIndex)];
            // Every record that has an index inside the table has its entry's changed flag
            // cleared; only meter records with a bound variable write a value and set it again.
            // Records with index -1 are skipped.
            entry.changed = false;
            if (record->controlType == kControlMeter && record->meterVariable != nullptr) {
                entry.value = *record->meterVariable;
                entry.changed = true;
            }
        }
        // The pointer refers to the effect's own table, which finishControls rebuilds.
        message->meterTable = exchangeTable.data();
        break;
    }
    default:
        break;
    }
}

} // namespace doziza_effect
