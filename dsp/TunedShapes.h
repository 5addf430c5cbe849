// The convolution shapes the DSP core has code tuned for, listed once: the transforms' passes laid
// out at compile time, and the partition sums with the block (and the partition count) fixed at
// compile time, are chosen from these lists and from nowhere else. A shape outside them still
// runs, on the general code, only slower; a test holds every filter of the amp's geometry to
// these lists, so that a change of geometry cannot leave the tuned code behind unnoticed.
//
// Included by the kernels' sources of every instruction set: constants and types only, no
// function that a wider build could compile in place of a baseline one.
#pragma once

namespace doziza_dsp {

template <int... Values> struct TunedList {};

namespace tuned {

// The partition blocks B of the amp's filters: the tone filters' and the cabinet's. A real
// transform of 2B values is a complex transform of length B.
constexpr int kToneBlock = 64;
constexpr int kCabinetBlock = 32;
// The partitions the tone filters sum (their designed kernels end there).
constexpr int kTonePartitions = 16;

// Complex transform lengths whose passes are laid out at compile time.
using TransformLengths = TunedList<kToneBlock, kCabinetBlock>;
// Partition blocks whose sums have B fixed at compile time.
using SumBlocks = TunedList<kToneBlock, kCabinetBlock>;
// The one shape (partitions, block) whose sums have both fixed at compile time.
constexpr int kFixedShapePartitions = kTonePartitions;
constexpr int kFixedShapeBlock = kToneBlock;

} // namespace tuned

// Whether a complex transform of length m, and partition sums of block B, run tuned code
// (defined beside the partition store, for the baseline).
bool transformLengthIsTuned(int m);
bool sumBlockIsTuned(int B);

} // namespace doziza_dsp
