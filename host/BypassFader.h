// Bypass as hosts expect it: the dry signal comes out delayed by the latency the plug-in
// reports, so that bypassed and processed audio line up in a host that compensates the delay;
// switching crossfades between the two; while fully bypassed the effect is not run, and when it
// comes back it starts from silence (the caller resets it) and the dry signal holds until the
// effect's output covers the audio it has taken in since.
#pragma once

#include <cstdint>
#include <vector>

namespace Vidi2DIZ3 {

class BypassFader {
  public:
    // The longest delay the dry signal follows; a longer reported latency is held to it.
    static constexpr int32_t kMaxDelay = 8192;
    // The crossfade's length.
    static constexpr double kFadeSeconds = 0.005;

    // [controller thread, inactive] Sizes the delay line for blocks of up to maxBlock samples at
    // sampleRate; allocates only when the size changes. Clears the line.
    void prepare(double sampleRate, int32_t maxBlock);
    // [controller thread, inactive] Processing starts over: the line holds silence, and the
    // effect is either running (bypassed false) or stopped behind the dry signal.
    void restart(bool bypassed);

    // What the caller does with the effect for a block.
    struct Plan {
        bool runEffect = true;   // the effect processes the block (its output then goes to end())
        bool resetEffect = false; // first reset the effect's state: it comes back from a bypass
    };
    // [audio thread] Takes the block's input (before an effect processing in place overwrites
    // it) and plans the block: `bypass` is what the host asks for, `latency` the delay the dry
    // signal follows. When the plan does not run the effect, out receives the dry signal here.
    Plan begin(const float* const* in, float* const* out, int32_t channels, int32_t samples, bool bypass,
               uint32_t latency);
    // [audio thread] Finishes a block whose plan ran the effect: out holds the effect's output
    // and receives the mix with the dry signal while a crossfade or a return's hold lasts.
    void end(float* const* out, int32_t channels, int32_t samples);

    // [audio thread] The dry signal's share of the last sample put out (0: effect only).
    float dryGain() const { return gain_; }
    // [audio thread] Whether the block under way mixes the dry signal into the effect's output.
    bool mixing() const { return mixing_; }

  private:
    std::vector<float> line_[2]; // the last inputs, a ring of a power of two per channel
    std::vector<float> dry_[2];  // the block's delayed dry signal while it is mixed in
    uint32_t mask_ = 0;
    uint32_t write_ = 0;   // ring index of the next input sample
    float step_ = 1.f;     // gain change per sample
    float gain_ = 0.f;     // the dry share, 0..1
    float target_ = 0.f;   // where the gain is heading
    int32_t hold_ = 0;     // samples the dry signal still holds at full share before a return fades
    bool stopped_ = false; // the effect has not run since the bypass became complete
    bool mixing_ = false;  // the block under way mixes dry_ into the effect's output
};

} // namespace Vidi2DIZ3
