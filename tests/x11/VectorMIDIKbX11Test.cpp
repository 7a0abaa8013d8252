// A vector keyboard on a real display at 144 dpi: laid out at the scaled key sizes, played by
// an xdotool press on a black key, and shown pressed and released in the root screenshot.
#include <string>
#include <vector>

#include "core/ColorTools.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/WhiteRoot.h"
#include "gui/controls/QuickVectorMIDIKb.h"
#include "gui/vcl/Application.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11VectorKeyboard : public test::TX11Fixture {
 protected:
  // The 144 dpi metrics are set in the test body, outside the fixture, so they are put back here;
  // this also runs after a failed assertion or a skip.
  void TearDown() override {
    TX11Fixture::TearDown();
    ApplyDispMetrics(0, 0, 0, 0, 0);
  }
};

// Both events go into one list, so the test can check their order as well as their number.
struct TKbX11Log {
  void On(TObject*, int32_t note, int32_t velocity) { Notes.push_back({note, velocity, true}); }
  void Off(TObject*, int32_t note, int32_t velocity) { Notes.push_back({note, velocity, false}); }
  struct TNote {
    int32_t note, velocity;
    bool on;
  };
  std::vector<TNote> Notes;
};

TEST_F(X11VectorKeyboard, APressOnABlackKeyPlaysAndShowsIt) {
  if (!HasTool("convert") || !HasTool("xdotool")) GTEST_SKIP() << "ImageMagick or xdotool is not installed";
  ApplyDispMetrics(144, 0, 0, 144, 0);
  TForm* form = ShowForm({100, 100, 500, 400}, clWhite);
  auto* root = new test::TWhiteRoot(form);
  root->SetBounds(0, 0, 300, 300);
  root->SetParent(form);
  SetBufferRoot(root, true);
  auto* kb = new TQuickVectorMIDIKb(form);
  kb->SetMaxKey(71);
  kb->SetMinKey(60);
  kb->SetBounds(50, 50, 91, 60);
  TKbX11Log log;
  kb->OnNoteOn = MakeEvent<&TKbX11Log::On>(&log);
  kb->OnNoteOff = MakeEvent<&TKbX11Log::Off>(&log);
  kb->SetParent(root);
  // Scaling runs once the keyboard is under the root, so it reaches the keyboard too: its place
  // goes from 50 to 75. The width becomes 133, not 136, because 13 designed pixels a key give 19
  // whole ones and the seven white keys from 60 to 71 take 7 x 19.
  ApplyMainDispMetrics(root);
  ASSERT_EQ(kb->BoundsRect(), (TRect{75, 75, 75 + 133, 75 + 90})) << "designed 91 x 60, shown 133 x 90";
  EXPECT_EQ(kb->WhiteWidth, 19);
  EXPECT_EQ(kb->BlackWidth, 12);
  EXPECT_EQ(kb->KbBmpList()->KeyRects[1], (TRect{12, 0, 24, 62})) << "C# at x 12..24, 62 long";
  PumpFor(150);
  // Screen point (193, 227): the form's origin, the keyboard's scaled offset, then the middle of
  // the C# key's 12..24 and 52 of its 62 pixels down.
  const int x = 100 + 75 + 18, y = 100 + 75 + 52;
  auto pixel = [&](const std::string& name) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    // A failed screenshot gives a value above 24 bits, which equals no real colour, so the
    // comparison fails.
    if (!RootScreenshot(name, w, h, rgb)) return 0xFFFFFFFFu;
    const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
    return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
  };
  // Packed colours hold red in the low byte; the screenshot's value red in the high one.
  auto rgbOf = [](uint32_t packed) { return ((packed & 0xFF) << 16) | (packed & 0xFF00) | ((packed >> 16) & 0xFF); };
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"}).ExitCode, 0);
  // The press arrives through the X server, so events are pumped until the handler has run.
  ASSERT_TRUE(PumpUntil([&] { return !log.Notes.empty(); }));
  ASSERT_EQ(log.Notes.size(), 1u);
  EXPECT_EQ(log.Notes[0].note, 61);
  EXPECT_TRUE(log.Notes[0].on);
  PumpFor(150);
  EXPECT_EQ(pixel("kb-pressed"), rgbOf(ColorMatchLuma(kb->BlackColor, kb->PressedColor, 691)));
  ASSERT_EQ(Tool({"xdotool", "mouseup", "1"}).ExitCode, 0);
  // The count must be two before the second entry is read.
  ASSERT_TRUE(PumpUntil([&] { return log.Notes.size() == 2; }));
  EXPECT_EQ(log.Notes[1].note, 61);
  EXPECT_EQ(log.Notes[1].velocity, 64);
  EXPECT_FALSE(log.Notes[1].on);
  PumpFor(150);
  EXPECT_EQ(pixel("kb-released"), 0x2F3031u) << "BlackColor (47, 48, 49)";
}

}  // namespace
}  // namespace kw
