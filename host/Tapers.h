// The volt/octave (exponential) and log tapers, and the binding's conversions between the
// host's normalized value and the effect's linear position f = (plain - low) / (high - low).
#pragma once

namespace Vidi2DIZ3 {

// Volt/octave: plain = min * (max/min)^v and its exact inverse v = log(plain/min) / log(max/min).
// Exact maths keeps host -> plug-in -> host round trips (state reloads, typed values) stable.
double voltOctaveToPlain(double minPlain, double maxPlain, double normalized);
double voltOctaveToNormalized(double minPlain, double maxPlain, double plain);

// The binding's side of the same taper, on the control's float limits.
float voltOctaveHostToLinear(float low, float high, double v);
double voltOctavePlainToHost(float low, float high, float plain);

// List controls: the item a host shows for v, floor(v (steps + 1)) capped at the last item,
// as the effect's linear position item / steps (steps = high - low). Exact step values k / steps
// give item k.
float listHostToLinear(float low, float high, double v);

// Log controls: f = log10(9 v + 1) and v = (10^f - 1) / 9.
float logHostToLinear(double v);
double logLinearToHost(double f);

} // namespace Vidi2DIZ3
