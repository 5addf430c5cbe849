// libFuzzer target: arbitrary bytes as the component state, then a block of audio.
// Fails (abort) on a crash, a sanitizer report, non-finite output, or when a state the plug-in
// accepted does not save and reload unchanged.
#include "HostFixture.h"

#include <cmath>
#include <cstdlib>

using namespace vst3;
using namespace testhost;

namespace {
Processor* instance() {
    static Processor* p = [] {
        auto* proc = new Processor();
        startUp(*proc, true, 128);
        return proc;
    }();
    return p;
}

void processBlock(Processor& p) {
    static Block b(128);
    for (int i = 0; i < 128; ++i)
        b.in[0][size_t(i)] = b.in[1][size_t(i)] = 0.5f * std::sin(0.05f * float(i));
    b.reset();
    p.process(b.data);
    for (int c = 0; c < 2; ++c)
        for (float s : b.out[size_t(c)])
            if (!std::isfinite(s))
                std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Processor& p = *instance();
    const std::vector<uint8> bytes(data, data + size);
    MemoryStream controllerSide(data, size);
    p.setComponentState(&controllerSide);
    if (loadState(p, bytes) == kResultOk) {
        processBlock(p); // applies the queued values
        const std::vector<uint8> saved = saveState(p);
        if (loadState(p, saved) != kResultOk)
            std::abort();
        processBlock(p);
        if (saveState(p) != saved)
            std::abort();
    } else {
        processBlock(p);
    }
    return 0;
}
