#pragma once
// The cabinet response bank: 1173 read-only tables of 1024 doubles, shared by every filter.
//
//   table 0            silence
//   tables 1..20       plain-cabinet components; odd = low-rate, odd+1 = its high-rate version
//   tables 21..1172    miked responses; bank index i has table 21 + 2(i - 8) (low rate)
//                      and 22 + 2(i - 8) (high rate)
#include "dsp/CurveTable.h"

namespace doziza_cabinets {

constexpr int kCabinetTableCount = 1173;
constexpr int kCabinetTableLength = 1024;

// First value of table t (0 <= t < kCabinetTableCount). [any thread]
const double* cabinetTable(int t);

// Bytes of the whole bank as linked in (1173 * 1024 * 8). [any thread]
long cabinetBankSize();

// Points the slot at table t; its count becomes the table length. The table is not copied.
// [any thread]
void loadTable(doziza_dsp::CurveTable& slot, int t);

} // namespace doziza_cabinets
