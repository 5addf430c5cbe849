#pragma once
// The cabinet bank index and the choice of response tables for each index.
//
// Index 0..7 are the plain cabinets "Cab1".."Cab8" (up to three components each);
// 8..583 are the miked cabinets, a mixed-radix number with the microphone fastest:
//   index = 8 + mic + 4 env + 8 dist + 24 pos + 72 (cab - 8) + 288 session
#include <cstdint>

constexpr int kCabinetIndexCount = 584;
constexpr int kCabinetHighRateThreshold = 50000; // Hz; from here up the high-rate tables are used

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
