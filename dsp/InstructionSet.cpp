/*
 * Detects the processor's widest SIMD set once per process and lets a thread narrow the set in
 * force through a thread-local override; ScopedInstructionSet saves the previous choice and
 * restores it on destruction, so scopes must nest.
 */
#include "dsp/InstructionSet.h"

namespace doziza_dsp {

namespace {
InstructionSet detect() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    // AVX-512 counts only on top of AVX2 with FMA, so a processor with avx512f but no FMA gets
    // Baseline.
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (avx2 && __builtin_cpu_supports("avx512f"))
        return InstructionSet::Avx512;
    if (avx2)
        return InstructionSet::Avx2;
#endif
    return InstructionSet::Baseline;
}

// -1: no scoped choice on this thread.
thread_local int scopedChoice = -1;
} // namespace

InstructionSet widestInstructionSet() {
    static const InstructionSet widest = detect();
    return widest;
}

bool processorHas(InstructionSet set) {
    // Relies on the enum's order, Baseline 0 < Avx2 1 < Avx512 2.
    return static_cast<int>(set) <= static_cast<int>(widestInstructionSet());
}

InstructionSet instructionSetInForce() {
    return scopedChoice >= 0 ? static_cast<InstructionSet>(scopedChoice) : widestInstructionSet();
}

const char* instructionSetName(InstructionSet set) {
    switch (set) {
    case InstructionSet::Avx512:
        return "AVX-512";
    case InstructionSet::Avx2:
        return "AVX2";
    default:
        return "baseline";
    }
}

ScopedInstructionSet::ScopedInstructionSet(InstructionSet set)
    : applied_(processorHas(set)), previous_(scopedChoice) {
    if (applied_)
        scopedChoice = static_cast<int>(set);
}

ScopedInstructionSet::~ScopedInstructionSet() {
    scopedChoice = previous_;
}

} // namespace doziza_dsp
