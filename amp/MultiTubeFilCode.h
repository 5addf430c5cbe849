#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "effect/EffectExtras.h"
#include "effect/PlugIn.h"

namespace doziza_dsp {
class CToneFilter;
}
namespace doziza_cabinets {
class CCabinetFilter;
struct UserResponse;
}

namespace doziza_amp {

class CTubeStage;
class CPowerAmpStage;
class CDCBlocker;
class CSubsonicFilter;
class COversampler;
class CNoiseGate;
class CUserCabinetSlot;

// The sizes of the amp's convolution filters: the tone filters' length and partition block, and
// the cabinet's partition block (its length follows the sample rate). A filter's delay is twice
// its block less one sample, so the blocks set the chain's delay.
struct AmpGeometry {
    int toneTaps = 2048;
    int toneBlock = 64;
    int cabinetBlock = 32;
};

// The amp model: input trim and drive, input network, first tube stage, gain-stage network,
// tone stack and second tube stage, DC blocker, power amp, speaker cabinet and output level,
// per channel and per sample. Publishes 51 user controls and 4 meters (list positions 0..54)
// and 12 factory presets.
class CMultiTubeFilCode : public doziza_effect::CPlugIn, public doziza_effect::IEffectExtras {
  public:
    static constexpr int kFactoryPresetCount = 12;

    // [controller thread]
    CMultiTubeFilCode();
    explicit CMultiTubeFilCode(const AmpGeometry& geometry);
    ~CMultiTubeFilCode() override;

    // [controller thread] Appends the controls once; does nothing when the list is not empty.
    bool buildControls() override;

    // [controller thread, inactive] Designs every filter at the current sampleRate, selects the
    // cabinets, resets the shapers and zeroes the meters.
    bool afterCreate() override;
    // [controller thread, inactive] Redesigns everything for sampleRate, clears the DC blockers,
    // sets the shapers' curves, zeroes the meters, then prepares the base's smoothers.
    bool prepareStream() override;
    // [audio thread | controller thread, inactive] Reconfigures what the control shapes.
    bool controlChanged(int32_t controlId) override;
    // [audio thread] One frame through the whole chain (see MultiTubeFilCode.cpp).
    bool processFrame(const float* inFrame, float* outFrame, uint32_t inChannels,
                      uint32_t outChannels) override;
    // [audio thread] A run of frames: stretches up to the tone filters' block end whose
    // controls have settled run piece by piece (see MultiTubeFilCode.cpp), the other frames one
    // by one; the output is the one processFrame() gives for the same frames.
    bool processRun(const float* const* in, float* const* out, uint32_t channels, uint32_t frames) override;
    // [audio thread] Pass-through block operations (the amp runs frames and runs of frames).
    bool processFlat(const float* in, float* out, uint32_t inChannels, uint32_t outChannels,
                     uint32_t sampleCount) override;
    bool processBuffers(float** inputs, float** outputs, uint32_t channels, uint32_t frames) override;

    // Processing quality: the chain as designed, or its three transfer curves run antialiased
    // (oversampled) at the cost of more computation and a longer delay.
    enum Quality : uint32_t { kStandard = 0, kHigh = 1 };
    // Latency mode: every convolution filter answering in the same sample, the chain running
    // frame by frame with no delay ("Zero", the default), or the filters' block engines, lighter
    // on the processor, with their delay ("Block"). Both give the same output but for the delay,
    // up to rounding.
    enum LatencyMode : uint32_t { kZeroLatency = 0, kBlockLatency = 1 };
    // The controls beyond the control list, by their index in extensionControls().
    enum Extension : size_t {
        kExtQuality = 0,
        kExtLatency = 1,
        kExtGateThreshold = 2, // dB, -96 = off
        kExtGateRelease = 3,   // ms
        kExtCabinetSource = 4, // "Bank", "User IR"
        kExtUserResponse = 5,  // the player's cabinet response: its name and taps (a blob)
        kExtensionCount
    };
    const std::vector<doziza_effect::ExtensionControl>& extensionControls() const override;
    // [any thread]
    void setExtensionValue(size_t index, float plain) override;
    float extensionValue(size_t index) const override;
    // [controller thread] The player's response as the state keeps it; bytes of no response, or
    // none at all (a state without the field), clear it.
    bool writeExtensionBlob(size_t index, std::vector<uint8_t>& out) const override;
    bool readExtensionBlob(size_t index, const uint8_t* data, size_t size) override;
    // [any thread] Asks for a quality (anything but kHigh means kStandard). The audio thread
    // takes it up at its next frame (or preparation), clearing the oversamplers' histories.
    void setQuality(uint32_t quality);
    // [any thread] The quality asked for.
    uint32_t quality() const { return m_requestedQuality.load(std::memory_order_relaxed); }
    // [any thread] Asks for a latency mode (anything but kBlockLatency means kZeroLatency). The
    // audio thread takes it up at its next frame (or preparation), clearing the input histories
    // of the filters it switches to.
    void setLatencyMode(uint32_t mode);
    // [any thread] The latency mode asked for.
    uint32_t latencyMode() const { return m_requestedLatencyMode.load(std::memory_order_relaxed); }
    // Samples by which "High" delays the chain beyond "Standard" (0 for "Standard", and in
    // "Zero", whose oversamplers run minimum-phase filters that add no fixed delay).
    int qualityLatency() const;
    // The chain's delay in samples, from its filters' own delays at the latency mode and quality
    // asked for and "Cab Sw" (the cabinet's counts only while it is in the chain).
    int32_t chainLatency() const override;
    // [audio thread | controller thread, inactive] Every filter, stage and oversampler of both
    // chains back to silence, their designs and curves kept (ChainReset.cpp).
    void resetState() override;
    // [audio thread] Sleep through silence (Quiescence.cpp): at "Standard", with no control
    // gliding and no switch fading, once every filter and stage of the chains that run holds
    // exact zeros.
    bool quiescent(uint32_t channels) const override;
    bool skipSilence(uint32_t frames, uint32_t channels) override;

    // Input noise gate (see NoiseGate.h): threshold in dB (-96 and below: off) and release in ms.
    // [any thread] The audio thread takes a new setting up at its next frame (or preparation).
    void setGateThreshold(float db) { m_requestedGateThreshold.store(db, std::memory_order_relaxed); }
    void setGateRelease(float ms) { m_requestedGateRelease.store(ms, std::memory_order_relaxed); }
    // [any thread] The settings asked for.
    float gateThreshold() const { return m_requestedGateThreshold.load(std::memory_order_relaxed); }
    float gateRelease() const { return m_requestedGateRelease.load(std::memory_order_relaxed); }
    // [any thread] What the gate did at the last frame: kGateOff, kGateClosed or kGateOpen.
    uint32_t gateLight() const { return m_gateLight.load(std::memory_order_relaxed); }

    // The player's cabinet response (see UserCabinetSlot.h and cabinets/UserImpulseResponse.h).
    // [controller thread] Reads, prepares and hands over the response in `path`; on failure the
    // cabinet playing stays and `error` (also cabinetResponseStatus()) says why.
    bool loadCabinetResponse(const std::string& path, std::string& error);
    // [controller thread] Takes a response prepared for any rate (a state's), prepares it for the
    // current one and hands it over; null clears it (the bank plays).
    bool setCabinetResponse(const doziza_cabinets::UserResponse* response, std::string& error);
    // [controller thread] The response as loaded (at the rate it was prepared for), or null.
    const doziza_cabinets::UserResponse* cabinetResponse() const { return m_pUserResponse.get(); }
    // [controller thread] The last load's outcome for the player: empty after a success.
    const std::string& cabinetResponseStatus() const { return m_userResponseStatus; }
    // [controller thread] Frees the cabinets the audio thread has done with.
    void reclaimCabinetResponses();
    // [controller thread] The editor's idle tick also frees the cabinets the audio thread has
    // done with; every code answers as the base does.
    intptr_t editorMessage(doziza_effect::EditorMessage* message) override;
    // The editor's view of the above (IEffectExtras). The editor selects "User IR" through its
    // host parameter after a load.
    uint32_t gateLightState() const override { return gateLight(); }
    bool loadResponseFile(const std::string& path, std::string& error) override;
    std::string responseName() const override;
    std::string responseStatus() const override { return m_userResponseStatus; }
    bool readsResponseFiles() const override;
    // Source of the cabinet: "Bank" or "User IR". [any thread]
    enum CabinetSource : uint32_t { kSourceBank = 0, kSourceUser = 1 };
    void setCabinetSource(uint32_t source);
    uint32_t cabinetSource() const;
    // [any thread] Whether a player's response is loaded (it plays when the source is "User IR").
    bool hasCabinetResponse() const { return m_bHasUserResponse.load(std::memory_order_relaxed); }

    // [audio thread | controller thread, inactive] Whether a stereo frame whose two chains
    // receive the same sample runs the chain ahead of the cabinets once (the default), and the
    // cabinets too while their kernels agree, or everything twice; the output is the same
    // either way, only the cost differs.
    void setChannelSharing(bool share) { m_bShareChannels = share; }

    // Bank index of the cabinet response from "Cab" and the five microphone controls.
    int cabinetIndex() const;

    // [controller thread] Loads factory preset `slot` the way a host program change does:
    // each control's preset value is mapped to 0..1 on its linear range and delivered.
    // Slots outside 0..15 do nothing.
    void applyPreset(int slot);

    // --- control variables (bound to the control records) ---
    float m_fGain = 0.5f;
    float m_fPush1 = 0.75f;
    float m_fPush2 = 4;
    float m_fPush3 = -1, m_fPush4 = -1, m_fPush5 = -1, m_fPush6 = -1, m_fPush7 = -1, m_fPush8 = -1;
    int32_t m_nTubes = 2;
    float m_fFiltGain = 1;
    float m_fLPFsCut = 0.6f;
    float m_fVolume = 0.2f;
    float m_fTSFreq = 420;
    float m_fQ = 0.4f;
    float m_fTilt = 0.2f;
    float m_fMHPFreq = 115;
    float m_fMHPQ = 0.25f;
    uint32_t m_eByPass45 = 0;
    float m_fPreCutoff = 0.45f;
    int32_t m_nLeftCab = 1, m_nRightCab = 1;
    float m_fBass = 0.5f;
    float m_fTreble = 0.5f;
    float m_fTrim = 1;
    uint32_t m_nCab = 0;
    float m_fVolLR = 1; // "Width"
    float m_fVolFB = 1; // "Vol Lo"
    float m_fVolCF = 1; // "Vol Hi"
    int32_t m_nBass = 5, m_nTreble = 5, m_nMids = 5;
    float m_fMids = 0.5f;
    float m_fSlopeShift = 1;
    float m_fCabVolL = 1, m_fCabVolR = 1;
    uint32_t m_fTSModel = 0;
    uint32_t m_fGuitarType = 0; // 0 guitar, 1 bass
    uint32_t m_eCabSw = 0;      // 1 = cabinet skipped
    float m_fOverdrive = 1;
    uint32_t m_fStereoMono = 0; // 0 stereo, 1 mono
    uint32_t m_fLeftRight = 0;  // mono source: 0 left, 1 right
    uint32_t m_eTSM2 = 0;
    uint32_t m_fGSModel = 0;
    uint32_t m_uMicrophone = 0, m_uMicDistance = 0, m_uMicPosition = 0;
    uint32_t m_uVintMod = 0; // 1 = second tube stage ahead of the tone stack
    float m_fPAPush = 1;
    uint32_t m_uMicEnvironment = 0, m_uSession = 0;

    // --- meters: the instantaneous signed samples of the last frame ---
    float m_fMeterValueINL = 0, m_fMeterValueOUTL = 0, m_fMeterValueINR = 0, m_fMeterValueOUTR = 0;

    // Square root of "PA Push": the power-amp output is divided by it.
    float m_fPACompensation = 1;

    // --- stage objects, per channel (0 left, 1 right) ---
    std::array<std::unique_ptr<doziza_dsp::CToneFilter>, 2> m_pInputFilter;
    std::array<std::unique_ptr<CTubeStage>, 2> m_pTubeStage1;
    std::array<std::unique_ptr<doziza_dsp::CToneFilter>, 2> m_pGainStageFilter;
    std::array<std::unique_ptr<doziza_dsp::CToneFilter>, 2> m_pToneStackFilter;
    std::array<std::unique_ptr<CTubeStage>, 2> m_pTubeStage2;
    std::array<std::unique_ptr<CDCBlocker>, 2> m_pDCBlocker;
    std::array<std::unique_ptr<CPowerAmpStage>, 2> m_pPowerAmp;
    std::array<std::unique_ptr<CSubsonicFilter>, 2> m_pSubsonic; // 5 Hz, behind the power amp
    std::array<std::unique_ptr<doziza_cabinets::CCabinetFilter>, 2> m_pCabinet;
    // Oversamplers of the three transfer curves for "High": tube stage 1, tube stage 2, power amp,
    // each carrying the left channel in its first lane and the right one in its second.
    std::array<std::unique_ptr<COversampler>, 3> m_pOversampler;
    std::unique_ptr<CNoiseGate> m_pNoiseGate; // one for both channels, keyed from both
    std::unique_ptr<CUserCabinetSlot> m_pUserCabinets;
    // The player's response as loaded, kept on the controller thread for the state and for
    // preparing it again at another rate; the rate and block its cabinet was made for.
    std::unique_ptr<doziza_cabinets::UserResponse> m_pUserResponse;
    std::atomic<bool> m_bHasUserResponse{false}; // m_pUserResponse is set, for any thread
    std::string m_userResponseStatus;
    int m_userCabinetRate = 0, m_userCabinetBlock = 0;
    std::atomic<uint32_t> m_requestedQuality{kStandard};
    std::atomic<float> m_requestedGateThreshold{-96.0f};
    std::atomic<float> m_requestedGateRelease{100.0f};
    std::atomic<uint32_t> m_gateLight{kGateOff};
    uint32_t m_uQuality = kStandard; // the quality the chain runs at
    std::atomic<uint32_t> m_requestedLatencyMode{kZeroLatency};
    uint32_t m_uLatencyMode = kZeroLatency;     // the latency mode the chain runs at
    uint32_t m_uOversamplerMode = kZeroLatency; // the latency mode the oversamplers run in

  private:
    // --- crossfades of the switches the chain reads per frame (SwitchFades.cpp) ---
    // [audio thread] Takes up a change of "Cab Sw", "StereoMono" or "LeftRight" at a frame:
    // starts the crossfade that carries it.
    void takeUpSwitches() {
        if (m_eCabSw != m_uCabSwRun || m_fStereoMono != m_uStereoMonoRun || m_fLeftRight != m_uLeftRightRun)
            beginSwitchFades();
    }
    void beginSwitchFades();
    // [controller thread, inactive] The switches as they stand, with no crossfade under way.
    void settleSwitches();
    // Whether a crossfade runs: its frames then go one by one.
    bool switchesFading() const { return m_nRouteFade > 0 || m_fCabSkip != m_fCabSkipTarget || m_nCabHold > 0; }
    // Whether the cabinets run (in the chain, or fading in or out of it).
    bool cabinetsRun() const { return m_fCabSkip < 1.0f || m_fCabSkipTarget < 1.0f; }
    bool cabinetsFading() const { return m_fCabSkip != m_fCabSkipTarget || m_nCabHold > 0; }
    // A frame's selected inputs while the input routing fades from its old sources to its new.
    void routedInputs(const float* inFrame, float& left, float& right);
    // k[j][ch] := the mix of the cabinets' outputs k and their inputs h by the skipped share.
    void mixCabinetSkip(const double (*h)[2], double (*k)[2], int count, int lanes);
    uint32_t m_uCabSwRun = 0, m_uStereoMonoRun = 0, m_uLeftRightRun = 0; // the switches taken up
    float m_fCabSkip = 0, m_fCabSkipTarget = 0; // the cabinets' skipped share and where it heads
    int m_nCabHold = 0;      // frames the skipped share holds at 1 while returning cabinets fill
    int m_nRouteFade = 0;    // frames left of the routing's crossfade
    int m_nRouteFadeLength = 1;
    int m_routeFrom[2] = {0, 1}; // the sources the routing fades from
    int m_routeTo[2] = {0, 1};
    float m_fSwitchStep = 1; // the skipped share's change per frame

    // [audio thread | controller thread, inactive] Kernel changes while playing take effect
    // whole, crossfaded (CPartitionedConvolver::setLiveKernelChanges); off while preparing,
    // on from the first frame after it.
    void setLiveKernelChanges(bool on);
    void goLive() {
        if (!m_bLiveKernels)
            setLiveKernelChanges(true);
    }
    bool m_bLiveKernels = false;

    void fillFactoryPresets();
    // [audio thread | controller thread, inactive] Switches to the quality asked for. Inline:
    // every frame asks, and the answer is nearly always that nothing changed.
    void takeUpQuality() {
        const uint32_t q = m_requestedQuality.load(std::memory_order_relaxed);
        const uint32_t mode = m_requestedLatencyMode.load(std::memory_order_relaxed);
        if (q != m_uQuality || mode != m_uOversamplerMode)
            switchQuality(q, mode);
    }
    // Clears the oversamplers' and the shapers' antialiasing histories and runs at quality q,
    // the oversamplers in latency mode `mode`.
    void switchQuality(uint32_t q, uint32_t mode);
    // [audio thread | controller thread, inactive] Switches to the latency mode asked for.
    void takeUpLatencyMode() {
        const uint32_t m = m_requestedLatencyMode.load(std::memory_order_relaxed);
        if (m != m_uLatencyMode)
            switchLatencyMode(m);
    }
    // Clears the input histories of the convolvers mode m runs and runs in mode m.
    void switchLatencyMode(uint32_t m);
    // processAmps() in "Zero": each filter's output for the frame includes the frame's own
    // sample, so the chain runs stage after stage through the convolvers without delay.
    template <int lanes> void processAmpsZero(const float* x, double (&h)[2]);
    template <int lanes>
    void convolveZero(std::array<std::unique_ptr<doziza_dsp::CToneFilter>, 2>& filters, const double* x,
                      double* y);
    // "Zero" at "Standard" for count stereo frames (x[ch][j] in) whose controls have settled and
    // whose chains have parted, with the channels side by side.
    void zeroStretchSideBySide(const float* const* x, int count, float* outLeft, float* outRight);
    // The cabinets' convolvers without delay through count frames, h[j][ch] in, k[j][ch] out,
    // shared while alike as the block engines are; and the left one alone (h[j][0] in, k[j] out).
    void cabinetsZero(const double (*h)[2], int count, double (*k)[2]);
    void cabinetZero(const double (*h)[2], int count, double* k);
    // [audio thread | controller thread, inactive] Hands the gate the settings asked for when
    // they changed.
    void takeUpGate();
    // The chain ahead of the cabinets, from the selected input samples x to the subsonic
    // filters' outputs h, for the left channel alone (lanes 1) or both (lanes 2), stage by stage;
    // each channel computes what it computes alone.
    template <int lanes> void processAmps(const float* x, double (&h)[2]);
    // The same for `count` frames (x[ch][j], h[j][ch]) that every tone filter's outputs are
    // known for (toneOutputsKnown), piece by piece through the stretch.
    static constexpr int kMaxStretch = 64;
    template <int lanes> void processAmpsStretch(const float* const* x, int count, double (*h)[2]);
    // How many coming frames every tone filter of those channels has its outputs for (at most
    // kMaxStretch).
    template <int lanes> int toneOutputsKnown() const;
    // The pieces of the chain between its filters, one frame of those channels each.
    template <int lanes> void beforeInputFilter(const float* x, double* u);
    template <int lanes> void afterInputFilter(const double* a, double* g);
    template <int lanes> void afterGainStage(const double* c, double* s);
    template <int lanes> void afterToneStack(const double* t, double* h);
    template <int lanes, typename Stages> void shape(const Stages& stages, int which, const double* v);
    // The three pieces of processAmpsStretch() for both channels at "Standard", the channels side
    // by side in the lanes of one register, each lane with the operations of the pieces above:
    // h, g and s of the stretch's count frames.
    void piecesSideBySide(int count, double (*h)[2], double (*g)[2], double (*s)[2]);
    // One sample into the tone filters of those channels (x[ch] into filters[ch]).
    template <int lanes>
    void convolve(std::array<std::unique_ptr<doziza_dsp::CToneFilter>, 2>& filters, const double* x);
    template <int lanes>
    void convolveStretch(std::array<std::unique_ptr<doziza_dsp::CToneFilter>, 2>& filters, const double (*x)[2],
                         int count);
    // The cabinets and the output gains of a stretch of frames (one frame at least), h[j][ch] in,
    // outLeft[j] and outRight[j] out: shared while their states, kernels and samples agree,
    // otherwise parted and run as a pair; and the left channel alone (h[j][0] in, out[j] out).
    void processCabinetsStretch(const double (*h)[2], int count, float* outLeft, float* outRight);
    void processCabinetStretch(const double (*h)[2], int count, float* out);
    // The input each chain takes in stereo ("StereoMono" and "LeftRight"): 0 left, 1 right.
    int leftSource() const { return m_fStereoMono != 0 && m_fLeftRight != 0 ? 1 : 0; }
    int rightSource() const { return m_fStereoMono != 0 && m_fLeftRight == 0 ? 0 : 1; }
    // [audio thread] Gives the right chain the left chain's state ahead of the cabinet, for the
    // first frame whose channels differ after frames that ran that part once for both.
    void separateChannels();
    // True while the right chain's state ahead of the cabinet is logically the left one's: from
    // creation, until the first stereo frame whose two selected samples differ.
    bool m_bChannelsAlike = true;
    // [audio thread | controller thread, inactive] After the cabinets' kernels were rewritten:
    // a right cabinet that is not run and now has another kernel than the left one parts from
    // it; cabinets that parted this way and have run no frame since join again when their
    // kernels agree once more.
    void cabinetKernelsChanged();
    // [audio thread | controller thread, inactive] Gives the right cabinet the left one's state
    // under its own kernel, for the first time it runs after the left one ran for both.
    void separateCabinets();
    // True while the right cabinet is not run, its state being logically the left one's and its
    // kernel the same bit for bit: from creation, until a frame gives the cabinets different
    // samples, a frame runs the left one alone, or the kernels come to differ (after which
    // they join again only if the kernels agree before either cabinet has run).
    bool m_bCabinetsAlike = true;
    // True once a frame ran the cabinets (either one) after they parted: their states may differ.
    bool m_bCabinetsRanApart = false;
    bool m_bShareChannels = true;
    void designInputFilters();
    void designGainStages();
    void designToneStacks();
    void selectCabinets();
    void setCabinetGains();
    void configure(bool afterCreation);
    // Rebuilds the cabinet filters when sampleRate needs another kernel length; true if it did.
    bool sizeCabinets();
    // [controller thread, inactive] Makes the player's response again for the current rate and
    // cabinet block when either changed, and installs it at once.
    void prepareUserCabinet();
};

} // namespace doziza_amp
