/*
 * A minimal CPlugIn with one control for each data type plus a meter, each bound to a public
 * member so that tests can read the value directly. Controls are appended in Position order with
 * ids 10 to 16. The overrides record each controlChanged id in changes and each vectorChanged mix
 * in mixes for the tests to inspect.
 */
#pragma once
#include <vector>

#include "effect/PlugIn.h"

// A small effect with one control of each data type, recording its notifications.
class TestEffect : public doziza_effect::CPlugIn {
  public:
    // Positions follow the order of appending, and kCount is the number of controls, 7. Each id is
    // 10 + position.
    enum Position : uint32_t { kInt, kFloat, kDouble, kEnum, kSmoothFloat, kSmoothDouble, kMeter, kCount };

    int32_t intValue = 1;
    float floatValue = 0.25f;
    double doubleValue = 0.5;
    uint32_t enumValue = 0;
    float smoothFloat = 0;
    double smoothDouble = 0;
    float meterValue = 0;
    std::vector<int32_t> changes;
    struct Mix {
        float a, b, c, d, ac, bd;
    };
    std::vector<Mix> mixes;

    // build = false leaves the effect without a finished list or pointer table, for tests of that
    // case.
    explicit TestEffect(bool build = true) {
        if (build)
            buildControls();
    }

    bool buildControls() override {
        // Each call returns a fresh descriptor, so the variable pointer and smoothing settings of
        // the previous control never carry over to the next.
        auto add = [&](int32_t id, int32_t type, float low, float high) {
            doziza_effect::CControlDesc d;
            d.controlType = doziza_effect::kControlRegular;
            d.controlId = id;
            d.dataType = type;
            d.lowLimit = low;
            d.highLimit = high;
            return d;
        };
        doziza_effect::CControlDesc d = add(10, doziza_effect::kDataInt, 0, 10);
        d.intVariable = &intValue;
        controls.append(d);
        d = add(11, doziza_effect::kDataFloat, -1, 1);
        d.floatVariable = &floatValue;
        controls.append(d);
        d = add(12, doziza_effect::kDataDouble, 0, 4);
        d.doubleVariable = &doubleValue;
        controls.append(d);
        d = add(13, doziza_effect::kDataEnum, 0, 11);
        d.enumVariable = &enumValue;
        d.enumStrings = "Cab1,Cab2,Cab3,Cab4,Cab5,Cab6,Cab7,Cab8,A1x12,C1x10,O1x10,S1x8";
        controls.append(d);
        d = add(14, doziza_effect::kDataFloat, 0, 1);
        d.floatVariable = &smoothFloat;
        d.smoothEnabled = true;
        d.smoothMs = 1;
        controls.append(d);
        d = add(15, doziza_effect::kDataDouble, 0, 1);
        d.doubleVariable = &smoothDouble;
        d.smoothEnabled = true;
        d.smoothMs = 1;
        controls.append(d);
        d = add(16, doziza_effect::kDataNone, 0, 1);
        d.controlType = doziza_effect::kControlMeter;
        d.meterVariable = &meterValue;
        // Ties the meter to its own exchange slot, where the meter read-out writes its value.
        d.exchangeIndex = kMeter;
        controls.append(d);
        // Runs after all appends and builds the pointer and exchange tables, with two extra slots
        // beyond the controls as the base tests check.
        finishControls();
        return true;
    }

    bool controlChanged(int32_t id) override {
        changes.push_back(id);
        return true;
    }
    bool vectorChanged(float a, float b, float c, float d, float ac, float bd) override {
        mixes.push_back({a, b, c, d, ac, bd});
        return true;
    }
};
