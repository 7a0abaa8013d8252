// The panel for plugins' editors on the headless backend: it keeps no native window, so the
// factory makes no panel and a plugin's editor is never opened.
#include <gtest/gtest.h>

#include "engine/vst/VSTPlugin.h"
#include "gui/controls/VSTPanelControl.h"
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

}  // namespace
}  // namespace kw::test
