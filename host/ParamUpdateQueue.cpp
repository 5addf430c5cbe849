#include "ParamUpdateQueue.h"

namespace Vidi2DIZ3 {

CVSTParamUpdateQueue::CVSTParamUpdateQueue(double lowLimit, double highLimit, const int32_t* granularity)
    : highLimit_(highLimit), lowLimit_(lowLimit), granularity_(granularity) {}

uint32_t CVSTParamUpdateQueue::parameterId() { return hostQueue_ ? hostQueue_->getParameterId() : 0; }

void CVSTParamUpdateQueue::resetForBlock(vst3::IParamValueQueue* queue, int32_t sampleCount) {
    blockSize_ = sampleCount;
    hostQueue_ = queue;
    pointCount_ = queue ? queue->getPointCount() : 0;
    pointIndex_ = 0;
    nextOffset_ = 0;
}

bool CVSTParamUpdateQueue::valueAtOffset(int32_t offset, double* value) {
    nextOffset_ = offset;
    return step(offset, value) == 1;
}

bool CVSTParamUpdateQueue::nextValue(double* value) {
    const int32_t offset = nextOffset_++;
    return step(offset, value) == 1;
}

// Segment i runs from (x0, y0) to (x1, y1): value(o) = o * slope + intercept.
int CVSTParamUpdateQueue::step(int32_t o, double* value) {
    const double c = o == x0_ ? y0_ : o == x1_ ? y1_ : double(o) * slope_ + intercept_;
    if (o == 0 || o == x1_) advance();
    if (slope_ == 0) return 0;
    const int32_t g = granularity_ ? *granularity_ : 0;
    if (!(g != 0 && o % g == 0) && o != x0_ && o != x1_) return 0;
    if (c == lastValue_) return 2;
    *value = c;
    lastValue_ = c;
    return 1;
}

void CVSTParamUpdateQueue::advance() {
    if (!hostQueue_) return;
    int32_t offset = 0;
    double v = 0;
    if (hostQueue_->getPoint(pointIndex_, offset, v) != vst3::kResultOk) return;
    if (pointIndex_ == 0 && offset == 0) {
        x0_ = 0;
        y0_ = v;
        if (pointCount_ < 2) {
            x1_ = blockSize_;
            y1_ = v;
        } else {
            ++pointIndex_;
            int32_t o1 = 0;
            double v1 = 0;
            if (hostQueue_->getPoint(pointIndex_, o1, v1) == vst3::kResultOk) {
                x1_ = o1;
                y1_ = v1;
            }
        }
    } else {
        if (lastSegment_) {
            x0_ = 0;
            lastSegment_ = false;
        } else {
            x0_ = x1_;
        }
        y0_ = y1_;
        x1_ = offset;
        y1_ = v;
    }
    if (x1_ == blockSize_ - 1) lastSegment_ = true;
    ++pointIndex_;
    const float dx = float(x1_ - x0_);
    slope_ = (y1_ - y0_) / double(dx);
    intercept_ = y0_ - double(x0_) * slope_;
}

} // namespace Vidi2DIZ3
