// Our VST3 base classes: little-endian streams, parameters, the class factory.
#include "vstbase/Fuid.h"
#include "vstbase/Parameter.h"
#include "vstbase/PluginFactory.h"
#include "vstbase/StreamIO.h"
#include "vstbase/String16.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace vst3;

// Writes a uint64, an int32, a float, a double and a bool in that order. The size check, 8 + 4 + 4
// + 8 + 2 = 26, means the bool is written as two bytes.
TEST(Streams, LittleEndianLayoutAndShortReads) {
    MemoryStream s;
    StreamWriter w(&s);
    ASSERT_TRUE(w.writeUInt64(1) && w.writeInt32(-2) && w.writeFloat(0.3f) && w.writeDouble(0.5) &&
                w.writeBool(true));
    // 1 as a uint64 with its lowest byte first, then -2 as an int32, which is 0xFFFFFFFE in two's
    // complement, also lowest byte first.
    const std::vector<uint8> expectedHead = {1, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(8u + 4 + 4 + 8 + 2, s.data().size());
    EXPECT_TRUE(std::equal(expectedHead.begin(), expectedHead.end(), s.data().begin()));
    // The double takes bytes 16 to 23, after 8 + 4 + 4 bytes.
    EXPECT_EQ(0x3F, s.data()[23]); // 0.5 = 0x3FE0000000000000, most significant byte last

    // The same stream is read back after rewind returns its position to the start.
    s.rewind();
    StreamReader r(&s);
    uint64 version;
    int32 i;
    float f;
    double d;
    bool b;
    ASSERT_TRUE(r.readUInt64(version) && r.readInt32(i) && r.readFloat(f) && r.readDouble(d) &&
                r.readBool(b));
    EXPECT_EQ(1u, version);
    EXPECT_EQ(-2, i);
    // Compared exactly: the float must come back bit for bit.
    EXPECT_EQ(0.3f, f);
    EXPECT_EQ(0.5, d);
    EXPECT_TRUE(b);
    int16 h;
    EXPECT_FALSE(r.readInt16(h)); // nothing left

    // A stream over only the first 3 bytes of the data.
    MemoryStream three(s.data().data(), 3);
    StreamReader shortReader(&three);
    EXPECT_FALSE(shortReader.readInt32(i)); // 3 bytes are not an int32
}

TEST(Parameters, RangeAndListConversions) {
    // The range runs from 50 to 350 with 115 as its default, which normalises to (115 - 50) / 300
    // = 0.21666...
    RangeParameter range(u"Freq", 3, u"Hz", 50., 350., 115.);
    EXPECT_DOUBLE_EQ(0.21666666666666667, range.getNormalized());
    EXPECT_DOUBLE_EQ(350., range.toPlain(1.));
    range.setPrecision(1);
    String128 text;
    // Normalised 0.5 is 50 + 0.5 * 300 = 200, printed with the one decimal set above.
    range.toString(0.5, text);
    EXPECT_EQ("200.0", utf16ToUtf8(text));
    double n = -1;
    EXPECT_TRUE(range.fromString(u"  260 ", n));
    // (260 - 50) / 300 = 0.7; the surrounding spaces were ignored.
    EXPECT_DOUBLE_EQ(0.7, n);
    EXPECT_TRUE(range.fromString(u"300 Hz", n)); // the parameter's own units may follow
    EXPECT_DOUBLE_EQ(250. / 300., n);
    EXPECT_TRUE(range.fromString(u"12", n)); // below the range: its lower end
    EXPECT_DOUBLE_EQ(0., n);
    n = -1;
    EXPECT_FALSE(range.fromString(u"12 dB", n));
    EXPECT_FALSE(range.fromString(u"0x10", n));
    // Both refused inputs left n at the -1 set before them.
    EXPECT_EQ(-1., n);
    range.setNormalized(std::nan(""));
    EXPECT_EQ(0., range.getNormalized()); // NaN never gets stored

    StringListParameter list(u"Cab", 25);
    for (const char16_t* item : {u"Cab1", u"Cab2", u"Cab3"})
        list.appendString(item);
    // Three items give stepCount 2, so normalised 0.5 maps to index 1 and 1.0 to index 2, the
    // third item.
    EXPECT_EQ(2, list.getInfo().stepCount);
    EXPECT_EQ(ParameterInfo::kCanAutomate | ParameterInfo::kIsList, list.getInfo().flags);
    EXPECT_EQ(1., list.toPlain(0.5));
    EXPECT_EQ(2., list.toPlain(1.0));
    list.toString(1.0, text);
    EXPECT_EQ("Cab3", utf16ToUtf8(text));
    EXPECT_TRUE(list.fromString(u"Cab2", n));
    EXPECT_DOUBLE_EQ(0.5, n);
    EXPECT_FALSE(list.fromString(u"Cab9", n));

    ParameterContainer c;
    c.addParameter(std::make_unique<RangeParameter>(u"A", 2056));
    EXPECT_NE(nullptr, c.getParameter(2056));
    EXPECT_EQ(nullptr, c.getParameter(7));
    // Only one parameter was added, so index 1 is past the end.
    EXPECT_EQ(nullptr, c.getParameterByIndex(1));
}

namespace {
// Counts live instances in alive, so the factory test can see objects being created and destroyed.
// queryInterface answers IPluginBase and FUnknown, and otherwise sets obj to null.
struct Counted : IPluginBase, FObject {
    static int alive;
    Counted() { ++alive; }
    ~Counted() override { --alive; }
    tresult VST3_API queryInterface(const TUID iid, void** obj) override {
        if (queryAs<IPluginBase>(this, iid, obj) || queryAs<FUnknown>(this, iid, obj))
            return kResultOk;
        *obj = nullptr;
        return kNoInterface;
    }
    VST3_REFCOUNT_METHODS
    tresult VST3_API initialize(FUnknown*) override { return kResultOk; }
    tresult VST3_API terminate() override { return kResultOk; }
    static FUnknown* create(void*) { return static_cast<IPluginBase*>(new Counted); }
};
int Counted::alive = 0;
} // namespace

TEST(Factory, DescribesAndCreatesRegisteredClasses) {
    PFactoryInfo fi{};
    copyAscii("Vendor", fi.vendor, PFactoryInfo::kNameSize);
    fi.flags = PFactoryInfo::kUnicode;
    auto* f = new PluginFactory(fi);
    PClassInfo2 ci{};
    const FUID cid(1, 2, 3, 4);
    cid.toTUID(ci.cid);
    copyAscii("Audio Module Class", ci.category, 32);
    copyAscii("Thing", ci.name, 64);
    copyAscii("FX|Distortion", ci.subCategories, 128);
    f->registerClass(ci, &Counted::create);

    PClassInfoW w{};
    // Index 0 is the one registered class; index 1 is past the end and gives kInvalidArgument.
    ASSERT_EQ(kResultOk, f->getClassInfoUnicode(0, &w));
    EXPECT_EQ(u"Thing", std::u16string(w.name));
    EXPECT_STREQ("FX|Distortion", w.subCategories);
    EXPECT_EQ(kInvalidArgument, f->getClassInfoUnicode(1, &w));

    void* obj = nullptr;
    ASSERT_EQ(kResultOk, f->createInstance(cid.toTUID(), IPluginBase::iid, &obj));
    EXPECT_EQ(1, Counted::alive);
    static_cast<IPluginBase*>(obj)->release();
    EXPECT_EQ(0, Counted::alive); // the factory kept no reference of its own
    // When a registered class is asked for an interface it does not implement, the call fails, obj
    // becomes null and no instance stays alive.
    EXPECT_EQ(kNoInterface, f->createInstance(cid.toTUID(), IPluginFactory::iid, &obj));
    EXPECT_EQ(nullptr, obj);
    EXPECT_EQ(0, Counted::alive);
    const FUID other(9, 9, 9, 9);
    EXPECT_EQ(kNoInterface, f->createInstance(other.toTUID(), IPluginBase::iid, &obj));

    // The query returns an owning pointer; reset(nullptr) drops that reference before the final
    // release of the factory made with new.
    IPtr<IPluginFactory3> f3 = IPtr<IPluginFactory3>::query(f);
    EXPECT_TRUE(f3);
    f3.reset(nullptr);
    f->release();
}
