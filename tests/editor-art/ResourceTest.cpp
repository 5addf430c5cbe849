// The embedded resource table: names, lookups, contents and a reproducible build.
#include "TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

#include "editor/resources/EditorResources.h"

namespace {

// The layout and the ten bitmaps at normal size; their "_2x" variants are derived in the test
// below.
const char* kNames[] = {"razu.uidesc",         "container.png", "chickenhead2.png",  "chickenhead3.png",
                        "blackplastic.png",    "fxknob.png",    "vsbackshort56.png", "vshandsmall56.png",
                        "medtoggleswitch.png", "vuledon.png",   "vuledoff.png"};

TEST(Resources, TableHoldsTheLayoutAndEveryBitmapOnce) {
    std::set<std::string> names;
    for (unsigned i = 0; i < kEditorResourceCount; ++i) {
        const EditorResource& r = kEditorResources[i];
        EXPECT_TRUE(names.insert(r.name).second) << "duplicate " << r.name;
        EXPECT_GT(r.size, 0u) << r.name;
        // This reads data[size], so each entry must have a zero byte stored just past its
        // contents.
        EXPECT_EQ(r.data[r.size], 0) << r.name << " is not followed by a zero byte";
    }
    // Every bitmap also at 2x.
    std::set<std::string> expected(std::begin(kNames), std::end(kNames));
    for (const char* n : kNames)
        if (std::string(n) != "razu.uidesc")
            expected.insert(std::string(n, std::strlen(n) - 4) + "_2x.png");
    EXPECT_EQ(names, expected);
}

TEST(Resources, LookupIgnoresCaseAndRejectsOtherNames) {
    const EditorResource* layout = findEditorResource("razu.uidesc");
    ASSERT_NE(layout, nullptr);
    // Lookups that differ only in case must return the same entry pointer, not just an equal
    // entry.
    EXPECT_EQ(findEditorResource("RAZU.UIDESC"), layout);
    EXPECT_EQ(findEditorResource("Razu.UiDesc"), layout);
    const EditorResource* knob = findEditorResource("CHICKENHEAD2.PNG");
    ASSERT_NE(knob, nullptr);
    EXPECT_STREQ(knob->name, "chickenhead2.png");
    // Prefixes, longer names, a bare extension and unknown names all return null, as do an empty
    // name and a null name.
    for (const char* other :
         {"", "razu.uides", "razu.uidesc2", "chickenhead2", ".png", "knob2.png", "vstgui.uidesc"})
        EXPECT_EQ(findEditorResource(other), nullptr) << other;
    EXPECT_EQ(findEditorResource(nullptr), nullptr);
}

TEST(Resources, LayoutIsEmbeddedByteForByte) {
    std::vector<unsigned char> source = readFile(DOZIZA_LAYOUT_FILE);
    ASSERT_FALSE(source.empty());
    const EditorResource* r = findEditorResource("razu.uidesc");
    ASSERT_NE(r, nullptr);
    // The embedded bytes must match the layout source file exactly.
    EXPECT_EQ(std::vector<unsigned char>(r->data, r->data + r->size), source);
    // Plain ASCII with LF line ends, no encoding declaration.
    for (unsigned long i = 0; i < r->size; ++i) {
        ASSERT_LT(r->data[i], 128) << "byte " << i;
        ASSERT_NE(r->data[i], '\r') << "byte " << i;
    }
    // A file that began with an XML declaration would start with these five bytes.
    EXPECT_NE(std::string(reinterpret_cast<const char*>(r->data), 5), "<?xml");
}

// Two fresh runs of the painter give the same bytes, and the same bytes as the build embedded.
TEST(Resources, PainterOutputIsReproducible) {
    char tmpl[] = "/tmp/doziza-art-XXXXXX";
    // mkdtemp replaces the XXXXXX in place and creates the directory, so base names a fresh
    // directory.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string base = tmpl;
    // The painter is run twice, with the layout file, the font directory and a separate output
    // directory for each run.
    for (const char* run : {"/a", "/b"}) {
        std::string dir = base + run;
        std::string cmd =
            "mkdir -p '" + dir +
            "' && '" DOZIZA_EDITOR_ART_EXE "' '" DOZIZA_LAYOUT_FILE "' '" DOZIZA_FONT_DIR "' '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    // Only the normal-size bitmaps are compared across runs and with the embedded copies; the
    // layout is not produced by the painter.
    for (const char* name : kNames) {
        std::string n = name;
        if (n == "razu.uidesc")
            continue;
        std::vector<unsigned char> a = readFile(base + "/a/" + n), b = readFile(base + "/b/" + n);
        ASSERT_FALSE(a.empty()) << n;
        EXPECT_EQ(a, b) << n << " differs between two runs";
        const EditorResource* r = findEditorResource(name);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(std::vector<unsigned char>(r->data, r->data + r->size), a)
            << n << " differs from the embedded copy";
    }
    // Cleanup runs only when the test reaches this point, and its exit status is ignored.
    std::system(("rm -rf '" + base + "'").c_str());
}

TEST(Resources, PainterRejectsAMissingLayout) {
    std::string cmd =
        "'" DOZIZA_EDITOR_ART_EXE "' /nonexistent/razu.uidesc '" DOZIZA_FONT_DIR "' /tmp 2>/dev/null";
    // stderr is discarded; only a non-zero exit status is checked.
    EXPECT_NE(std::system(cmd.c_str()), 0);
}

} // namespace
