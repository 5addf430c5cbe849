// The gate's light, the cabinet response strip and its file chooser, against a stand-in effect:
// what the chooser lists, that a click on a file or a dropped file loads it and selects "User IR",
// that a refused file shows its reason and selects nothing, and how the chooser closes.
#include "editor/PlayerKitViews.h"

#include "gui/CDrawContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace dgui;
using namespace Doziza;
namespace fs = std::filesystem;

namespace {

class StandInEffect : public doziza_effect::IEffectExtras {
  public:
    uint32_t gateLightState() const override { return light; }
    bool loadResponseFile(const std::string& path, std::string& error) override {
        loads.push_back(path);
        if (fs::path(path).filename() == "refused.wav") {
            error = "\"refused.wav\" is silent";
            status = error;
            return false;
        }
        name = fs::path(path).filename().string();
        status.clear();
        return true;
    }
    std::string responseName() const override { return name; }
    std::string responseStatus() const override { return status; }
    bool readsResponseFiles() const override { return true; }

    uint32_t light = kGateOff;
    std::vector<std::string> loads;
    std::string name, status;
};

struct RecordingListener : IControlListener {
    void valueChanged(CControl* c) override { values.push_back(c->getValue()); }
    void controlBeginEdit(CControl*) override { ++begins; }
    void controlEndEdit(CControl*) override { ++ends; }
    std::vector<float> values;
    int begins = 0, ends = 0;
};

// A folder of fixtures: sub-folders, hidden entries, responses in every case, other files.
fs::path fixtureFolder() {
    const fs::path dir = fs::path(testing::TempDir()) / "doziza-chooser";
    fs::remove_all(dir);
    for (const char* d : {"b-folder", "a-folder", ".hidden-folder"})
        fs::create_directories(dir / d);
    for (const char* f : {"x.WAV", "y.flac", "z.txt", "a.aiff", "c.aif", ".hidden.wav", "refused.wav"})
        std::ofstream(dir / f) << "x";
    std::ofstream(dir / "a-folder" / "inner.wav") << "x";
    return dir;
}

std::vector<std::string> names(const ResponseFileList& list) {
    std::vector<std::string> out;
    for (const auto& e : list.entries())
        out.push_back(e.name);
    return out;
}

} // namespace

TEST(ResponseFileList, ListsFoldersThenResponsesAndNavigates) {
    const fs::path dir = fixtureFolder();
    ResponseFileList list;
    ASSERT_TRUE(list.open(dir.string()));
    EXPECT_EQ(names(list), (std::vector<std::string>{"..", "a-folder", "b-folder", "a.aiff", "c.aif", "refused.wav",
                                                     "x.WAV", "y.flac"}));
    EXPECT_EQ(list.pick(1), ""); // a folder: entered
    EXPECT_EQ(fs::path(list.folder()), dir / "a-folder");
    EXPECT_EQ(names(list), (std::vector<std::string>{"..", "inner.wav"}));
    EXPECT_EQ(fs::path(list.pick(1)), dir / "a-folder" / "inner.wav");
    EXPECT_EQ(list.pick(0), ""); // back up
    EXPECT_EQ(fs::path(list.folder()), dir);
    EXPECT_EQ(list.pick(99), "");
    EXPECT_FALSE(list.open((dir / "no-such-folder").string()));
    EXPECT_EQ(fs::path(list.folder()), dir); // unchanged
    ResponseFileList root;
    ASSERT_TRUE(root.open("/"));
    EXPECT_TRUE(root.entries().empty() || root.entries()[0].name != "..");
}

struct KitFrame : ::testing::Test {
    void SetUp() override {
        dir = fixtureFolder();
#ifdef _WIN32
        _putenv_s("USERPROFILE", dir.string().c_str());
#else
        setenv("HOME", dir.string().c_str(), 1);
#endif
        frame = std::make_unique<CFrame>(CRect(0, 0, 855, 325), nullptr);
        strip = new CResponseFileTk(CRect(600, 10, 800, 30), &listener, 32788, &effect);
        frame->addView(strip);
    }
    // Clicks the chooser's row showing `name`; false when no row shows it.
    bool clickEntry(const std::string& name) {
        auto* chooser = dynamic_cast<CResponseChooserTk*>(frame->getModalView());
        if (!chooser)
            return false;
        const auto& entries = chooser->list().entries();
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].name == name) {
                CPoint at = chooser->rowRect(static_cast<int>(i) - chooser->firstShown()).getCenter();
                frame->onMouseDown(at, kLButton);
                frame->onMouseUp(at, kLButton);
                return true;
            }
        return false;
    }
    // Opens the chooser as a click on the strip does (on Windows a click asks the system's
    // dialog, which a test cannot answer: the chooser is opened directly there).
    void clickStrip() {
#ifdef _WIN32
        frame->setModalView(new CResponseChooserTk(frame->getViewSize(), strip, strip->startFolder()));
#else
        CPoint at(700, 20);
        frame->onMouseDown(at, kLButton);
        frame->onMouseUp(at, kLButton);
#endif
    }
    fs::path dir;
    StandInEffect effect;
    RecordingListener listener;
    std::unique_ptr<CFrame> frame;
    CResponseFileTk* strip = nullptr;
};

TEST_F(KitFrame, ChoosingAFileLoadsItAndSelectsTheUserResponse) {
    EXPECT_NE(strip->text().find("Load IR"), std::string::npos);
    clickStrip();
    ASSERT_NE(dynamic_cast<CResponseChooserTk*>(frame->getModalView()), nullptr);
    ASSERT_TRUE(clickEntry("a-folder"));
    ASSERT_NE(frame->getModalView(), nullptr); // a folder keeps it open
    ASSERT_TRUE(clickEntry("inner.wav"));
    EXPECT_EQ(frame->getModalView(), nullptr);
    ASSERT_EQ(effect.loads.size(), 1u);
    EXPECT_EQ(fs::path(effect.loads[0]), dir / "a-folder" / "inner.wav");
    EXPECT_EQ(listener.values, (std::vector<float>{1.0f}));
    EXPECT_EQ(listener.begins, 1);
    EXPECT_EQ(listener.ends, 1);
    EXPECT_EQ(strip->text(), "IR: inner.wav");
    // The next chooser opens where the last file came from.
    clickStrip();
    auto* chooser = dynamic_cast<CResponseChooserTk*>(frame->getModalView());
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(fs::path(chooser->list().folder()), dir / "a-folder");
}

TEST_F(KitFrame, RefusedFileShowsWhyAndSelectsNothing) {
    clickStrip();
    ASSERT_TRUE(clickEntry("refused.wav"));
    EXPECT_EQ(frame->getModalView(), nullptr);
    EXPECT_TRUE(listener.values.empty());
    EXPECT_TRUE(strip->showsError());
    EXPECT_EQ(strip->text(), "\"refused.wav\" is silent");
}

TEST_F(KitFrame, DroppedFileLoadsAndTheChooserClosesWithoutAChoice) {
    EXPECT_TRUE(frame->onDropFile(CPoint(650, 20), (dir / "x.WAV").string()));
    ASSERT_EQ(effect.loads.size(), 1u);
    EXPECT_EQ(listener.values, (std::vector<float>{1.0f}));
    EXPECT_FALSE(frame->onDropFile(CPoint(100, 200), (dir / "y.flac").string())); // not on the strip
    EXPECT_EQ(effect.loads.size(), 1u);

    clickStrip(); // Escape closes
    ASSERT_NE(frame->getModalView(), nullptr);
    VstKeyCode escape;
    escape.virt = kVKeyEscape;
    frame->onKeyDown(escape);
    EXPECT_EQ(frame->getModalView(), nullptr);
    clickStrip(); // a click outside the list closes
    CPoint outside(5, 5);
    frame->onMouseDown(outside, kLButton);
    EXPECT_EQ(frame->getModalView(), nullptr);
    EXPECT_EQ(effect.loads.size(), 1u);
}

TEST(GateLight, ShowsTheGatesState) {
    StandInEffect effect;
    CGateLightTk light(CRect(0, 0, 12, 12), &effect);
    uint32_t centre[3];
    for (uint32_t state : {0u, 1u, 2u}) {
        effect.light = state;
        FrameBuffer fb(12, 12);
        CDrawContext context(fb);
        light.draw(&context);
        EXPECT_EQ(light.shownState(), state);
        centre[state] = fb.pixel(6, 6);
    }
    const auto red = [](uint32_t p) { return (p >> 16) & 0xff; };
    const auto green = [](uint32_t p) { return (p >> 8) & 0xff; };
    EXPECT_GT(red(centre[1]), 2 * green(centre[1]));   // closed: red
    EXPECT_GT(green(centre[2]), 2 * red(centre[2]));   // open: green
    EXPECT_LT(red(centre[0]) + green(centre[0]), 150u); // off: dark
}
