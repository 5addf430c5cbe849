#pragma once
// The cabinet bank index and the choice of response tables for each index.
//
// Index 0..7 are the plain cabinets "Cab1".."Cab8" (up to three components each);
// 8..583 are the miked cabinets, a mixed-radix number with the microphone fastest:
//   index = 8 + mic + 4 env + 8 dist + 24 pos + 72 (cab - 8) + 288 session
#include <cstdint>

namespace doziza_cabinets {

constexpr int kCabinetIndexCount = 584;
constexpr int kCabinetHighRateThreshold = 50000; // Hz; from here up the high-rate tables are used
// The rates the two table sets were made for: each table is resampled from its own rate to the
// host's (and used as it is at that rate).
constexpr int kCabinetLowTableRate = 44100;
constexpr int kCabinetHighTableRate = 88200;

// The rate of the tables that `cabinetTables` picks at `sampleRate`.
constexpr int cabinetTableRate(int sampleRate) {
    return sampleRate >= kCabinetHighRateThreshold ? kCabinetHighTableRate : kCabinetLowTableRate;
}

// Taps a table's 1024 values span at `sampleRate` (1024 at the tables' own rates).
constexpr int cabinetResponseLength(int sampleRate) {
    const long long rate = sampleRate > 0 ? sampleRate : kCabinetLowTableRate;
    const long long table = cabinetTableRate(static_cast<int>(rate));
    return static_cast<int>((1024LL * rate + table - 1) / table);
}

// Kernel length a cabinet filter needs to hold a whole response at `sampleRate`: the smallest
// power of two from 1024 up that covers cabinetResponseLength, at most 4096.
constexpr int cabinetKernelLength(int sampleRate) {
    int n = 1024;
    while (n < cabinetResponseLength(sampleRate) && n < 4096)
        n *= 2;
    return n;
}

// Bank index from the amp's six cabinet controls: "Cab" (0..11), "Microphone",
// "MicEnvironment", "MicDistance", "MicPosition" and "Session". [any thread]
int cabinetBankIndex(int32_t cab, uint32_t microphone, uint32_t environment, uint32_t distance,
                     uint32_t position, uint32_t session);

// Table numbers of the three components of one voicing (0 = the silent table).
struct CabinetTables {
    int lo, width, hi;
};

// Tables used for bank index `index` at `sampleRate`; an index outside 0..583 means index 0.
// [any thread]
CabinetTables cabinetTables(int index, int sampleRate);

} // namespace doziza_cabinets
