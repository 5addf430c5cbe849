/*
 * Builds the bank in table-number order. Slot 0 stays all zeros, odd slots 1..19 hold the plain
 * components and odd slots from 21 the miked voicings 8..583, and each odd table is followed by
 * its high-rate copy. Worker threads share the bank and write disjoint slots. serialise then
 * flattens it into bytes.
 */
#include "cabgen/Bank.h"

#include "cabgen/Miked.h"

#include <cstring>
#include <thread>

namespace cabgen {

Table highRate(const Table& lo, double c) {
    Table hi(kTableLength);
    for (int n = 0; n < kTableLength / 2; ++n)
        hi[2 * n] = c * lo[n];
    for (int n = 0; n < kTableLength / 2; ++n) {
        // The last odd sample has no even neighbour above it, so it interpolates toward
        // c*lo[kTableLength/2].
        const double next = n + 1 < kTableLength / 2 ? hi[2 * n + 2] : c * lo[kTableLength / 2];
        hi[2 * n + 1] = (hi[2 * n] + next) / 2.0;
    }
    return hi;
}

std::vector<Table> buildBank(int threads) {
    std::vector<Table> bank(kTableCount, Table(kTableLength, 0.0));
    for (int t = 1; t <= 19; t += 2) {
        bank[t] = plainComponent(t);
        bank[t + 1] = highRate(bank[t], 0.5);
    }

    const MikedRenderer renderer;
    const int first = 8, last = 583;
    auto work = [&](int worker) {
        // Striding by the worker count gives each worker its own voicings, so slots never overlap
        // and no locking is needed.
        for (int index = first + worker; index <= last; index += threads) {
            // Index 8 maps to slot 21 and index 583 to slot 1171, whose high-rate copy fills the
            // last slot, 1172.
            const int t = 21 + 2 * (index - 8);
            bank[t] = renderer.render(voicingOf(index));
            bank[t + 1] = highRate(bank[t], 0.4);
        }
    };
    // The lambda captures threads by reference, so this clamp also fixes the stride it uses.
    if (threads < 1)
        threads = 1;
    std::vector<std::thread> pool;
    for (int w = 1; w < threads; ++w)
        pool.emplace_back(work, w);
    work(0);
    for (auto& th : pool)
        th.join();
    return bank;
}

std::vector<uint8_t> serialise(const std::vector<Table>& bank) {
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(kTableCount) * kTableLength * 8);
    for (const Table& t : bank)
        for (double v : t) {
            uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            // Emitting the low byte first makes the output little-endian whatever the host order.
            for (int b = 0; b < 8; ++b)
                bytes.push_back(static_cast<uint8_t>(bits >> (8 * b)));
        }
    return bytes;
}

} // namespace cabgen
