// State persistence: the 222-byte stream, round trips, damaged streams, and state or preset
// changes arriving while processing runs.
#include "HostFixture.h"
#include "amp/AmpControlIds.h"
#include "amp/MultiTubeFilCode.h"
#include "amp/Oversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <atomic>
#include <memory>

using namespace vst3;
using namespace doziza_amp;
using namespace doziza_effect;
using namespace testhost;

namespace {
struct AmpState : ::testing::Test {
    void SetUp() override {
        p = new Processor();
        startUp(*p, false);
        p->setComponentHandler(&handler);
        amp = static_cast<CMultiTubeFilCode*>(p->effect());
    }
    void TearDown() override {
        p->setActive(false);
        p->terminate();
        p->release();
    }
    // Byte offset of the item of control position i in the stream.
    size_t offsetOf(uint32 position) const {
        size_t at = 8;
        for (uint32 i = 0; i < position; ++i)
            at += amp->controls.at(int32(i))->dataType == kDataDouble ? 8 : 4;
        return at;
    }
    Processor* p = nullptr;
    CMultiTubeFilCode* amp = nullptr;
    RecordingHandler handler;
};

// A host stream that hands over at most 'piece' bytes per read, as IBStream allows.
class PiecewiseStream : public MemoryStream {
  public:
    PiecewiseStream(const std::vector<uint8>& bytes, int32 piece)
        : MemoryStream(bytes.data(), bytes.size()), piece_(piece) {}
    tresult VST3_API read(void* buffer, int32 numBytes, int32* numBytesRead) override {
        return MemoryStream::read(buffer, numBytes < piece_ ? numBytes : piece_, numBytesRead);
    }

  private:
    int32 piece_;
};

void putFloat(std::vector<uint8>& bytes, size_t at, float v) {
    std::memcpy(&bytes[at], &v, 4);
}
float getFloat(const std::vector<uint8>& bytes, size_t at) {
    float v;
    std::memcpy(&v, &bytes[at], 4);
    return v;
}
} // namespace

TEST_F(AmpState, StreamIs222BytesAndFloatsAreStoredAsTheirBytes) {
    amp->setFromPlain(uint32(22), 0.3f); // "Bass"
    const std::vector<uint8> bytes = saveState(*p);
    ASSERT_EQ(222u, bytes.size());
    EXPECT_EQ(1u, bytes[0]); // version 1, little-endian uint64
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(0u, bytes[size_t(i)]);
    const float bass = 0.3f;
    EXPECT_EQ(0, std::memcmp(&bytes[offsetOf(22)], &bass, 4));
}

TEST_F(AmpState, RoundTripKeepsEveryControlBypassAndVector) {
    // Move everything away from its default, save, reset by loading the defaults, reload.
    const std::vector<uint8> defaults = saveState(*p);
    for (uint32 i = 0; i < 51; ++i)
        amp->setFromNormalized(i, 0.37f, true);
    amp->setVectorX(0.25f, true);
    amp->setVectorY(-0.5f, true);
    Block b(0);
    b.set(Vidi2DIZ3::kBypassId, 1.0);
    p->setActive(true);
    p->process(b.data);
    p->setActive(false);
    const std::vector<uint8> changed = saveState(*p);
    ASSERT_NE(defaults, changed);
    ASSERT_EQ(kResultOk, loadState(*p, defaults));
    EXPECT_EQ(defaults, saveState(*p));
    EXPECT_FALSE(p->bypassed());
    ASSERT_EQ(kResultOk, loadState(*p, changed));
    EXPECT_EQ(changed, saveState(*p));
    EXPECT_TRUE(p->bypassed());
    float x, y;
    amp->readVectorPosition(&x, &y);
    EXPECT_FLOAT_EQ(0.25f, x);
    EXPECT_FLOAT_EQ(-0.5f, y);
}

TEST_F(AmpState, ShortStreamsChangeNothing) {
    const std::vector<uint8> good = saveState(*p);
    for (uint32 i = 0; i < 51; ++i)
        amp->setFromNormalized(i, 0.61f, true);
    const std::vector<uint8> before = saveState(*p);
    for (size_t cut : {size_t(0), size_t(5), size_t(8), size_t(100), size_t(212), size_t(214), size_t(220)}) {
        std::vector<uint8> shortStream(good.begin(), good.begin() + long(cut));
        EXPECT_EQ(kResultFalse, loadState(*p, shortStream)) << cut;
        EXPECT_EQ(kResultFalse, [&] {
            MemoryStream s(shortStream.data(), shortStream.size());
            return p->setComponentState(&s);
        }()) << cut;
        EXPECT_EQ(before, saveState(*p)) << "cut at " << cut;
    }
    std::vector<uint8> longer = good;
    longer.push_back(0xAB); // extra bytes are ignored
    EXPECT_EQ(kResultOk, loadState(*p, longer));
    EXPECT_EQ(good, saveState(*p));
}

TEST_F(AmpState, StreamsThatHandOverFewerBytesThanAskedAreReadCompletely) {
    const std::vector<uint8> defaults = saveState(*p);
    ASSERT_EQ(kResultOk, p->setParamNormalized(Vidi2DIZ3::kPresetListId,
                                               p->plainParamToNormalized(Vidi2DIZ3::kPresetListId, 3)));
    const std::vector<uint8> preset = saveState(*p);
    ASSERT_NE(defaults, preset);
    ASSERT_EQ(kResultOk, loadState(*p, defaults));
    for (int32 piece : {1, 3, 5}) {
        PiecewiseStream component(preset, piece);
        ASSERT_EQ(kResultOk, static_cast<IComponent&>(*p).setState(&component)) << piece;
        EXPECT_EQ(preset, saveState(*p)) << piece;
        PiecewiseStream controller(defaults, piece);
        ASSERT_EQ(kResultOk, p->setComponentState(&controller)) << piece;
        EXPECT_DOUBLE_EQ(p->plainParamToNormalized(22, amp->controls.at(22)->defaultValues[kDataFloat]),
                         p->getParamNormalized(22))
            << piece;
        ASSERT_EQ(kResultOk, loadState(*p, defaults));
    }
    // Read piecewise, a stream that ends early is still refused and changes nothing.
    PiecewiseStream cut(std::vector<uint8>(preset.begin(), preset.begin() + 213), 2);
    EXPECT_EQ(kResultFalse, static_cast<IComponent&>(*p).setState(&cut));
    EXPECT_EQ(defaults, saveState(*p));
}

TEST_F(AmpState, NonFiniteAndOutOfRangeValuesAreRepaired) {
    std::vector<uint8> bytes = saveState(*p);
    const float defaultBass = getFloat(bytes, offsetOf(22));
    putFloat(bytes, offsetOf(22), std::numeric_limits<float>::quiet_NaN()); // "Bass" -> default
    putFloat(bytes, offsetOf(13), 1e9f);                                    // "TS Freq" -> 3500
    putFloat(bytes, offsetOf(24), -std::numeric_limits<float>::infinity()); // "Trim" -> default
    const uint32 hugeIndex = 0xFFFFFFF0u;
    std::memcpy(&bytes[offsetOf(25)], &hugeIndex, 4);             // "Cab" -> 11
    putFloat(bytes, 214, std::numeric_limits<float>::infinity()); // vector X -> 0
    putFloat(bytes, 218, -7.f);                                   // vector Y -> -1
    amp->setFromNormalized(uint32(22), 0.9f, true);
    ASSERT_EQ(kResultOk, loadState(*p, bytes));
    const std::vector<uint8> loaded = saveState(*p);
    EXPECT_EQ(defaultBass, getFloat(loaded, offsetOf(22)));
    EXPECT_EQ(3500.f, getFloat(loaded, offsetOf(13)));
    EXPECT_EQ(1.f, getFloat(loaded, offsetOf(24)));
    EXPECT_EQ(11u, amp->m_nCab);
    float x, y;
    amp->readVectorPosition(&x, &y);
    EXPECT_EQ(0.f, x);
    EXPECT_EQ(-1.f, y);
    MemoryStream s(bytes.data(), bytes.size());
    ASSERT_EQ(kResultOk, p->setComponentState(&s));
    EXPECT_DOUBLE_EQ(1.0, p->getParamNormalized(13));
    EXPECT_DOUBLE_EQ(0.0, p->getParamNormalized(Vidi2DIZ3::kVectorYId));
}

TEST_F(AmpState, VersionZeroStreamHasNoVectorAndKeepsThePad) {
    std::vector<uint8> bytes = saveState(*p);
    bytes.resize(214);
    bytes[0] = 0;
    amp->setVectorX(0.5f, true);
    ASSERT_EQ(kResultOk, loadState(*p, bytes));
    float x, y;
    amp->readVectorPosition(&x, &y);
    EXPECT_FLOAT_EQ(0.5f, x);
}

TEST_F(AmpState, ControllerReadsTheStreamIntoParametersWithoutCallingTheHost) {
    std::vector<uint8> bytes = saveState(*p);
    const uint32 on = 1;
    std::memcpy(&bytes[offsetOf(38)], &on, 4); // "Cab Sw" ON
    putFloat(bytes, offsetOf(22), 0.3f);
    MemoryStream s(bytes.data(), bytes.size());
    ASSERT_EQ(kResultOk, p->setComponentState(&s));
    EXPECT_NEAR(0.3, p->normalizedParamToPlain(22, p->getParamNormalized(22)), 1e-6);
    EXPECT_NEAR(1.0, p->getParamNormalized(38), 1e-9);
    EXPECT_TRUE(handler.restarts.empty());
    // The delay changes once the component side runs the loaded settings.
    EXPECT_EQ(444u, p->getLatencySamples());
    ASSERT_EQ(kResultOk, loadState(*p, bytes));
    EXPECT_EQ(381u, p->getLatencySamples());
    MemoryStream empty;
    EXPECT_EQ(kNotImplemented, static_cast<IEditController&>(*p).getState(&empty));
}

TEST_F(AmpState, StateLoadedWhileProcessingAppliesAtTheNextBlock) {
    const std::vector<uint8> defaults = saveState(*p);
    std::vector<uint8> bytes = defaults;
    putFloat(bytes, offsetOf(22), 0.2f);
    p->setActive(true);
    ASSERT_EQ(kResultOk, loadState(*p, bytes));
    EXPECT_NE(0.2f, amp->m_fBass); // nothing written from the controller thread
    Block b(32);
    p->process(b.data);
    EXPECT_FLOAT_EQ(0.2f, amp->m_fBass);
    EXPECT_EQ(bytes, saveState(*p));
}

TEST_F(AmpState, PresetWhileProcessingAppliesAtTheNextBlock) {
    const ParamID prst = 0x70727374;
    p->setActive(true);
    const double before = amp->m_fGain;
    ASSERT_EQ(kResultOk, p->setParamNormalized(prst, p->plainParamToNormalized(prst, 1)));
    EXPECT_EQ(before, amp->m_fGain);
    EXPECT_EQ(0u, amp->m_eCabSw);            // the preset ("Drums") turns it on only when a block runs
    EXPECT_EQ(444u, p->getLatencySamples()); // and the delay changes with it, not before
    Block b(32);
    p->process(b.data);
    const CControlDesc* cab = amp->controls.at(38);
    EXPECT_EQ(uint32(cab->presetValues[1]), amp->m_eCabSw);
    EXPECT_EQ(381u, p->getLatencySamples());
}

// "Quality" is a special parameter outside the amp's controls: "High" travels as a trailing
// field after the values, a 222-byte stream loads as "Standard", and the latency reported to
// the host follows it.
TEST_F(AmpState, QualityTravelsAfterTheValuesAndMovesTheLatency) {
    ParameterInfo info{};
    ASSERT_EQ(kResultOk, p->getParameterInfo(p->getParameterCount() - 3, info));
    EXPECT_EQ(ParamID(amp_control::kQualityParameter), info.id);
    EXPECT_EQ("Quality", title(info));
    EXPECT_EQ(1, info.stepCount);
    EXPECT_EQ(0.0, info.defaultNormalizedValue);
    String128 item{};
    ASSERT_EQ(kResultOk, p->getParamStringByValue(amp_control::kQualityParameter, 1.0, item));
    EXPECT_EQ("High", utf16ToUtf8(item));

    const std::vector<uint8> standard = saveState(*p);
    ASSERT_EQ(222u, standard.size());
    const uint32 before = p->getLatencySamples();
    EXPECT_EQ(444u, before);

    // The user picks "High": the host hands the change to the processing, which takes it up;
    // the host hears of the longer delay at the plug-in's next idle tick.
    ASSERT_EQ(kResultOk, p->setParamNormalized(amp_control::kQualityParameter, 1.0));
    p->setActive(true);
    Block b(32);
    b.set(amp_control::kQualityParameter, 1.0);
    p->process(b.data);
    EXPECT_EQ(CMultiTubeFilCode::kHigh, amp->quality());
    EXPECT_TRUE(handler.restarts.empty());
    p->onIdle();
    EXPECT_EQ(1, handler.count(kLatencyChanged));
    EXPECT_EQ(before + 3 * COversampler::kLatency, p->getLatencySamples());
    p->setActive(false);
    const std::vector<uint8> high = saveState(*p);
    ASSERT_EQ(230u, high.size());
    EXPECT_EQ(0, std::memcmp(&high[222], "qlty\1\0\0\0", 8));
    EXPECT_TRUE(std::equal(standard.begin(), standard.end(), high.begin())) << "the values are unchanged";

    // An old stream means "Standard", in the amp, the parameter and the latency.
    ASSERT_EQ(kResultOk, loadState(*p, standard));
    EXPECT_EQ(CMultiTubeFilCode::kStandard, amp->quality());
    EXPECT_EQ(0.0, p->getParamNormalized(amp_control::kQualityParameter));
    EXPECT_EQ(before, p->getLatencySamples());
    // And back: the controller's copy of the stream restores "High" too.
    ASSERT_EQ(kResultOk, loadState(*p, high));
    MemoryStream s(high.data(), high.size());
    ASSERT_EQ(kResultOk, p->setComponentState(&s));
    EXPECT_EQ(CMultiTubeFilCode::kHigh, amp->quality());
    EXPECT_EQ(1.0, p->getParamNormalized(amp_control::kQualityParameter));
    EXPECT_EQ(before + 3 * COversampler::kLatency, p->getLatencySamples());
    EXPECT_EQ(high, saveState(*p));

    // A trailing field that is not ours, or an unknown quality, means "Standard".
    std::vector<uint8> odd = high;
    odd[230 - 4] = 7;
    ASSERT_EQ(kResultOk, loadState(*p, odd));
    EXPECT_EQ(CMultiTubeFilCode::kStandard, amp->quality());
}

// "Latency" travels like "Quality": "Block" is a field after the values, a stream without it
// (every older one) means "Zero", and a program change leaves it as it is.
TEST_F(AmpState, LatencyModeTravelsInTheExtensionAndOldStreamsMeanZero) {
    ParameterInfo info{};
    ASSERT_EQ(kResultOk, p->getParameterInfo(p->getParameterCount() - 2, info));
    EXPECT_EQ(ParamID(amp_control::kLatencyParameter), info.id);
    EXPECT_EQ("Latency", title(info));
    EXPECT_EQ(1, info.stepCount);
    EXPECT_EQ(0.0, info.defaultNormalizedValue);
    String128 item{};
    ASSERT_EQ(kResultOk, p->getParamStringByValue(amp_control::kLatencyParameter, 0.0, item));
    EXPECT_EQ("Zero", utf16ToUtf8(item));
    ASSERT_EQ(kResultOk, p->getParamStringByValue(amp_control::kLatencyParameter, 1.0, item));
    EXPECT_EQ("Block", utf16ToUtf8(item));
    EXPECT_EQ(CMultiTubeFilCode::kZeroLatency, amp->latencyMode());

    const std::vector<uint8> zero = saveState(*p);
    ASSERT_EQ(222u, zero.size());
    p->setActive(true);
    Block b(32);
    b.set(amp_control::kLatencyParameter, 1.0);
    b.set(amp_control::kQualityParameter, 1.0);
    p->process(b.data);
    EXPECT_EQ(CMultiTubeFilCode::kBlockLatency, amp->latencyMode());
    p->setActive(false);
    const std::vector<uint8> both = saveState(*p);
    ASSERT_EQ(238u, both.size());
    EXPECT_EQ(0, std::memcmp(&both[222], "qlty\1\0\0\0ltcy\1\0\0\0", 16));

    // A program change keeps the mode.
    ASSERT_EQ(kResultOk, p->setParamNormalized(Vidi2DIZ3::kPresetListId,
                                               p->plainParamToNormalized(Vidi2DIZ3::kPresetListId, 3)));
    EXPECT_EQ(CMultiTubeFilCode::kBlockLatency, amp->latencyMode());

    ASSERT_EQ(kResultOk, loadState(*p, zero));
    EXPECT_EQ(CMultiTubeFilCode::kZeroLatency, amp->latencyMode());
    EXPECT_EQ(CMultiTubeFilCode::kStandard, amp->quality());
    EXPECT_EQ(0.0, p->getParamNormalized(amp_control::kLatencyParameter));

    // The fields may come in any order; the controller's copy sets the parameters.
    std::vector<uint8> swapped(both.begin(), both.begin() + 222);
    swapped.insert(swapped.end(), both.begin() + 230, both.end());
    swapped.insert(swapped.end(), both.begin() + 222, both.begin() + 230);
    MemoryStream s(swapped.data(), swapped.size());
    ASSERT_EQ(kResultOk, p->setComponentState(&s));
    EXPECT_EQ(1.0, p->getParamNormalized(amp_control::kLatencyParameter));
    EXPECT_EQ(1.0, p->getParamNormalized(amp_control::kQualityParameter));
    ASSERT_EQ(kResultOk, loadState(*p, swapped));
    EXPECT_EQ(CMultiTubeFilCode::kBlockLatency, amp->latencyMode());
    EXPECT_EQ(CMultiTubeFilCode::kHigh, amp->quality());
}

// The editor's zoom is the instance's own field: absent in a fresh instance's stream (the
// editor then opens at the host's scale), kept across a save and a load.
TEST_F(AmpState, EditorZoomTravelsInTheExtension) {
    EXPECT_EQ(0, p->editorZoomPercent());
    p->setEditorZoomPercent(150);
    const std::vector<uint8> zoomed = saveState(*p);
    ASSERT_EQ(230u, zoomed.size());
    EXPECT_EQ(0, std::memcmp(&zoomed[222], "zoom\x96\0\0\0", 8));
    p->setEditorZoomPercent(0);
    ASSERT_EQ(222u, saveState(*p).size());
    ASSERT_EQ(kResultOk, loadState(*p, zoomed));
    EXPECT_EQ(150, p->editorZoomPercent());
    ASSERT_EQ(kResultOk, loadState(*p, std::vector<uint8>(zoomed.begin(), zoomed.begin() + 222)));
    EXPECT_EQ(0, p->editorZoomPercent());
}

namespace {
// An effect with a continuous extension control and a blob, as further controls declare them.
class ExtendedEffect : public LoggingEffect {
  public:
    ExtendedEffect() {
        entries_.resize(2);
        entries_[0].title = "Threshold";
        entries_[0].hostId = 40000;
        std::memcpy(entries_[0].tag, "thrs", 4);
        entries_[0].minValue = -96;
        entries_[0].maxValue = 0;
        entries_[0].defaultValue = -96;
        entries_[0].units = "dB";
        std::memcpy(entries_[1].tag, "blob", 4);
        entries_[1].blob = true;
    }
    const std::vector<ExtensionControl>& extensionControls() const override { return entries_; }
    void setExtensionValue(size_t index, float plain) override {
        if (index == 0)
            threshold.store(plain);
    }
    float extensionValue(size_t index) const override { return index == 0 ? threshold.load() : 0.f; }
    bool writeExtensionBlob(size_t, std::vector<uint8_t>& out) const override {
        out = bytes;
        return !bytes.empty();
    }
    bool readExtensionBlob(size_t, const uint8_t* data, size_t size) override {
        if (size < 2)
            return false; // refused: too short to be ours
        bytes.assign(data, data + size);
        return true;
    }
    std::atomic<float> threshold{-96.f};
    std::vector<uint8_t> bytes;

  private:
    std::vector<ExtensionControl> entries_;
};
} // namespace

TEST(ExtensionState, ContinuousValuesAndBlobsRoundTripAndBrokenFieldsChangeNothing) {
    auto owned = std::make_unique<ExtendedEffect>();
    ExtendedEffect* fx = owned.get();
    Processor* p = new Processor(std::move(owned));
    startUp(*p, false);
    ParameterInfo info{};
    ASSERT_EQ(kResultOk, p->getParameterInfo(p->getParameterCount() - 2, info)); // before the presets
    EXPECT_EQ(40000u, info.id);
    EXPECT_EQ("Threshold", title(info));
    EXPECT_NE(0, info.flags & ParameterInfo::kCanAutomate);

    const std::vector<uint8> plain = saveState(*p);
    p->setActive(true);
    Block b(16);
    b.set(40000, 0.75);
    p->process(b.data);
    p->setActive(false);
    EXPECT_FLOAT_EQ(-24.f, fx->threshold.load());
    fx->bytes = {1, 2, 3};
    const std::vector<uint8> full = saveState(*p);
    ASSERT_EQ(plain.size() + 8 + 8 + 3, full.size());

    fx->threshold = -96;
    fx->bytes.clear();
    ASSERT_EQ(kResultOk, loadState(*p, full));
    EXPECT_FLOAT_EQ(-24.f, fx->threshold.load());
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), fx->bytes);
    EXPECT_DOUBLE_EQ(0.75, p->getParamNormalized(40000));

    // A blob whose count runs past the stream's end is not taken; a value outside the range
    // means the default.
    std::vector<uint8> cut(full.begin(), full.end() - 1);
    fx->bytes.clear();
    ASSERT_EQ(kResultOk, loadState(*p, cut));
    EXPECT_TRUE(fx->bytes.empty());
    std::vector<uint8> wild = full;
    putFloat(wild, plain.size() + 4, 12.f);
    ASSERT_EQ(kResultOk, loadState(*p, wild));
    EXPECT_FLOAT_EQ(-96.f, fx->threshold.load());
    p->terminate();
    p->release();
}
