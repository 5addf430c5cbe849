// Sample-accurate automation of one control for the current block: linear segments between
// the host's points, carried over from block to block.
#pragma once

#include "vst3/IParameterChanges.h"

#include <cstdint>

namespace Vidi2DIZ3 {

class CVSTParamUpdateQueue {
  public:
    // [controller thread] limits of the control; granularity points at the Processor's value.
    CVSTParamUpdateQueue(double lowLimit, double highLimit, const int32_t* granularity);
    virtual ~CVSTParamUpdateQueue() = default;

    // [audio thread] The host queue's parameter ID (0 without a queue).
    virtual uint32_t parameterId();
    // [audio thread] Value at a sample offset: true only when a new value is handed out.
    virtual bool valueAtOffset(int32_t offset, double* value);
    // [audio thread] Value at the next offset (0, 1, 2, ... after each reset or valueAtOffset).
    virtual bool nextValue(double* value);

    // [audio thread] Binds the block's host queue.
    void resetForBlock(vst3::IParamValueQueue* queue, int32_t sampleCount);

  private:
    int step(int32_t o, double* value); // 0 no value, 1 new value, 2 unchanged
    void advance();

    int32_t blockSize_ = 0;
    double lastValue_ = 0;
    double highLimit_, lowLimit_;
    double slope_ = 1.0, intercept_ = 0;
    const int32_t* granularity_;
    int32_t pointIndex_ = 0, pointCount_ = 0;
    vst3::IParamValueQueue* hostQueue_ = nullptr;
    int32_t x0_ = 0, x1_ = 0;
    double y0_ = 0, y1_ = 0;
    bool lastSegment_ = false;
    int32_t nextOffset_ = 0;
};

} // namespace Vidi2DIZ3
