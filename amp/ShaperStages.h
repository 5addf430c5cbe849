#pragma once
#include <memory>
#include "amp/SideBySide.h"

#include "amp/Oversampler.h"
#include "dsp/CurveTable.h"

namespace doziza_amp {

// A static waveshaper reading a tabulated transfer curve p[0..N] (sampled at -1 + i * 2/N)
// with linear interpolation and straight-line continuation of the end segments:
//
//   x <= -1 - D :  y = (p[1] - p[0]) / D * (x + 1) + p[0]
//   inside      :  i = trunc((x + 1) * N/2),  y = (x + 1 - i*D) * (p[i+1] - p[i]) * N/2 + p[i]
//   x >= 1      :  y = (p[N] - p[N-1]) / D * (x - 1) + p[N]
//
// with D = 2/N. The segment is chosen by comparing the scaled position in double, so that no
// finite input overflows an integer conversion: every input beyond the table follows its end
// line, however large. The output is not limited.
class CShaperStage {
  public:
    static constexpr int kMaxCurvePoints = 101;

    // [audio thread] Evaluates the curve at x and keeps the result as the last output.
    void process(double x) { lastOutput = valueAt(x); }
    // [audio thread] The same curve run at the oversampler's high rate, so that what it makes
    // above the host's Nyquist frequency is filtered off rather than folded back: stages[0]
    // takes x[0] in the oversampler's first lane and, with `lanes` 2, stages[1] x[1] in its
    // second (with `lanes` 1 the second lane follows the first). Each output is delayed by the
    // oversampler's latency. The curve is taken relative to its value at 0 there, so that
    // silence stays exactly silent through the filters.
    //
    // At the high rate each sample is the curve's mean over the straight line from the previous
    // input to this one (first-order antiderivative antialiasing): a box filter one high-rate
    // sample wide ahead of the sampling, whose zeros sit on the multiples of the high rate,
    // where the harmonics that would still fold back into the audible band lie. The mean is the
    // difference of the antiderivative at the two ends over their distance (the four of a host
    // sample in both lanes from one division); for ends too close for that difference to hold
    // its precision, the value at the midpoint. The stages must have the same point count.
    static void process(CShaperStage* const* stages, const double* x, int lanes, COversampler& oversampler);
    // [audio thread] Takes over the last output and the antialiased path's previous input of a
    // stage on the same curve.
    void copyStateFrom(const CShaperStage& other) {
        lastOutput = other.lastOutput;
        previousInput = other.previousInput;
        previousArea = other.previousArea;
    }
    // [audio thread] Forgets the previous input of the antialiased path (it restarts from 0).
    void resetAntialiasing() {
        previousInput = 0;
        previousArea = 0;
    }
    // The integral from 0 to x of the curve less its value at 0: exact for the straight
    // segments and their continuations beyond the table.
    double antiderivative(double x) const {
        const int k = segmentAt(x);
        return pieces[k].area + lineArea(k, x);
    }
#if defined(__SSE4_1__)
    // valueAt() of two stages on curves of the same point count, stage a at lane 0 of x and b at
    // lane 1, in one register: each lane takes the very operations valueAt() performs, its
    // segment chosen as valueAt() chooses it. The curves' constants are taken into registers once,
    // for a stretch of frames: read from the stages at every frame, they would be loaded again
    // after each store of the caller's outputs, which the compiler cannot tell apart from them.
    // The pair keeps the last values it gave; putBack() makes them the stages' last outputs, once
    // for the stretch. Valid while neither stage's curve changes.
    struct CurvePair;
#endif
    // [audio thread]
    double output() const { return lastOutput; }
    // The curve's value at input 0: what the stage puts out for silence. The chain subtracts it
    // so that silence stays exactly silent (and no offset rides on the signal).
    double restOutput() const { return rest; }
    // The curve's value at x, without touching the last output. Inline: the chain calls it
    // for every sample of every stage.
    double valueAt(double x) const {
        const double position = x * half + half; // (x + 1) * N/2
        if (position <= -1.0) {
            // Truncation would give i < 0: first segment's line, extended.
            return ends.lowSlope * (x + 1) + ends.low;
        }
        if (position < ends.segments) {
            // -1 < position < N: truncation yields 0..N-1 (positions in (-1, 0) use segment 0).
            const Line& line = lines[static_cast<int>(position)];
            return (x + 1 - line.offset) * line.slope + line.base;
        }
        // x >= 1, and NaN: last segment's line, extended.
        return ends.highSlope * (x - 1) + ends.high;
    }
    // [controller thread] Back to the stage's default curve, last output 0.
    void reset();

    int pointCount() const { return table->count; }
    const double* curve() const { return table->data; }

  protected:
    // pointCount is kept within 2..curvePoints so that the table is never read past its end.
    CShaperStage(int pointCount, const double* defaultCurve, int curvePoints);
    void pointAt(const double* curve);

  private:
    const double* defaultCurve;
    double lastOutput = 0;
    double rest = 0;
    double previousInput = 0;
    double previousArea = 0; // antiderivative(previousInput)
    // Where the antialiased path falls back on the midpoint: ends closer than this (relative to
    // the input's size) would lose most of the difference of their areas to rounding.
    static constexpr double kShortestStep = 1e-7;
    // Segment k's line on its own terms, for the antiderivative: left end, area from 0 to it,
    // value there less the value at 0, and half the slope.
    struct Piece {
        double left, area, value, halfSlope;
    };
    Piece pieces[kMaxCurvePoints - 1] = {};
    // Segment i's line as valueAt evaluates it inside the table, y = (x + 1 - offset) * slope +
    // base with offset = i * D, slope = (p[i+1] - p[i]) * N/2 and base = p[i]: the parts that
    // depend on the segment alone, computed once per curve with the very operations the
    // evaluation would repeat, so that the value is the same and the per-sample path loads them
    // in place of converting the index back and subtracting table entries.
    struct Line {
        double offset, slope, base;
    };
    Line lines[kMaxCurvePoints - 1] = {};
    // The end lines beyond the table, kept for the same reason (a driven stage spends long
    // stretches there, and each sample would divide): slopes (p[1] - p[0]) / D and
    // (p[N] - p[N-1]) / D, values p[0] and p[N], and N as a double for the test against it.
    struct Ends {
        double lowSlope, low, highSlope, high, segments;
    };
    Ends ends = {};
    std::unique_ptr<doziza_dsp::CurveTable> table;
    // Fixed by the point count: N, N/2 and the grid step D = 2/N.
    int segments = 1;
    double half = 0.5;
    double step = 2.0;

    // Segment whose line valueAt uses at x: 0 .. N-1 (the end lines carry on beyond +-1), found
    // without branches: a clamp of the position (NaN counts as below the table).
    int segmentAt(double x) const {
        double position = x * half + half;
        position = position >= 0.0 ? position : 0.0;
        const double last = segments - 1;
        return static_cast<int>(position < last ? position : last);
    }
    // antiderivative() in both lanes of a pair, lane j on stage j's curve (of the same point count).
    static COversampler::Pair antiderivatives(const CShaperStage* const* stage, COversampler::Pair x);
    // The integral of segment k's line (less the value at 0) from the segment's left end to x.
    double lineArea(int k, double x) const {
        const Piece& p = pieces[k];
        const double u = x - p.left;
        return u * (p.value + p.halfSlope * u);
    }
};

#if defined(__SSE4_1__)
struct CShaperStage::CurvePair {
    __m128d half2, lowSlope, low, highSlope, high, segments;
    const Line* linesA;
    const Line* linesB;
    __m128d last; // the last value given, or the stages' last outputs before any
    CurvePair(const CShaperStage& a, const CShaperStage& b)
        : half2(sideBySide(a.half, b.half)), lowSlope(sideBySide(a.ends.lowSlope, b.ends.lowSlope)),
          low(sideBySide(a.ends.low, b.ends.low)), highSlope(sideBySide(a.ends.highSlope, b.ends.highSlope)),
          high(sideBySide(a.ends.high, b.ends.high)), segments(sideBySide(a.ends.segments, b.ends.segments)),
          linesA(a.lines), linesB(b.lines), last(sideBySide(a.lastOutput, b.lastOutput)) {}
    // [audio thread] Lane 0 of the last value as a's last output, lane 1 as b's.
    void putBack(CShaperStage& a, CShaperStage& b) const { putLanes(last, a.lastOutput, b.lastOutput); }
    __m128d value(__m128d x) {
        const __m128d one = _mm_set1_pd(1.0);
        const __m128d position = _mm_add_pd(_mm_mul_pd(x, half2), half2);
        const __m128d up = _mm_add_pd(x, one);
        const __m128d below = _mm_add_pd(_mm_mul_pd(lowSlope, up), low);
        const __m128d above = _mm_add_pd(_mm_mul_pd(highSlope, _mm_sub_pd(x, one)), high);
        const __m128d isLow = _mm_cmple_pd(position, _mm_set1_pd(-1.0));
        const __m128d isInside = _mm_andnot_pd(isLow, _mm_cmplt_pd(position, segments));
        // Lanes outside the table read segment 0, whose value the blend below drops.
        const __m128i index = _mm_and_si128(_mm_cvttpd_epi32(position),
                                            _mm_shuffle_epi32(_mm_castpd_si128(isInside), _MM_SHUFFLE(3, 1, 2, 0)));
        const Line& la = linesA[_mm_cvtsi128_si32(index)];
        const Line& lb = linesB[_mm_extract_epi32(index, 1)];
        const __m128d inside = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(up, sideBySide(la.offset, lb.offset)),
                                                     sideBySide(la.slope, lb.slope)),
                                          sideBySide(la.base, lb.base));
        last = _mm_blendv_pd(_mm_blendv_pd(above, below, isLow), inside, isInside);
        return last;
    }
};
#endif

// Tube stage: 101 points, curve A (first stage) or curve B (second stage).
class CTubeStage : public CShaperStage {
  public:
    explicit CTubeStage(int pointCount = 101);
    // [audio thread | controller thread, inactive] 0 = curve A, 1 = curve B, 2 = keep the current curve;
    // any other index counts as 0. The last output is kept.
    void selectCurve(int index);
};

// Power-amp stage: 51 points on the nearly odd-symmetric power-amp curve.
class CPowerAmpStage : public CShaperStage {
  public:
    explicit CPowerAmpStage(int pointCount = 51);
    // Every index selects the power-amp curve; the last output is kept.
    void selectCurve(int index);
};

} // namespace doziza_amp
