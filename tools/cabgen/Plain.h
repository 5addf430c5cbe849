#pragma once
#include <vector>

namespace cabgen {

constexpr int kTableLength = 1024;
using Table = std::vector<double>;

// The low-rate components of the plain cabinets: table number (odd, 1..19) -> 1024 values.
Table plainComponent(int tableNumber);

// Raised-sine pulse P_W,s(k) = sin^2(pi (k - s + 1) / (W + 1)) for s <= k < s + W, else 0.
double pulse(int width, int start, int k);
// Cosine taper T_N,L(k): 1 below N - L, cos^2(pi (k - N + L + 1) / (2L + 2)) up to N - 1, 0 from N.
double taper(int n, int len, int k);

} // namespace cabgen
