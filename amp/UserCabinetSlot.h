#pragma once
#include <array>
#include <atomic>
#include <memory>

namespace doziza_cabinets {
class CUserCabinet;
}

namespace doziza_amp {

// Where the amp's cabinet stage takes a player's cabinet response from, and how it mixes it with
// the bank cabinets' output.
//
// Handover without locks: the controller thread makes a cabinet (engines and kernels allocated
// and installed) and publishes it through one atomic pointer; the audio thread takes it at its
// next stretch of frames and crossfades from what played before (the previous response, or the
// bank cabinet) to it in kFadeMs; the one it faded out goes into one of a few retired slots,
// which the controller thread empties (and frees) at its next publication or reclaim(). The
// audio thread takes a new cabinet only when no fade is running and a retired slot is free, so
// it never has to free or drop anything.
//
// Source: "Bank" plays the bank cabinet alone; "User IR" the player's response when one is
// there (otherwise still the bank), crossfaded in kFadeMs either way. A loaded response runs
// whatever the source, so that switching to it plays its reverberant tail of what came before.
//
// Level: the response plays at the energy of the bank voicing it stands in for (the mean of the
// two channels' kernel energies), smoothed over about 20 ms, so that switching between the two
// keeps the loudness.
class CUserCabinetSlot {
  public:
    static constexpr double kFadeMs = 30.0;
    static constexpr int kRetiredSlots = 4;

    CUserCabinetSlot();
    // [controller thread, inactive] Frees everything.
    ~CUserCabinetSlot();

    // [controller thread] Hands `cabinet` (null: none, back to the bank) to the audio thread; a
    // cabinet published before and not taken yet is freed unheard. Frees what was retired.
    void publish(std::unique_ptr<doziza_cabinets::CUserCabinet> cabinet);
    // [controller thread] Frees the cabinets the audio thread has retired.
    void reclaim();
    // [controller thread, inactive] Makes `cabinet` the one playing at once, without a fade.
    void install(std::unique_ptr<doziza_cabinets::CUserCabinet> cabinet);
    // [controller thread, inactive] Fade and smoothing times for `sampleRate`; takes a published
    // cabinet at once and ends any fade.
    void prepare(double sampleRate);
    // [audio thread | controller thread, inactive] The bank cabinets' kernel energy.
    void setBankEnergy(double energy);
    // [any thread] The source: false "Bank", true "User IR".
    void setUserSource(bool user) { userSource.store(user, std::memory_order_relaxed); }
    bool isUserSource() const { return userSource.load(std::memory_order_relaxed); }

    // [audio thread] Whether process() would change nothing: no response playing or on its way,
    // the bank alone heard. Then the bank's output passes bit for bit.
    bool idle() const {
        return current == nullptr && previous == nullptr && sourceMix == 0.0 &&
               pending.load(std::memory_order_relaxed) == nullptr;
    }
    // [audio thread] The cabinets' outputs for `count` frames: h[j][ch] the cabinet inputs,
    // k[j][ch] the bank cabinets' outputs in and the stage's outputs out; the left channel alone
    // when lanes is 1.
    void process(const double (*h)[2], double (*k)[2], int count, int lanes);
    // [audio thread] The same for the left channel alone, k[j] in and out.
    void processLeft(const double (*h)[2], double* k, int count);

  private:
    struct Request {
        std::unique_ptr<doziza_cabinets::CUserCabinet> cabinet;
    };
    // [audio thread] Takes a published request when it may.
    void takeUp();
    // [audio thread] Ends the crossfade between two responses: retires the one faded out.
    void endSwap();
    // [audio thread] Per frame: the source mix and the swap fade one step on, the level smoothed.
    void advance();
    static constexpr int kChunk = 64; // frames whose engine outputs are taken at once
    static void freeRequest(Request* r);

    std::atomic<Request*> pending{nullptr};
    std::array<std::atomic<Request*>, kRetiredSlots> retired{};
    std::atomic<bool> userSource{false};
    Request* current = nullptr;  // playing (its cabinet null: the bank)
    Request* previous = nullptr; // fading out while swap < 1
    double swap = 1.0;           // 0 .. 1 from previous to current
    double sourceMix = 0.0;      // 0 bank .. 1 user response
    double fadeStep = 1.0;
    double bankLevel = 0.0, bankLevelTarget = 0.0, levelCoeff = 1.0;
};

} // namespace doziza_amp
