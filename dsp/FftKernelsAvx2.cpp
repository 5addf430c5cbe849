// AVX2 build of the FFT kernels: two complex values per register. This file alone is compiled
// with AVX2 enabled (no FMA, so that it rounds exactly like the baseline build); it includes no
// library header with inline functions, so nothing compiled here can replace baseline code.
#include "dsp/FftKernels.h"

#include <immintrin.h>

namespace {

#include "dsp/FftKernelsAvx.h"
using Ops = AvxOps;

#include "dsp/FftKernelsImpl.h"

const doziza_dsp::FftKernels kAvx2{transform<Ops>, split<Ops>, splitParts<Ops>, merge<Ops>, unpack<Ops>};

} // namespace

namespace doziza_dsp {

const FftKernels* fftKernelsAvx2() {
    return &kAvx2;
}

} // namespace doziza_dsp
