#pragma once
#include <algorithm>
#include <vector>

// The median of repeated measurements (the upper one of the middle two for an even count).
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
