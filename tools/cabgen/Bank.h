#pragma once
#include "cabgen/Plain.h"

#include <cstdint>
#include <vector>

namespace cabgen {

constexpr int kTableCount = 1173;

// Derives the high-rate table from a low-rate one:
//   hi[2n] = c lo[n],  hi[2n+1] = (hi[2n] + hi[2n+2]) / 2,  hi[1024] = c lo[512].
Table highRate(const Table& lo, double c);

// All 1173 tables in table-number order. `threads` workers render the miked responses;
// the result does not depend on their number.
std::vector<Table> buildBank(int threads);

// The bank as stored: 8-byte little-endian doubles, tables back to back.
std::vector<uint8_t> serialise(const std::vector<Table>& bank);

} // namespace cabgen
