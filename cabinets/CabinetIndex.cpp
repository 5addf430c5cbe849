#include "cabinets/CabinetIndex.h"

namespace doziza_cabinets {

namespace {

// Low-rate table numbers of the plain cabinets; each high-rate table is the next number.
// "Cab1" is the exception: its main component at the low rate is the miked response of
// index 80 (table 165), at the high rate that of index 8 (table 22).
struct PlainVoicing {
    int lo, width, hi;
};
const PlainVoicing kPlain[8] = {
    {165, 0, 17}, // Cab1
    {1, 3, 5},    // Cab2
    {7, 9, 5},    // Cab3
    {11, 9, 5},   // Cab4
    {13, 9, 5},   // Cab5
    {15, 9, 5},   // Cab6
    {7, 9, 17},   // Cab7
    {7, 9, 19},   // Cab8
};

int highRateOf(int lowRateTable) {
    return lowRateTable == 0 ? 0 : lowRateTable + 1;
}

} // namespace

int cabinetBankIndex(int32_t cab, uint32_t microphone, uint32_t environment, uint32_t distance,
                     uint32_t position, uint32_t session) {
    // Unsigned comparison: a negative "Cab" is not a plain cabinet.
    if (static_cast<uint32_t>(cab) <= 7u)
        return cab;
    return static_cast<int>(microphone + 4u * environment + 8u * distance + 24u * position +
                            72u * static_cast<uint32_t>(cab) + 288u * session - 568u);
}

CabinetTables cabinetTables(int index, int sampleRate) {
    if (index < 0 || index >= kCabinetIndexCount)
        index = 0;
    const bool high = sampleRate >= kCabinetHighRateThreshold;
    if (index >= 8) {
        const int lo = 21 + 2 * (index - 8);
        return {high ? lo + 1 : lo, 0, 0};
    }
    const PlainVoicing& p = kPlain[index];
    if (!high)
        return {p.lo, p.width, p.hi};
    return {index == 0 ? 22 : highRateOf(p.lo), highRateOf(p.width), highRateOf(p.hi)};
}

} // namespace doziza_cabinets
