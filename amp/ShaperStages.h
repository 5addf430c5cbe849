#pragma once
#include <memory>

#include "CurveTable.h"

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
    // [audio thread] Evaluates the curve at x and keeps the result as the last output.
    void process(double x);
    // [audio thread]
    double output() const { return lastOutput; }
    // The curve's value at input 0: what the stage puts out for silence. The chain subtracts it
    // so that silence stays exactly silent (and no offset rides on the signal).
    double restOutput() const { return rest; }
    // The curve's value at x, without touching the last output.
    double valueAt(double x) const;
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
    std::unique_ptr<CurveTable> table;
    // Fixed by the point count: N, N/2 and the grid step D = 2/N.
    int segments = 1;
    double half = 0.5;
    double step = 2.0;
};

// Tube stage: 101 points, curve A (first stage) or curve B (second stage).
class CTubeStage : public CShaperStage {
  public:
    explicit CTubeStage(int pointCount = 101);
    // [controller or audio thread] 0 = curve A, 1 = curve B, 2 = keep the current curve;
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
