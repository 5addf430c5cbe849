#include "amp/UserCabinetSlot.h"

#include <cmath>

#include "cabinets/UserCabinet.h"

using doziza_cabinets::CUserCabinet;

namespace doziza_amp {

CUserCabinetSlot::CUserCabinetSlot() {
    for (auto& slot : retired)
        slot.store(nullptr, std::memory_order_relaxed);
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
    if (current != nullptr && !current->cabinet) {
        freeRequest(current);
        current = nullptr;
    }
    swap = 1.0;
    bankLevel = bankLevelTarget;
    sourceMix = isUserSource() && current != nullptr && current->cabinet ? 1.0 : 0.0;
}

void CUserCabinetSlot::setBankEnergy(double energy) {
    bankLevelTarget = std::sqrt(energy > 0.0 ? energy : 0.0);
}

void CUserCabinetSlot::takeUp() {
    if (previous != nullptr || pending.load(std::memory_order_relaxed) == nullptr)
        return;
    bool slotFree = current == nullptr;
    for (const auto& slot : retired)
        slotFree = slotFree || slot.load(std::memory_order_acquire) == nullptr;
    if (!slotFree)
        return; // wait until the controller thread has emptied one
    Request* r = pending.exchange(nullptr, std::memory_order_acq_rel);
    if (r == nullptr)
        return;
    previous = current;
    current = r;
    swap = 0.0;
}

void CUserCabinetSlot::endSwap() {
    swap = 1.0;
    if (previous == nullptr)
        return;
    for (auto& slot : retired)
        if (slot.load(std::memory_order_acquire) == nullptr) {
            slot.store(previous, std::memory_order_release);
            break;
        }
    previous = nullptr;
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
    bankLevel += levelCoeff * (bankLevelTarget - bankLevel);
}

inline double CUserCabinetSlot::userOutput(int ch, double x, double bank) {
    const auto play = [&](Request* r) {
        if (r == nullptr || !r->cabinet)
            return bank;
        CUserCabinet& c = *r->cabinet;
        return c.process(ch, x) * (bankLevel * c.inverseLevel());
    };
    const double now = play(current);
    if (previous == nullptr)
        return now;
    const double before = play(previous);
    return before + swap * (now - before);
}

void CUserCabinetSlot::process(const double (*h)[2], double (*k)[2], int count, int lanes) {
    takeUp();
    for (int j = 0; j < count; ++j) {
        advance();
        for (int ch = 0; ch < lanes; ++ch) {
            const double bank = k[j][ch];
            const double user = userOutput(ch, h[j][ch], bank);
            k[j][ch] = bank + sourceMix * (user - bank);
        }
    }
}

void CUserCabinetSlot::processLeft(const double (*h)[2], double* k, int count) {
    takeUp();
    for (int j = 0; j < count; ++j) {
        advance();
        const double bank = k[j];
        k[j] = bank + sourceMix * (userOutput(0, h[j][0], bank) - bank);
    }
}

} // namespace doziza_amp
