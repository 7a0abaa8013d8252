// The panel for plugins' editors on the headless backend: it keeps no native window, so the
// factory makes no panel and a plugin's editor is never opened.
#include <gtest/gtest.h>

#include "engine/vst/VSTPlugin.h"
#include "gui/controls/VSTPanelControl.h"
#include "platform/WinHeadless.h"
#include "support/WinTestFixture.h"

namespace kw::test {
namespace {

using VSTPanelControl = TWinFixture;

TEST_F(VSTPanelControl, HeadlessTheFactoryMakesNoPanelAndTheEditorStaysClosed) {
  const HWND form = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 400, 300});
  TVSTPanelControlFactory factory;
  EXPECT_EQ(factory.CreatePanel(static_cast<intptr_t>(form)), nullptr);
  // A child window was made and taken away again.
  EXPECT_TRUE(EnumChildWindows(form).empty());

  SetVSTPanelFactory(&factory);
  const std::string file = std::string(KW_TEST_PLUGIN_DIR) + "vst/VstSynth.so";
  TPluginLoadInfo info;
  SetLoadInfoTexts(info, "", file);
  TVSTPlugin vst(nullptr, 0, TPluginTiming(), info);
  ASSERT_NE(vst.Effect, nullptr);
  TBaseAudioPluginEditor* editor = vst.GetEditors(0);
  editor->Open(static_cast<intptr_t>(form), 16, 24);
  EXPECT_FALSE(editor->IsOpen);
  EXPECT_FALSE(editor->EditorFlag);
  EXPECT_EQ(editor->GetWindow(), 0);
  SetVSTPanelFactory(nullptr);
}

// Headless an editor panel's pixels come from the composed screen at its place, found by the
// handle the editor was given; a parent that is no live panel has nothing to read.
TEST_F(VSTPanelControl, HeadlessTheEditorPanelIsReadFromTheComposedScreen) {
  const HWND form = Make(WS_POPUP | WS_VISIBLE, 0, {100, 50, 500, 350});
  TEditorPicture picture;
  EXPECT_FALSE(CaptureEditorPanel(0, picture));
  intptr_t parent = 0;
  {
    TVSTPanelControl panel(form);
    ASSERT_NE(panel.Handle(), 0);
    panel.SetBounds(16, 24, 240, 120);
    EXPECT_FALSE(CaptureEditorPanel(static_cast<intptr_t>(panel.Handle()), picture));  // hidden
    panel.Show();
    parent = static_cast<intptr_t>(panel.Handle());
    ASSERT_TRUE(CaptureEditorPanel(parent, picture));
    EXPECT_EQ(picture.Width, 240);
    EXPECT_EQ(picture.Height, 120);
    EXPECT_EQ(picture.PixelsPerInch, GetScreenDensity());
    ASSERT_EQ(picture.Pixels.size(), 240u * 120u * 3u);
    for (auto [x, y] : {std::pair{0, 0}, {239, 119}, {120, 60}}) {
      const size_t i = (size_t(y) * 240 + size_t(x)) * 3;
      const uint32_t rgb = uint32_t(picture.Pixels[i]) << 16 | uint32_t(picture.Pixels[i + 1]) << 8 | picture.Pixels[i + 2];
      EXPECT_EQ(rgb, headless::ScreenPixel(100 + 16 + x, 50 + 24 + y) & 0xFFFFFF) << x << "," << y;
    }
  }
  EXPECT_FALSE(CaptureEditorPanel(parent, picture));
}

}  // namespace
}  // namespace kw::test
