// The one place where the DSP core chooses its SIMD instruction set.
//
// Every kernel object (a transform, a partition store) takes the instruction set in force when it
// is constructed and keeps it for its life, so nothing another instance does can change the code
// an object runs in the middle of a block. The choice is the widest set the processor offers,
// detected once per process; tests and benchmarks may narrow it for the objects they construct on
// their own thread with a ScopedInstructionSet.
//
// Floating-point policy, the same for every instruction set:
// - The transforms (FftKernels) never fuse a multiply and an add: every build performs the same
//   operations on every value and gives the same bits, so a spectrum never depends on the
//   processor.
// - The partition sums of products use fused multiply-adds (FMA) wherever AVX2 or AVX-512 is in
//   force; their sums may differ in the last bits between instruction sets and are held to direct
//   convolution within a tolerance, not bit for bit.
// Everything else in the DSP core is compiled for the x86-64-v2 baseline and does not fuse.
#pragma once

namespace doziza_dsp {

enum class InstructionSet { Baseline = 0, Avx2 = 1, Avx512 = 2 };

// The widest set this processor offers (AVX2 counts only with FMA), detected once per process.
InstructionSet widestInstructionSet();
// Whether the processor offers `set`.
bool processorHas(InstructionSet set);
// [any thread] The set a kernel object constructed now on this thread uses.
InstructionSet instructionSetInForce();
// A name for reports: "baseline", "AVX2", "AVX-512".
const char* instructionSetName(InstructionSet set);

// For tests and benchmarks: while it lives, kernel objects constructed on this thread use `set`,
// provided the processor has it (applied() tells); objects constructed before keep their own.
class ScopedInstructionSet {
  public:
    explicit ScopedInstructionSet(InstructionSet set);
    ~ScopedInstructionSet();
    ScopedInstructionSet(const ScopedInstructionSet&) = delete;
    ScopedInstructionSet& operator=(const ScopedInstructionSet&) = delete;
    bool applied() const { return applied_; }

  private:
    bool applied_;
    int previous_;
};

} // namespace doziza_dsp
