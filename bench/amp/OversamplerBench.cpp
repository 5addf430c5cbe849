// The oversampler's cost per host sample (both lanes, up and down around a trivial curve) on its
// linear-phase FIR half-bands and on its minimum-phase IIR ones, on each instruction set this
// processor offers. After the runs it prints the minimum-phase path's cost as a ratio of the
// linear-phase path's, from the medians of repeated runs in this process (of the CPU time: on a
// shared machine the wall-clock time also counts the waits for a core).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "amp/Oversampler.h"
#include "dsp/InstructionSet.h"
#include "effect/FloatModeGuard.h"

using namespace doziza_amp;
using doziza_dsp::InstructionSet;

namespace {

constexpr int kBlock = 256;

void oversample(benchmark::State& state) {
    const auto set = static_cast<InstructionSet>(state.range(0));
    const auto phase = static_cast<COversampler::Phase>(state.range(1));
    if (!doziza_dsp::processorHas(set)) {
        state.SkipWithError("instruction set not available");
        return;
    }
    doziza_dsp::ScopedInstructionSet scope(set);
    doziza_effect::FloatModeGuard floatMode;
    COversampler os;
    os.setPhase(phase);
    std::vector<COversampler::Pair> in(kBlock), out(kBlock);
    for (int n = 0; n < kBlock; ++n)
        in[static_cast<size_t>(n)] = COversampler::Pair{0.5 * std::sin(0.05 * n), 0.4 * std::sin(0.07 * n)};
    for (auto _ : state) {
        for (int n = 0; n < kBlock; ++n) {
            COversampler::Pair high[COversampler::kFactor];
            os.upsample(in[static_cast<size_t>(n)], high);
            for (COversampler::Pair& v : high)
                v = v * (1.5 - 0.5 * v * v); // a soft cubic: some arithmetic between the halves
            out[static_cast<size_t>(n)] = os.downsample(high);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

const char* setName(int set) {
    return doziza_dsp::instructionSetName(static_cast<InstructionSet>(set));
}

// Prints the runs as the console does, and keeps each case's median time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> medians;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedCPUTime();
    }
};

} // namespace

BENCHMARK(oversample)
    ->ArgNames({"set", "phase"})
    ->ArgsProduct({{static_cast<int>(InstructionSet::Baseline), static_cast<int>(InstructionSet::Avx2)},
                   {COversampler::kLinearPhase, COversampler::kMinimumPhase}})
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (int set : {static_cast<int>(InstructionSet::Baseline), static_cast<int>(InstructionSet::Avx2)}) {
        const std::string prefix = "oversample/set:" + std::to_string(set) + "/phase:";
        const auto linear = reporter.medians.find(prefix + std::to_string(COversampler::kLinearPhase));
        const auto minimum = reporter.medians.find(prefix + std::to_string(COversampler::kMinimumPhase));
        if (linear == reporter.medians.end() || minimum == reporter.medians.end() || linear->second <= 0)
            continue;
        std::printf("%s: minimum phase (IIR) costs %.2f times linear phase (FIR), medians of the CPU times\n",
                    setName(set), minimum->second / linear->second);
    }
    return 0;
}
