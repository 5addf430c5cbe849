#pragma once

// A lower bound on what one stereo amp instance costs per stereo frame, whatever the code that
// carries out its chain: the work its arithmetic cannot do without, measured under conditions
// kinder than any real run.
//
// Per stereo frame at 48 kHz the chain runs eight convolvers: three tone filters of 16 non-zero
// 64-tap partitions and one cabinet filter of 35 non-zero 32-tap partitions (a response of 1115
// taps), per channel. The two channels of each filter use the same kernel (the cabinets' too,
// for every voicing whose width component is silent, which the factory presets' all are). Each
// convolver sums one frequency bin over its partitions in double precision, and transforms one
// input block forward and one output block back per block. The floor counts the work shared
// between the channels once:
//  - sums: the four complex sums of products of a channel pair, each kernel value loaded once
//    for both channels, the widest vector instructions the processor has with the bins side by
//    side in the lanes and the partitions summed one after the other (no reduction across
//    lanes), and no bookkeeping around them (no stores of new bins, no segment copies, no calls
//    between the groups of bins). Their operands are read in the order the sums meet them, one
//    group of eight bins after the other through the 255 KB of 64 frames' operands: the chain's
//    spectra cannot stay in a 32 or 48 KB L1 cache from one block to the next, so they stream
//    from L2 at best. The same sums with every operand in L1 are measured too, as a figure to
//    compare;
//  - transforms: per filter pair and block, the two channels' blocks as the real and imaginary
//    parts of one complex transform forward and the two outputs as the parts of one complex
//    transform back (their kernel is real and shared), or two real transforms each way if that
//    is faster, by the FFTW library with exhaustively planned code (its fastest); never a kernel
//    transform;
//  - stages: the two tube stages, the DC blocker and the power amp of both channels.
// Everything else the chain does (meters, routing, smoothing, bin stores, format conversion)
// is left out, so the real cost can only be higher.
struct AlgorithmFloor {
    double sums = 0;             // ns per stereo frame
    double sumsCached = 0;       // the same sums with one bin's operands for every frame (all in L1)
    double transforms = 0;       // ns per stereo frame, the cheaper way of the two below
    double pairedTransforms = 0; // ns per stereo frame, channel pairs in complex transforms
    double realTransforms = 0;   // ns per stereo frame, every channel in real transforms
    double stages = 0;           // ns per stereo frame
    const char* instructions = "";
    double convolution() const { return sums + transforms; }
    double total() const { return sums + transforms + stages; }
};

// Holds what the measurements need (FFTW plans, operands, stages), made once, so that a
// benchmark can measure the floor again between its own runs and pair the two.
class AlgorithmFloorMeter {
  public:
    AlgorithmFloorMeter();
    ~AlgorithmFloorMeter();
    AlgorithmFloorMeter(const AlgorithmFloorMeter&) = delete;
    AlgorithmFloorMeter& operator=(const AlgorithmFloorMeter&) = delete;

    // Medians of `repeats` runs of each part.
    AlgorithmFloor measure(int repeats);

  private:
    struct Parts;
    Parts* parts;
};
