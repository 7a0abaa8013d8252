// The wrapper plugin's editor on a real X display: message 0's window parents the hosted
// plugin's editor, whose own drawing shows at the window's corner at the plugin's size.
#include <dlfcn.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/NativePluginApi.h"
#include "gui/controls/VSTPanelControl.h"
#include "gui/vcl/WinControl.h"
#include "x11/X11TestFixture.h"

namespace kw::test {
namespace {

using WrapperEditorX11 = TX11Fixture;

constexpr uint32_t kPluginColour = 0x2E86C1;
const std::string kSynth = std::string(KW_TEST_PLUGIN_DIR) + "vst/VstSynth.so";

// A host that only locates the synth for the wrapper (message 7).
intptr_t LocateSynth(TarloPlugHost*, intptr_t, int32_t id, intptr_t, intptr_t) {
  return id == 7 ? reinterpret_cast<intptr_t>(kSynth.c_str()) : 0;
}

TEST_F(WrapperEditorX11, MessageZerosWindowShowsTheHostedEditor) {
  if (!HasTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  TarloHostOps ops{};
  ops.Dispatch = &LocateSynth;
  TarloPlugHost host{};
  host.Ops = &ops;
  host.ScratchFrames = 8192;
  void* lib = dlopen(KW_WRAPPER_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto create = reinterpret_cast<TarloCreatePlugInstanceFn>(dlsym(lib, KW_PLUG_EXPORT_NAME));
  ASSERT_NE(create, nullptr);
  TarloPlug* plug = create(&host, 1);
  ASSERT_NE(plug, nullptr);
  TarloPlugLoadRecord record{4, "Synth", "Synth.dll", nullptr, 0};
  ASSERT_EQ(plug->Ops->Dispatch(plug, KW_PM_OPEN_WRAPPED, 0, reinterpret_cast<intptr_t>(&record)), 1);

  const TRect formRect{200, 150, 700, 500};
  TForm* form = ShowForm(formRect, clRed);
  PumpFor(100);
  // The host's editor window: a native child of the form, 16, 24 into it.
  TVSTPanelControlFactory factory;
  std::unique_ptr<TVSTPanel> panel = factory.CreatePanel(static_cast<intptr_t>(form->Handle()));
  ASSERT_TRUE(panel);
  panel->SetBounds(16, 24, 300, 200);
  panel->Show();
  PumpFor(100);
  ASSERT_NE(panel->Window(), 0);
  plug->Ops->Dispatch(plug, KW_PM_EDITOR_PARENT, 0, panel->Window());
  EXPECT_NE(plug->EditorHandle, 0);
  PumpFor(150);
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(RootScreenshot("wrapper-editor", w, h, rgb));
  auto at = [&](int x, int y) {
    const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
    return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
  };
  const int left = formRect.Left + 16, top = formRect.Top + 24, right = left + 239, bottom = top + 119;
  for (auto [x, y] : {std::pair{left, top}, {right, top}, {left, bottom}, {right, bottom}})
    EXPECT_EQ(at(x, y), kPluginColour) << x << "," << y;
  EXPECT_NE(at(right + 1, bottom + 1), kPluginColour);
  EXPECT_EQ(at(left - 1, top - 1), 0xFF0000u);

  plug->Ops->Dispatch(plug, KW_PM_EDITOR_PARENT, 0, 0);
  EXPECT_EQ(plug->EditorHandle, 0);
  plug->Ops->Destroy(plug);
  panel.reset();
  dlclose(lib);
}

}  // namespace
}  // namespace kw::test
