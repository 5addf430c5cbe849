/*
 * Feeds a mono signal to both inputs of the reference plug-in in 64-frame blocks and keeps one
 * second of its left output after a settling stretch, creating and freeing a lilv world on each
 * call.
 */
#include "Lv2Amp.h"

#include "lv2host/Lv2Host.h"

const char* const kReferenceSettingsText = "(Distortion 80, Drive 0.8)";

namespace {

constexpr const char* kReferenceUri = "http://guitarix.sourceforge.net/plugins/gx_amp_stereo#GUITARIX_ST";
constexpr int kBlock = 64;

} // namespace

bool runReferenceAmp(int rate, const std::vector<float>& input, int settle, std::vector<float>& out) {
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    bool found = false;
    {
        lv2host::Lv2Plugin reference(world, kReferenceUri, rate, kBlock,
                                     {{"Distortion", 80.0f}, {"Drive", 0.8f}});
        found = reference.ok();
        if (found) {
            out.assign(static_cast<size_t>(rate), 0.0f);
            const int total = settle + rate;
            for (int start = 0; start < total; start += kBlock) {
                for (int n = 0; n < kBlock; ++n) {
                    const int i = start + n;
                    // Frames past `total` in the last block get silence. With rate 44100 and
                    // settle 22050, total is 66150, so the 1034th block has 26 padded frames.
                    reference.inL[static_cast<size_t>(n)] = reference.inR[static_cast<size_t>(n)] =
                        i < total ? input[static_cast<size_t>(i)] : 0.0f;
                }
                reference.run();
                for (int n = 0; n < kBlock; ++n) {
                    const int i = start + n - settle;
                    // Only frames after the settling stretch and within one second are kept.
                    if (i >= 0 && i < rate)
                        out[static_cast<size_t>(i)] = reference.outL[static_cast<size_t>(n)];
                }
            }
        }
    }
    lilv_world_free(world);
    return found;
}
