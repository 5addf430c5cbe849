#pragma once

namespace doziza_cabinets {
// Band-limited resampling of a cabinet response from the rate its table was made for to the
// host's rate, so that a voicing sounds the same at every rate instead of sliding up or down
// with it. The response is taken as the band-limited continuous signal its samples describe,
// filtered to the lower of the two Nyquist frequencies and sampled again:
//
//   out[n] = (from / to) * sum_m in[m] * b * w(b (n from/to - m)),   b = min(1, to / from)
//
// where w is a Kaiser-windowed sinc (16 zero crossings each side, read from a table of 512
// phases per crossing with linear interpolation). The factor from/to keeps the magnitude
// response: a response sampled twice as often needs half the tap weights. When the output
// covers less time than the input, its last 128 taps fade out (cos^2) so that the cut adds no
// ripple. Nothing is allocated: the window table is static data built at load time.
//
// [any thread] `in` has inLength values at fromRate; `out` receives outLength values at toRate.
void resampleResponse(const double* in, int inLength, double fromRate, double toRate, double* out,
                      int outLength);

// The same for `count` (at most kMaxResponses) responses of one length at once, sharing the
// window weights: in[r] -> out[r]. [any thread]
constexpr int kMaxResponses = 3;
void resampleResponses(const double* const* in, double* const* out, int count, int inLength, double fromRate,
                       double toRate, int outLength);

} // namespace doziza_cabinets
