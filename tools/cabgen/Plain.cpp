// Plain cabinet components: short, smooth impulse responses built in the time domain.
//
// Main components (weighted by "Vol Lo") put their principal lobe at sample 10, where the
// closest miked responses peak, so that a miked response and a plain component add in phase.
//   L(k) = rise(k)                                                         for k <= 10
//   L(k) = (1-cs) e^{-d/tf} + cs e^{-d/ts} (1 + rho sin(2pi fr d / fs)),   d = k - 10 > 0
// times the taper T_N,lt. Family A (bright body): rise = sin^{2m}(pi (k+1)/22), table = p1 L,
// with cs solved from the wanted DC gain (the sum is linear in cs). Family B (a small cap
// precursor, then cone and box body): rise = sin^2(pi max(0,k-4)/12),
// table = p1 P_7,0 + b L with b = (DC - 4 p1) / sum(L).
//
// Width components are half the difference of a spaced pair, a (P_W,0 - r P_W,d), with r
// bisected so that DC / peak has the wanted ratio and a setting the peak.
//
// High components are a presence transient with a break-up ring, made DC-free by removing a
// matched raised-sine pulse: table = A (x - beta P_nh,0), beta = sum(x) / sum(P_nh,0).
#include "cabgen/Plain.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace cabgen {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 44100.0;

struct MainShape {
    int table;
    char family; // 'A' or 'B'
    int m;       // exponent of family A's rise
    int n, lt;
    double dc, firstPeak, tf, ts, cs, rho, fr;
};

// cs < 0 means "solve cs from the DC gain".
const MainShape kMains[] = {
    {1, 'A', 1, 128, 40, 2.00, 0.1, 5, 36, -1, 0.20, 380},
    {7, 'B', 0, 160, 48, 1.80, 0.0224, 5, 34, 0.55, 0.25, 320},
    {11, 'B', 0, 184, 56, 2.40, 0.0224, 5, 44, 0.62, 0.30, 250},
    {13, 'B', 0, 144, 44, 1.60, 0.0224, 5, 30, 0.50, 0.22, 400},
    {15, 'A', 3, 100, 32, 1.50, 0.178, 3, 20, -1, 0.15, 520},
};

struct WidthShape {
    int table, w, d;
    double dc, peak;
};
const WidthShape kWidths[] = {{3, 30, 8, 0.1, 0.0224}, {9, 46, 12, 0.1, 0.0375}};

struct HighShape {
    int table, nh, wn;
    double fm, mu, tm;
};
const HighShape kHighs[] = {{5, 24, 7, 3000, 0.35, 6}, {17, 28, 9, 2200, 0.30, 8}, {19, 22, 5, 3800, 0.40, 5}};
constexpr double kHighPeak = 0.355;

double rise(const MainShape& s, int k) {
    if (s.family == 'A')
        return std::pow(std::sin(kPi * (k + 1) / 22.0), 2 * s.m);
    const double v = std::sin(kPi * std::max(0, k - 4) / 12.0);
    return v * v;
}

// Body of L after the lobe split into the part that does not depend on cs and the part
// proportional to cs: L = fixed + cs * slope.
void bodyTerms(const MainShape& s, int k, double& fixed, double& slope) {
    if (k <= 10) {
        fixed = rise(s, k);
        slope = 0.0;
        return;
    }
    const double d = k - 10;
    const double fast = std::exp(-d / s.tf);
    const double slow = std::exp(-d / s.ts) * (1.0 + s.rho * std::sin(2.0 * kPi * s.fr * d / kRate));
    fixed = fast;
    slope = slow - fast;
}

Table mainComponent(const MainShape& s) {
    Table fixed(kTableLength, 0.0), slope(kTableLength, 0.0);
    double sumFixed = 0.0, sumSlope = 0.0;
    for (int k = 0; k < kTableLength; ++k) {
        double f, sl;
        bodyTerms(s, k, f, sl);
        const double t = taper(s.n, s.lt, k);
        fixed[k] = f * t;
        slope[k] = sl * t;
        sumFixed += fixed[k];
        sumSlope += slope[k];
    }
    Table out(kTableLength, 0.0);
    if (s.family == 'A') {
        // DC = p1 (sumFixed + cs sumSlope)  ->  cs
        const double cs = (s.dc / s.firstPeak - sumFixed) / sumSlope;
        for (int k = 0; k < kTableLength; ++k)
            out[k] = s.firstPeak * (fixed[k] + cs * slope[k]);
    } else {
        double sumL = 0.0;
        Table l(kTableLength);
        for (int k = 0; k < kTableLength; ++k) {
            l[k] = fixed[k] + s.cs * slope[k];
            sumL += l[k];
        }
        const double b = (s.dc - 4.0 * s.firstPeak) / sumL; // sum of P_7,0 is 4
        for (int k = 0; k < kTableLength; ++k)
            out[k] = s.firstPeak * pulse(7, 0, k) + b * l[k];
    }
    return out;
}

double pairMaxAbs(const WidthShape& s, double r) {
    double m = 0.0;
    for (int k = 0; k < s.w + s.d; ++k)
        m = std::max(m, std::fabs(pulse(s.w, 0, k) - r * pulse(s.w, s.d, k)));
    return m;
}

Table widthComponent(const WidthShape& s) {
    const double pulseSum = (s.w + 1) / 2.0;
    const double wanted = s.dc / s.peak;
    // (1 - r) sum / max|.| falls monotonically as r rises towards 1.
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        const double ratio = (1.0 - mid) * pulseSum / pairMaxAbs(s, mid);
        if (ratio > wanted)
            lo = mid;
        else
            hi = mid;
    }
    const double r = 0.5 * (lo + hi);
    const double a = s.peak / pairMaxAbs(s, r);
    Table out(kTableLength, 0.0);
    for (int k = 0; k < s.w + s.d; ++k)
        out[k] = a * (pulse(s.w, 0, k) - r * pulse(s.w, s.d, k));
    return out;
}

Table highComponent(const HighShape& s) {
    Table x(kTableLength, 0.0);
    const int start = 10 - (s.wn - 1) / 2;
    double sumX = 0.0, sumP = 0.0;
    for (int k = 0; k < kTableLength; ++k) {
        double v = pulse(s.wn, start, k);
        const int d = k - 10;
        if (d > 0)
            v += s.mu * std::exp(-d / s.tm) * std::sin(2.0 * kPi * s.fm * d / kRate) *
                 taper(s.nh, (s.nh - 10) / 2, k);
        x[k] = v;
        sumX += v;
        sumP += pulse(s.nh, 0, k);
    }
    const double beta = sumX / sumP;
    double largest = 0.0;
    for (int k = 0; k < kTableLength; ++k) {
        x[k] -= beta * pulse(s.nh, 0, k);
        largest = std::max(largest, x[k]);
    }
    for (double& v : x)
        v *= kHighPeak / largest;
    return x;
}

} // namespace

double pulse(int width, int start, int k) {
    if (k < start || k >= start + width)
        return 0.0;
    const double v = std::sin(kPi * (k - start + 1) / (width + 1));
    return v * v;
}

double taper(int n, int len, int k) {
    if (k < n - len)
        return 1.0;
    if (k >= n)
        return 0.0;
    const double v = std::cos(kPi * (k - n + len + 1) / (2.0 * len + 2.0));
    return v * v;
}

Table plainComponent(int tableNumber) {
    for (const auto& s : kMains)
        if (s.table == tableNumber)
            return mainComponent(s);
    for (const auto& s : kWidths)
        if (s.table == tableNumber)
            return widthComponent(s);
    for (const auto& s : kHighs)
        if (s.table == tableNumber)
            return highComponent(s);
    throw std::invalid_argument("not a plain component table");
}

} // namespace cabgen
