#include "host/ParamUpdateQueue.h"

namespace Vidi2DIZ3 {

// The block is a chain of linear segments through the host's points. The first segment starts
// at offset 0 with the value the previous block ended on (or with the block's own point at 0);
// after the last point the value holds. Values are handed out at segment ends and, with a
// granularity g, at every multiple of g in between: value(o) = o * slope + intercept.

CVSTParamUpdateQueue::CVSTParamUpdateQueue(double lowLimit, double highLimit, const int32_t* granularity)
    : highLimit_(highLimit), lowLimit_(lowLimit), granularity_(granularity) {}

uint32_t CVSTParamUpdateQueue::parameterId() {
    return hostQueue_ ? hostQueue_->getParameterId() : 0;
}

void CVSTParamUpdateQueue::resetForBlock(vst3::IParamValueQueue* queue, int32_t sampleCount) {
    blockSize_ = sampleCount;
    hostQueue_ = queue;
    pointCount_ = queue ? queue->getPointCount() : 0;
    pointIndex_ = 0;
    nextOffset_ = 0;
    // Carry the value the previous block ended on into a segment starting at offset 0.
    x0_ = 0;
    y0_ = y1_;
    x1_ = 0;
    lastSegment_ = false;
    int32_t offset = 0;
    double v = 0;
    if (pointCount_ > 0 && hostQueue_->getPoint(0, offset, v) == vst3::kResultOk && offset <= 0) {
        y0_ = v;
        pointIndex_ = 1;
    }
    y1_ = y0_;
    advance();
}

bool CVSTParamUpdateQueue::valueAtOffset(int32_t offset, double* value) {
    nextOffset_ = offset;
    return step(offset, value) == 1;
}

bool CVSTParamUpdateQueue::nextValue(double* value) {
    const int32_t offset = nextOffset_++;
    return step(offset, value) == 1;
}

int CVSTParamUpdateQueue::step(int32_t o, double* value) {
    if (!hostQueue_)
        return 0;
    while (o > x1_ && !lastSegment_)
        advance();
    const double c = o >= x1_ ? y1_ : o == x0_ ? y0_ : double(o) * slope_ + intercept_;
    const int32_t g = granularity_ ? *granularity_ : 0;
    if (!(g != 0 && o % g == 0) && o != x0_ && o != x1_)
        return 0;
    if (c == lastValue_)
        return 2;
    *value = c;
    lastValue_ = c;
    return 1;
}

// Moves to the next host point; after the last one the segment becomes flat up to the block end.
void CVSTParamUpdateQueue::advance() {
    int32_t offset = 0;
    double v = 0;
    if (pointIndex_ >= pointCount_ || hostQueue_->getPoint(pointIndex_, offset, v) != vst3::kResultOk) {
        x0_ = x1_;
        y0_ = y1_;
        x1_ = blockSize_;
        slope_ = 0;
        intercept_ = y1_;
        lastSegment_ = true;
        return;
    }
    ++pointIndex_;
    x0_ = x1_;
    y0_ = y1_;
    x1_ = offset;
    y1_ = v;
    if (x1_ <= x0_) {
        slope_ = 0;
        intercept_ = y1_;
    } else {
        slope_ = (y1_ - y0_) / double(x1_ - x0_);
        intercept_ = y0_ - double(x0_) * slope_;
    }
}

} // namespace Vidi2DIZ3
