/*
 * Hands a player's cabinet response from the controller thread to the audio thread through atomic
 * pointers, and mixes it with the bank cabinets' output. publish() parks a request in pending.
 * process() takes it through takeUp() at the start of a call, renders each 64-frame chunk through
 * the playing and the fading cabinet, and then lets advance() step the swap and source fades frame
 * by frame. endSwap() parks a faded-out request in a retired slot, where reclaim() frees it on the
 * controller thread.
 */
#include "amp/UserCabinetSlot.h"

#include <algorithm>
#include <cmath>

#include "cabinets/UserCabinet.h"

using doziza_cabinets::CUserCabinet;

namespace doziza_amp {

CUserCabinetSlot::CUserCabinetSlot() {
    for (auto& slot : retired)
        slot.store(nullptr, std::memory_order_relaxed);
    // Gives the fade and smoothing steps usable values before the host's sample rate is known.
    prepare(44100.0);
}

CUserCabinetSlot::~CUserCabinetSlot() {
    reclaim();
    freeRequest(pending.exchange(nullptr, std::memory_order_acq_rel));
    freeRequest(current);
    freeRequest(previous);
}

void CUserCabinetSlot::freeRequest(Request* r) { delete r; }

void CUserCabinetSlot::reclaim() {
    for (auto& slot : retired)
        freeRequest(slot.exchange(nullptr, std::memory_order_acq_rel));
}

void CUserCabinetSlot::publish(std::unique_ptr<CUserCabinet> cabinet) {
    reclaim();
    Request* r = new Request{std::move(cabinet)};
    // The exchanged-out request was never taken by the audio thread, which takes pending only by
    // exchange, so the two threads never free the same request.
    freeRequest(pending.exchange(r, std::memory_order_acq_rel));
}

void CUserCabinetSlot::install(std::unique_ptr<CUserCabinet> cabinet) {
    reclaim();
    freeRequest(pending.exchange(nullptr, std::memory_order_acq_rel));
    freeRequest(previous);
    previous = nullptr;
    freeRequest(current);
    current = cabinet ? new Request{std::move(cabinet)} : nullptr;
    swap = 1.0;
    sourceMix = isUserSource() && current != nullptr ? 1.0 : 0.0;
}

void CUserCabinetSlot::prepare(double sampleRate) {
    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    // The per-frame step of both fades: at 48 kHz it is 1000 / (30 * 48000) = 1/1440, so a fade
    // lasts 1440 frames.
    fadeStep = 1000.0 / (kFadeMs * rate);
    levelCoeff = 1.0 - std::exp(-1000.0 / (20.0 / 3.0 * rate)); // settles within 1 % in 20 ms
    // Nothing plays: a published cabinet is taken as it is, and any fade is over.
    reclaim();
    if (Request* r = pending.exchange(nullptr, std::memory_order_acq_rel)) {
        freeRequest(current);
        current = r;
    }
    freeRequest(previous);
    previous = nullptr;
    // A request with no cabinet means back to the bank and needs no fade here, so it is freed
    // rather than kept as current.
    if (current != nullptr && !current->cabinet) {
        freeRequest(current);
        current = nullptr;
    }
    swap = 1.0;
    bankLevel = bankLevelTarget;
    sourceMix = isUserSource() && current != nullptr && current->cabinet ? 1.0 : 0.0;
}

void CUserCabinetSlot::setBankEnergy(double energy) {
    // Keeps an amplitude, the square root of the energy; a negative energy counts as zero.
    bankLevelTarget = std::sqrt(energy > 0.0 ? energy : 0.0);
}

void CUserCabinetSlot::takeUp() {
    // A new request waits while a swap fade runs, because previous is still being rendered.
    if (previous != nullptr || pending.load(std::memory_order_relaxed) == nullptr)
        return;
    // Taking the request turns current into previous, which endSwap() later parks; with current
    // null there is nothing to park, so no free slot is needed.
    bool slotFree = current == nullptr;
    for (const auto& slot : retired)
        slotFree = slotFree || slot.load(std::memory_order_acquire) == nullptr;
    if (!slotFree)
        return; // wait until the controller thread has emptied one
    // Exchange rather than keep the earlier load: the controller may have replaced the request
    // since, and only the exchanged pointer is owned here.
    Request* r = pending.exchange(nullptr, std::memory_order_acq_rel);
    if (r == nullptr)
        return;
    previous = current;
    current = r;
    swap = 0.0;
}

void CUserCabinetSlot::endSwap() {
    swap = 1.0;
    if (previous != nullptr) {
        for (auto& slot : retired)
            if (slot.load(std::memory_order_acquire) == nullptr) {
                // The release store lets the controller's reclaim() see the finished request
                // before freeing it.
                slot.store(previous, std::memory_order_release);
                break;
            }
        previous = nullptr;
    }
    // A request that brought no cabinet (back to the bank) has done its work once faded in.
    if (current != nullptr && !current->cabinet) {
        for (auto& slot : retired)
            if (slot.load(std::memory_order_acquire) == nullptr) {
                slot.store(current, std::memory_order_release);
                current = nullptr;
                break;
            }
    }
}

inline void CUserCabinetSlot::advance() {
    // Moves toward the response only while one with a cabinet plays; otherwise the mix falls back
    // to the bank even with User IR chosen.
    const bool user = userSource.load(std::memory_order_relaxed) && current != nullptr && current->cabinet;
    if (user) {
        sourceMix += fadeStep;
        if (sourceMix > 1.0)
            sourceMix = 1.0;
    } else if (sourceMix > 0.0) {
        sourceMix -= fadeStep;
        if (sourceMix < 0.0)
            sourceMix = 0.0;
    }
    if (swap < 1.0) {
        swap += fadeStep;
        if (swap >= 1.0)
            endSwap();
    }
    // One-pole smoothing toward the bank energy's target level.
    bankLevel += levelCoeff * (bankLevelTarget - bankLevel);
}

void CUserCabinetSlot::process(const double (*h)[2], double (*k)[2], int count, int lanes) {
    // Taken once per call, so each chunk renders a fixed pair of requests.
    takeUp();
    for (int start = 0; start < count; start += kChunk) {
        const int n = std::min(kChunk, count - start);
        // The engines' outputs for the chunk, then the mix frame by frame.
        double now[2][kChunk], before[2][kChunk];
        // Captured per chunk because advance() may end the fade and clear previous mid-chunk,
        // after the engines have rendered.
        Request* const playing = current;
        Request* const fading = previous;
        for (int ch = 0; ch < lanes; ++ch) {
            if (playing != nullptr && playing->cabinet)
                playing->cabinet->processStretch(ch, &h[start][ch], 2, n, now[ch]);
            if (fading != nullptr && fading->cabinet)
                fading->cabinet->processStretch(ch, &h[start][ch], 2, n, before[ch]);
        }
        // A zero level marks a missing cabinet: such frames use the bank output, so the unfilled
        // now or before array is never read.
        const double nowLevel = playing != nullptr && playing->cabinet ? playing->cabinet->inverseLevel() : 0.0;
        const double beforeLevel = fading != nullptr && fading->cabinet ? fading->cabinet->inverseLevel() : 0.0;
        for (int j = 0; j < n; ++j) {
            // Read before advance() so the frame that ends the fade still mixes with swap at 1,
            // which gives the new response exactly.
            const bool fadingNow = previous != nullptr; // advance() may end the fade
            advance();
            for (int ch = 0; ch < lanes; ++ch) {
                const double bank = k[start + j][ch];
                // Example: with bankLevel 0.5 and inverseLevel 2, the response plays at unity
                // gain.
                double user = nowLevel != 0.0 ? now[ch][j] * (bankLevel * nowLevel) : bank;
                if (fadingNow) {
                    const double old = beforeLevel != 0.0 ? before[ch][j] * (bankLevel * beforeLevel) : bank;
                    user = old + swap * (user - old);
                }
                k[start + j][ch] = bank + sourceMix * (user - bank);
            }
        }
    }
}

void CUserCabinetSlot::processLeft(const double (*h)[2], double* k, int count) {
    for (int start = 0; start < count; start += kChunk) {
        const int n = std::min(kChunk, count - start);
        double both[kChunk][2];
        for (int j = 0; j < n; ++j)
            both[j][0] = both[j][1] = k[start + j];
        // With lanes at 1, process() renders channel 0 alone, and the copied right lane is
        // ignored.
        process(h + start, both, n, 1);
        for (int j = 0; j < n; ++j)
            k[start + j] = both[j][0];
    }
}

} // namespace doziza_amp
