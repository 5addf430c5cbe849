// Soak: the amp driven the way a busy host drives it, for a set time. The audio side runs
// blocks of random size (0 included) with several automation points per parameter, bypass
// toggles, parameter flushes without buffers and the odd wild input; between sessions it
// changes the sample rate (off, set-up, on). Meanwhile a controller thread loads states, saves
// them and changes programs through the "Factory Presets" parameter. Checks: every output
// sample finite, no allocation inside process, and the reported latency equal to the measured
// delay of an impulse with the settings held still, with "Cab Sw" both ways.
//
// usage: host_soak [--seconds N] [--seed S]     (exit 0 when every check held)
#include "HostFixture.h"
#include "common/AllocationCounter.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>

using namespace vst3;
using namespace testhost;

// The allocation counter's replacement operators pair new with malloc and delete with free;
// GCC's check sees through them once they are inlined and reports a mismatch that is none.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

constexpr ParamID kCabSwitch = 38;
constexpr int32 kMaxBlock = 1024;
constexpr uint32 kControls = 51; // regular controls at positions 0..50
// How much later than the latency an impulse may first stand out from the silent twin's output:
// with some settings the chain's response starts below the float resolution of the output for
// a few samples (seen: 13 at 192 kHz). Well below the 63 samples between the two latencies, so a
// stale report is caught either way.
constexpr uint32 kLeadingTaps = 32;

// The host's component handler; the plug-in calls it on the controller thread.
class CountingHandler : public HostComponentHandler {
  public:
    tresult VST3_API performEdit(ParamID, ParamValue) override {
        ++edits;
        return kResultOk;
    }
    tresult VST3_API restartComponent(int32) override {
        ++restarts;
        return kResultOk;
    }
    std::atomic<long> edits{0}, restarts{0};
};

// Lets the host's own controller-side work (activation, latency checks) run while the
// controller thread waits at its next checkpoint, as a host serialises its UI-thread calls.
class ControllerGate {
  public:
    // [controller thread] Waits here while the host holds the gate.
    void checkpoint() {
        if (!held_.load())
            return;
        waiting_.store(true);
        while (held_.load())
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        waiting_.store(false);
    }
    // [controller thread] Returns once the controller thread waits (or has finished).
    void hold(const std::atomic<bool>& controllerDone) {
        held_.store(true);
        while (!waiting_.load() && !controllerDone.load())
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    void release(const std::atomic<bool>& controllerDone) {
        held_.store(false);
        while (waiting_.load() && !controllerDone.load())
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }

  private:
    std::atomic<bool> held_{false}, waiting_{false};
};

struct Figures {
    long blocks = 0, samples = 0, flushes = 0, emptyBlocks = 0, bypassToggles = 0, automationPoints = 0;
    long activations = 0, latencyChecks = 0, checksCabinetOn = 0, checksCabinetOff = 0, exactDelays = 0;
    long nonFinite = 0, allocations = 0, latencyMismatches = 0;
};

bool parseArgs(int argc, char** argv, double& seconds, uint64_t& seed, bool& seedGiven) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (a == "--seed" && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
            seedGiven = true;
        } else {
            std::fprintf(stderr, "usage: host_soak [--seconds N] [--seed S]\n");
            return false;
        }
    }
    return seconds > 0;
}

// The output of one block holds only finite samples.
long nonFiniteIn(const Block& b, int32 samples) {
    long bad = 0;
    for (int c = 0; c < 2; ++c)
        for (int32 i = 0; i < samples; ++i)
            bad += std::isfinite(b.out[size_t(c)][size_t(i)]) ? 0 : 1;
    return bad;
}

class Soak {
  public:
    Soak(uint64_t seed) : rng_(seed) {}

    void run(double seconds) {
        p_ = new Processor();
        startUp(*p_, false, kMaxBlock, 48000.);
        p_->setComponentHandler(&handler_);
        // The controller's pool of states: every factory preset as the component saves it.
        const ParamID prst = Vidi2DIZ3::kPresetListId;
        for (int k = 0; k < 12; ++k) {
            p_->setParamNormalized(prst, p_->plainParamToNormalized(prst, k));
            states_.push_back(saveState(*p_));
        }
        p_->setActive(true);
        ++figures_.activations;

        std::thread controller([&] { controllerLoop(); });
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        const double rates[] = {44100., 48000., 88200., 96000., 22050., 8000., 192000., 32000.};
        double rate = 48000.;
        while (std::chrono::steady_clock::now() < end) {
            const long sessionBlocks = 50 + long(rng_() % 600);
            for (long k = 0; k < sessionBlocks && std::chrono::steady_clock::now() < end; ++k)
                runBlock();
            gate_.hold(controllerDone_);
            checkLatency(rate);
            rate = rates[rng_() % (sizeof(rates) / sizeof(rates[0]))];
            p_->setActive(false);
            ProcessSetup setup{kRealtime, kSample32, kMaxBlock, rate};
            if (p_->setupProcessing(setup) != kResultOk)
                ++setupFailures_;
            p_->setActive(true);
            ++figures_.activations;
            gate_.release(controllerDone_);
        }
        stop_.store(true);
        gate_.release(controllerDone_);
        controller.join();
        gate_.hold(controllerDone_);
        checkLatency(rate); // once more after the last state load or program change
        p_->setActive(false);
        p_->terminate();
        p_->release();
    }

    bool report(uint64_t seed) const {
        const Figures& f = figures_;
        std::printf("seed %llu\n", static_cast<unsigned long long>(seed));
        std::printf(
            "blocks %ld (samples %ld, 0-sample %ld, flushes without buffers %ld), automation points %ld, "
            "bypass toggles %ld\n",
            f.blocks, f.samples, f.emptyBlocks, f.flushes, f.automationPoints, f.bypassToggles);
        std::printf(
            "state loads %ld, state saves %ld, program changes %ld, activations %ld (set-up failures %ld)\n",
            loads_.load(), saves_.load(), programs_.load(), f.activations, setupFailures_);
        std::printf("restarts %ld, edits %ld reported to the host\n", handler_.restarts.load(),
                    handler_.edits.load());
        std::printf("latency checks %ld (Cab Sw ON %ld, OFF %ld; impulse at exactly the latency %ld), "
                    "mismatches %ld\n",
                    f.latencyChecks, f.checksCabinetOn, f.checksCabinetOff, f.exactDelays,
                    f.latencyMismatches);
        std::printf("non-finite samples %ld, allocations in process %ld\n", f.nonFinite, f.allocations);
        const bool ok = f.nonFinite == 0 && f.allocations == 0 && f.latencyMismatches == 0 &&
                        setupFailures_ == 0 && f.checksCabinetOn > 0 && f.checksCabinetOff > 0 &&
                        f.blocks > 0;
        std::printf("%s\n", ok ? "soak passed" : "SOAK FAILED");
        return ok;
    }

  private:
    double uniform() { return std::uniform_real_distribution<double>(0., 1.)(rng_); }

    // [audio thread] One block with random size, input and automation.
    void runBlock() {
        Block& b = block_;
        b.reset();
        const uint32_t shape = rng_() % 100;
        int32 n = shape < 12 ? 0 : shape < 22 ? 1 + int32(rng_() % 16) : 1 + int32(rng_() % kMaxBlock);
        const bool flush = rng_() % 100 < 4;
        fillInput(n);
        addAutomation(std::max<int32>(n, 1));
        b.data.numSamples = n;
        if (flush) {
            b.data.numInputs = b.data.numOutputs = 0;
            b.data.inputs = b.data.outputs = nullptr;
        }
        testalloc::start();
        p_->process(b.data);
        figures_.allocations += testalloc::stop();
        if (flush) {
            b.data.numInputs = b.data.numOutputs = 1;
            b.data.inputs = &b.inBus;
            b.data.outputs = &b.outBus;
            ++figures_.flushes;
        } else {
            figures_.nonFinite += nonFiniteIn(b, n);
        }
        ++figures_.blocks;
        if (!flush) {
            figures_.samples += n;
            figures_.emptyBlocks += n == 0 ? 1 : 0;
        }
    }

    void fillInput(int32 n) {
        const double levels[] = {0., 1e-3, 0.1, 0.5, 1., 8.};
        const double level = levels[rng_() % 6];
        std::uniform_real_distribution<float> noise(-1.f, 1.f);
        for (int c = 0; c < 2; ++c)
            for (int32 i = 0; i < n; ++i)
                block_.in[size_t(c)][size_t(i)] = float(level) * noise(rng_);
        if (n > 0 && rng_() % 500 == 0) // a wild sample: huge but finite
            block_.in[0][size_t(rng_() % uint32_t(n))] = (rng_() & 1) ? 1e38f : -3e38f;
    }

    // Several parameters, each with 1 to 4 points at rising offsets inside the block.
    void addAutomation(int32 span) {
        const int parameters = int(rng_() % 5);
        for (int k = 0; k < parameters; ++k) {
            ParamID id;
            const uint32_t pick = rng_() % 100;
            if (pick < 8)
                id = kCabSwitch;
            else if (pick < 12)
                id = (rng_() & 1) ? Vidi2DIZ3::kVectorXId : Vidi2DIZ3::kVectorYId;
            else
                id = ParamID(rng_() % kControls);
            addPoints(id, span, 1 + int(rng_() % 4));
        }
        if (rng_() % 100 < 5) {
            bypass_ = !bypass_;
            ++figures_.bypassToggles;
            addPoints(Vidi2DIZ3::kBypassId, span, 1, bypass_ ? 1. : 0.);
        }
    }

    void addPoints(ParamID id, int32 span, int count, double last = -1.) {
        int32 index = 0;
        IParamValueQueue* q = block_.changes.addParameterData(id, index);
        if (!q || q->getPointCount() > 0)
            return; // one queue per parameter and block
        int32 offset = 0;
        for (int i = 0; i < count; ++i) {
            offset = std::min(span - 1, offset + int32(rng_() % uint32_t(span)) / count);
            const double v = (i == count - 1 && last >= 0.) ? last : uniform();
            int32 point = 0;
            q->addPoint(offset, v, point);
            ++figures_.automationPoints;
        }
    }

    // [audio thread] Settings held still: the reported latency must be the
    // delay of an impulse, as the settings stand, with "Cab Sw" moved by automation, and with the
    // latency mode moved by automation as well ("Zero" and "Block"). The
    // response shows at exactly that sample unless it starts below the output's float
    // resolution: then it stands out a few samples later. Never earlier, and never as far off
    // as the other setting of "Cab Sw" (63 samples).
    void checkLatency(double rate) {
        for (int round = 0; round < 3; ++round) {
            Block settle(64);
            if (round == 1)
                settle.set(kCabSwitch, p_->effect()->readControlValue(kCabSwitch) >= 0.5f ? 0. : 1.);
            if (round == 2)
                settle.set(doziza_amp::amp_control::kLatencyParameter,
                           p_->effect()->extensionValue(doziza_amp::CMultiTubeFilCode::kExtLatency) >= 0.5f ? 0. : 1.);
            p_->process(settle.data); // applies any queued set, then this block's change
            const bool cabinetSkipped = p_->effect()->readControlValue(kCabSwitch) >= 0.5f;
            const std::vector<uint8> state = saveState(*p_);
            const int measured = impulseDelay(state, rate);
            const uint32 reported = p_->getLatencySamples();
            ++figures_.latencyChecks;
            ++(cabinetSkipped ? figures_.checksCabinetOn : figures_.checksCabinetOff);
            figures_.exactDelays += measured >= 0 && uint32(measured) == reported ? 1 : 0;
            if (measured < 0 || uint32(measured) < reported || uint32(measured) >= reported + kLeadingTaps) {
                ++figures_.latencyMismatches;
                std::printf("latency mismatch at %.0f Hz, Cab Sw %s: reported %u, impulse delay %d, state",
                            rate, cabinetSkipped ? "ON" : "OFF", reported, measured);
                for (uint8 byte : state)
                    std::printf("%02x", byte);
                std::printf("\n");
            }
        }
    }

    // [controller thread] State loads, saves and program changes at random moments.
    void controllerLoop() {
        std::mt19937_64 rng(rng_());
        const ParamID prst = Vidi2DIZ3::kPresetListId;
        while (!stop_.load()) {
            gate_.checkpoint();
            if (stop_.load())
                break;
            const uint32_t action = uint32_t(rng() % 10);
            if (action < 4) {
                loadState(*p_, states_[size_t(rng() % states_.size())]);
                ++loads_;
            } else if (action < 7) {
                p_->setParamNormalized(prst, p_->plainParamToNormalized(prst, double(rng() % 12)));
                ++programs_;
            } else if (action < 9) {
                std::vector<uint8> saved = saveState(*p_);
                states_[size_t(rng() % states_.size())].swap(saved);
                ++saves_;
            } else {
                String128 text;
                const ParamID id = ParamID(rng() % kControls);
                p_->getParamStringByValue(id, p_->getParamNormalized(id), text);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 2000));
        }
        controllerDone_.store(true);
    }

    std::mt19937_64 rng_;
    Processor* p_ = nullptr;
    CountingHandler handler_;
    ControllerGate gate_;
    Block block_{kMaxBlock};
    std::vector<std::vector<uint8>> states_; // the controller thread's, once processing runs
    bool bypass_ = false;
    Figures figures_;
    long setupFailures_ = 0;
    std::atomic<bool> stop_{false}, controllerDone_{false};
    std::atomic<long> loads_{0}, saves_{0}, programs_{0};
};

} // namespace

int main(int argc, char** argv) {
    double seconds = 30.;
    uint64_t seed = 0;
    bool seedGiven = false;
    if (!parseArgs(argc, argv, seconds, seed, seedGiven))
        return 2;
    if (!seedGiven)
        seed = std::random_device{}();
    std::printf("host_soak: %.0f s, seed %llu\n", seconds, static_cast<unsigned long long>(seed));
    std::fflush(stdout);
    Soak soak(seed);
    soak.run(seconds);
    return soak.report(seed) ? 0 : 1;
}
