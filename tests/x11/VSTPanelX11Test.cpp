// A VST 2 plugin's editor on a real X display: the panel is an X child window of the form's
// X window at the editor's place, the plugin's own drawing shows in a root screenshot at the
// plugin's own size (the display runs at 144 dpi), it follows the plugin's resize requests,
// and closing the editor takes the X child away.
#include <memory>
#include <string>
#include <vector>

#include "engine/vst/VSTPlugin.h"
#include "gui/controls/VSTPanelControl.h"
#include "gui/vcl/WinControl.h"
#include "platform/DynLib.h"
#include "x11/X11TestFixture.h"

namespace kw::test {
namespace {

using VSTPanelX11 = TX11Fixture;

constexpr uint32_t kPluginColour = 0x2E86C1;

TEST_F(VSTPanelX11, ThePluginsEditorShowsInANativeChildAtItsPlaceAndSize) {
  if (!HasTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  TVSTPanelControlFactory factory;
  SetVSTPanelFactory(&factory);
  const std::string file = std::string(KW_TEST_PLUGIN_DIR) + "vst/VstSynth.so";
  TLibHandle lib = DynLibLoad(file);
  ASSERT_NE(lib, nullptr);
  auto callHost = reinterpret_cast<intptr_t (*)(int32_t, int32_t, intptr_t, void*, float)>(DynLibSymbol(lib, "KwVstCallHost"));

  const TRect formRect{200, 150, 700, 500};
  TForm* form = ShowForm(formRect, clRed);
  PumpFor(100);
  TPluginLoadInfo info;
  SetLoadInfoTexts(info, "", file);
  auto vst = std::make_unique<TVSTPlugin>(nullptr, 0, TPluginTiming(), info);
  ASSERT_NE(vst->Effect, nullptr);
  auto* editor = static_cast<TVSTPluginEditor*>(vst->GetEditors(0));
  editor->Open(static_cast<intptr_t>(form->Handle()), 16, 24);
  ASSERT_TRUE(editor->IsOpen);
  ASSERT_TRUE(editor->EditorFlag);
  ASSERT_NE(editor->GetWindow(), 0);
  EXPECT_EQ(editor->Width, 240);
  EXPECT_EQ(editor->Height, 120);

  auto checkPanel = [&](const char* name, int width, int height, bool present) {
    PumpFor(150);
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(RootScreenshot(name, w, h, rgb));
    auto at = [&](int x, int y) {
      const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
      return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
    };
    const int left = formRect.Left + 16, top = formRect.Top + 24;
    const int right = left + width - 1, bottom = top + height - 1;
    for (auto [x, y] : {std::pair{left, top}, {right, top}, {left, bottom}, {right, bottom}})
      EXPECT_EQ(at(x, y), present ? kPluginColour : 0xFF0000u) << name << " " << x << "," << y;
    for (auto [x, y] : {std::pair{left - 1, top}, {left, top - 1}, {right + 1, bottom}, {right, bottom + 1}})
      EXPECT_EQ(at(x, y), 0xFF0000u) << name << " " << x << "," << y;
  };
  checkPanel("vst-editor", 240, 120, true);

  // The plugin asks for a larger editor: the panel grows at its place.
  EXPECT_EQ(callHost(audioMasterSizeWindow, 300, 150, nullptr, 0), 1);
  checkPanel("vst-editor-resized", 300, 150, true);

  editor->Close();
  EXPECT_FALSE(editor->IsOpen);
  EXPECT_EQ(editor->GetWindow(), 0);
  checkPanel("vst-editor-closed", 300, 150, false);

  vst.reset();
  SetVSTPanelFactory(nullptr);
  DynLibFree(lib);
}

}  // namespace
}  // namespace kw::test
