// The FFT kernels of FftKernels.h, written once over a small set of vector operations `O`:
//   O::V, O::W               register type and number of complex values it holds (1, 2 or 4)
//   load/store               W consecutive complex values
//   gather(base, positions)  complex values at base + positions[0], ... (W of them)
//   broadcast, add, sub, mul element-wise
//   cmul(x, w)               (xr wr - xi wi, xi wr + xr wi) per complex value
//   mulI<S>(x)               (S i) x, exact
//   conj(x)                  each imaginary part negated, exact
//   reverse(x)               the W complex values in reverse order
//   storeParts(x, k, ...)    the W values as bins k .. k+W-1 of the parts (storeBinParts)
//   narrower()               the kernels the split and merge steps of lengths below 2W go to
//                            (null where W is 1)
//   last4<S>(src, dst)       the twiddle-free radix-4 pass on one group of four (lastFour below
//                            for one value per register)
// Every instruction set performs the same rounding steps per complex value, so all builds of
// these templates give the same bits.
//
// Included by exactly one source file per instruction set, inside an unnamed namespace, so that
// no inline function compiled for a wider set can stand in for a baseline one.

// The twiddle-free last pass on one group of four complex values, one value per register:
// stores t0 + t2, t1 + t3, t0 - t2, t1 - t3.
template <class O, int S> inline void lastFour(const double* a, double* d) {
    using V = typename O::V;
    const V a0 = O::load(a), a1 = O::load(a + 2), a2 = O::load(a + 4), a3 = O::load(a + 6);
    const V t0 = O::add(a0, a2), t1 = O::sub(a0, a2), t2 = O::add(a1, a3);
    const V t3 = O::template mulI<S>(O::sub(a1, a3));
    O::store(d, O::add(t0, t2));
    O::store(d + 2, O::add(t1, t3));
    O::store(d + 4, O::sub(t0, t2));
    O::store(d + 6, O::sub(t1, t3));
}

template <class O, int S> inline __attribute__((always_inline)) void radix2Pass(const double* src, double* dst, int m, int s, const double* w) {
    const int h = s / 2;
    for (int g = 0; g < m; g += s) {
        const double* a = src + 2 * g;
        double* d = dst + 2 * g;
        for (int j = 0; j < h; j += O::W) {
            const typename O::V a0 = O::load(a + 2 * j), a1 = O::load(a + 2 * (j + h));
            O::store(d + 2 * j, O::add(a0, a1));
            O::store(d + 2 * (j + h), O::cmul(O::sub(a0, a1), O::load(w + 2 * j)));
        }
    }
}

// First radix-2 pass on span m with a[m/2 ..] = 0: a[j] = a0, a[j + m/2] = a0 w^j.
template <class O> inline __attribute__((always_inline)) void radix2HalfPass(const double* src, double* dst, int m, const double* w) {
    const int h = m / 2;
    for (int j = 0; j < h; j += O::W) {
        const typename O::V a0 = O::load(src + 2 * j);
        O::store(dst + 2 * j, a0);
        O::store(dst + 2 * (j + h), O::cmul(a0, O::load(w + 2 * j)));
    }
}

template <class O, int S> inline __attribute__((always_inline)) void radix4Pass(const double* src, double* dst, int m, int s, const double* w) {
    const int q = s / 4;
    const double* w1 = w;
    const double* w2 = w + 2 * q;
    const double* w3 = w + 4 * q;
    for (int g = 0; g < m; g += s) {
        const double* a = src + 2 * g;
        double* d = dst + 2 * g;
        for (int j = 0; j < q; j += O::W) {
            const typename O::V a0 = O::load(a + 2 * j), a1 = O::load(a + 2 * (j + q));
            const typename O::V a2 = O::load(a + 2 * (j + 2 * q)), a3 = O::load(a + 2 * (j + 3 * q));
            const typename O::V t0 = O::add(a0, a2), t1 = O::sub(a0, a2);
            const typename O::V t2 = O::add(a1, a3), t3 = O::template mulI<S>(O::sub(a1, a3));
            O::store(d + 2 * j, O::add(t0, t2));
            O::store(d + 2 * (j + q), O::cmul(O::sub(t0, t2), O::load(w2 + 2 * j)));
            O::store(d + 2 * (j + 2 * q), O::cmul(O::add(t1, t3), O::load(w1 + 2 * j)));
            O::store(d + 2 * (j + 3 * q), O::cmul(O::sub(t1, t3), O::load(w3 + 2 * j)));
        }
    }
}

// First radix-4 pass on span m with a[m/2 ..] = 0 (a2 = a3 = 0):
//   a[j] = a0 + a1, a[j+q] = (a0 - a1) w^2j, a[j+2q] = (a0 + (S i) a1) w^j, a[j+3q] = (a0 - (S i) a1) w^3j
template <class O, int S> inline __attribute__((always_inline)) void radix4HalfPass(const double* src, double* dst, int m, const double* w) {
    const int q = m / 4;
    const double* w1 = w;
    const double* w2 = w + 2 * q;
    const double* w3 = w + 4 * q;
    for (int j = 0; j < q; j += O::W) {
        const typename O::V a0 = O::load(src + 2 * j), a1 = O::load(src + 2 * (j + q));
        const typename O::V t3 = O::template mulI<S>(a1);
        O::store(dst + 2 * j, O::add(a0, a1));
        O::store(dst + 2 * (j + q), O::cmul(O::sub(a0, a1), O::load(w2 + 2 * j)));
        O::store(dst + 2 * (j + 2 * q), O::cmul(O::add(a0, t3), O::load(w1 + 2 * j)));
        O::store(dst + 2 * (j + 3 * q), O::cmul(O::sub(a0, t3), O::load(w3 + 2 * j)));
    }
}

// The passes of transformSigned for a complex length M > 4 known at compile time: a radix-2
// pass when log2 M is odd, radix-4 passes down to span 4, then the last pass. Each pass is the
// same function with constant bounds, so the operations and their order are unchanged.
template <int M> constexpr int log2Of() {
    int stages = 0;
    for (int k = M; k > 1; k /= 2)
        ++stages;
    return stages;
}

template <class O, int S, int M, int Span>
inline void radix4Passes(const double* from, double* dst, const double* w, bool halfInput) {
    if constexpr (Span > 4) {
        if (halfInput)
            radix4HalfPass<O, S>(from, dst, M, w);
        else
            radix4Pass<O, S>(from, dst, M, Span, w);
        radix4Passes<O, S, M, Span / 4>(dst, dst, w + 3 * Span / 2, false);
    } else {
        for (int g = 0; g < M; g += 4)
            O::template last4<S>(from + 2 * g, dst + 2 * g);
    }
}

template <class O, int S, int M>
inline void transformFixed(const double* src, double* dst, const double* w, bool halfInput) {
    if constexpr (log2Of<M>() % 2 != 0) {
        if (halfInput)
            radix2HalfPass<O>(src, dst, M, w);
        else
            radix2Pass<O, S>(src, dst, M, M, w);
        radix4Passes<O, S, M, M / 2>(dst, dst, w + M, false);
    } else {
        radix4Passes<O, S, M, M>(src, dst, w, halfInput);
    }
}

// The complex length M (= plan.m) known at compile time, so that every pass has constant bounds
// and the passes are laid out one after the other. Every pass holds whole registers.
template <class O, int S, int M>
void transformFixedLength(const double* src, double* dst, const doziza_dsp::FftPlan& plan, bool halfInput) {
    static_assert(M >= 4 * O::W, "each quarter of the shortest radix-4 span fills a register");
    transformFixed<O, S, M>(src, dst, plan.twiddles, halfInput);
}

template <class O, int S>
void transformSigned(const double* src, double* dst, const doziza_dsp::FftPlan& plan, bool halfInput) {
    const int m = plan.m;
    if (m <= 2) {
        // Length 1 or 2: at most one radix-2 butterfly with twiddle 1.
        const double r0 = src[0], i0 = src[1];
        const double r1 = (m == 2 && !halfInput) ? src[2] : 0.0, i1 = (m == 2 && !halfInput) ? src[3] : 0.0;
        dst[0] = m == 2 ? r0 + r1 : r0;
        dst[1] = m == 2 ? i0 + i1 : i0;
        if (m == 2) {
            dst[2] = r0 - r1;
            dst[3] = i0 - i1;
        }
        return;
    }
    if (halfInput && m == 4) {
        // The only pass is the last one: zero-fill the upper half and run it.
        double padded[8] = {src[0], src[1], src[2], src[3], 0.0, 0.0, 0.0, 0.0};
        O::template last4<S>(padded, dst);
        return;
    }
    const double* w = plan.twiddles;
    const double* from = src;
    int s = m;
    int stages = 0;
    for (int k = m; k > 1; k /= 2)
        ++stages;
    if (stages % 2 != 0) {
        if (halfInput)
            radix2HalfPass<O>(from, dst, m, w);
        else
            radix2Pass<O, S>(from, dst, m, s, w);
        w += s; // s/2 complex values
        s /= 2;
        from = dst;
        halfInput = false;
    }
    for (; s > 4; s /= 4) {
        if (halfInput)
            radix4HalfPass<O, S>(from, dst, m, w);
        else
            radix4Pass<O, S>(from, dst, m, s, w);
        w += 3 * s / 2; // 3 s/4 complex values
        from = dst;
        halfInput = false;
    }
    for (int g = 0; g < m; g += 4)
        O::template last4<S>(from + 2 * g, dst + 2 * g);
}

// The tuned lengths (TunedShapes.h: the convolution engines' transforms) get their own code,
// with the passes laid out at compile time; `other` takes every other length.
template <class O, int S, class Other>
void transformTuned(const double* src, double* dst, const doziza_dsp::FftPlan& plan, bool halfInput, Other other,
                    doziza_dsp::TunedList<>) {
    other(src, dst, plan, halfInput);
}
template <class O, int S, class Other, int First, int... Rest>
void transformTuned(const double* src, double* dst, const doziza_dsp::FftPlan& plan, bool halfInput, Other other,
                    doziza_dsp::TunedList<First, Rest...>) {
    if (plan.m == First)
        transformFixedLength<O, S, First>(src, dst, plan, halfInput);
    else
        transformTuned<O, S>(src, dst, plan, halfInput, other, doziza_dsp::TunedList<Rest...>{});
}

template <class O, int S>
void transformAnySize(const double* src, double* dst, const doziza_dsp::FftPlan& plan, bool halfInput) {
    transformTuned<O, S>(src, dst, plan, halfInput, transformSigned<O, S>, doziza_dsp::tuned::TransformLengths{});
}

template <class O>
void transform(const double* src, double* dst, const doziza_dsp::FftPlan& plan, bool halfInput) {
    if (plan.sign < 0)
        transformAnySize<O, -1>(src, dst, plan, halfInput);
    else
        transformAnySize<O, +1>(src, dst, plan, halfInput);
}

template <class O>
void unpack(const double* z, const doziza_dsp::FftPlan& plan, double scale, const double* addend,
            double* out) {
    const typename O::V factor = O::broadcast(scale);
    const int m = plan.m;
    const uint32_t* positions = plan.positions;
    int n = 0;
    if (addend != nullptr) {
        // Complex values n < m/2 fill out[0 .. m-1]: each product plus its addend, in that order.
        for (; n + O::W <= m / 2; n += O::W)
            O::store(out + 2 * n,
                     O::add(O::mul(O::gather(z, positions + n), factor), O::load(addend + 2 * n)));
        for (; n < m / 2; ++n) {
            const double* v = z + positions[n];
            const double re = v[0] * scale, im = v[1] * scale;
            const double a0 = addend[2 * n], a1 = addend[2 * n + 1];
            out[2 * n] = re + a0;
            out[2 * n + 1] = im + a1;
        }
    }
    for (; n + O::W <= m; n += O::W)
        O::store(out + 2 * n, O::mul(O::gather(z, positions + n), factor));
    for (; n < m; ++n) {
        const double* v = z + positions[n];
        out[2 * n] = v[0] * scale;
        out[2 * n + 1] = v[1] * scale;
    }
}

// W values read or written downwards: the values at p, p - 2, ... p - 2(W-1) (in doubles), and
// the values at base + positions[0], base + positions[-1], ...
template <class O> inline typename O::V loadDown(const double* p) {
    return O::reverse(O::load(p - 2 * (O::W - 1)));
}
template <class O> inline void storeDown(double* p, typename O::V v) {
    O::store(p - 2 * (O::W - 1), O::reverse(v));
}
template <class O> inline typename O::V gatherDown(const double* base, const uint32_t* positions) {
    return O::reverse(O::gather(base, positions - (O::W - 1)));
}

// One step of the split (merge = false) or merge (merge = true) for W values of k at once, from
// A = (Z[k], Z[k+1], ...) and B = (Z[m-k], Z[m-k-1], ...) with their factors TA = (T[k], ...) and
// TB = (T[m-k], ...): rA = (X[k], ...), rB = (X[m-k], ...). Per complex value the operations of
// FftKernels.h, in every build. Steps that reach past k = m/2 give bins m/2+1 .. and .. m/2-1
// once more, with the values their own k gives them.
template <class O>
inline __attribute__((always_inline)) void splitStep(typename O::V A, typename O::V B, typename O::V TA,
                                                     typename O::V TB, bool merge, typename O::V& rA,
                                                     typename O::V& rB) {
    using V = typename O::V;
    const V half = O::broadcast(0.5);
    const V cA = O::conj(A), cB = O::conj(B);
    const V a = O::add(A, cB), b = O::sub(A, cB);
    const V c = O::add(B, cA), d = O::sub(B, cA);
    const V pb = O::cmul(b, TA), pd = O::cmul(d, TB);
    rA = O::mul(half, merge ? O::add(a, pb) : O::sub(a, pb));
    rB = O::mul(half, merge ? O::add(c, pd) : O::sub(c, pd));
}

// The plan's tables are read into locals first: the stores through X could otherwise alias them
// and force a reload per step.
template <class O> void split(const double* z, const doziza_dsp::FftPlan& plan, double* X) {
    const int m = plan.m;
    if (O::W > 1 && m < 2 * O::W) {
        O::narrower()->split(z, plan, X);
        return;
    }
    const uint32_t* pos = plan.positions;
    const double* T = plan.splitFactors;
    const double* reversed = plan.splitFactorsReversed;
    for (int k = 0; k <= m / 2; k += O::W) {
        typename O::V rA, rB;
        splitStep<O>(O::gather(z, pos + k), gatherDown<O>(z, pos + m - k), O::load(T + 2 * k),
                     O::load(reversed + 2 * k), false, rA, rB);
        O::store(X + 2 * k, rA);
        storeDown<O>(X + 2 * (m - k), rB);
    }
}

template <class O> void merge(const double* X, const doziza_dsp::FftPlan& plan, double* Z) {
    const int m = plan.m;
    if (O::W > 1 && m < 2 * O::W) {
        O::narrower()->merge(X, plan, Z);
        return;
    }
    const double* T = plan.splitFactors;
    const double* reversed = plan.splitFactorsReversed;
    for (int k = 0; k <= m / 2; k += O::W) {
        typename O::V rA, rB;
        splitStep<O>(O::load(X + 2 * k), loadDown<O>(X + 2 * (m - k)), O::load(T + 2 * k),
                     O::load(reversed + 2 * k), true, rA, rB);
        O::store(Z + 2 * k, rA);
        storeDown<O>(Z + 2 * (m - k), rB);
    }
}

// The split step into parts; X[m] (Nyquist) is returned.
template <class O>
double splitParts(const double* z, const doziza_dsp::FftPlan& plan, double* re, double* im, double* re2,
                  double* im2) {
    const int m = plan.m;
    if (O::W > 1 && m < 2 * O::W)
        return O::narrower()->splitParts(z, plan, re, im, re2, im2);
    const uint32_t* pos = plan.positions;
    const double* T = plan.splitFactors;
    const double* reversed = plan.splitFactorsReversed;
    double nyquist = 0.0;
    for (int k = 0; k <= m / 2; k += O::W) {
        typename O::V rA, rB;
        splitStep<O>(O::gather(z, pos + k), gatherDown<O>(z, pos + m - k), O::load(T + 2 * k),
                     O::load(reversed + 2 * k), false, rA, rB);
        O::storeParts(rA, k, re, im, re2, im2);
        if (k > 0) {
            O::storeParts(O::reverse(rB), m - k - (O::W - 1), re, im, re2, im2);
        } else {
            // X[m-W+1] .. X[m-1], and X[m] on its own.
            alignas(64) double last[2 * O::W];
            storeDown<O>(last + 2 * (O::W - 1), rB);
            doziza_dsp::storeBinParts(last, m - (O::W - 1), O::W - 1, re, im, re2, im2);
            nyquist = last[2 * (O::W - 1)];
        }
    }
    return nyquist;
}
