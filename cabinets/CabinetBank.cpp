#include "cabinets/CabinetBank.h"

using namespace doziza_dsp;

namespace doziza_cabinets {

extern "C" {
extern const unsigned char doziza_cabinet_bank_start[];
extern const unsigned char doziza_cabinet_bank_end[];
}

static_assert(sizeof(double) == 8, "the bank stores IEEE-754 doubles");

const double* cabinetTable(int t) {
    // The data section is 64-byte aligned and every table is 8192 bytes long.
    return reinterpret_cast<const double*>(doziza_cabinet_bank_start) +
           static_cast<long>(t) * kCabinetTableLength;
}

long cabinetBankSize() {
    return static_cast<long>(doziza_cabinet_bank_end - doziza_cabinet_bank_start);
}

void loadTable(CurveTable& slot, int t) {
    slot.data = cabinetTable(t);
    slot.count = kCabinetTableLength;
}

} // namespace doziza_cabinets
